#pragma once
// Photo lists of a run's albums, read side by side.
//
// Each selected album gets its own listing: a photo lister on a thread of its own fills it
// with the album's photos as the service hands them over, and the job thread takes the
// listings one at a time, in album order, to name the photos and hand the album to the pool.
// So the pool's workers never wait while a list is read, yet every album is named, filed and
// accounted as if the lists had been read one after another:
//  - names, folders, the names file and the resume record are made on the job thread, in
//    album order, from the photos a listing kept (nothing of the disk happens on a lister);
//  - whatever a lister asks or tells the user, and an album it renames, waits until every
//    album before it has been listed, so questions come one at a time in album order and a
//    renamed album takes the name it would have taken one after another;
//  - each lister has its own copy of the owner's memo: a service's per-album text (a shop
//    item's price) never reaches another album.
// How many listers run at once is the pool's call (PicturePool::AcquireListerSlot): the
// requests of the listers and of the pictures share the run's connections.

#include "sites/SiteContext.h"
#include "web/URLSource2.h"

#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Engine;
class PicturePool;

// What one album's photo lister left.
struct AlbumListing {
    int albumIndex = -1;
    int number = 0; // its number in the run, from 1

    // Filled by the lister's thread; the job thread takes the photos as they come (Take).
    std::mutex mutex; // photos, done and the listing's status texts
    std::condition_variable arrived; // a photo came, or the lister is done
    QList<Photo> photos;     // handed over and not yet taken
    int handedOver = 0;      // photos handed over in all
    QString namedBy;       // the page the lister read last when it handed over its first photo
    RequestFailure failure; // the first request of the lister that failed
    QString note;           // why it gave nothing, as far as it told the user (a declined question)
    bool shown = false;     // its "已获取到%d张图片信息" is on the status line as photos come
    std::atomic<bool> started{false}; // a lister took it (a stop can leave later albums untaken)
    bool done = false;                // its lister has returned; failure and note are final

    // Blocks until every album before this one has been listed; false when the run was stopped
    // first. Set by the listers before the lister runs.
    std::function<bool()> waitTurn;

    // Its texts go to the status line from now on, starting with what it has found so far.
    void ShowTexts(Engine* engine);
};

using PhotoListerFunction = std::function<void(SiteContext& ctx, int albumIndex)>;

class PhotoListers {
public:
    // Starts the lister threads for `albums` (album indices in the run's order). They take the
    // albums in order, each when the pool grants a lister slot.
    PhotoListers(Engine* engine, PhotoListerFunction lister, const QList<int>& albums, int threads,
                 PicturePool& pool);
    // Finish().
    ~PhotoListers();
    PhotoListers(const PhotoListers&) = delete;
    PhotoListers& operator=(const PhotoListers&) = delete;

    // Album `number` (from 1), to show its texts before it is listed.
    AlbumListing& Listing(int number);
    // Takes the photos album `number`'s lister has handed over since the last call, waiting
    // for at least one. True when no more will come: its lister is done, or, after a stop,
    // no lister will take it (started false then).
    bool Take(int number, QList<Photo>& photos);
    // The job is done with album `number`: its listing goes (a run of thousands of albums
    // keeps none of them). Its lister must be done, and nothing else may still point at it.
    void Forget(int number);
    // Waits for every lister thread to end (they end after the last album or on a stop).
    void Finish();

private:
    void Body();
    bool WaitTurn(int number);
    bool Stopped() const;

    Engine* m_engine;
    PhotoListerFunction m_lister;
    PicturePool& m_pool;
    std::vector<std::unique_ptr<AlbumListing>> m_albums;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_next = 0;     // the next album a lister takes
    std::vector<bool> m_listed; // per album: its lister is done
    size_t m_listedUpTo = 0;    // albums [0, m_listedUpTo) are all listed
    std::atomic<int> m_running{0}; // lister threads not yet ended
    std::vector<std::thread> m_threads;
};
