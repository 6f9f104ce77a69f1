// The QQ group adapter against the bundled sample service: the album-list request with the
// user's number and g_tk from the login cookies, the records, the "not logged in" answer,
// the photo pages of 15 and where they end, and one whole download through the controller.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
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

// The number the tests hand to the album lister as input. It comes back as qunId in the requests
// and in the album keys, as a folder of the sample picture addresses and as the folder name of the
// download.
const QString kGroup = QStringLiteral("31415926");
const QString kUser = QStringLiteral("527182818");
// The g_tk that belongs to the skey "@CorvaneQQ" set by LogIn. The case OnlySkey below shows that
// it depends on the skey alone: with no other cookie the request still carries this number.
const QString kLoginGtk = QStringLiteral("121119605");

// Host and path-and-query joined by one blank, the form Requests() gives back. The three places
// are filled in one arg() call: group, user number, g_tk. Parameter order counts, because the
// tests compare the whole text.
const QString kAlbumListRequest = QStringLiteral(
    "qun.qq.com /cgi-bin/upp/qun_list_album_v2?qunId=%1&uin=%2&start=0&num=1000&userInfo=1&format=jsonp"
    "&platform=qzone&inCharset=utf-8&outCharset=utf-8&source=jsapi&g_tk=%3");
// %1 takes the album key as a block, so qunId, albumId, uin and g_tk stand in the middle of the
// query, before the token. TOKEN is the word Requests() writes over the random number.
const QString kPhotoPath = QStringLiteral(
    "/cgi-bin/upp/"
    "qun_list_photo_v2?getCommentCnt=5&format=jsonp&platform=qzone&inCharset=utf-8&outCharset=utf-8"
    "&source=jsapi&%1&t=TOKEN&start=%2&num=15");

// The two arg() calls run one after the other, and each replaces the lowest place marker still
// there: first %1 with the key, then %2 with the start. A key holding a percent sign and a digit
// would upset the second call.
QString PhotoPageRequest(const QString& key, int start) {
    return QStringLiteral("qun.qq.com ") + kPhotoPath.arg(key).arg(start);
}
// The key an album of the sample group gets after LogIn. It is a ready piece of query text, so the
// photo lister can put it into its address without reading cookies again.
QString SampleKey(const QString& album) {
    return QStringLiteral("qunId=31415926&albumId=%1&uin=527182818&g_tk=121119605").arg(album);
}

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("qqgroup/") + relative);
}

// Matches the value of a parameter named exactly t: "0." with 16 digits, or "1." with 16 zeros,
// then the encoded line feed. Group 1 keeps "?t=" or "&t=", and the lookahead leaves the next "&"
// in place, so "&t=0.1234567890123456%0A&start=0" becomes "&t=TOKEN&start=0".
const QRegularExpression kToken(QStringLiteral("([?&]t=)(?:0\\.[0-9]{16}|1\\.0{16})%0A(?=&|$)"));

class QqGroupTest : public SiteTest {
protected:
    // Both variants of the QQ site are registered, 0 with the Qzone listers and 1 with the group
    // listers. Most tests call the group functions directly; the controller test at the end needs
    // the table and expects variant 1.
    QqGroupTest() : SiteTest(SITE_QQ, 1, Cookies::Cleared) {
        sites.Set(SITE_QQ, 0, ListQzoneAlbums, ListQzonePhotos);
        sites.Set(SITE_QQ, 1, ListQqGroupAlbums, ListQqGroupPhotos);
    }

    static void AddQqCookie(const QString& name, const QString& value) {
        AddCookie(QStringLiteral(".qq.com"), name, value);
    }
    // For the group lister the skey gives the g_tk and pt2gguin gives the user number, as the
    // UserCase list shows. The cookies must be set before the album listing, since the keys built
    // there carry both values on to the photo requests.
    static void LogIn() {
        AddQqCookie(QStringLiteral("skey"), QStringLiteral("@CorvaneQQ"));
        AddQqCookie(QStringLiteral("uin"), QStringLiteral("o0527182818"));
        AddQqCookie(QStringLiteral("pt2gguin"), QStringLiteral("o0527182818"));
    }

    // The pattern's first group is put back in front of the word TOKEN. A token of another shape
    // is not replaced and so makes the comparison with the expected request fail.
    QStringList Requests() const { return MaskedRequests(kToken, QStringLiteral("\\1TOKEN")); }

    // Common start of the photo tests: the listing fills dlg->albums with the three sample albums,
    // which IndexOf then searches by title. The later checks count photo requests alone, so they
    // rely on the listing's own request being gone from the record.
    void ListSampleGroup() {
        LogIn();
        ListFirst(ListQqGroupAlbums, kGroup, 3);
    }
};

TEST_F(QqGroupTest, ListsTheGroupsAlbumsWithTheLoginOfTheCookies) {
    LogIn();
    ListQqGroupAlbums(engine->ListingContext(), kGroup);

    const struct {
        const char16_t* name;
        const char* id;
        QString cover;
        int count;
    } expected[] = {
        {u"团建活动", "tuanjian",
         QStringLiteral("http://qungz.photo.store.qq.com/qun/31415926/tuanjian/cover/200"), 17},
        {u"年会", "nianhui", QStringLiteral("http://qungz.photo.store.qq.com/qun/31415926/nianhui/cover/200"),
         2},
        {u"空相册", "kong", QString(), 0},
    };
    // The album without a title is skipped.
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, SampleKey(QLatin1String(expected[i].id)));
        EXPECT_EQ(r->strCover, expected[i].cover);
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    // The user number is the "o0527182818" cookie value with "o" and one "0" dropped.
    EXPECT_EQ(engine->memo.Site<QqGroupMemo>().user, kUser);
    EXPECT_EQ(Requests(), QStringList{kAlbumListRequest.arg(kGroup, kUser, kLoginGtk)});
    ASSERT_EQ(svc.Requests().size(), 1);
    EXPECT_EQ(svc.Requests()[0].Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(QqGroupTest, WithoutLoginTheInterfacesRefusalTellsTheUserToLogIn) {
    ListQqGroupAlbums(engine->ListingContext(), kGroup);

    EXPECT_EQ(engine->albums.Count(), 0);
    // No cookies: an empty user number and the g_tk of an empty skey; the request is still made.
    EXPECT_EQ(Requests(), QStringList{kAlbumListRequest.arg(kGroup, QString(), QStringLiteral("5381"))});
    EXPECT_EQ(
        view.MessageTexts(),
        QStringList{QStringLiteral(
            "没有获取到相册，可以先在登录菜单里登录QQ号后重试\n\n下载QQ空间相册请直接输入QQ号进行下载")});
}

// The refusal is known by the words after the "message" key, wherever the answer begins:
// a refusal that opens the answer with its quoted key is still one, a key at the very
// first character is not.
TEST_F(QqGroupTest, TheNotLoggedInRefusalIsKnownFromTheSecondCharacterOn) {
    const struct {
        const char* answer;
        bool refused;
    } cases[] = {
        {"\"message\":\"对不起，您尚未登录或登录超时。\"}", true},
        {"{\"code\":-3000,\"errmessage\":\"对不起，您尚未登录\"}", true},
        {"message\":\"对不起，您尚未登录\"}", false},
        {"{\"code\":-3000,\"message\": \"对不起，您尚未登录\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        view.ClearRecords();
        svc.SetResponse(QStringLiteral("qun.qq.com"),
                        QStringLiteral("/cgi-bin/upp/qun_list_album_v2?qunId=777&*"), QByteArray(c.answer),
                        "application/x-javascript; charset=utf-8");

        ListQqGroupAlbums(engine->ListingContext(), QStringLiteral("777"));

        EXPECT_EQ(engine->albums.Count(), 0);
        EXPECT_EQ(view.MessageTexts().size(), c.refused ? 1 : 0);
        if (c.refused) {
            EXPECT_EQ(view.MessageTexts().value(0),
                      QStringLiteral("没有获取到相册，可以先在登录菜单里登录QQ号后重试\n\n"
                                     "下载QQ空间相册请直接输入QQ号进行下载"));
        }
    }
}

// Cookies that carry the user's number and the number that reaches the request.
struct UserCase {
    // The label becomes the last part of the test's name, so it has to be unique in the list and
    // made of letters and digits.
    const char* label;
    QStringList cookies;
    QString user;
    QString gtk;
};
// GoogleTest finds this function through the namespace of UserCase and prints the label in place
// of the raw bytes of the struct. It therefore has to stay in the same namespace as the type.
void PrintTo(const UserCase& c, std::ostream* os) {
    *os << c.label;
}

class QqGroupUserTest : public QqGroupTest, public ::testing::WithParamInterface<UserCase> {};

TEST_P(QqGroupUserTest, SendsTheUserNumberAndGtkOfTheCookies) {
    const UserCase& c = GetParam();
    for (const QString& pair : c.cookies)
        AddQqCookie(pair.section(u'=', 0, 0), pair.section(u'=', 1));

    ListQqGroupAlbums(engine->ListingContext(), QStringLiteral("777"));

    EXPECT_EQ(Requests(), QStringList{kAlbumListRequest.arg(QStringLiteral("777"), c.user, c.gtk)});
    EXPECT_EQ(engine->memo.Site<QqGroupMemo>().user, c.user);
}

// Traced through the first case: "o0012345" loses the letter and becomes "0012345", then loses one
// zero and becomes "012345". Without a skey the g_tk is 5381. OnlySkey is the reverse: a g_tk but
// an empty user number.
INSTANTIATE_TEST_SUITE_P(
    Cookies, QqGroupUserTest,
    ::testing::Values(
        // Exactly one leading zero goes; a second one stays.
        UserCase{"TwoLeadingZeros",
                 {QStringLiteral("pt2gguin=o0012345")},
                 QStringLiteral("012345"),
                 QStringLiteral("5381")},
        UserCase{"NoLeadingZero", {QStringLiteral("pt2gguin=o527182818")}, kUser, QStringLiteral("5381")},
        // The skey counts also when it is the first cookie of the cookie text.
        UserCase{"OnlySkey", {QStringLiteral("skey=@CorvaneQQ")}, QString(), kLoginGtk},
        UserCase{"SkeyAmongOthers",
                 {QStringLiteral("uin=o0527182818"), QStringLiteral("skey=@CorvaneQQ"),
                  QStringLiteral("pt2gguin=o0527182818")},
                 kUser,
                 kLoginGtk}),
    [](const ::testing::TestParamInfo<UserCase>& info) { return std::string(info.param.label); });

TEST_F(QqGroupTest, AlbumObjectsGiveRecordsWhereverTheirIdAndTitleStand) {
    svc.SetResponse(
        QStringLiteral("qun.qq.com"), QStringLiteral("/cgi-bin/upp/qun_list_album_v2?qunId=777&*"),
        QStringLiteral(
            "_Callback({\"data\":{\"album\":["
            // Values before the cover marker belong to no album: no title, no record.
            "{\"title\" : \"甲\",\"id\" : \"a1\",\"coverurl\" : \"http:\\/\\/q.qpic.cn\\/a1\\/200\","
            "\"photocnt\" : 4,},"
            "{\"coverurl\" : \"\",\"photocnt\" : 2,\"title\" : \"\",\"id\" : \"a2\"},"
            "{\"coverurl\" : \"http:\\/\\/q.qpic.cn\\/a3\\/200\",\"title\" : \"丙\",\"photocnt\" : \"n\","
            "\"id\" : \"a3\",},"
            "{\"coverurl\" : \"c4\",\"id\" : \"a4\",\"photocnt\" : 6,\"title\" : \"丁\"}]}});")
            .toUtf8(),
        "application/x-javascript; charset=utf-8");

    ListQqGroupAlbums(engine->ListingContext(), QStringLiteral("777"));

    ASSERT_EQ(engine->albums.Count(), 2);
    const ST_PERLISTRECORD* third = engine->albums.GetAlbum(0);
    EXPECT_EQ(third->strName, QStringLiteral("丙"));
    EXPECT_EQ(third->strCover, QStringLiteral("http://q.qpic.cn/a3/200"));
    EXPECT_EQ(third->strKey, QStringLiteral("qunId=777&albumId=a3&uin=&g_tk=5381"));
    EXPECT_EQ(third->nCount, 0); // a count that is not a number
    const ST_PERLISTRECORD* fourth = engine->albums.GetAlbum(1);
    EXPECT_EQ(fourth->strName, QStringLiteral("丁"));
    EXPECT_EQ(fourth->strCover, QStringLiteral("c4"));
    EXPECT_EQ(fourth->strKey, QStringLiteral("qunId=777&albumId=a4&uin=&g_tk=5381"));
    EXPECT_EQ(fourth->nCount, 6);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(QqGroupTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    LogIn();
    engine->stop.Request();
    ListQqGroupAlbums(engine->ListingContext(), kGroup);
    EXPECT_EQ(engine->albums.Count(), 1);
}

// The number is padded to two digits with zeros, so 1 gives "p01" and 17 gives "p17". The last
// part is 800, the size the adapter asks for, and not the 200 seen in the cover addresses.
QString SamplePicture(const char* album, int n) {
    return QStringLiteral("http://qungz.photo.store.qq.com/qun/31415926/%1/p%2/800")
        .arg(QLatin1String(album))
        .arg(n, 2, 10, QLatin1Char('0'));
}

TEST_F(QqGroupTest, PagesThroughAnAlbumFifteenPicturesAtATime) {
    ListSampleGroup();
    const int album = IndexOf(QStringLiteral("团建活动"));

    ListQqGroupPhotos(engine->PhotoContext(album), album);

    const DownloadJob& job = engine->job;
    ASSERT_EQ(job.Urls().size(), 17);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job.Urls().at(i), SamplePicture("tuanjian", i + 1));
        EXPECT_EQ(job.Paths().at(i), QStringLiteral("团建%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
        EXPECT_TRUE(job.Headers().at(i).isEmpty());
    }
    // The last page holds fewer than 15 pictures; one more request finds none.
    const QString key = SampleKey(QStringLiteral("tuanjian"));
    const QStringList expected = {PhotoPageRequest(key, 0), PhotoPageRequest(key, 15),
                                  PhotoPageRequest(key, 30)};
    EXPECT_EQ(Requests(), expected);
    // No cookie is read: the login travels in the album's key.
    CookieStore::Instance().Clear();
    engine->job.items.clear();
    svc.ClearRequests();
    ListQqGroupPhotos(engine->PhotoContext(IndexOf(QStringLiteral("年会"))), IndexOf(QStringLiteral("年会")));
    EXPECT_EQ(engine->job.Urls(), (QStringList{SamplePicture("nianhui", 1), SamplePicture("nianhui", 2)}));
    EXPECT_EQ(Requests().value(0), PhotoPageRequest(SampleKey(QStringLiteral("nianhui")), 0));
}

TEST_F(QqGroupTest, AnEmptyAlbumEndsAtItsFirstPage) {
    ListSampleGroup();
    ListQqGroupPhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(), QStringList{PhotoPageRequest(SampleKey(QStringLiteral("kong")), 0)});
}

// The photo pages of a made-up album "x" (key "qunId=1&albumId=x&uin=2&g_tk=3").
class QqGroupPageTest : public QqGroupTest {
protected:
    void SetUp() override {
        QqGroupTest::SetUp();
        ST_PERLISTRECORD album;
        album.strName = QStringLiteral("相册");
        album.strKey = QStringLiteral("qunId=1&albumId=x&uin=2&g_tk=3");
        AddAlbum(engine.get(), album);
    }
    void ServePages(const QByteArray& firstPage, const QByteArray& otherPages) {
        const QString path = QStringLiteral(
            "/cgi-bin/upp/qun_list_photo_v2?getCommentCnt=5&format=jsonp&platform=qzone&inCharset=utf-8"
            "&outCharset=utf-8&source=jsapi&qunId=1&albumId=x&uin=2&g_tk=3&t=*");
        svc.SetResponse(QStringLiteral("qun.qq.com"), path, otherPages, "application/x-javascript");
        svc.SetResponse(QStringLiteral("qun.qq.com"), path + QStringLiteral("&start=0&num=15"), firstPage,
                        "application/x-javascript");
    }
};

TEST_F(QqGroupPageTest, RewritesTheBaseAddressToTheLargePicture) {
    ServePages(QStringLiteral("{\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/a\\/200\",\"name\" : \"一\"},"
                              "{\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/b\",\"name\" : \"二\"},"
                              "{\"burl\" : \"http:\\/\\/q.qpic.cn\\/200\\/c\\/200\",\"name\" : \"三\"},"
                              "{\"name\" : \"先写\",\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/d\"}")
                   .toUtf8(),
               "{}");

    ListQqGroupPhotos(engine->PhotoContext(0), 0);

    // A base without the size folder gets "/800" appended; every "/200/" goes; a name
    // written before its picture's marker is not that picture's.
    const QStringList urls = {
        QStringLiteral("http://q.qpic.cn/g/a/800"), QStringLiteral("http://q.qpic.cn/g/b/800"),
        QStringLiteral("http://q.qpic.cn/c/800"), QStringLiteral("http://q.qpic.cn/g/d/800")};
    EXPECT_EQ(engine->job.Urls(), urls);
    ASSERT_EQ(engine->job.Paths().size(), 4);
    EXPECT_EQ(engine->job.Paths().at(0), QStringLiteral("一.jpg"));
    EXPECT_EQ(engine->job.Paths().at(1), QStringLiteral("二.jpg"));
    EXPECT_EQ(engine->job.Paths().at(2), QStringLiteral("三.jpg"));
    EXPECT_EQ(engine->job.Paths().at(3).size(), 18); // a time-stamp name: no description of its own
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(QqGroupPageTest, AServerRepeatingItsLastPageDoesNotFillTheJobWithCopies) {
    const QByteArray page = "{\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/a\\/200\",\"name\" : \"一\"}";
    ServePages(page, page);

    ListQqGroupPhotos(engine->PhotoContext(0), 0);

    EXPECT_EQ(engine->job.Urls(), QStringList{QStringLiteral("http://q.qpic.cn/g/a/800")});
    const QString key = QStringLiteral("qunId=1&albumId=x&uin=2&g_tk=3");
    EXPECT_EQ(Requests(), (QStringList{PhotoPageRequest(key, 0), PhotoPageRequest(key, 15)}));
}

TEST_F(QqGroupPageTest, AFailingOrEmptyPageEndsTheAlbumAndKeepsEarlierPictures) {
    for (const bool cutOff : {false, true}) {
        SCOPED_TRACE(cutOff);
        engine->job.items.clear();
        svc.ClearRequests();
        ServePages("{\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/a\\/200\",\"name\" : \"一\"}",
                   cutOff ? QByteArray("{\"burl\" : \"http:\\/\\/q.qpic.cn\\/g\\/b\\/200\"}") : QByteArray());
        if (cutOff) {
            SampleBehaviour cut;
            cut.closeAfterBytes = 5;
            svc.SetBehaviour(QStringLiteral("qun.qq.com"),
                             QStringLiteral("/cgi-bin/upp/qun_list_photo_v2?getCommentCnt=5&format=jsonp"
                                            "&platform=qzone&inCharset=utf-8&outCharset=utf-8&source=jsapi"
                                            "&qunId=1&albumId=x&uin=2&g_tk=3&t=*&start=15&num=15"),
                             cut);
        }

        ListQqGroupPhotos(engine->PhotoContext(0), 0);

        EXPECT_EQ(engine->job.Urls(), QStringList{QStringLiteral("http://q.qpic.cn/g/a/800")});
        EXPECT_EQ(Requests().size(), 2);
    }
}

TEST_F(QqGroupTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleGroup();
        engine->job.items.clear();
        engine->stop.Request();
        ListQqGroupPhotos(engine->PhotoContext(IndexOf(QStringLiteral("团建活动"))), IndexOf(QStringLiteral("团建活动")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// The whole road: a group page address, 获取相册, 下载, with the sample login.
TEST_F(QqGroupTest, DownloadsTheSampleGroupThroughTheController) {
    LogIn();
    auto controller = OpenController(sites, QStringLiteral("http://qun.qq.com/air/#!/31415926/"));
    ASSERT_EQ(view.SelectedSite(), int(SITE_QQ));

    controller->OnGetAlbums();
    // The controller's work goes on after the button handler returns, so the albums may be read
    // only after WaitIdle. The same holds for the download below.
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 3);
    EXPECT_EQ(controller->siteVariant, 1);

    controller->OnDownload();
    controller->WaitIdle();

    const QDir group(saveDir.path() + QStringLiteral("/31415926"));
    // The third album is empty and gets no folder, so two folders stand against three listed
    // albums. Both lists are sorted the same way because the order of the directory listing is of
    // no concern.
    QStringList folders = group.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QStringList expectedFolders = {QStringLiteral("团建活动"), QStringLiteral("年会")};
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);
    EXPECT_EQ(QDir(group.filePath(QStringLiteral("团建活动"))).entryList(QDir::Files).size(), 17);
    for (int i = 1; i <= 17; ++i) {
        QFile file(group.filePath(QStringLiteral("团建活动/团建%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // The files carry the name ending .jpg while the samples are .png files: the bytes are
        // saved as they came, and the name comes from the adapter.
        EXPECT_EQ(file.readAll(),
                  SampleFile(QStringLiteral("pictures/tuanjian-p%1.png").arg(i, 2, 10, QLatin1Char('0'))));
    }
    QFile prize(group.filePath(QStringLiteral("年会/抽奖.jpg")));
    ASSERT_TRUE(prize.open(QIODevice::ReadOnly));
    EXPECT_EQ(prize.readAll(), SampleFile(QStringLiteral("pictures/nianhui-p02.png")));
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    // The controller works on the view and the site table of the fixture, so it is ended while
    // both still exist.
    controller.reset();
}

} // namespace
