// The contexts the engine hands to the adapters: the listing's and the photo listers'. They
// are the only road from an adapter into the program: questions and login pages go to the
// prompter, albums into the album list (the observers show them), photos into the download
// job, where they are named and placed.

#include "download/DownloadJob.h"
#include "download/Engine.h"
#include "download/PhotoListing.h"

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

class EngineContext final : public SiteContext {
public:
    enum class Role { Listing, Photos };
    EngineContext(Engine* engine, Role role) : engine_(engine), role_(role) {}
    // A photo lister of a run, one of several side by side: its photos, its memo and what it
    // tells the user stay with its listing until the job thread takes them up in album order.
    EngineContext(Engine* engine, AlbumListing& listing)
        : engine_(engine), role_(Role::Photos), listing_(&listing), memo_(engine->memo) {
        Begin(listing.albumIndex);
    }

    void Begin(int albumIndex) {
        albumIndex_ = albumIndex;
        options_ = engine_->CurrentListerOptions();
        note_.clear();
    }

    // Side by side, whatever reaches the user or renames the album waits for the albums before
    // it: questions come in album order and names are taken as one after another.
    bool MyTurn() const { return !listing_ || !listing_->waitTurn || listing_->waitTurn(); }

    bool StopRequested() const override { return engine_->stop.Requested(); }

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
        if (MyTurn() && engine_->prompter) engine_->prompter->OpenLogin(address);
    }

    const ST_PERLISTRECORD* Album(int index) const override { return engine_->albums.GetAlbum(index); }
    int AlbumCount() const override { return engine_->albums.Count(); }
    int AddAlbum(const ST_PERLISTRECORD& album) override { return ::AddAlbum(engine_, album); }
    bool RenameAlbum(int index, const QString& name) override {
        if (!MyTurn() || !engine_->albums.Rename(index, name)) return false;
        // The grid shows the name the album's folder gets.
        engine_->Notify([index](RunObserver& o) { o.AlbumRenamed(index); });
        return true;
    }

    void AddPhoto(const Photo& photo) override {
        if (!listing_) {
            ::AddPhoto(engine_, photo.url, photo.description, photo.headers, albumIndex_);
            return;
        }
        // Dropped as the job would drop it, so that PhotoCount counts the same.
        if (photo.url.trimmed().isEmpty()) return;
        {
            std::lock_guard lock(listing_->mutex);
            if (listing_->handedOver == 0) listing_->namedBy = CURLSource::LastPageOnThread();
            listing_->photos.append(photo);
            ++listing_->handedOver;
            if (listing_->shown) {
                const int photos = listing_->handedOver;
                const int album = listing_->albumIndex;
                engine_->Notify([album, photos](RunObserver& o) { o.PhotoListProgress(album, photos); });
            }
        }
        listing_->arrived.notify_one();
    }
    int PhotoCount() const override {
        if (!listing_) return engine_->job.ItemCount();
        std::lock_guard lock(listing_->mutex);
        return listing_->handedOver;
    }

    OwnerMemo& Memo() override { return listing_ ? memo_ : engine_->memo; }
    const ListerOptions& Options() const override { return options_; }

private:
    // A photo lister speaks of its album: the view is told which one.
    int Show(const QString& text, const QString& caption, unsigned style) {
        Prompter* prompter = engine_->prompter;
        if (!prompter) return style == MB_YESNO ? IDNO : IDOK;
        const ST_PERLISTRECORD* album =
            role_ == Role::Photos ? engine_->albums.GetAlbum(albumIndex_) : nullptr;
        if (album) return prompter->AskAboutAlbum(album->strName, text, caption, style);
        // An adapter that finds no owner in the page it was given calls the address wrong; when
        // that page was an error answer (or the proxy's), the error is what the user needs to hear.
        if (role_ == Role::Listing && text == QStringLiteral("输入网址有误，应该输入相册网址或首页网址")) {
            const RequestFailure last = CURLSource::LastResultOnThread();
            if (last.kind == FailureKind::HttpStatus || last.kind == FailureKind::Proxy ||
                last.kind == FailureKind::Untrusted)
                return prompter->Ask(ListingFailureText(last), caption, style);
        }
        return prompter->Ask(text, caption, style);
    }

    // The first thing the lister said to the user, kept as the album's skip reason.
    void SetNote(const QString& note) {
        if (!note_.isEmpty()) return;
        note_ = note;
        if (listing_) listing_->note = note;
    }

    Engine* engine_;
    Role role_;
    AlbumListing* listing_ = nullptr;
    OwnerMemo memo_;
    int albumIndex_ = -1;
    ListerOptions options_;
    QString note_;
};

} // namespace

SiteContext& Engine::ListingContext() {
    if (!listingContext_)
        listingContext_ = std::make_unique<EngineContext>(this, EngineContext::Role::Listing);
    static_cast<EngineContext&>(*listingContext_).Begin(-1);
    return *listingContext_;
}

SiteContext& Engine::PhotoContext(int albumIndex) {
    if (!photoContext_) photoContext_ = std::make_unique<EngineContext>(this, EngineContext::Role::Photos);
    static_cast<EngineContext&>(*photoContext_).Begin(albumIndex);
    return *photoContext_;
}

std::unique_ptr<SiteContext> Engine::AlbumListerContext(AlbumListing& listing) {
    return std::make_unique<EngineContext>(this, listing);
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
