// Each adapter's parsing on whatever a server answers: the sample service (an empty sample
// set, so that only the fuzzer's pages exist) answers every address the adapter asks for with
// one piece of the input, chosen by host and path prefix; then the album lister and the photo
// lister of every album run through a headless controller.
//
// One harness program per adapter, from the table below: a new adapter needs one entry
// (its lister pair, the address a user types, and which piece answers which addresses),
// its name in CMakeLists.txt and scripts/fuzz, and a seed folder made from its sample pages
// (tests/fuzz/make_adapter_seeds.py packs them).
#include "FuzzInput.h"
#include "app/HeadlessView.h"
#include "download/Engine.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "sites/SiteDescriptor.h"
#include "web/URLSource2.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

// Set by the harness program's build (fuzz_adapter_name.cpp).
extern const char* const kFuzzAdapter;

namespace {

struct Route {
    const char* host;
    const char* pathPrefix; // a prefix of path and query; the longest matching one answers
    int piece;
};

// The listers come from the service's descriptor, by the adapter's name.
struct AdapterTarget {
    const char* name;
    int siteIndex;
    int variant; // the sub-kind of the site the input rule picks, or kAnyVariant
    // The sample owner as the album lister receives it: what the user types, after the
    // input rule (which turns some addresses into a number or a list address).
    const char* input;
    QList<Route> routes;
};

const AdapterTarget kTargets[] = {
    {"netease",
     SITE_NETEASE,
     kAnyVariant,
     "http://photo.163.com/corvane_demo/",
     {
         {"photo.163.com", "/", 0},                        // owner and album pages
         {"s1.ph.126.net", "/", 1},                        // album-list script
         {"s1.ph.126.net", "/corvane_demo/photos/", 2},    // photo-list scripts
         {"photo.163.com", "/photo/corvane_demo/dwr/", 3}, // remote-call replies
         {"corvane_demo.blog.163.com", "/", 4},            // blog pages
     }},
    {"qzone",
     SITE_QQ,
     0,
     "20130525",
     {
         {"route.store.qq.com", "/", 0},   // route answer (names the hosts below)
         {"xalist.photo.qq.com", "/", 1},  // album list
         {"xaplist.photo.qq.com", "/", 2}, // photo lists
         {"xanu.photo.qq.com", "/", 3},    // photo lists of albums that are not public
         {"user.qzone.qq.com", "/", 4},    // home page
     }},
    {"qqgroup",
     SITE_QQ,
     1,
     "31415926",
     {
         {"qun.qq.com", "/", 2},
         {"qun.qq.com", "/cgi-bin/upp/qun_list_album_v2", 0}, // album list
         {"qun.qq.com", "/cgi-bin/upp/qun_list_photo_v2", 1}, // photo lists
     }},
    {"baidu",
     SITE_BAIDU,
     kAnyVariant,
     "http://xiangce.baidu.com/corvane_demo",
     {
         {"xiangce.baidu.com", "/", 0},                    // owner page
         {"xiangce.baidu.com", "/picture/album/list/", 1}, // photo lists
     }},
    {"renren",
     SITE_RENREN,
     0,
     "600100",
     {
         {"photo.renren.com", "/", 0},                             // album list
         {"photo.renren.com", "/photo/600100/album-", 1},          // album pages
         {"photo.renren.com", "/photo/600100/album-*/bypage/", 2}, // photo lists
         {"photo.renren.com", "/photo/600100/photo-", 3},          // single pictures' pages
         {"www.renren.com", "/", 4},                               // profile and login pages
     }},
    {"renrenzhan",
     SITE_RENREN,
     10,
     "http://zhan.renren.com/corvanezhan",
     {
         {"zhan.renren.com", "/", 0},                 // site page
         {"zhan.renren.com", "/archive?", 1},         // archive page
         {"zhan.renren.com", "/archive/", 2},         // archive lists
         {"zhan.renren.com", "/corvanezhan?gid=", 3}, // posts
     }},
    {"sinaphoto",
     SITE_SINA,
     0,
     "http://blog.sina.com.cn/corvanedemo",
     {
         {"blog.sina.com.cn", "/", 0},                // blog page
         {"photo.blog.sina.com.cn", "/services/", 1}, // category list
         {"photo.blog.sina.com.cn", "/category/", 2}, // category pages
     }},
    {"sinablog",
     SITE_SINA,
     1,
     "http://blog.sina.com.cn/s/articlelist_1700000001_0",
     {
         {"blog.sina.com.cn", "/", 1},               // articles
         {"blog.sina.com.cn", "/s/articlelist_", 0}, // article lists
     }},
    {"weibo",
     SITE_SINA,
     2,
     "http://weibo.com/corvanedemo",
     {
         {"weibo.com", "/", 0},              // user page
         {"photo.weibo.com", "/", 2},        // photo lists
         {"photo.weibo.com", "/albums/", 1}, // album list
     }},
    {"56",
     SITE_56,
     kAnyVariant,
     "http://www.56.com/h89/uv.photolist.php?user=corvane_demo&pct=10",
     {
         {"www.56.com", "/", 1},                     // album pages
         {"www.56.com", "/h89/uv.photolist.php", 0}, // album list
     }},
    {"poco",
     SITE_POCO,
     0,
     "66880001",
     {
         {"my.poco.cn", "/", 1},                     // photo lists
         {"my.poco.cn", "/album/album_show_all", 0}, // album list
     }},
    {"pocopage",
     SITE_POCO,
     1,
     "http://my.poco.cn/works/works_list.php?user_id=66880001",
     {
         {"my.poco.cn", "/", 0},    // page list
         {"photo.poco.cn", "/", 1}, // the entries' pages
     }},
    {"yupoo",
     SITE_YUPOO,
     kAnyVariant,
     "http://www.yupoo.com/photos/corvane_demo/albums/",
     {
         {"www.yupoo.com", "/", 0},                                  // album list pages
         {"www.yupoo.com", "/photos/corvane_demo/albums/*/page", 1}, // album pages
         {"www.yupoo.com", "/photos/corvane_demo/*/zoom/", 2},       // original pictures' pages
     }},
    {"fiftyone",
     SITE_51,
     kAnyVariant,
     "corvane_demo",
     {
         {"home.51.com", "/", 2},                                        // pictures' pages
         {"home.51.com", "/?u=corvane_demo&c=photo&a=getdata&gid=0", 0}, // album list
         {"home.51.com", "/?u=corvane_demo&c=photo&a=getdata&gid=", 1},  // photo lists
     }},
    {"zol",
     SITE_ZOL,
     kAnyVariant,
     "corvane_demo",
     {
         {"photo.zol.com.cn", "/", 1},                    // album pages
         {"photo.zol.com.cn", "/corvane_demo/album_", 0}, // album list
     }},
    {"taobao",
     SITE_TAOBAO,
     kAnyVariant,
     "http://corvane.taobao.com/?search=y",
     {
         {"corvane.taobao.com", "/", 0}, // shop pages
         {"item.taobao.com", "/", 1},    // item pages
         {"dsc.taobaocdn.com", "/", 2},  // item descriptions
     }},
    {"moko",
     SITE_MOKO,
     kAnyVariant,
     "http://www.moko.cc/post/corvane/list.html",
     {
         {"www.moko.cc", "/", 2},                       // posts
         {"www.moko.cc", "/post/corvane/list", 0},      // user page
         {"www.moko.cc", "/post/corvane/category/", 1}, // category pages
     }},
    {"babytree",
     SITE_BABYTREE,
     kAnyVariant,
     "u88880001",
     {
         {"www.babytree.com", "/", 0},
         {"www.babytree.com", "/user/showuser.php?uid=u88880001&tab=photo&view=album_list", 0}, // album list
         {"www.babytree.com", "/user/showuser.php?uid=u88880001&tab=photo&view=photo_list", 1}, // album pages
         {"www.babytree.com", "/user/showuser.php?uid=u88880001&tab=photo&view=photo_detail",
          2}, // pictures' pages
     }},
};

// The input holds as many pieces as the target's routes name.
int PieceCount(const AdapterTarget& t) {
    int count = 1;
    for (const Route& r : t.routes)
        count = std::max(count, r.piece + 1);
    return count;
}

// Album listers may return hundreds of albums from a fuzzed page; the photo listers of the
// first few show the parsing, the rest would only slow the fuzzer down.
constexpr int kPhotoListsPerInput = 4;

const AdapterTarget& Target() {
    for (const AdapterTarget& t : kTargets) {
        if (qstrcmp(t.name, kFuzzAdapter) == 0) return t;
    }
    std::abort();
}

// The adapter's listers, from its service's descriptor.
const SiteVariant& TargetListers() {
    const SiteDescriptor* site = SiteByIndex(Target().siteIndex);
    if (site) {
        for (const SiteVariant& v : site->variants)
            if (qstrcmp(v.adapter, kFuzzAdapter) == 0) return v;
    }
    std::abort();
}

// Some listers page on while a page links to a next one, also when the page holds no
// record; a server answering such a page for every number keeps them asking, and a user ends
// that with Stop. The fuzzer ends it by answering 404 and an empty page to every route once an
// input has used this many requests (a sample owner needs a few dozen; each lister ends on an
// empty page).
constexpr int kRequestBudget = 300;

struct World {
    QTemporaryDir emptySamples;
    QTemporaryDir saveDir;
    std::unique_ptr<SampleService> service;
    HeadlessView view;
    SiteTable sites;
    std::mutex budgetLock; // held while an input's routes are set up or cut
    bool cut = false;
    std::atomic<bool> running{true};
    std::thread watchdog;

    World() {
        service = std::make_unique<SampleService>(emptySamples.path());
        if (!service->Start()) std::abort();
        SetProxy(service->ProxyUrl());
        // Questions (login, verification) are answered No: the fuzzer is not a user.
        view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
        const AdapterTarget& t = Target();
        const SiteVariant& listers = TargetListers();
        sites.Set(t.siteIndex, t.variant, listers.albums, listers.photos);
        // Sites that retry cut answers wait seconds between attempts; a fuzzer that waits
        // stops finding anything. The attempts themselves stay as the adapter asks.
        SetRetryPauses(false);
        watchdog = std::thread([this] { Watch(); });
    }

    ~World() {
        running = false;
        watchdog.join();
    }

    void Watch() {
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard<std::mutex> hold(budgetLock);
            if (cut || service->Requests().size() <= kRequestBudget) continue;
            // Text fetches take an error page's text too: the routes answer an empty page.
            SampleBehaviour refused;
            refused.status = 404;
            for (const Route& r : Target().routes) {
                const QString host = QString::fromLatin1(r.host);
                const QString pattern = QString::fromLatin1(r.pathPrefix) + u'*';
                service->SetResponse(host, pattern, QByteArray(), "text/html");
                service->SetBehaviour(host, pattern, refused);
            }
            cut = true;
        }
    }

    void SetUpInput(const QList<QByteArray>& pieces) {
        std::lock_guard<std::mutex> hold(budgetLock);
        service->ClearBehaviours();
        service->ClearRequests();
        cut = false;
        for (const Route& r : Target().routes)
            service->SetResponse(QString::fromLatin1(r.host), QString::fromLatin1(r.pathPrefix) + u'*',
                                 pieces.value(r.piece), "text/html");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const AdapterTarget& target = Target();
    world.SetUpInput(FuzzPieces(data, size, PieceCount(target)));

    // The adapters against the engine alone; its questions go to the headless view.
    struct ViewPrompter : Prompter {
        HeadlessView& view;
        explicit ViewPrompter(HeadlessView& v) : view(v) {}
        int Ask(const QString& text, const QString& caption, unsigned style) override {
            return view.MessageBox(text, caption, style);
        }
        int OpenLogin(const QString& address) override { return view.OpenLogin(address); }
    } prompter(world.view);
    Engine engine(&prompter, &world.sites);
    engine.siteIndex = target.siteIndex;
    engine.siteVariant = target.variant;
    engine.job.baseFolder = world.saveDir.path() + QStringLiteral("/");
    const SiteVariant& listers = TargetListers();
    listers.albums(engine.ListingContext(), QString::fromLatin1(target.input));
    const int albums = std::min(engine.albums.Count(), kPhotoListsPerInput);
    for (int i = 0; i < albums; ++i) {
        engine.job.ClearItems();
        listers.photos(engine.PhotoContext(i), i);
    }
    return 0;
}
