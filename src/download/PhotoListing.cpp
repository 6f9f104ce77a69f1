#include "download/PhotoListing.h"

#include "download/DownProc.h"
#include "download/Engine.h"

#include <QLoggingCategory>
#include <chrono>
#include <system_error>

Q_LOGGING_CATEGORY(lcPhotoListing, "corvane.download.listing", QtWarningMsg)

void AlbumListing::ShowTexts(Engine* engine) {
    // Under the listing's lock: its lister's counts never overtake the one shown here.
    std::lock_guard lock(mutex);
    shown = true;
    const int photos = handedOver, album = albumIndex;
    if (photos > 0) engine->Notify([=](RunObserver& o) { o.PhotoListProgress(album, photos); });
}

PhotoListers::PhotoListers(Engine* engine, PhotoListerFunction lister, const QList<int>& albums, int threads,
                           PicturePool& pool)
    : m_engine(engine), m_lister(std::move(lister)), m_pool(pool) {
    for (qsizetype i = 0; i < albums.size(); ++i) {
        auto listing = std::make_unique<AlbumListing>();
        listing->albumIndex = albums.at(i);
        listing->number = static_cast<int>(i + 1);
        const int number = listing->number;
        listing->waitTurn = [this, number] { return WaitTurn(number); };
        m_albums.push_back(std::move(listing));
    }
    m_listed.assign(m_albums.size(), false);
    const int count = std::min<int>(std::max(1, threads), static_cast<int>(albums.size()));
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this] { Body(); });
            ++m_running;
        } catch (const std::system_error&) {
            qCDebug(lcPhotoListing) << "cannot start photo lister" << i;
            break;
        }
    }
    if (m_running == 0) qCDebug(lcPhotoListing) << "no photo lister could be started";
}

PhotoListers::~PhotoListers() {
    Finish();
}

bool PhotoListers::Stopped() const {
    return m_engine->stop.Requested();
}

AlbumListing& PhotoListers::Listing(int number) {
    return *m_albums.at(static_cast<size_t>(number - 1));
}

bool PhotoListers::Take(int number, QList<Photo>& photos) {
    AlbumListing& listing = Listing(number);
    std::unique_lock lock(listing.mutex);
    for (;;) {
        if (!listing.photos.isEmpty()) {
            photos.swap(listing.photos);
            return listing.done;
        }
        if (listing.done) return true;
        if (!listing.started && (Stopped() || m_running == 0)) return true;
        // The stop flag is not signalled: it is looked at every 100 ms.
        listing.arrived.wait_for(lock, std::chrono::milliseconds(100));
    }
}

void PhotoListers::Finish() {
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
}

bool PhotoListers::WaitTurn(int number) {
    std::unique_lock lock(m_mutex);
    while (m_listedUpTo + 1 < static_cast<size_t>(number)) {
        if (Stopped()) return false;
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    return !Stopped();
}

void PhotoListers::Body() {
    // 终止下载 and Ctrl-C reach the request in hand, not only the lister's next look.
    const TransferStopScope stopScope([this] { return Stopped(); });
    // A paused run asks the service nothing: each request of the lister waits for the resume.
    const RequestGateScope pauseGate([this] { m_engine->WaitWhilePaused(); });
    for (;;) {
        // The slot comes first and the album after it, so the album the job waits for is
        // always the next one a lister takes.
        m_engine->WaitWhilePaused();
        if (!m_pool.AcquireListerSlot([this] { return Stopped(); })) break;
        AlbumListing* listing = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_next < m_albums.size() && !Stopped()) {
                listing = m_albums[m_next++].get();
                listing->started = true;
            }
        }
        if (!listing) {
            m_pool.ReleaseListerSlot();
            break;
        }
        CURLSource::ClearFailuresOnThread();
        // The album's addresses came from the page it was listed from.
        const ST_PERLISTRECORD* album = m_engine->albums.GetAlbum(listing->albumIndex);
        const NamedByScope namedBy(album ? album->strNamedBy : QString());
        try {
            std::unique_ptr<SiteContext> ctx = m_engine->AlbumListerContext(*listing);
            m_lister(*ctx, listing->albumIndex);
        } catch (...) {
            qCDebug(lcPhotoListing) << "the photo lister of album" << listing->number << "threw";
        }
        m_pool.ReleaseListerSlot();
        const size_t index = static_cast<size_t>(listing->number - 1);
        {
            // Under the lock, and the last this thread touches of it: once the job thread sees
            // it done, the listing is the job's alone (it may forget it).
            std::lock_guard lock(listing->mutex);
            listing->failure = CURLSource::FirstFailureOnThread();
            listing->done = true;
            listing->arrived.notify_all();
        }
        {
            std::lock_guard lock(m_mutex);
            m_listed.at(index) = true;
            while (m_listedUpTo < m_listed.size() && m_listed[m_listedUpTo])
                ++m_listedUpTo;
        }
        m_changed.notify_all();
    }
    std::lock_guard lock(m_mutex);
    --m_running;
    m_changed.notify_all();
    // A job thread waiting for an album no lister will take now looks again.
    for (const auto& album : m_albums)
        if (album) album->arrived.notify_all();
}

void PhotoListers::Forget(int number) {
    std::lock_guard lock(m_mutex);
    m_albums.at(static_cast<size_t>(number - 1)).reset();
}
