// The contexts the controller hands to the adapters: the listing's and the photo listers'.
// They are the only road from an adapter into the program: questions and login pages go to
// the view, albums into the album list (and the grid), photos into the download job, where
// they are named and placed.

#include "app/CorvaneDlg.h"
#include "download/DownloadJob.h"

namespace {

class ControllerContext final : public SiteContext {
public:
    enum class Role { Listing, Photos };
    ControllerContext(CCorvaneDlg* dlg, Role role) : dlg_(dlg), role_(role) {}

    void Begin(int albumIndex) {
        albumIndex_ = albumIndex;
        options_ = dlg_->CurrentListerOptions();
    }

    bool StopRequested() const override {
        if (role_ == Role::Listing) return dlg_->listState == 2;
        const uint8_t state = dlg_->downState;
        return state == 3 || state == 2;
    }

    void Tell(const QString& text, const QString& caption) override { dlg_->MessageBox(text, caption); }

    bool AskYesNo(const QString& text, const QString& caption) override {
        return dlg_->MessageBox(text, caption, MB_YESNO) == IDYES;
    }

    void OpenLogin(const QString& address) override { dlg_->SendOpenLogin(&address); }

    const ST_PERLISTRECORD* Album(int index) const override { return dlg_->albums.GetAlbum(index); }
    int AlbumCount() const override { return dlg_->albums.Count(); }
    int AddAlbum(const ST_PERLISTRECORD& album) override { return ::AddAlbum(dlg_, album); }
    bool RenameAlbum(int index, const QString& name) override { return dlg_->albums.Rename(index, name); }

    void AddPhoto(const Photo& photo) override {
        ::AddPhoto(dlg_, photo.url, photo.description, photo.headers, albumIndex_);
    }
    int PhotoCount() const override { return dlg_->job.ItemCount(); }

    OwnerMemo& Memo() override { return dlg_->memo; }
    const ListerOptions& Options() const override { return options_; }

private:
    CCorvaneDlg* dlg_;
    Role role_;
    int albumIndex_ = -1;
    ListerOptions options_;
};

} // namespace

ListerOptions CCorvaneDlg::CurrentListerOptions() {
    const NamingRecord& naming = CurrentNaming();
    ListerOptions options;
    options.namesFromDescriptions = naming.fileMode == FILE_MODE_DESCRIPTION;
    options.taobaoMainOnly = (naming.flags & FLAG_TAOBAO_MAIN) != 0;
    return options;
}

SiteContext& CCorvaneDlg::ListingContext() {
    if (!listingContext_)
        listingContext_ = std::make_unique<ControllerContext>(this, ControllerContext::Role::Listing);
    static_cast<ControllerContext&>(*listingContext_).Begin(-1);
    return *listingContext_;
}

SiteContext& CCorvaneDlg::PhotoContext(int albumIndex) {
    if (!photoContext_)
        photoContext_ = std::make_unique<ControllerContext>(this, ControllerContext::Role::Photos);
    static_cast<ControllerContext&>(*photoContext_).Begin(albumIndex);
    return *photoContext_;
}
