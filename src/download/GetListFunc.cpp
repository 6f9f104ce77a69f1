// The listing thread: turns the input line into what the selected site's album
// lister needs, runs it and reports the count; and the detection that moves the
// site selector to the service an address names.
//
// The input rules themselves are the services' own (their descriptors, sites/).
//
// Folders: userFolder and subFolder are single path components. CleanName removes
// both "/" and "\" from them, so each one ends up as one folder name followed by
// the native separator ("/" here), ready to be appended to the save path.

#include "download/Engine.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"

#include <QDir>

namespace {

// The input rules' road to the listers: the listing's context, the table of listers (the
// program's own, or the one a test put in) and the window's sub-kind.
class ListingRun final : public InputRun {
public:
    explicit ListingRun(Engine* dlg) : dlg_(dlg) {}
    SiteContext& Context() override { return dlg_->ListingContext(); }
    int Variant() const override { return dlg_->siteVariant; }
    void SetVariant(int variant) override { dlg_->siteVariant = variant; }
    void List(int variant, const QString& input) override {
        const AlbumLister lister =
            dlg_->sites ? dlg_->sites->Albums(dlg_->siteIndex, variant) : AlbumLister();
        if (lister) lister(dlg_->ListingContext(), input);
    }

private:
    Engine* dlg_;
};

// The service's own rule turns the input into what its lister needs; a service without one
// hands the input unchanged to the lister of the current sub-kind.
void ApplySiteRule(Engine* dlg, const QString& input) {
    const SiteDescriptor* site = SiteByIndex(dlg->siteIndex);
    if (!site) return;
    ListingRun run(dlg);
    if (site->inputRule)
        site->inputRule(run, input);
    else
        run.List(run.Variant(), input);
}

void FinishFolder(QString& folder) {
    CleanName(folder, 0xffff, false);
    const QString sep(QDir::separator());
    if (!folder.isEmpty() && !folder.endsWith(sep)) folder += sep;
}

} // namespace

void GetListFunc(Engine* dlg) {
    // The front-ends empty what shows the old list before it goes.
    dlg->Notify([](RunObserver& o) { o.ListingCleared(); });
    dlg->albums.ClearAlbums();
    dlg->memo.userFolder.clear();
    dlg->memo.subFolder.clear();

    ListingResult result;
    result.hasLister = dlg->sites && dlg->sites->HasSite(dlg->siteIndex);
    const QString input = dlg->RunInput().trimmed();
    if (input.isEmpty()) {
        result.refusal = QStringLiteral("请输入你要下载的网址");
        dlg->Tell(result.refusal);
        dlg->Notify([&result](RunObserver& o) { o.ListingEnded(result); });
        return;
    }

    dlg->listFailure = RequestFailure();
    CURLSource::ClearFailuresOnThread();
    // A new list: the last run's album numbers mean other albums now, and its failures are
    // no longer this list's.
    dlg->SetLeftovers(RunLeftovers());
    dlg->Notify([](RunObserver& o) { o.ListingStarted(); });
    // The stop reaches the listing's requests and host waits: a page under way or a host's
    // pause after a 429 ends within a second instead of holding the listing.
    const TransferStopScope stopScope([dlg] { return dlg->stop.Requested(); });
    ApplySiteRule(dlg, input);

    FinishFolder(dlg->memo.userFolder);
    FinishFolder(dlg->memo.subFolder);

    dlg->listFailure = CURLSource::FirstFailureOnThread();
    result.albums = dlg->albums.Count();
    result.stopped = dlg->stop.Requested();
    result.failure = dlg->listFailure;
    dlg->Notify([&result](RunObserver& o) { o.ListingEnded(result); });
}

int SiteForInput(const QString& text, int current) {
    if (!Sites::HasScheme(text)) return current;
    // The first service (in the selector's order) whose domain the address names.
    for (const SiteDescriptor& site : AllSites())
        for (const QString& domain : site.domains)
            if (Sites::FoundFrom1(text, domain)) return site.index;
    return current;
}
