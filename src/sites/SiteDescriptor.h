#pragma once
// One descriptor per service: what the program needs to know of a service besides its
// adapter. Every table of services (the selector's names, the command line's --site names,
// the detection of a pasted address, the input rules, the 登录 menu, the demo's sample
// owners, the listers of each sub-kind) is read from these, so a new service is one adapter
// file with its descriptor, one line in kAllSites (listing/SiteTable.h) and its sample set.

#include "listing/SiteTable.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One kind of album the service has, with its album lister and photo lister. The input
// rule picks the kind (Qzone or QQ group, Weibo or Sina blog, ...).
struct SiteVariant {
    int variant;         // the sub-kind, or kAnyVariant where the service has only one
    const char* adapter; // the adapter's own name (its sample set, its fuzz harness)
    AlbumLister albums;
    PhotoLister photos;
};

// What a service's input rule works with when a listing starts: the listing's context and
// the listers of the service's sub-kinds.
class InputRun {
public:
    virtual ~InputRun() = default;
    virtual SiteContext& Context() = 0;
    // The sub-kind the download will use; it keeps the last listing's value until a rule
    // picks one.
    virtual int Variant() const = 0;
    virtual void SetVariant(int variant) = 0;
    // Runs the album lister of that sub-kind with the rewritten input.
    virtual void List(int variant, const QString& input) = 0;

    // Picks the sub-kind and runs its lister.
    void ListAs(int variant, const QString& input) {
        SetVariant(variant);
        List(variant, input);
    }
};

// How a service turns the trimmed input line into what its album listers need: it picks
// the sub-kind, rewrites the input, may set the owner's folders and runs one lister (or
// none). Without a rule the input goes unchanged to the lister of the current sub-kind.
using InputRule = std::function<void(InputRun& run, QString input)>;

// An entry of the 登录 menu: the command, its text and the page the login window opens.
struct LoginEntry {
    int command = 0; // 0: the service has no entry
    QString label;
    QString page;
};

struct SiteDescriptor {
    int index = -1;             // the service's place in kAllSites, filled by AllSites()
    const char* name = nullptr; // the command line's --site name
    QString displayName = {};   // the selector's text
    // A pasted address that holds one of these (not at its very start) belongs to the service.
    QStringList domains = {};
    // The sample owner the bundled sample service answers for, as a user types it.
    QString demoOwner = {};
    LoginEntry login = {};
    QList<SiteVariant> variants = {}; // empty: recognised, but there is no lister
    InputRule inputRule = {};
};

// Every service, in the selector's order (descriptor i has index i).
const QList<SiteDescriptor>& AllSites();
// nullptr when no service has that index or name.
const SiteDescriptor* SiteByIndex(int index);
const SiteDescriptor* SiteByName(const QString& name);

// The 登录 menu's service entries, in the menu's order (by command); nullptr when no
// service has an entry of that command.
QList<LoginEntry> LoginEntries();
const LoginEntry* LoginByCommand(int command);
// The command of a service's 登录 entry; 0 when it has none.
int LoginCommand(int siteIndex);
