#pragma once
// One descriptor per service: what the program needs to know of a service besides its
// adapter. Every table of services (the selector's names, the command line's --site names,
// the detection of a pasted address, the 登录 menu's pages, the demo's sample owners, the
// listers of each sub-kind) is read from these, so a new service is one adapter file with
// its descriptor, one line in AllSites() and its sample set.

#include "listing/SiteTable.h"

#include <QList>
#include <QString>
#include <QStringList>

// One kind of album the service has, with its album lister and photo lister. The input
// rules pick the kind (Qzone or QQ group, Weibo or Sina blog, ...).
struct SiteVariant {
    int variant;         // the sub-kind, or kAnyVariant where the service has only one
    const char* adapter; // the adapter's own name (its sample set, its fuzz harness)
    AlbumLister albums;
    PhotoLister photos;
};

struct SiteDescriptor {
    int index;           // the selector's entry and the settings slot
    const char* name;    // the command line's --site name
    QString displayName; // the selector's text
    // A pasted address that holds one of these (not at its very start) belongs to the service.
    QStringList domains;
    // The sample owner the bundled sample service answers for, as a user types it.
    QString demoOwner;
    // Where the 登录 menu's entry of this service logs in (empty: no entry).
    QString loginPage;
    QList<SiteVariant> variants; // empty: recognised, but there is no lister
};

// Every service, in the selector's order (descriptor i has index i).
const QList<SiteDescriptor>& AllSites();
// nullptr when no service has that index or name.
const SiteDescriptor* SiteByIndex(int index);
const SiteDescriptor* SiteByName(const QString& name);

// Each adapter file gives its service's descriptor.
const SiteDescriptor& QqSite();
const SiteDescriptor& BaiduSite();
const SiteDescriptor& NeteaseSite();
const SiteDescriptor& RenrenSite();
const SiteDescriptor& SinaSite();
const SiteDescriptor& Site56();
const SiteDescriptor& PocoSite();
const SiteDescriptor& YupooSite();
const SiteDescriptor& FiftyoneSite();
const SiteDescriptor& ZolSite();
const SiteDescriptor& PchomeSite();
const SiteDescriptor& TaobaoSite();
const SiteDescriptor& MokoSite();
const SiteDescriptor& BabytreeSite();
