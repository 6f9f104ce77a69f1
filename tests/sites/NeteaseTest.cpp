// The NetEase adapter against the bundled sample service: the album list of the sample
// owner, the record rules for the albums the list hides, the three ways to a photo list,
// and one whole download through the controller.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteTestSupport.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>

namespace {

using namespace sitetest;

const QString kOwnerAddress = QStringLiteral("http://photo.163.com/corvane_demo/");
const QString kScripts = QStringLiteral("s1.ph.126.net/corvane_demo/photos/");

// Ends right before the value of c0-param0, so a caller appends the typed id and one of the two
// tails. The text stays percent-encoded because recorded requests are compared as sent:
// "number%3A104" is number:104.
const QString kCall = QStringLiteral(
    "/dwr/call/plaincall/AlbumBean.getAlbumData.dwr?callCount=1&scriptSessionId=%24%7BscriptSessionId%7D187"
    "&c0-scriptName=AlbumBean&c0-methodName=getAlbumData&c0-id=0&c0-param0=");
const QString kPageTail = QStringLiteral(
    "&c0-param1=string%3A&c0-param2=string%3A&c0-param3=number%3A24881696&c0-param4=boolean%3Afalse"
    "&batchId=530377");
// Differs from kPageTail in two parameters: c0-param2 carries fromblog instead of an empty string,
// and c0-param3 is typed string instead of number. Mixing up the tails makes a request list fail
// even when the album id is right.
const QString kBlogTail = QStringLiteral(
    "&c0-param1=string%3A&c0-param2=string%3Afromblog&c0-param3=string%3A24881696&c0-param4=boolean%3Afalse"
    "&batchId=530377");

// "host path" of the remote call of an owner, as the album page makes it.
QString PageCall(const QString& owner, const QString& param0) {
    return QStringLiteral("photo.163.com /photo/") + owner + kCall + param0 + kPageTail;
}
// The form sent after the verification window, whereas listing an album and looking up a moved
// script use PageCall.
QString BlogCall(const QString& owner, const QString& param0) {
    return QStringLiteral("photo.163.com /photo/") + owner + kCall + param0 + kBlogTail;
}
QString PathOf(const QString& hostAndPath) {
    return hostAndPath.mid(hostAndPath.indexOf(u' ') + 1);
}

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("netease/") + relative);
}

class NeteaseTest : public SiteTest {
protected:
    NeteaseTest() : SiteTest(SITE_NETEASE) {
        // The download test reaches the adapters through this entry when it passes sites to
        // OpenController; the other tests call the two functions directly.
        sites.Set(SITE_NETEASE, kAnyVariant, ListNeteaseAlbums, ListNeteasePhotos);
    }

    // An owner page of the made-up owner "tester" whose album list is the given script.
    void ServeTesterList(const QString& script) {
        // The page has to give both values: photo163HostName names the owner, albumUrl leads to
        // the script. This albumUrl has no query, so the tests expect plain /tester/albums.js,
        // unlike the sample owner's list with its t parameter.
        svc.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/tester/"),
                        "<script>var UD={photo163HostName:'tester',"
                        "albumUrl : 'http://s1.ph.126.net/tester/albums.js'};</script>");
        // Album scripts are sent as GBK bytes, so names such as 甲 survive only if the adapter
        // decodes them that way.
        svc.SetResponse(QStringLiteral("s1.ph.126.net"), QStringLiteral("/tester/albums.js"), ToGbk(script),
                        "application/x-javascript");
    }

    // Lists the sample owner, then forgets the listing's requests.
    void ListSampleOwner() { ListFirst(ListNeteaseAlbums, kOwnerAddress, 7); }
};

// id is compared with strExtra, and key with strKey, which holds either a script address or the
// bare id. flags is 0 for an open album, 2 for a private one, 4 for friends only and 1 for a
// password or question album.
struct AlbumExpectation {
    const char16_t* name;
    QString key;
    QString cover;
    const char16_t* id;
    int count;
    int flags;
};

TEST_F(NeteaseTest, ListsTheSampleOwnersAlbumsWithTheirKeysCoversAndRemarks) {
    ListNeteaseAlbums(engine->ListingContext(), kOwnerAddress);

    const AlbumExpectation expected[] = {
        {u"春游杭州", kScripts + QStringLiteral("101.js"),
         QStringLiteral("http://img12.bimg.126.net/photo/corvane_demo/101/cover.jpg"), u"101", 4, 0},
        {u"猫咪日常", kScripts + QStringLiteral("102.js"),
         QStringLiteral("http://img7.ph.126.net/corvane_demo/102/cover.jpg"), u"102", 2, 0},
        {u"空相册", kScripts + QStringLiteral("103.js"),
         QStringLiteral("http://s1.ph.126.net/image/default/none160.gif"), u"103", 0, 0},
        {u"私密相册", kScripts + QStringLiteral("104.js"),
         QStringLiteral("http://img7.ph.126.net/corvane_demo/104/cover.jpg"), u"104", 2, 2},
        {u"好友可见", QStringLiteral("105"),
         QStringLiteral("http://img7.ph.126.net/corvane_demo/105/cover.jpg"), u"105", 1, 4},
        {u"密码相册", QStringLiteral("106"),
         QStringLiteral("http://img7.ph.126.net/corvane_demo/106/cover.jpg"), u"106", 2, 1},
        {u"问答相册", kScripts + QStringLiteral("107.js"),
         QStringLiteral("http://s1.ph.126.net/photo/image/default/fwxmm.gif"), u"107", 1, 1},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, expected[i].key);
        EXPECT_EQ(r->strCover, expected[i].cover);
        EXPECT_EQ(r->strExtra, QString::fromUtf16(expected[i].id));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane_demo"));
    EXPECT_TRUE(view.Messages().isEmpty());

    // The page, the list, then one remote call per hidden album except the password album
    // (106); the gone album 108 gets an empty reply and no record.
    const QStringList expectedRequests = {
        QStringLiteral("photo.163.com /corvane_demo/"),
        QStringLiteral("s1.ph.126.net /corvane_demo/albums.js?t=1369440000"),
        PageCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A104")),
        PageCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A105")),
        PageCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A107")),
        PageCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A108")),
    };
    EXPECT_EQ(Requests(), expectedRequests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
}

// One entry address and the pages that must be read, in order, before the album list script is
// reached.
struct OwnerPageCase {
    const char* label;
    QString input;
    QStringList firstRequests; // before the album list script
};
void PrintTo(const OwnerPageCase& c, std::ostream* os) {
    *os << c.label;
}

class NeteaseOwnerPageTest : public NeteaseTest, public ::testing::WithParamInterface<OwnerPageCase> {};

TEST_P(NeteaseOwnerPageTest, FindsTheAlbumListThroughTheOwnersPage) {
    const OwnerPageCase& c = GetParam();
    ListNeteaseAlbums(engine->ListingContext(), c.input);

    EXPECT_EQ(engine->albums.Count(), 7);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane_demo"));
    QStringList expected = c.firstRequests;
    expected << QStringLiteral("s1.ph.126.net /corvane_demo/albums.js?t=1369440000");
    EXPECT_EQ(Requests().mid(0, expected.size()), expected);
}

// AlbumPage goes on to /corvane_demo without a closing slash, though the owner's pasted address
// has one; the two count as different requests. BlogPage stays on the blog host and moves to
// /album/, which is also where PersonalAlbumPage starts, so that case needs one request less.
INSTANTIATE_TEST_SUITE_P(
    Pages, NeteaseOwnerPageTest,
    ::testing::Values(
        OwnerPageCase{"OwnersAlbumPage",
                      QStringLiteral("http://photo.163.com/corvane_demo/"),
                      {QStringLiteral("photo.163.com /corvane_demo/")}},
        // An album's page names the owner but not the list: the owner's album page has it.
        OwnerPageCase{"AlbumPage",
                      QStringLiteral("http://photo.163.com/corvane_demo/album/101/"),
                      {QStringLiteral("photo.163.com /corvane_demo/album/101/"),
                       QStringLiteral("photo.163.com /corvane_demo")}},
        // A blog page names the owner the older way; the owner's personal album page has the list.
        OwnerPageCase{"BlogPage",
                      QStringLiteral("http://corvane_demo.blog.163.com/"),
                      {QStringLiteral("corvane_demo.blog.163.com /"),
                       QStringLiteral("corvane_demo.blog.163.com /album/")}},
        OwnerPageCase{"PersonalAlbumPage",
                      QStringLiteral("http://corvane_demo.blog.163.com/album/"),
                      {QStringLiteral("corvane_demo.blog.163.com /album/")}}),
    [](const ::testing::TestParamInfo<OwnerPageCase>& info) { return std::string(info.param.label); });

TEST_F(NeteaseTest, APageWithoutOwnerAsksForAnAlbumOrHomeAddress) {
    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/"));

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("输入网址有误，应该输入相册网址或首页网址")});
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("photo.163.com /")});
}

TEST_F(NeteaseTest, AListWithoutAlbumObjectsGivesNoAlbumAndNoMessage) {
    ServeTesterList(QStringLiteral("var g_a$1d=[];// 没有相册"));

    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/tester/"));

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(Requests().size(), 2);
}

// A page from elsewhere cannot send the program to this machine: neither the album-list script
// the owner page names nor the photo list an album names is asked for, not even of the proxy.
TEST_F(NeteaseTest, AnOwnerPagesLocalScriptAddressIsRefused) {
    svc.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/tester/"),
                    "<script>var UD={photo163HostName:'tester',"
                    "albumUrl : 'http://127.0.0.1:19998/localpage/albums.js'};</script>");
    CURLSource::ClearFailuresOnThread();

    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/tester/"));

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("photo.163.com /tester/")});
    const RequestFailure failure = CURLSource::FirstFailureOnThread();
    EXPECT_EQ(failure.kind, FailureKind::LocalAddress);
    EXPECT_EQ(failure.reason, QStringLiteral("refused: 127.0.0.1 is on this machine or its local network"));
}

TEST_F(NeteaseTest, AnAlbumsLocalPhotoListIsRefusedWhenItIsDownloaded) {
    ServeTesterList(QStringLiteral("var g_a$1d=[{id:9,name:'甲',au:0,count:3,curl:'12/photo/a.jpg',"
                                   "purl:'127.0.0.1:19998/localpage/photos.js',s:1}];"));
    auto controller = OpenController(sites, QStringLiteral("http://photo.163.com/tester/"));
    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 1);
    svc.ClearRequests();
    struct EndedCounts : RunObserver {
        RunCounts counts;
        void RunEnded(const RunResult& result) override { counts = result.counts; }
    } ended;
    controller->AddObserver(&ended);

    controller->OnDownload();
    controller->WaitIdle();
    controller->RemoveObserver(&ended);

    for (const SampleRequest& r : svc.Requests())
        EXPECT_NE(r.host, QStringLiteral("127.0.0.1")) << r.pathAndQuery.toStdString();
    EXPECT_EQ(ended.counts.saved, 0);
}

TEST_F(NeteaseTest, AnOwnerWithoutAlbumListEndsQuietlyWithoutAskingForAnEmptyAddress) {
    svc.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/tester/album/1/"),
                    "<script>var UD={photo163HostName:'tester'};</script>");
    svc.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/tester"),
                    "<script>var UD={photo163HostName:'tester'};</script>");

    QStringList clientMessages;
    SetMessageSink([&](const QString& text, const QString&) { clientMessages << text; });
    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/tester/album/1/"));
    SetMessageSink({});

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_TRUE(clientMessages.isEmpty()) << clientMessages.join(u'|').toStdString();
    const QStringList expected = {QStringLiteral("photo.163.com /tester/album/1/"),
                                  QStringLiteral("photo.163.com /tester")};
    EXPECT_EQ(Requests(), expected);
}

// One album object of the list, the reply the remote call gets (none: no call expected)
// and the record that results (no name: no record).
struct RecordCase {
    // Names the rule a case checks and also serves as the test's name, so it must be unique and
    // free of blanks.
    const char* label;
    // The text after "{id:", beginning with the id. Each case uses 9, because the expected call
    // and strExtra are fixed to that id.
    const char16_t* object;
    // No value and an empty value mean different things: std::nullopt expects that no call is
    // made, while an empty QString expects the call and answers it with an empty body.
    std::optional<QString> reply;
    // A null pointer expects no record, and the test then returns before it looks at key, cover,
    // count and flags.
    const char16_t* name;
    QString key;
    QString cover;
    int count;
    int flags;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

const QString kTesterScript = QStringLiteral("s1.ph.126.net/tester/photos/9.js");
// A successful reply: the script address stands as a quoted string inside the callback. The
// adapter has to take it over as strKey unchanged.
const QString kReplyNaming9 = QStringLiteral("dwr.engine._remoteHandleCallback('530377','0',\"") +
                              kTesterScript + QStringLiteral("\");\n");

class NeteaseRecordTest : public NeteaseTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(NeteaseRecordTest, FillsTheRecordFromTheAlbumObject) {
    const RecordCase& c = GetParam();
    ServeTesterList(QStringLiteral("var g_a$1d=[{id:") + QString::fromUtf16(c.object) +
                    QStringLiteral("}];"));
    const QString call = PageCall(QStringLiteral("tester"), QStringLiteral("number%3A9"));
    if (c.reply)
        svc.SetResponse(QStringLiteral("photo.163.com"), PathOf(call), c.reply->toUtf8(), "text/javascript");

    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/tester/"));

    QStringList expectedRequests = {QStringLiteral("photo.163.com /tester/"),
                                    QStringLiteral("s1.ph.126.net /tester/albums.js")};
    if (c.reply) expectedRequests << call;
    EXPECT_EQ(Requests(), expectedRequests);
    EXPECT_TRUE(view.Messages().isEmpty());
    if (!c.name) {
        EXPECT_EQ(engine->albums.Count(), 0);
        return;
    }
    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->strKey, c.key);
    EXPECT_EQ(r->strCover, c.cover);
    EXPECT_EQ(r->strExtra, QStringLiteral("9"));
    EXPECT_EQ(r->nCount, c.count);
    EXPECT_EQ(r->nFlags, c.flags);
}

// Covers are built from curl: the digits before the first slash choose the host, and a rest that
// begins with /photo/ goes to bimg, anything else to ph. So 12/photo/a.jpg becomes
// img12.bimg.126.net/photo/a.jpg and 12/a.jpg becomes img12.ph.126.net/a.jpg. With no digits the
// host is plain img, even for an empty curl. A count of 0, or one not found, replaces the cover
// with the placeholder, but -1 keeps both the count and the cover.
INSTANTIATE_TEST_SUITE_P(
    Albums, NeteaseRecordTest,
    ::testing::Values(
        RecordCase{"BlogCover",
                   u"9,name:'甲',au:0,count:3,curl:'12/photo/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript,
                   QStringLiteral("http://img12.bimg.126.net/photo/a.jpg"), 3, 0},
        RecordCase{"PhotoCover",
                   u"9,name:'甲',au:0,count:3,curl:'12/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript, QStringLiteral("http://img12.ph.126.net/a.jpg"), 3, 0},
        RecordCase{"SlashFirstCover",
                   u"9,name:'甲',au:0,count:3,curl:'/photo/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript, QStringLiteral("http://img.bimg.126.net/photo/a.jpg"),
                   3, 0},
        RecordCase{"EmptyCover", u"9,name:'甲',au:0,count:3,curl:'',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript, QStringLiteral("http://img.ph.126.net"), 3, 0},
        RecordCase{"CountZeroPlaceholder",
                   u"9,name:'空',au:0,count:0,curl:'12/photo/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"空", kTesterScript,
                   QStringLiteral("http://s1.ph.126.net/image/default/none160.gif"), 0, 0},
        RecordCase{"MissingCountIsZero",
                   u"9,name:'空',au:0,curl:'12/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'", std::nullopt,
                   u"空", kTesterScript, QStringLiteral("http://s1.ph.126.net/image/default/none160.gif"), 0,
                   0},
        // Values are found only in the site's order: a count before the name is not seen.
        RecordCase{"CountBeforeNameIsNotSeen",
                   u"9,count:5,name:'倒',au:0,curl:'3/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"倒", kTesterScript,
                   QStringLiteral("http://s1.ph.126.net/image/default/none160.gif"), 0, 0},
        RecordCase{"UnknownCount",
                   u"9,name:'甲',au:0,count:-1,curl:'3/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript, QStringLiteral("http://img3.ph.126.net/a.jpg"), -1, 0},
        RecordCase{"ListedScriptIgnoresTheAccessCode",
                   u"9,name:'甲',au:2,count:1,curl:'3/a.jpg',purl:'s1.ph.126.net/tester/photos/9.js'",
                   std::nullopt, u"甲", kTesterScript, QStringLiteral("http://img3.ph.126.net/a.jpg"), 1, 0},
        RecordCase{"PasswordKeepsTheIdWithoutACall", u"9,name:'密',au:8,count:1,curl:'3/a.jpg',purl:''",
                   std::nullopt, u"密", QStringLiteral("9"), QStringLiteral("http://img3.ph.126.net/a.jpg"),
                   1, 1},
        RecordCase{"PublicHiddenScript", u"9,name:'公',au:0,count:1,curl:'3/a.jpg',purl:''", kReplyNaming9,
                   u"公", kTesterScript, QStringLiteral("http://img3.ph.126.net/a.jpg"), 1, 0},
        RecordCase{"PrivateCodeIsTrimmed", u"9,name:'私',au: 2 ,count:1,curl:'3/a.jpg',purl:''",
                   kReplyNaming9, u"私", kTesterScript, QStringLiteral("http://img3.ph.126.net/a.jpg"), 1, 2},
        RecordCase{"FriendsOnlyWithoutScriptKeepsTheId", u"9,name:'友',au:4,count:1,curl:'3/a.jpg',purl:''",
                   QStringLiteral("dwr.engine._remoteHandleException('530377','0',{message:'denied'});"),
                   u"友", QStringLiteral("9"), QStringLiteral("http://img3.ph.126.net/a.jpg"), 1, 4},
        RecordCase{"OtherCodeGetsTheQuestionCover", u"9,name:'问',au:3,count:1,curl:'3/a.jpg',purl:''",
                   kReplyNaming9, u"问", kTesterScript,
                   QStringLiteral("http://s1.ph.126.net/photo/image/default/fwxmm.gif"), 1, 1},
        RecordCase{"EmptyReplySkipsTheAlbum", u"9,name:'删',au:0,count:1,curl:'3/a.jpg',purl:''", QString(),
                   nullptr, QString(), QString(), 0, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

TEST_F(NeteaseTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListNeteaseAlbums(engine->ListingContext(), kOwnerAddress);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(NeteaseTest, PhotoListTakesTheLargestPictureAndNamesPicturesWithoutDescriptionAfterTheAlbum) {
    ListSampleOwner();
    ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游杭州"))), IndexOf(QStringLiteral("春游杭州")));

    // ourl; murl when ourl is empty; surl without a description; an object without any
    // address is skipped; a text that starts with "/" has no host number.
    ExpectItems(
        engine->job,
        {
            {QStringLiteral("http://img12.bimg.126.net/photo/corvane_demo/101/duanqiao.jpg"),
             u"断桥残雪.jpg"},
            {QStringLiteral("http://img5.ph.126.net/corvane_demo/101/sudi_m.jpg"), u"苏堤春晓.jpg"},
            {QStringLiteral("http://img5.ph.126.net/corvane_demo/101/leifeng_s.jpg"), u"春游杭州.jpg"},
            {QStringLiteral("http://img.bimg.126.net/photo/corvane_demo/101/duanqiao2.jpg"),
             u"断桥残雪 (1).jpg"},
        });
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("s1.ph.126.net /corvane_demo/photos/101.js")});
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(NeteaseTest, AShortPhotoScriptIsLookedUpAgainByTheAlbumIdAsAString) {
    ListSampleOwner();
    ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("猫咪日常"))), IndexOf(QStringLiteral("猫咪日常")));

    ExpectItems(engine->job,
                {
                    {QStringLiteral("http://img8.ph.126.net/corvane_demo/102/mimi.png"), u"咪咪.jpg"},
                    {QStringLiteral("http://img8.ph.126.net/corvane_demo/102/wushui.jpg"), u"午睡.jpg"},
                });
    const QStringList expected = {
        QStringLiteral("s1.ph.126.net /corvane_demo/photos/102.js"),
        PageCall(QStringLiteral("corvane_demo"), QStringLiteral("string%3A102")),
        QStringLiteral("s1.ph.126.net /corvane_demo/photos/102-moved.js"),
    };
    EXPECT_EQ(Requests(), expected);
}

TEST_F(NeteaseTest, AnAlbumWithoutPictureObjectsAddsNothing) {
    ListSampleOwner();
    ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("s1.ph.126.net /corvane_demo/photos/103.js")});
}

TEST_F(NeteaseTest, DecliningTheVerificationAddsNothingAndAsksNothingOfTheSite) {
    ListSampleOwner();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);

    ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    const auto messages = view.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("为非公开相册,是否进行验证？\n\n验证成功后请手动关闭验证框"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));
}

// album finds the record by name; id is the number expected in the login address, the blog call
// and the script's file name.
struct VerificationCase {
    const char* label;
    const char16_t* album;
    const char16_t* id;
    std::vector<PhotoExpectation> items;
};
void PrintTo(const VerificationCase& c, std::ostream* os) {
    *os << c.label;
}

class NeteaseVerificationTest : public NeteaseTest, public ::testing::WithParamInterface<VerificationCase> {};

TEST_P(NeteaseVerificationTest, OpensTheVerificationPageThenAsksTheBlogsCall) {
    const VerificationCase& c = GetParam();
    ListSampleOwner();
    // As the listing thread leaves it: a folder name with its separator.
    engine->memo.userFolder = QStringLiteral("corvane_demo/");
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    qsizetype requestsWhileVerifying = -1;
    view.SetLoginCallback([&](const QString&) {
        requestsWhileVerifying = svc.Requests().size();
        return int(IDCANCEL);
    });

    ListNeteasePhotos(engine->PhotoContext(IndexOf(QString::fromUtf16(c.album))), IndexOf(QString::fromUtf16(c.album)));

    const QString id = QString::fromUtf16(c.id);
    EXPECT_EQ(view.LoginAddresses(),
              QStringList{QStringLiteral("http://photo.163.com/corvane_demo/list/#aid=") + id +
                          QStringLiteral("&m=1&p=1")});
    EXPECT_EQ(requestsWhileVerifying, 0);
    const QStringList expected = {BlogCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A") + id),
                                  QStringLiteral("s1.ph.126.net /corvane_demo/photos/") + id +
                                      QStringLiteral(".js")};
    EXPECT_EQ(Requests(), expected);
    ExpectItems(engine->job, c.items);
}

// The friends-only album had a remote call during the listing that gave no script; after the
// window the blog call names one. The password album had no call before. Apart from that both take
// the same path.
INSTANTIATE_TEST_SUITE_P(
    HiddenAlbums, NeteaseVerificationTest,
    ::testing::Values(
        VerificationCase{
            "Password",
            u"密码相册",
            u"106",
            {{QStringLiteral("http://img9.ph.126.net/corvane_demo/106/mimi1.jpg"), u"秘密一.jpg"},
             {QStringLiteral("http://img9.ph.126.net/corvane_demo/106/mimi2.jpg"), u"秘密二.jpg"}}},
        VerificationCase{
            "FriendsOnly",
            u"好友可见",
            u"105",
            {{QStringLiteral("http://img9.ph.126.net/corvane_demo/105/juhui_m.jpg"), u"聚会.jpg"}}}),
    [](const ::testing::TestParamInfo<VerificationCase>& info) { return std::string(info.param.label); });

TEST_F(NeteaseTest, AVerificationReplyWithoutScriptEndsTheAlbum) {
    ListSampleOwner();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    svc.SetResponse(QStringLiteral("photo.163.com"),
                    PathOf(BlogCall(QStringLiteral("corvane_demo"), QStringLiteral("number%3A106"))),
                    "dwr.engine._remoteHandleCallback('530377','0',\"refused\");", "text/javascript");

    ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(NeteaseTest, AnAlbumWithoutKeyTellsTheUserToLogInAndRelist) {
    ST_PERLISTRECORD hidden;
    hidden.strName = QStringLiteral("看不见");
    AddAlbum(engine.get(), hidden);

    ListNeteasePhotos(engine->PhotoContext(0), 0);

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(
        view.MessageTexts(),
        QStringList{QStringLiteral("该相册为非公开,如果该相册为私密相册,登录帐号后重新获取相册列表可下载")});
    EXPECT_TRUE(Requests().isEmpty());
}

// Picture objects of one photo list and what reaches the download job.
struct PictureCase {
    const char* label;
    const char16_t* object;
    QString url; // empty: skipped
    const char16_t* file;
};
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.label;
}

class NeteasePictureTest : public NeteaseTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(NeteasePictureTest, TakesThePictureAndItsDescription) {
    const PictureCase& c = GetParam();
    ServeTesterList(
        QStringLiteral("[{id:9,name:'相册',au:0,count:1,curl:'',purl:'s1.ph.126.net/tester/photos/9.js'}]"));
    svc.SetResponse(
        QStringLiteral("s1.ph.126.net"), QStringLiteral("/tester/photos/9.js"),
        ToGbk(QStringLiteral("var g_p=[{id:") + QString::fromUtf16(c.object) + QStringLiteral("}];")),
        "application/x-javascript");
    ListNeteaseAlbums(engine->ListingContext(), QStringLiteral("http://photo.163.com/tester/"));
    ASSERT_EQ(engine->albums.Count(), 1);

    ListNeteasePhotos(engine->PhotoContext(0), 0);

    if (c.url.isEmpty())
        ExpectItems(engine->job, {});
    else
        ExpectItems(engine->job, {{c.url, c.file}});
}

// The first address found in the order ourl, murl, surl is taken; qurl does not count, so that
// object is skipped. 2/photo/s.jpg becomes img2.bimg.126.net/photo/s.jpg. The description is
// looked for behind the picture, so one written in front of it is missed and the album's name is
// used.
INSTANTIATE_TEST_SUITE_P(
    Pictures, NeteasePictureTest,
    ::testing::Values(
        PictureCase{"Original", u"1,ourl:'1/o.jpg',murl:'1/m.jpg',surl:'1/s.jpg',desc:'原图'",
                    QStringLiteral("http://img1.ph.126.net/o.jpg"), u"原图.jpg"},
        PictureCase{"MediumWhenNoOriginal", u"1,murl:'1/m.jpg',surl:'1/s.jpg',desc:'中图'",
                    QStringLiteral("http://img1.ph.126.net/m.jpg"), u"中图.jpg"},
        PictureCase{"SmallBlogPicture", u"1,surl:'2/photo/s.jpg',desc:'小图'",
                    QStringLiteral("http://img2.bimg.126.net/photo/s.jpg"), u"小图.jpg"},
        PictureCase{"NoAddressIsSkipped", u"1,qurl:'1/q.jpg',desc:'无图'", QString(), nullptr},
        PictureCase{"NoDescriptionTakesTheAlbumName", u"1,ourl:'1/o.jpg'",
                    QStringLiteral("http://img1.ph.126.net/o.jpg"), u"相册.jpg"},
        // Values are found only in the site's order: a description before the picture is not seen.
        PictureCase{"DescriptionBeforePictureIsNotSeen", u"1,desc:'先写',ourl:'1/o.jpg'",
                    QStringLiteral("http://img1.ph.126.net/o.jpg"), u"相册.jpg"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

TEST_F(NeteaseTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleOwner();
        engine->job.items.clear();
        engine->job.baseFolder = saveDir.path() + QStringLiteral("/");
        engine->stop.Request();
        ListNeteasePhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游杭州"))), IndexOf(QStringLiteral("春游杭州")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// The whole road: the sample owner's address in the input line, 获取相册, 下载.
TEST_F(NeteaseTest, DownloadsTheSampleOwnersAlbumsThroughTheController) {
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    auto controller = OpenController(sites, DemoNeteaseAddress());
    ASSERT_EQ(view.SelectedSite(), int(SITE_NETEASE));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 7);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共7个)"));
    EXPECT_EQ(controller->GetEngine().memo.userFolder, QStringLiteral("corvane_demo") + QDir::separator());

    controller->OnDownload();
    controller->WaitIdle();

    const QDir owner(saveDir.path() + QStringLiteral("/corvane_demo"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"春游杭州/断桥残雪.jpg", "duanqiao.jpg"}, {u"春游杭州/苏堤春晓.jpg", "sudi.jpg"},
        {u"春游杭州/春游杭州.jpg", "leifeng.jpg"},  {u"春游杭州/断桥残雪 (1).jpg", "duanqiao2.jpg"},
        {u"猫咪日常/咪咪.jpg", "mimi.png"},         {u"猫咪日常/午睡.jpg", "wushui.jpg"},
        {u"私密相册/日记一.jpg", "riji1.jpg"},      {u"私密相册/日记二.jpg", "riji2.jpg"},
        {u"好友可见/聚会.jpg", "juhui.jpg"},        {u"密码相册/秘密一.jpg", "mimi1.jpg"},
        {u"密码相册/秘密二.jpg", "mimi2.jpg"},      {u"问答相册/问答.jpg", "wenda.jpg"},
    };
    QStringList onDisk;
    for (const auto& e : expected) {
        const QString path = owner.filePath(QString::fromUtf16(e.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample) << path.toStdString();
    }
    // Nothing else: the empty album makes no folder, and the pictures are all there is.
    QStringList entries = owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const QStringList folders = {QStringLiteral("好友可见"), QStringLiteral("密码相册"),
                                 QStringLiteral("猫咪日常"), QStringLiteral("问答相册"),
                                 QStringLiteral("私密相册"), QStringLiteral("春游杭州")};
    QStringList sortedFolders = folders;
    sortedFolders.sort();
    entries.sort();
    EXPECT_EQ(entries, sortedFolders);
    int files = 0;
    for (const QString& folder : folders)
        files += int(QDir(owner.filePath(folder)).entryList(QDir::Files).size());
    EXPECT_EQ(files, int(std::size(expected)));

    // The two verification albums opened the login window at their pages.
    const QStringList logins = {QStringLiteral("http://photo.163.com/corvane_demo/list/#aid=105&m=1&p=1"),
                                QStringLiteral("http://photo.163.com/corvane_demo/list/#aid=106&m=1&p=1")};
    EXPECT_EQ(view.LoginAddresses(), logins);
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    controller.reset();
}

} // namespace
