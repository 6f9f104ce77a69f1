// The Qzone adapter against the bundled sample service: the route and album-list requests
// with the g_tk of the login, the album records, the refusals, the photo lists of public,
// login-only and password albums, and the QQ number rule of the listing thread (a number
// without Qzone albums is a QQ group) with one whole download through the controller.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteTestSupport.h"
#include "web/CookieStore.h"
#include "web/StringCtrl.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {

using namespace sitetest;

// The sample user whose Qzone is listed. Without a login four albums are visible, with the sample
// login six.
const QString kOwner = QStringLiteral("20130525");
// g_tk of the sample login's skey "@CorvaneQQ", and of no skey at all.
const QString kLoginGtk = QStringLiteral("121119605");
// The list request is sent with this number when there is no skey; the parameter is not left out.
const QString kNoLoginGtk = QStringLiteral("5381");

// The first request of a listing. Its answer decides which hosts are asked afterwards, so a
// failure here ends the listing before any album is seen.
const QString kRouteRequest = QStringLiteral("route.store.qq.com /GetRoute?UIN=%1&version=2&type=json");
const QString kListRequest = QStringLiteral(
    "xalist.photo.qq.com "
    "/fcgi-bin/fcg_list_album_v2?hostUin=%1&format=jsonp&plat=qzone&source=qzone&t=TOKEN&g_tk=%2");
// The name of the album parameter is a place of its own, because the two photo interfaces spell it
// differently: albumid on the photo list host, albumId on the view album host. The five values go
// in with one arg() call, so a value is not searched again for place markers.
const QString kPhotoQuery =
    QStringLiteral("?inCharset=gbk&outCharset=gbk&format=jsonp&plat=qzone&source=qzone&hostUin=%1&%2=%3"
                   "&t=TOKEN&g_tk=%4&uin=%5");

// The request for an album with flag 0. The user parameter is there too, and it is empty without a
// login.
QString PhotoListRequest(const QString& album, const QString& gtk, const QString& user) {
    return QStringLiteral("xaplist.photo.qq.com /fcgi-bin/fcg_list_photo_v2") +
           kPhotoQuery.arg(kOwner, QStringLiteral("albumid"), album, gtk, user);
}
// The request for albums whose flag is not 0: private, friends only and password. The tests below
// compare against it to show that the flag picks the host and not the login.
QString ViewAlbumRequest(const QString& album, const QString& gtk, const QString& user) {
    return QStringLiteral("xanu.photo.qq.com /cgi-bin/common/cgi_view_album_v2") +
           kPhotoQuery.arg(kOwner, QStringLiteral("albumId"), album, gtk, user);
}

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("qzone/") + relative);
}

// The random token of an address as the adapter sends it: MakeRandomToken's digits with
// its line feed percent-encoded.
const QRegularExpression kToken(QStringLiteral("([?&]t=)(?:0\\.[0-9]{16}|1\\.0{16})%0A(?=&|$)"));

class QzoneTest : public SiteTest {
protected:
    // Both variants are needed here, since the controller tests start with a number that turns out
    // to be a group and expect the lister of variant 1 to take over.
    QzoneTest() : SiteTest(SITE_QQ, std::nullopt, Cookies::Cleared) {
        sites.Set(SITE_QQ, 0, ListQzoneAlbums, ListQzonePhotos);
        sites.Set(SITE_QQ, 1, ListQqGroupAlbums, ListQqGroupPhotos);
    }

    static void AddQqCookie(const QString& name, const QString& value) {
        AddCookie(QStringLiteral(".qq.com"), name, value);
    }
    // The cookies the sample login sets.
    static void LogIn() {
        AddQqCookie(QStringLiteral("skey"), QStringLiteral("@CorvaneQQ"));
        AddQqCookie(QStringLiteral("uin"), QStringLiteral("o0527182818"));
        AddQqCookie(QStringLiteral("pt2gguin"), QStringLiteral("o0527182818"));
    }

    // Every request since the last ClearRequests, as "host path-and-query" with the random
    // token written TOKEN; a token of another form stays and fails the comparison.
    QStringList Requests() const { return MaskedRequests(kToken, QStringLiteral("\\1TOKEN")); }

    // A Qzone user `qq` with the sample route and the given album-list answer (GBK).
    void ServeOwner(const QString& qq, const QString& list) {
        svc.SetResponse(QStringLiteral("route.store.qq.com"),
                        QStringLiteral("/GetRoute?UIN=") + qq + QStringLiteral("&version=2&type=json"),
                        SampleFile(QStringLiteral("route/route.json")), "application/json");
        ServeGbk(QStringLiteral("xalist.photo.qq.com"),
                 QStringLiteral("/fcgi-bin/fcg_list_album_v2?hostUin=") + qq +
                     QStringLiteral("&format=jsonp&plat=qzone&source=qzone&t=*"),
                 list, "application/x-javascript");
    }

    // Has to run before a photo list: the listing also leaves the photo hosts in the memo, and
    // without them the photo lister asks nothing. The expected number is 4 without and 6 with the
    // login.
    void ListSampleOwner(int expectedAlbums) { ListFirst(ListQzoneAlbums, kOwner, expectedAlbums); }
};

struct AlbumExpectation {
    const char16_t* name;
    const char* id;
    const char* cover; // the picture under the sample owner's folder, or empty
    int count;
    int flags;
};

void ExpectAlbums(const CAlbumList& albums, const std::vector<AlbumExpectation>& expected) {
    // ASSERT in a helper leaves the helper and not the test. It keeps the loop from reading past
    // the end of expected.
    ASSERT_EQ(albums.Count(), int(expected.size()));
    for (int i = 0; i < albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        // Unlike the key of a group album, this one holds no g_tk and no user number. It names the
        // owner and the album, and the rest of the photo address is added when the photos are
        // listed.
        EXPECT_EQ(r->strKey, QStringLiteral("hostUin=20130525&albumid=") + QLatin1String(expected[i].id));
        // An empty cover text stands for an album without a picture and must give an empty
        // address, not the folder with nothing in it.
        const QString cover = *expected[i].cover
                                  ? QStringLiteral("http://b201.photo.store.qq.com/psb/20130525/") +
                                        QLatin1String(expected[i].cover) + QStringLiteral("/cover.png")
                                  : QString();
        EXPECT_EQ(r->strCover, cover);
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
        EXPECT_TRUE(r->strExtra.isEmpty());
        EXPECT_EQ(r->nScore, 0u);
        EXPECT_EQ(r->nNumber, 0);
    }
}

TEST_F(QzoneTest, WithoutLoginListsThePublicAlbumsWithTheNeutralGtk) {
    ListQzoneAlbums(engine->ListingContext(), kOwner);

    // The nameless album of the answer is skipped.
    ExpectAlbums(engine->albums, {{u"西湖游记", "V13xihu", "xihu", 3, 0},
                               {u"春节", "V13chunjie", "chunjie", 2, 0},
                               {u"空相册", "V13kong", "", 0, 0},
                               {u"密码相册", "V13mima", "mima", 2, 1}});
    const QStringList expected = {kRouteRequest.arg(kOwner), kListRequest.arg(kOwner, kNoLoginGtk)};
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests()) {
        EXPECT_EQ(r.method, QStringLiteral("GET"));
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
    }
    // The route's default entry ("xa", not the first entry "sz") names the photo hosts.
    EXPECT_EQ(engine->memo.Site<QzoneMemo>().photoHost, QStringLiteral("xaplist.photo.qq.com"));
    EXPECT_EQ(engine->memo.Site<QzoneMemo>().viewHost, QStringLiteral("xanu.photo.qq.com"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The default route's name is the value after the first key that ends in "default", quoted
// or not; that entry names the hosts.
TEST_F(QzoneTest, TheDefaultRouteNameIsTheValueAfterTheFirstDefaultKey) {
    ServeOwner(QStringLiteral("10086"), QStringLiteral("_Callback({\"code\" : 0, \"data\" : {}});"));
    svc.SetResponse(
        QStringLiteral("route.store.qq.com"), QStringLiteral("/GetRoute?UIN=10086&version=2&type=json"),
        "{\"isdefault\":\"xa\",\"default\":\"sz\","
        "\"sz\":{\"nu\":\"sznu.photo.qq.com\",\"p\":\"sznewp.photo.qq.com\",\"s\":\"szstatic.photo.qq.com\"},"
        "\"xa\":{\"nu\":\"xanu.photo.qq.com\",\"p\":\"xanewp.photo.qq.com\",\"s\":\"xastatic.photo.qq.com\"}"
        "}",
        "application/json");

    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("10086"));

    EXPECT_EQ(Requests(), (QStringList{kRouteRequest.arg(QStringLiteral("10086")),
                                       kListRequest.arg(QStringLiteral("10086"), kNoLoginGtk)}));
    EXPECT_EQ(engine->memo.Site<QzoneMemo>().photoHost, QStringLiteral("xaplist.photo.qq.com"));
    EXPECT_EQ(engine->memo.Site<QzoneMemo>().viewHost, QStringLiteral("xanu.photo.qq.com"));
}

// Which cookies the cookie store holds; the skey must be found wherever it stands, also
// as the first (or only) cookie of the cookie text.
struct LoginCase {
    const char* label;
    // The cookies go into the store in this order, so a case can put another cookie before the
    // skey or after it.
    QStringList cookies; // name=value pairs
};
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.label;
}

class QzoneLoginTest : public QzoneTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(QzoneLoginTest, TheSkeyOfTheLoginGivesTheGtkAndTheWholeList) {
    for (const QString& pair : GetParam().cookies)
        AddQqCookie(pair.section(u'=', 0, 0), pair.section(u'=', 1));

    ListQzoneAlbums(engine->ListingContext(), kOwner);

    EXPECT_EQ(Requests().value(1), kListRequest.arg(kOwner, kLoginGtk));
    ExpectAlbums(engine->albums, {{u"西湖游记", "V13xihu", "xihu", 3, 0},
                               {u"春节", "V13chunjie", "chunjie", 2, 0},
                               {u"家人", "V13jiaren", "jiaren", 2, 2},
                               {u"同学聚会", "V13tongxue", "tongxue", 1, 4},
                               {u"空相册", "V13kong", "", 0, 0},
                               {u"密码相册", "V13mima", "mima", 2, 1}});
}

// In the last case a plain search for "skey=" could stop inside "p_skey=wrong" and yield a wrong
// g_tk. The match has to begin at the start of a cookie name.
INSTANTIATE_TEST_SUITE_P(
    Cookies, QzoneLoginTest,
    ::testing::Values(LoginCase{"OnlySkey", {QStringLiteral("skey=@CorvaneQQ")}},
                      LoginCase{"SkeyAmongOthers",
                                {QStringLiteral("pt2gguin=o0527182818"), QStringLiteral("skey=@CorvaneQQ"),
                                 QStringLiteral("uin=o0527182818")}},
                      // A cookie whose name only ends in "skey" is not the skey.
                      LoginCase{"OtherKeysAreNotTheSkey",
                                {QStringLiteral("p_skey=wrong"), QStringLiteral("skey=@CorvaneQQ")}}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.label); });

// One album object of a list answer and the record it gives (no name: no record).
struct RecordCase {
    const char* label;
    // The fields that follow the id inside the album object. A fragment brings its own closing
    // comma, so the finished object ends in ", }", which the lister accepts.
    const char16_t* object;
    // A null pointer means that the object must give no record, which is something else than a
    // record with an empty name.
    const char16_t* name;
    QString cover;
    int count;
    int flags;
};
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.label;
}

class QzoneRecordTest : public QzoneTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(QzoneRecordTest, FillsTheRecordFromTheAlbumObject) {
    const RecordCase& c = GetParam();
    ServeOwner(QStringLiteral("10086"),
               QStringLiteral("_Callback({\"data\" : {\"album\" : [{\"id\" : \"A9\",") +
                   QString::fromUtf16(c.object) + QStringLiteral("}]}});"));

    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("10086"));

    EXPECT_TRUE(view.Messages().isEmpty());
    if (!c.name) {
        EXPECT_EQ(engine->albums.Count(), 0);
        return;
    }
    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->strKey, QStringLiteral("hostUin=10086&albumid=A9"));
    EXPECT_EQ(r->strCover, c.cover);
    EXPECT_EQ(r->nCount, c.count);
    EXPECT_EQ(r->nFlags, c.flags);
}

// How priv becomes the flag: 1 gives 0, 4 gives 4, 5 gives 1 and 35 gives 2. A total that is no
// number gives the count 0 and the album is still listed, whereas an empty name drops the album
// even with a total of 3.
INSTANTIATE_TEST_SUITE_P(
    Albums, QzoneRecordTest,
    ::testing::Values(
        RecordCase{"EscapedSlashesInTheCover",
                   u"\"name\" : \"甲\", \"pre\" : \"http:\\/\\/p.qpic.cn\\/a\\/b.jpg\", \"priv\" : 1, "
                   u"\"total\" : 7, ",
                   u"甲", QStringLiteral("http://p.qpic.cn/a/b.jpg"), 7, 0},
        // Only the first matching privacy test counts.
        RecordCase{"PrivateBeforePassword",
                   u"\"name\" : \"乙\", \"pre\" : \"\", \"priv\" : 35, \"total\" : 1, ", u"乙", QString(), 1,
                   2},
        RecordCase{"FriendsOnly", u"\"name\" : \"丙\", \"pre\" : \"\", \"priv\" : 4, \"total\" : 1, ", u"丙",
                   QString(), 1, 4},
        RecordCase{"Password", u"\"name\" : \"丁\", \"pre\" : \"\", \"priv\" : 5, \"total\" : 1, ", u"丁",
                   QString(), 1, 1},
        RecordCase{"TotalNotANumber",
                   u"\"name\" : \"戊\", \"pre\" : \"\", \"priv\" : 1, \"total\" : \"many\", ", u"戊",
                   QString(), 0, 0},
        // The values are found only in the interface's order: a total before the name is not seen.
        RecordCase{"TotalBeforeNameIsNotSeen",
                   u"\"total\" : 9, \"name\" : \"己\", \"pre\" : \"\", \"priv\" : 1,", u"己", QString(), 0,
                   0},
        RecordCase{"EmptyNameIsSkipped", u"\"name\" : \"\", \"pre\" : \"\", \"priv\" : 1, \"total\" : 3, ",
                   nullptr, QString(), 0, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.label); });

TEST_F(QzoneTest, ANonPublicQzoneAsksForVerificationAtTheUsersHomePage) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        view.ClearRecords();
        view.SetAnswerPolicy(yes ? HeadlessView::AnswerPolicy::AlwaysYes
                                 : HeadlessView::AnswerPolicy::AlwaysNo);

        ListQzoneAlbums(engine->ListingContext(), QStringLiteral("20130527"));

        EXPECT_EQ(engine->albums.Count(), 0);
        const auto messages = view.Messages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("加密或非公开空间，是否进行身份验证?\n(验证成功后请重新获取相册列表)"));
        EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));
        EXPECT_EQ(view.LoginAddresses(),
                  yes ? QStringList{QStringLiteral("http://user.qzone.qq.com/20130527")} : QStringList());
    }
}

// The demo's verification page sets the sample login, as a login in the window would:
// asking for the album list again then lists the Qzone.
TEST_F(QzoneTest, AfterVerifyingOnTheSamplePageTheListIsGiven) {
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    view.SetLoginCallback([](const QString& address) {
        ST_URLREQUEST req(address);
        CURLSource browser;
        browser.Fetch(req);
        return int(IDCANCEL);
    });
    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("20130527"));
    ASSERT_EQ(engine->albums.Count(), 0);
    ASSERT_EQ(view.LoginAddresses(), QStringList{QStringLiteral("http://user.qzone.qq.com/20130527")});
    svc.ClearRequests();

    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("20130527"));

    ASSERT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QStringLiteral("私人日记"));
    EXPECT_EQ(Requests().value(1), kListRequest.arg(QStringLiteral("20130527"), kLoginGtk));
    EXPECT_EQ(view.LoginAddresses().size(), 1);
}

TEST_F(QzoneTest, TooManyRequestsShowsTheInterfacesOwnWordsInsteadOfTheVerification) {
    ServeOwner(QStringLiteral("10086"),
               QStringLiteral("_Callback({\"code\" : -10000, \"msg\" : \"您的操作过于频繁，请稍后再试\", "
                              "\"data\" : {}});"));
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);

    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("10086"));

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("您的操作过于频繁，请稍后再试")});
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
}

// What the album lister does when the way to the list breaks.
struct FailureCase {
    const char* label;
    // When set, the full sample route is served but the connection closes after 5 bytes, and the
    // route field of the case is not used.
    bool routeBreaks; // the route answer is cut off: the request fails
    QByteArray route; // else this route answer
    QByteArray list;  // and this list answer
    QStringList messages;
    // The number shows how far the lister came: 1 when it ended at the route, 2 when it also asked
    // for the list.
    int requests;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class QzoneFailureTest : public QzoneTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QzoneFailureTest, EndsWithoutAlbums) {
    const FailureCase& c = GetParam();
    const QString routePath = QStringLiteral("/GetRoute?UIN=10086&version=2&type=json");
    svc.SetResponse(QStringLiteral("route.store.qq.com"), routePath,
                    c.routeBreaks ? SampleFile(QStringLiteral("route/route.json")) : c.route);
    if (c.routeBreaks) {
        SampleBehaviour cut;
        cut.closeAfterBytes = 5;
        svc.SetBehaviour(QStringLiteral("route.store.qq.com"), routePath, cut);
    }
    svc.SetResponse(QStringLiteral("xalist.photo.qq.com"),
                    QStringLiteral("/fcgi-bin/fcg_list_album_v2?hostUin=10086&*"), c.list);
    QStringList clientMessages;
    SetMessageSink([&](const QString& text, const QString&) { clientMessages << text; });

    ListQzoneAlbums(engine->ListingContext(), QStringLiteral("10086"));
    SetMessageSink({});

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(view.MessageTexts(), c.messages);
    EXPECT_TRUE(clientMessages.isEmpty()) << clientMessages.join(u'|').toStdString();
    EXPECT_EQ(Requests().size(), c.requests);
}

// Two cases bring a message and two stay silent. A broken route request and an empty list answer
// are faults the user is told of. A route without hosts and a well-formed list without albums just
// end with nothing.
INSTANTIATE_TEST_SUITE_P(
    Failures, QzoneFailureTest,
    ::testing::Values(FailureCase{"RouteRequestFails", true, {}, {}, {QStringLiteral("QQ空间相册错误1")}, 1},
                      // A route that names no hosts leaves no address to ask.
                      FailureCase{"RouteWithoutHosts", false, "{}", {}, {}, 1},
                      FailureCase{"EmptyListAnswer",
                                  false,
                                  SampleFile(QStringLiteral("route/route.json")),
                                  {},
                                  {QStringLiteral("对不起，网络繁忙，请稍后再试！")},
                                  2},
                      FailureCase{"ListWithoutAlbums",
                                  false,
                                  SampleFile(QStringLiteral("route/route.json")),
                                  "_Callback({\"code\" : 0, \"data\" : {}});",
                                  {},
                                  2}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

TEST_F(QzoneTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListQzoneAlbums(engine->ListingContext(), kOwner);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 2);
}

// The address as the job must hold it. The file part is the sample's own name, while the name on
// disk comes from the photo's title.
QString Picture(const char* album, const char* file) {
    return QStringLiteral("http://b201.photo.store.qq.com/psb/20130525/%1/%2.png")
        .arg(QLatin1String(album), QLatin1String(file));
}

TEST_F(QzoneTest, APublicAlbumIsReadFromThePhotoListHost) {
    ListSampleOwner(4);
    ListQzonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖游记"))), IndexOf(QStringLiteral("西湖游记")));

    ExpectItems(engine->job, {{Picture("xihu", "duanqiao"), u"断桥.jpg"},
                           {Picture("xihu", "sudi"), u"苏堤.jpg"},
                           {Picture("xihu", "duanqiao2"), u"断桥 (1).jpg"}});
    EXPECT_EQ(Requests(), QStringList{PhotoListRequest(QStringLiteral("V13xihu"), kNoLoginGtk, QString())});
    EXPECT_TRUE(view.Messages().isEmpty());
}

struct HiddenAlbumCase {
    const char* label;
    // The album's title, by which IndexOf finds the row; the id next to it is what the request
    // must carry.
    const char16_t* album;
    const char* id;
    std::vector<PhotoExpectation> items;
};
void PrintTo(const HiddenAlbumCase& c, std::ostream* os) {
    *os << c.label;
}

class QzoneHiddenAlbumTest : public QzoneTest, public ::testing::WithParamInterface<HiddenAlbumCase> {};

TEST_P(QzoneHiddenAlbumTest, IsReadFromTheViewAlbumHostWithTheUsersNumber) {
    const HiddenAlbumCase& c = GetParam();
    LogIn();
    ListSampleOwner(6);

    ListQzonePhotos(engine->PhotoContext(IndexOf(QString::fromUtf16(c.album))), IndexOf(QString::fromUtf16(c.album)));

    ExpectItems(engine->job, c.items);
    // The user number is the uin cookie without its letter o.
    EXPECT_EQ(Requests(),
              QStringList{ViewAlbumRequest(QLatin1String(c.id), kLoginGtk, QStringLiteral("0527182818"))});
    EXPECT_TRUE(view.Messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(NonPublic, QzoneHiddenAlbumTest,
                         ::testing::Values(HiddenAlbumCase{"Private",
                                                           u"家人",
                                                           "V13jiaren",
                                                           {{Picture("jiaren", "quanjiafu"), u"全家福.jpg"},
                                                            {Picture("jiaren", "nainai"), u"奶奶.jpg"}}},
                                           HiddenAlbumCase{"FriendsOnly",
                                                           u"同学聚会",
                                                           "V13tongxue",
                                                           {{Picture("tongxue", "biye"), u"毕业照.jpg"}}}),
                         [](const ::testing::TestParamInfo<HiddenAlbumCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(QzoneTest, APasswordAlbumOpensItsPageAndAsksTheSameAddressOnceMore) {
    ListSampleOwner(4);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    // The user enters the password on the album's page; the interface then answers.
    const QString albumPath = QStringLiteral(
        "/cgi-bin/common/cgi_view_album_v2?inCharset=gbk&outCharset=gbk&format=jsonp&plat=qzone&source=qzone"
        "&hostUin=20130525&albumId=V13mima&t=*");
    qsizetype requestsWhileVerifying = -1;
    view.SetLoginCallback([&](const QString&) {
        requestsWhileVerifying = svc.Requests().size();
        svc.SetResponse(
            QStringLiteral("xanu.photo.qq.com"), albumPath,
            ToGbk(QStringLiteral("_Callback({\"data\" : {\"photoList\" : [{\"batchId\" : \"1\", "
                                 "\"name\" : \"秘密\", \"origin_url\" : \"http:\\/\\/b201.photo.store."
                                 "qq.com\\/psb\\/20130525\\/mima\\/m1.png\"}]}});")),
            "application/x-javascript");
        return int(IDCANCEL);
    });

    ListQzonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    const auto messages = view.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("加密相册，是否输入密码？"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));
    EXPECT_EQ(view.LoginAddresses(),
              QStringList{QStringLiteral("http://user.qzone.qq.com/20130525/photo/V13mima")});
    EXPECT_EQ(requestsWhileVerifying, 1);
    // The second request repeats the first address, token and g_tk included.
    const QList<SampleRequest> sent = svc.Requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].pathAndQuery, sent[0].pathAndQuery);
    EXPECT_EQ(Requests().value(0), ViewAlbumRequest(QStringLiteral("V13mima"), kNoLoginGtk, QString()));
    ExpectItems(engine->job, {{Picture("mima", "m1"), u"秘密.jpg"}});
}

TEST_F(QzoneTest, DecliningThePasswordAddsNothing) {
    ListSampleOwner(4);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);

    ListQzonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("加密相册，是否输入密码？")});
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(QzoneTest, ARefusalOfAnAlbumWithoutPasswordAsksNothing) {
    LogIn();
    ListSampleOwner(6);
    svc.SetResponse(
        QStringLiteral("xanu.photo.qq.com"),
        QStringLiteral("/cgi-bin/common/cgi_view_album_v2?inCharset=gbk&outCharset=gbk&format=jsonp"
                       "&plat=qzone&source=qzone&hostUin=20130525&albumId=V13jiaren&t=*"),
        ToGbk(QStringLiteral("_Callback({\"code\":-4404,\"message\":\"对不起，您没有访问权限\"});")));

    ListQzonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("家人"))), IndexOf(QStringLiteral("家人")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(QzoneTest, WithoutAnAlbumListingInThisRunNothingIsAsked) {
    ST_PERLISTRECORD album;
    album.strName = QStringLiteral("旧相册");
    album.strKey = QStringLiteral("hostUin=20130525&albumid=V13xihu");
    AddAlbum(engine.get(), album);

    ListQzonePhotos(engine->PhotoContext(0), 0);

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(Requests().isEmpty());
}

TEST_F(QzoneTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleOwner(4);
        engine->job.items.clear();
        engine->stop.Request();
        ListQzonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖游记"))), IndexOf(QStringLiteral("西湖游记")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// The QQ rule of the listing thread, pressed as a user presses 获取相册.
struct QqInputCase {
    const char* label;
    // The text as typed. One case has blanks around the number, and they must show up neither in
    // the requests nor in the folder.
    QString input;
    bool login;
    // The variant expected after the listing, not before it: 0 when the Qzone lister gave albums,
    // 1 when the group lister did the work.
    int variant;
    QString folder;
    int albums;
    // The whole row of requests in order. It shows which listers were tried, which the album count
    // alone would not.
    QStringList requests;
};
void PrintTo(const QqInputCase& c, std::ostream* os) {
    *os << c.label;
}

class QzoneInputTest : public QzoneTest, public ::testing::WithParamInterface<QqInputCase> {};

const QString kGroupList = QStringLiteral(
    "qun.qq.com /cgi-bin/upp/qun_list_album_v2?qunId=31415926&uin=%1&start=0&num=1000&userInfo=1&format=jsonp"
    "&platform=qzone&inCharset=utf-8&outCharset=utf-8&source=jsapi&g_tk=%2");

TEST_P(QzoneInputTest, ChoosesTheQzoneOrTheGroupLister) {
    const QqInputCase& c = GetParam();
    if (c.login) LogIn();
    engine.reset();
    CCorvaneDlg controller(&view, &sites);
    controller.OnInitDialog(saveDir.path());
    controller.OnFirstTimerTick();
    view.SelectSite(SITE_QQ);
    controller.OnSiteChanged();
    view.SetControlText(IDC_INPUT, c.input);
    controller.OnInputChanged();
    ASSERT_EQ(view.SelectedSite(), int(SITE_QQ));

    controller.OnGetAlbums();
    controller.WaitIdle();

    EXPECT_EQ(controller.albums.Count(), c.albums);
    EXPECT_EQ(controller.siteVariant, c.variant);
    EXPECT_EQ(controller.GetEngine().memo.userFolder, c.folder + QDir::separator());
    EXPECT_EQ(Requests(), c.requests);
}

// The group number costs three requests: the route and the Qzone list for 31415926, which brings
// no album, then the group list. The page address already says that it is a group and needs one
// request. The folder is the bare number in the three cases.
INSTANTIATE_TEST_SUITE_P(
    Inputs, QzoneInputTest,
    ::testing::Values(QqInputCase{"QzoneNumber",
                                  QStringLiteral("20130525"),
                                  false,
                                  0,
                                  QStringLiteral("20130525"),
                                  4,
                                  {kRouteRequest.arg(kOwner), kListRequest.arg(kOwner, kNoLoginGtk)}},
                      // A number without Qzone albums is tried as a group, with the same number.
                      QqInputCase{"GroupNumber",
                                  QStringLiteral(" 31415926 "),
                                  true,
                                  1,
                                  QStringLiteral("31415926"),
                                  3,
                                  {kRouteRequest.arg(QStringLiteral("31415926")),
                                   kListRequest.arg(QStringLiteral("31415926"), kLoginGtk),
                                   kGroupList.arg(QStringLiteral("527182818"), kLoginGtk)}},
                      // A group page address goes to the group lister alone.
                      QqInputCase{"GroupPage",
                                  QStringLiteral("http://qun.qq.com/air/#!/31415926/album"),
                                  true,
                                  1,
                                  QStringLiteral("31415926"),
                                  3,
                                  {kGroupList.arg(QStringLiteral("527182818"), kLoginGtk)}}),
    [](const ::testing::TestParamInfo<QqInputCase>& info) { return std::string(info.param.label); });

// The whole road with the sample login: the demo number in the input line, 获取相册, 下载.
TEST_F(QzoneTest, DownloadsTheSampleOwnersAlbumsThroughTheController) {
    LogIn();
    engine.reset();
    auto controller = std::make_unique<CCorvaneDlg>(&view, &sites);
    // The password question is declined: that album stays empty.
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
    controller->OnInitDialog(saveDir.path());
    controller->OnFirstTimerTick();
    view.SelectSite(SITE_QQ);
    controller->OnSiteChanged();
    view.SetControlText(IDC_INPUT, DemoAddress(SITE_QQ));
    controller->OnInputChanged();

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 6);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共6个)"));

    controller->OnDownload();
    controller->WaitIdle();

    const QDir owner(saveDir.path() + QStringLiteral("/20130525"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"西湖游记/断桥.jpg", "duanqiao"},
        {u"西湖游记/苏堤.jpg", "sudi"},
        {u"西湖游记/断桥 (1).jpg", "duanqiao2"},
        {u"春节/饺子.jpg", "jiaozi"},
        {u"春节/烟花.jpg", "yanhua"},
        {u"家人/全家福.jpg", "quanjiafu"},
        {u"家人/奶奶.jpg", "nainai"},
        {u"同学聚会/毕业照.jpg", "biye"},
    };
    for (const auto& e : expected) {
        const QString path = owner.filePath(QString::fromUtf16(e.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray sample = SampleFile(QStringLiteral("pictures/%1.png").arg(QLatin1String(e.sample)));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample) << path.toStdString();
    }
    // The empty album and the declined password album make no folder.
    QStringList folders = owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QStringList expectedFolders = {QStringLiteral("西湖游记"), QStringLiteral("春节"), QStringLiteral("家人"),
                                   QStringLiteral("同学聚会")};
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);
    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("加密相册，是否输入密码？")});
    // The declined password album is named in the end text.
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕：保存8张，未下载相册1个"));
    controller.reset();
}

} // namespace
