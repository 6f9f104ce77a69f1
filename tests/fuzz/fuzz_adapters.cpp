// Each adapter's parsing on whatever a server answers: the sample service (an empty sample
// set, so that only the fuzzer's pages exist) answers every address the adapter asks for with
// one piece of the input, chosen by host and path prefix; then the album lister and the photo
// lister of every album run through a headless controller.
//
// One harness program per adapter, from the table below: a new adapter needs one entry
// (its lister pair, the address a user types, and which piece answers which addresses),
// one line in CMakeLists.txt and a seed folder made from its sample pages.
#include "FuzzInput.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "web/URLSource2.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

namespace {

struct Route {
    const char* host;
    const char* pathPrefix; // a prefix of path and query; the longest matching one answers
    int piece;
};

struct AdapterTarget {
    const char* name;
    int siteIndex;
    AlbumLister albums;
    PhotoLister photos;
    const char* input; // what the user types
    QList<Route> routes;
};

const AdapterTarget kTargets[] = {
    {"netease",
     SITE_NETEASE,
     ListNeteaseAlbums,
     ListNeteasePhotos,
     "http://photo.163.com/corvane_demo/",
     {
         {"photo.163.com", "/", 0},                        // owner and album pages
         {"s1.ph.126.net", "/", 1},                        // album-list script
         {"s1.ph.126.net", "/corvane_demo/photos/", 2},    // photo-list scripts
         {"photo.163.com", "/photo/corvane_demo/dwr/", 3}, // remote-call replies
         {"corvane_demo.blog.163.com", "/", 4},            // blog pages
     }},
};

constexpr int kPieces = 5;
// Album listers may return hundreds of albums from a fuzzed page; the photo listers of the
// first few show the parsing, the rest would only slow the fuzzer down.
constexpr int kPhotoListsPerInput = 4;

const AdapterTarget& Target() {
    for (const AdapterTarget& t : kTargets) {
        if (qstrcmp(t.name, CORVANE_FUZZ_ADAPTER) == 0) return t;
    }
    std::abort();
}

struct World {
    QTemporaryDir emptySamples;
    QTemporaryDir saveDir;
    std::unique_ptr<SampleService> service;
    HeadlessView view;
    SiteTable sites;

    World() {
        service = std::make_unique<SampleService>(emptySamples.path());
        if (!service->Start()) std::abort();
        SetProxy(service->ProxyUrl());
        // Questions (login, verification) are answered No: the fuzzer is not a user.
        view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
        const AdapterTarget& t = Target();
        sites.Set(t.siteIndex, kAnyVariant, t.albums, t.photos);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const AdapterTarget& target = Target();
    const QList<QByteArray> pieces = FuzzPieces(data, size, kPieces);
    for (const Route& r : target.routes)
        world.service->SetResponse(QString::fromLatin1(r.host), QString::fromLatin1(r.pathPrefix) + u'*',
                                   pieces.value(r.piece), "text/html");

    CCorvaneDlg dlg(&world.view, &world.sites);
    dlg.siteIndex = target.siteIndex;
    dlg.job.baseFolder = world.saveDir.path() + QStringLiteral("/");
    target.albums(&dlg, QString::fromLatin1(target.input));
    const int albums = std::min(dlg.albums.Count(), kPhotoListsPerInput);
    for (int i = 0; i < albums; ++i) {
        dlg.job.ClearItems();
        target.photos(&dlg, i);
    }
    world.service->ClearRequests();
    return 0;
}
