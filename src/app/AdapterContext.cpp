// The contexts the controller hands to the adapters: the listing's and the photo listers'.
// They are the only road from an adapter into the program: questions and login pages go to
// the view, albums into the album list (and the grid), photos into the download job, where
// they are named and placed.

#include "app/CorvaneDlg.h"
#include "download/DownloadJob.h"

namespace {

// What an album needs, in the command line's words, from the question or message its lister
// showed: a password, a verification, a login; with the service's own text behind it.
QString SkipReason(const QString& text, bool declined) {
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    QString need;
    if (text.contains(QStringLiteral("密码")))
        need = QStringLiteral("a password is needed");
    else if (text.contains(QStringLiteral("验证")))
        need = QStringLiteral("a verification is needed");
    else if (text.contains(QStringLiteral("登录")) || text.contains(QStringLiteral("非公开")) ||
             text.contains(QStringLiteral("私密")))
        need = QStringLiteral("a login is needed");
    else
        need = declined ? QStringLiteral("the question was declined") : QStringLiteral("the service said");
    if (declined && !need.startsWith(QStringLiteral("the question"))) need += QStringLiteral(", declined");
    return QStringLiteral("%1: %2").arg(need, firstLine);
}

class ControllerContext final : public SiteContext {
public:
    enum class Role { Listing, Photos };
    ControllerContext(CCorvaneDlg* dlg, Role role) : dlg_(dlg), role_(role) {}

    void Begin(int albumIndex) {
        albumIndex_ = albumIndex;
        options_ = dlg_->CurrentListerOptions();
        note_.clear();
    }

    // The first thing the lister said to the user, as a reason its album was left out.
    const QString& Note() const { return note_; }

    bool StopRequested() const override {
        if (role_ == Role::Listing) return dlg_->listState == 2;
        const uint8_t state = dlg_->downState;
        return state == 3 || state == 2;
    }

    void Tell(const QString& text, const QString& caption) override {
        if (note_.isEmpty()) note_ = SkipReason(text, false);
        Show(text, caption, MB_OK);
    }

    bool AskYesNo(const QString& text, const QString& caption) override {
        const bool yes = Show(text, caption, MB_YESNO) == IDYES;
        if (!yes && note_.isEmpty()) note_ = SkipReason(text, true);
        return yes;
    }

    void OpenLogin(const QString& address) override { dlg_->SendOpenLogin(&address); }

    const ST_PERLISTRECORD* Album(int index) const override { return dlg_->albums.GetAlbum(index); }
    int AlbumCount() const override { return dlg_->albums.Count(); }
    int AddAlbum(const ST_PERLISTRECORD& album) override { return ::AddAlbum(dlg_, album); }
    bool RenameAlbum(int index, const QString& name) override {
        if (!dlg_->albums.Rename(index, name)) return false;
        // The grid shows the name the album's folder gets.
        dlg_->ShowAlbumName(index);
        return true;
    }

    void AddPhoto(const Photo& photo) override {
        ::AddPhoto(dlg_, photo.url, photo.description, photo.headers, albumIndex_);
    }
    int PhotoCount() const override { return dlg_->job.ItemCount(); }

    OwnerMemo& Memo() override { return dlg_->memo; }
    const ListerOptions& Options() const override { return options_; }

private:
    // A photo lister speaks of its album: the view is told which one.
    int Show(const QString& text, const QString& caption, unsigned style) {
        const ST_PERLISTRECORD* album = role_ == Role::Photos ? dlg_->albums.GetAlbum(albumIndex_) : nullptr;
        if (!album) return dlg_->MessageBox(text, caption, style);
        return dlg_->view->AlbumMessageBox(album->strName, text, caption, style);
    }

    CCorvaneDlg* dlg_;
    Role role_;
    int albumIndex_ = -1;
    ListerOptions options_;
    QString note_;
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

QString CCorvaneDlg::PhotoListerNote() {
    return photoContext_ ? static_cast<ControllerContext&>(*photoContext_).Note() : QString();
}

QString AlbumOutcomeName(AlbumOutcome outcome) {
    switch (outcome) {
    case AlbumOutcome::Downloaded:
        return QStringLiteral("downloaded");
    case AlbumOutcome::Partly:
        return QStringLiteral("partly downloaded");
    case AlbumOutcome::Empty:
        return QStringLiteral("empty");
    case AlbumOutcome::Skipped:
        return QStringLiteral("skipped");
    case AlbumOutcome::ListFailed:
        return QStringLiteral("photo list failed");
    case AlbumOutcome::Stopped:
        return QStringLiteral("stopped");
    case AlbumOutcome::Listed:
        return QStringLiteral("download list written");
    }
    return QString();
}
