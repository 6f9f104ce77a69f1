// The listing thread: turns the input line into what the selected site's album
// lister needs, runs it and reports the count; and the detection that moves the
// site selector to the service an address names.
//
// The input rules themselves are the services' own (their descriptors, sites/).
//
// Folders: userFolder and subFolder are single path components. CleanName removes
// both "/" and "\" from them, so each one ends up as one folder name followed by
// the native separator ("/" here), ready to be appended to the save path.

#include "app/CorvaneDlg.h"
#include "sites/SiteCommon.h"
#include "sites/SiteDescriptor.h"
#include "web/StringCtrl.h"

#include <QDir>

namespace {

// The input rules' road to the listers: the listing's context, the table of listers (the
// program's own, or the one a test put in) and the window's sub-kind.
class ListingRun final : public InputRun {
public:
    explicit ListingRun(CCorvaneDlg* dlg) : dlg_(dlg) {}
    SiteContext& Context() override { return dlg_->ListingContext(); }
    int Variant() const override { return dlg_->siteVariant; }
    void SetVariant(int variant) override { dlg_->siteVariant = variant; }
    void List(int variant, const QString& input) override {
        const AlbumLister lister =
            dlg_->sites ? dlg_->sites->Albums(dlg_->siteIndex, variant) : AlbumLister();
        if (lister) lister(dlg_->ListingContext(), input);
    }

private:
    CCorvaneDlg* dlg_;
};

// The service's own rule turns the input into what its lister needs; a service without one
// hands the input unchanged to the lister of the current sub-kind.
void ApplySiteRule(CCorvaneDlg* dlg, const QString& input) {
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

void GetListFunc(CCorvaneDlg* dlg) {
    dlg->SetupGrid();
    dlg->albums.ClearAlbums();
    dlg->view->ClearThumbnails();
    dlg->memo.userFolder.clear();
    dlg->memo.subFolder.clear();

    ListingResult result;
    result.hasLister = dlg->sites && dlg->sites->HasSite(dlg->siteIndex);
    const QString input = dlg->RunInput().trimmed();
    if (input.isEmpty()) {
        result.refusal = QStringLiteral("请输入你要下载的网址");
        dlg->MessageBox(result.refusal);
        dlg->listState = 0;
        dlg->NotifyListingEnded(result);
        return;
    }

    dlg->BeginListing();
    // The stop reaches the listing's requests and host waits: a page under way or a host's
    // pause after a 429 ends within a second instead of holding the listing.
    const TransferStopScope stopScope([dlg] { return dlg->listState.load() == 2; });
    dlg->DeferCovers(true);
    ApplySiteRule(dlg, input);
    dlg->DeferCovers(false);
    if (dlg->previewMode.load() == 1) dlg->LoadCovers([dlg] { return dlg->listState.load() == 2; });

    FinishFolder(dlg->memo.userFolder);
    FinishFolder(dlg->memo.subFolder);

    const int count = dlg->albums.Count();
    dlg->view->GridChanged();
    dlg->SetListCaption(QStringLiteral("相册列表(共%1个)").arg(count));
    dlg->SetStatus1(QStringLiteral("获取相册列表完成，共%1个").arg(count));
    result.stopped = dlg->listState == 2;
    dlg->EndListing();
    result.albums = count;
    result.failure = dlg->listFailure;
    dlg->NotifyListingEnded(result);
}

int SiteForInput(const QString& text, int current) {
    if (!Sites::HasScheme(text)) return current;
    // The first service (in the selector's order) whose domain the address names.
    for (const SiteDescriptor& site : AllSites())
        for (const QString& domain : site.domains)
            if (Sites::FoundFrom1(text, domain)) return site.index;
    return current;
}

void DetectSiteFromInput(CCorvaneDlg* dlg) {
    const QString text = dlg->view->ControlText(IDC_INPUT);
    if (!Sites::HasScheme(text)) return;
    const int current = dlg->view->SelectedSite();
    // Before the selector is filled there is nothing to move; the first timer tick
    // runs the detection again.
    if (current < 0) return;
    const int index = SiteForInput(text, current);
    dlg->view->SelectSite(index);
    dlg->siteIndex = index;
}
