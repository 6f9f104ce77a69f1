// The contexts the controller hands to the adapters: the listing's and the photo listers'.
// They are the only road from an adapter into the program: questions and login pages go to
// the view, albums into the album list (and the grid), photos into the download job, where
// they are named and placed.

#include "app/CorvaneDlg.h"
#include "download/DownloadJob.h"
#include "download/PhotoListing.h"
#include "sites/Adapters.h"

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
    // A photo lister of a run, one of several side by side: its photos, its memo and what it
    // tells the user stay with its listing until the job thread takes them up in album order.
    ControllerContext(CCorvaneDlg* dlg, AlbumListing& listing)
        : dlg_(dlg), role_(Role::Photos), listing_(&listing), memo_(dlg->memo) {
        Begin(listing.albumIndex);
    }

    void Begin(int albumIndex) {
        albumIndex_ = albumIndex;
        options_ = dlg_->CurrentListerOptions();
        note_.clear();
    }

    // The first thing the lister said to the user, as a reason its album was left out.
    const QString& Note() const { return note_; }

    // Side by side, whatever reaches the user or renames the album waits for the albums before
    // it: questions come in album order and names are taken as one after another.
    bool MyTurn() const { return !listing_ || !listing_->waitTurn || listing_->waitTurn(); }

    bool StopRequested() const override {
        if (role_ == Role::Listing) return dlg_->listState == 2;
        const uint8_t state = dlg_->downState;
        return state == 3 || state == 2;
    }

    void Tell(const QString& text, const QString& caption) override {
        if (!MyTurn()) return;
        SetNote(SkipReason(text, false));
        Show(text, caption, MB_OK);
    }

    bool AskYesNo(const QString& text, const QString& caption) override {
        // A stopped run asks nothing more: the answer is no.
        if (!MyTurn()) return false;
        const bool yes = Show(text, caption, MB_YESNO) == IDYES;
        if (!yes) SetNote(SkipReason(text, true));
        return yes;
    }

    void OpenLogin(const QString& address) override {
        if (MyTurn()) dlg_->SendOpenLogin(&address);
    }

    const ST_PERLISTRECORD* Album(int index) const override { return dlg_->albums.GetAlbum(index); }
    int AlbumCount() const override { return dlg_->albums.Count(); }
    int AddAlbum(const ST_PERLISTRECORD& album) override { return ::AddAlbum(dlg_, album); }
    bool RenameAlbum(int index, const QString& name) override {
        if (!MyTurn() || !dlg_->albums.Rename(index, name)) return false;
        // The grid shows the name the album's folder gets.
        dlg_->ShowAlbumName(index);
        return true;
    }

    void AddPhoto(const Photo& photo) override {
        if (!listing_) {
            ::AddPhoto(dlg_, photo.url, photo.description, photo.headers, albumIndex_);
            return;
        }
        // Dropped as the job would drop it, so that PhotoCount counts the same.
        if (photo.url.trimmed().isEmpty()) return;
        {
            std::lock_guard lock(listing_->mutex);
            if (listing_->handedOver == 0) listing_->namedBy = CURLSource::LastPageOnThread();
            listing_->photos.append(photo);
            ++listing_->handedOver;
            if (listing_->shown)
                dlg_->SetStatus2(QString::asprintf("已获取到%d张图片信息", listing_->handedOver));
        }
        listing_->arrived.notify_one();
    }
    int PhotoCount() const override {
        if (!listing_) return dlg_->job.ItemCount();
        std::lock_guard lock(listing_->mutex);
        return listing_->handedOver;
    }

    OwnerMemo& Memo() override { return listing_ ? memo_ : dlg_->memo; }
    const ListerOptions& Options() const override { return options_; }

private:
    // A photo lister speaks of its album: the view is told which one.
    int Show(const QString& text, const QString& caption, unsigned style) {
        const ST_PERLISTRECORD* album = role_ == Role::Photos ? dlg_->albums.GetAlbum(albumIndex_) : nullptr;
        if (!album) return dlg_->MessageBox(text, caption, style);
        return dlg_->view->AlbumMessageBox(album->strName, text, caption, style);
    }

    // The first thing the lister said to the user, kept as the album's skip reason.
    void SetNote(const QString& note) {
        if (!note_.isEmpty()) return;
        note_ = note;
        if (listing_) listing_->note = note;
    }

    CCorvaneDlg* dlg_;
    Role role_;
    AlbumListing* listing_ = nullptr;
    OwnerMemo memo_;
    int albumIndex_ = -1;
    ListerOptions options_;
    QString note_;
};

} // namespace

ListerOptions CCorvaneDlg::CurrentListerOptions() {
    const NamingRecord& naming = CurrentNaming();
    ListerOptions options;
    options.namesFromDescriptions = naming.fileMode == FILE_MODE_DESCRIPTION;
    // Each service reads its own switches from its slot's flags word.
    static_assert(FLAG_TAOBAO_MAIN == kTaobaoMainOnlyFlag);
    options.siteFlags = naming.flags;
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

std::unique_ptr<SiteContext> CCorvaneDlg::AlbumListerContext(AlbumListing& listing) {
    return std::make_unique<ControllerContext>(this, listing);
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
