// The services the program knows, in the selector's order.

#include "sites/SiteDescriptor.h"

#include "sites/Hosts.h"

const QList<SiteDescriptor>& AllSites() {
    static const QList<SiteDescriptor> sites = {
        QqSite(),    BaiduSite(), NeteaseSite(), RenrenSite(),  SinaSite(),   Site56(),    PocoSite(),
        YupooSite(), FiftyoneSite(), ZolSite(), PchomeSite(), TaobaoSite(), MokoSite(), BabytreeSite(),
    };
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

// PCHome: its addresses are recognised, so that the selector moves to it, but the program
// has no lister for it.
const SiteDescriptor& PchomeSite() {
    static const SiteDescriptor site{
        SITE_PCHOME, "pchome", QStringLiteral("PCHome"), {Hosts::kPchomeDomain}, {}, {}, {}};
    return site;
}
