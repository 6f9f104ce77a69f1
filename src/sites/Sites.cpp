// The services the program knows, in the selector's order.

#include "sites/SiteDescriptor.h"

#include "sites/Hosts.h"

#include <algorithm>

const QList<SiteDescriptor>& AllSites() {
    static const QList<SiteDescriptor> sites = [] {
        QList<SiteDescriptor> list;
        for (SiteOf site : kAllSites) {
            list.append(site());
            list.last().index = int(list.size()) - 1;
        }
        return list;
    }();
    return sites;
}

const SiteDescriptor* SiteByIndex(int index) {
    const QList<SiteDescriptor>& sites = AllSites();
    return index >= 0 && index < sites.size() ? &sites[index] : nullptr;
}

const SiteDescriptor* SiteByName(const QString& name) {
    for (const SiteDescriptor& site : AllSites())
        if (name == QLatin1String(site.name)) return &site;
    return nullptr;
}

QList<LoginEntry> LoginEntries() {
    QList<LoginEntry> entries;
    for (const SiteDescriptor& site : AllSites())
        if (site.login.command != 0) entries.append(site.login);
    std::sort(entries.begin(), entries.end(),
              [](const LoginEntry& a, const LoginEntry& b) { return a.command < b.command; });
    return entries;
}

const LoginEntry* LoginByCommand(int command) {
    if (command == 0) return nullptr;
    for (const SiteDescriptor& site : AllSites())
        if (site.login.command == command) return &site.login;
    return nullptr;
}

int LoginCommand(int siteIndex) {
    const SiteDescriptor* site = SiteByIndex(siteIndex);
    return site ? site->login.command : 0;
}

// The listing's table of listers and the selector's names come from the descriptors.
const SiteTable& SiteTable::Default() {
    static const SiteTable table = [] {
        SiteTable t;
        // Every lister of every service's descriptor. A service without one (PCHome) is
        // recognised, but listing it yields no albums.
        for (const SiteDescriptor& site : AllSites())
            for (const SiteVariant& variant : site.variants)
                t.Set(site.index, variant.variant, variant.albums, variant.photos);
        return t;
    }();
    return table;
}

QStringList SiteDisplayNames() {
    QStringList names;
    for (const SiteDescriptor& site : AllSites())
        names << site.displayName;
    return names;
}

// PCHome: its addresses are recognised, so that the selector moves to it, but the program
// has no lister for it, and listing it calls none.
const SiteDescriptor& PchomeSite() {
    static const SiteDescriptor site{
        .name = "pchome",
        .displayName = QStringLiteral("PCHome"),
        .domains = {Hosts::kPchomeDomain},
        .inputRule = [](InputRun&, QString) {},
    };
    return site;
}
