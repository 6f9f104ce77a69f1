// The Baidu adapter against the bundled sample service: the album page of the sample
// owner, the list interface page by page with its offsets and tokens, the address
// rewriting of the pictures, and whole downloads through the controller and the
// command line.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteTestSupport.h"
#include "web/URLSource2.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace sitetest;

// This adapter is given a whole address, and its path "/corvane_demo" is what gets requested. The
// folder name does not come from here: it is read from the owner's name on the page, which happens
// to be the same for the sample owner.
const QString kOwnerAddress = QStringLiteral("http://xiangce.baidu.com/corvane_demo");
const QString kHost = QStringLiteral("xiangce.baidu.com");

// The path of a list request, as the adapter must make it, with any token.
QRegularExpression ListRequest(const QString& sign, int offset) {
    // The token changes from request to request, so only its shape can be checked: a fraction with
    // 16 decimals followed by a literal "%0A". The second alternative admits 1.0000000000000000,
    // which a fraction just below one becomes when it is rounded to 16 places. The sign is escaped
    // so that its characters match literally, and the anchors rule out extra parameters.
    return QRegularExpression(QStringLiteral("^/picture/album/list/") + QRegularExpression::escape(sign) +
                              QStringLiteral("\\?format=json&size=100&pn=") + QString::number(offset) +
                              QStringLiteral("&width=80&t=(0\\.[0-9]{16}|1\\.0{16})%0A&resolution=1280$"));
}

// One picture entry as the list interface writes it ("/" escaped as "\/").
QByteArray Entry(const QString& name, const QString& listed) {
    QString src = listed;
    src.replace(QStringLiteral("/"), QStringLiteral("\\/"));
    return (QStringLiteral("{\"pic_id\":\"1\",\"picture_name\":\"") + name +
            QStringLiteral("\",\"img_src\":\"") + src + QStringLiteral("\",\"width\":80}"))
        .toUtf8();
}
QByteArray ListOf(const QList<QByteArray>& entries) {
    // The comma depends on whether something was joined before, which works because an entry is
    // not an empty string. An empty list gives "picture_list":[], the page that ends an album.
    QByteArray joined;
    for (const QByteArray& e : entries)
        joined += (joined.isEmpty() ? "" : ",") + e;
    return "{\"errno\":0,\"data\":{\"picture_list\":[" + joined + "]}}";
}

class BaiduTest : public SiteTest {
protected:
    // The table is needed by the controller test, which passes sites to OpenController. Tests that
    // call the adapter functions directly do without it.
    BaiduTest() : SiteTest(SITE_BAIDU) {
        sites.Set(SITE_BAIDU, kAnyVariant, ListBaiduAlbums, ListBaiduPhotos);
    }

    // Here the requests are looked at with their headers.
    QList<SampleRequest> Requests() const { return svc.Requests(); }

    // A record of the made-up album "tester" whose pictures the test serves.
    int AddTesterAlbum(const QString& sign = QStringLiteral("t1")) {
        // Returns the index of the new record, which the tests pass on to PhotoContext and the
        // adapter. The sign becomes part of the list address, so it has to match the one given to
        // ServeList.
        return AddTestAlbum(QStringLiteral("测试相册"), sign);
    }
    void ServeList(const QString& sign, int offset, const QByteArray& json) {
        // The address ends in a wildcard because the token after "t=" cannot be known in advance.
        // The arg call applies to the last literal alone, so a percent sign in the album's sign
        // would not be taken for a placeholder.
        svc.SetResponse(kHost,
                        QStringLiteral("/picture/album/list/") + sign +
                            QStringLiteral("?format=json&size=100&pn=%1&width=80&t=*").arg(offset),
                        json, "application/json");
    }

    // Puts the three sample albums into dlg->albums. The picture tests count their requests from
    // zero afterwards, so the request for the album page is not among them.
    void ListSampleOwner() { ListFirst(ListBaiduAlbums, kOwnerAddress, 3); }
};

TEST_F(BaiduTest, ListsTheAlbumBoxesAboveTheFeedbackBlock) {
    ListBaiduAlbums(engine->ListingContext(), kOwnerAddress);

    const struct {
        const char16_t* name;
        const char* key;
        const char* cover;
        int count;
    } expected[] = {
        // The tile without a sign is no album; the recommended album below the feedback
        // block is never read.
        {u"北京之旅", "b001", "http://b.hiphotos.baidu.com/album/s%3D160/sign=8d1c/cover-b001.jpg", 5},
        {u"猫咪 & 朋友", "b002", "http://c.hiphotos.baidu.com/album/s%3D160/sign=2f7a/cover-b002.jpg", 2},
        {u"空相册", "b003", "http://b.hiphotos.baidu.com/album/s%3D160/sign=0000/cover-b003.jpg", 0},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QLatin1String(expected[i].key));
        EXPECT_EQ(r->strCover, QLatin1String(expected[i].cover));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane_demo"));
    EXPECT_TRUE(view.Messages().isEmpty());

    const QList<SampleRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].host, kHost);
    EXPECT_EQ(requests[0].pathAndQuery, QStringLiteral("/corvane_demo"));
    EXPECT_EQ(requests[0].Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

// An album page of the made-up user "tester" and the records it gives.
struct AlbumPageCase {
    // The label doubles as the test's name suffix, so it has to be unique within the suite and
    // made of letters and digits.
    const char* label;
    const char* page;
    std::vector<std::pair<const char16_t*, int>> albums; // name, count
    // The expected user folder; it is empty when the page has no user_name element, even though
    // the address names the user.
    const char16_t* owner;
};
// GoogleTest finds this function through the namespace of the type, so it must stay beside the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const AlbumPageCase& c, std::ostream* os) {
    *os << c.label;
}
class BaiduAlbumPageTest : public BaiduTest, public ::testing::WithParamInterface<AlbumPageCase> {};

TEST_P(BaiduAlbumPageTest, ReadsTheBoxesInTheSitesOrder) {
    const AlbumPageCase& c = GetParam();
    svc.SetResponse(kHost, QStringLiteral("/tester"), QByteArray(c.page), "text/html; charset=utf-8");

    ListBaiduAlbums(engine->ListingContext(), QStringLiteral("http://xiangce.baidu.com/tester"));

    ASSERT_EQ(engine->albums.Count(), int(c.albums.size()));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(engine->albums.GetAlbum(i)->strName, QString::fromUtf16(c.albums[size_t(i)].first));
        EXPECT_EQ(engine->albums.GetAlbum(i)->nCount, c.albums[size_t(i)].second);
    }
    EXPECT_EQ(engine->memo.userFolder, QString::fromUtf16(c.owner));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// MissingCountIsZero sets the border between boxes: the first has no count element and must give 0
// rather than take the -1 of the next box, and that -1 must survive as a signed number. In
// BoxWithoutSign the skipped box has a count of 1, so a mix-up with the box after it, whose count
// is 4, would show. NoBoxes proves that the owner is read even when there is nothing to list.
INSTANTIATE_TEST_SUITE_P(
    Pages, BaiduAlbumPageTest,
    ::testing::Values(
        AlbumPageCase{"NoBoxes", "<span class='user_name'>tester</span><p>还没有相册</p>", {}, u"tester"},
        AlbumPageCase{"NoOwnerName",
                      "<div class='content-album' sign='s1'><img src=\"c.jpg\"/><span>2</span>"
                      "<div class='content-album-name yahei'>甲</div></div>",
                      {{u"甲", 2}},
                      u""},
        AlbumPageCase{"MissingCountIsZero",
                      "<span class='user_name'>tester</span>"
                      "<div class='content-album' sign='s1'><img src=\"c.jpg\"/>"
                      "<div class='content-album-name yahei'>甲</div></div>"
                      "<div class='content-album' sign='s2'><img src=\"d.jpg\"/><span>-1</span>"
                      "<div class='content-album-name yahei'>乙</div></div>",
                      {{u"甲", 0}, {u"乙", -1}},
                      u"tester"},
        // A box without a sign is skipped; the boxes after it are still listed.
        AlbumPageCase{"BoxWithoutSign",
                      "<span class='user_name'>tester</span>"
                      "<div class='content-album' sign=''><span>1</span>"
                      "<div class='content-album-name yahei'>无签名</div></div>"
                      "<div class='content-album' sign='s2'><img src=\"d.jpg\"/><span>4</span>"
                      "<div class='content-album-name yahei'>乙</div></div>",
                      {{u"乙", 4}},
                      u"tester"}),
    [](const ::testing::TestParamInfo<AlbumPageCase>& info) { return std::string(info.param.label); });

TEST_F(BaiduTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListBaiduAlbums(engine->ListingContext(), kOwnerAddress);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(BaiduTest, ReadsThePicturesPageByPageFromTheirOffsetsWithATimeToken) {
    ListSampleOwner();
    ListBaiduPhotos(engine->PhotoContext(IndexOf(QStringLiteral("北京之旅"))), IndexOf(QStringLiteral("北京之旅")));

    // Names are unescaped; the small renditions become the full pictures.
    ExpectItems(
        engine->job,
        {
            {QStringLiteral("http://b.hiphotos.baidu.com/album/pic/item/tiananmen.jpg"), u"天安门.jpg"},
            {QStringLiteral("http://b.hiphotos.baidu.com/album/pic/item/gugong.jpg"), u"故宫.jpg"},
            {QStringLiteral("http://e.hiphotos.baidu.com/album/pic/item/changcheng.jpg"), u"长城.jpg"},
            {QStringLiteral("http://e.hiphotos.baidu.com/album/pic/item/yiheyuan.jpg"), u"颐和园.jpg"},
            {QStringLiteral("http://b.hiphotos.baidu.com/album/pic/item/beihai.jpg"), u"天安门 (1).jpg"},
        });
    // Three pictures on the first page, two on the second, none from offset 5 on.
    const QList<SampleRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3);
    const int offsets[] = {0, 3, 5};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i].host, kHost);
        EXPECT_TRUE(
            ListRequest(QStringLiteral("b001"), offsets[i]).match(requests[i].pathAndQuery).hasMatch())
            << requests[i].pathAndQuery.toStdString();
        EXPECT_EQ(requests[i].Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    }
}

TEST_F(BaiduTest, AFullPageMovesTheOffsetByItsCount) {
    const int album = AddTesterAlbum();
    QList<QByteArray> hundred, thirtySeven;
    for (int i = 0; i < 100; ++i)
        hundred << Entry(QStringLiteral("p%1").arg(i),
                         QStringLiteral("http://h.example/album/s/%1.jpg").arg(i));
    for (int i = 100; i < 137; ++i)
        thirtySeven << Entry(QStringLiteral("p%1").arg(i),
                             QStringLiteral("http://h.example/album/s/%1.jpg").arg(i));
    ServeList(QStringLiteral("t1"), 0, ListOf(hundred));
    ServeList(QStringLiteral("t1"), 100, ListOf(thirtySeven));
    ServeList(QStringLiteral("t1"), 137, ListOf({}));

    ListBaiduPhotos(engine->PhotoContext(album), album);

    EXPECT_EQ(engine->job.Urls().size(), 137);
    EXPECT_EQ(engine->job.Urls().value(136), QStringLiteral("http://h.example/album/pic/item/136.jpg"));
    const QList<SampleRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 3);
    const int offsets[] = {0, 100, 137};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(ListRequest(QStringLiteral("t1"), offsets[i]).match(requests[i].pathAndQuery).hasMatch())
            << requests[i].pathAndQuery.toStdString();
}

// One picture entry and what reaches the download job.
struct PictureCase {
    const char* label;
    // The entry is raw JSON rather than a name and an address, so a case can leave out a field
    // altogether.
    QByteArray entry;
    QString url;
    const char16_t* file;
};
// Same role as the printer of the album page cases: a failure shows the label instead of the bytes
// of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.label;
}
class BaiduPictureTest : public BaiduTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(BaiduPictureTest, RewritesTheListedAddress) {
    const PictureCase& c = GetParam();
    const int album = AddTesterAlbum();
    ServeList(QStringLiteral("t1"), 0, "{\"data\":{\"picture_list\":[" + c.entry + "]}}");

    ListBaiduPhotos(engine->PhotoContext(album), album);

    ExpectItems(engine->job, {{c.url, c.file}});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BaiduPictureTest,
    ::testing::Values(
        PictureCase{"SmallRenditionBecomesTheItem",
                    Entry(QStringLiteral("西湖"),
                          QStringLiteral("http://a.hiphotos.baidu.com/album/w%3D80/sign=1/x.jpg")),
                    QStringLiteral("http://a.hiphotos.baidu.com/album/pic/item/x.jpg"), u"西湖.jpg"},
        // Without "album" the whole address stands in front.
        PictureCase{"AddressWithoutAlbum",
                    Entry(QStringLiteral("甲"), QStringLiteral("http://h.example/p/x.jpg")),
                    QStringLiteral("http://h.example/p/x.jpgalbum/pic/item/x.jpg"), u"甲.jpg"},
        PictureCase{"AddressWithoutSlash", Entry(QStringLiteral("乙"), QStringLiteral("x.jpg")),
                    QStringLiteral("x.jpgalbum/pic/itemx.jpg"), u"乙.jpg"},
        PictureCase{"EmptyNameTakesTheAlbumName",
                    Entry(QString(), QStringLiteral("http://h.example/album/s/y.jpg")),
                    QStringLiteral("http://h.example/album/pic/item/y.jpg"), u"测试相册.jpg"},
        PictureCase{
            "EscapedName",
            Entry(QStringLiteral("\\u897f\\u6e56A"), QStringLiteral("http://h.example/album/s/y.jpg")),
            QStringLiteral("http://h.example/album/pic/item/y.jpg"), u"西湖A.jpg"},
        // An entry without any address still takes its place in the job (its download
        // fails where the user sees it), so the serial numbers of the others hold.
        PictureCase{"NoAddressStillTakesItsPlace", "{\"picture_name\":\"空\",\"width\":80}",
                    QStringLiteral("album/pic/item"), u"空.jpg"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.label); });

TEST_F(BaiduTest, AnEmptyListPageEndsTheAlbumAndKeepsWhatCameBefore) {
    ListSampleOwner();
    ServeList(QStringLiteral("b001"), 3, QByteArray());

    ListBaiduPhotos(engine->PhotoContext(IndexOf(QStringLiteral("北京之旅"))), IndexOf(QStringLiteral("北京之旅")));

    EXPECT_EQ(engine->job.Urls().size(), 3);
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(BaiduTest, AnEmptyAlbumAddsNothing) {
    ListSampleOwner();
    ListBaiduPhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    ASSERT_EQ(Requests().size(), 1);
    EXPECT_TRUE(ListRequest(QStringLiteral("b003"), 0).match(Requests()[0].pathAndQuery).hasMatch());
}

TEST_F(BaiduTest, AServerThatIgnoresTheOffsetDoesNotRepeatItsPictures) {
    const int album = AddTesterAlbum();
    svc.SetResponse(kHost, QStringLiteral("/picture/album/list/t1?*"),
                    ListOf({Entry(QStringLiteral("甲"), QStringLiteral("http://h.example/album/s/1.jpg")),
                            Entry(QStringLiteral("乙"), QStringLiteral("http://h.example/album/s/2.jpg"))}),
                    "application/json");

    ListBaiduPhotos(engine->PhotoContext(album), album);

    EXPECT_EQ(engine->job.Urls().size(), 2);
    EXPECT_EQ(Requests().size(), 2);
}

// Entries without an address still count for the repeat check: a server that keeps
// answering them must not fill the job for ever.
TEST_F(BaiduTest, AServerThatRepeatsEntriesWithoutAddressesEnds) {
    const int album = AddTesterAlbum();
    svc.SetResponse(kHost, QStringLiteral("/picture/album/list/t1?*"),
                    "{\"data\":{\"picture_list\":[{\"picture_name\":\"空\",\"width\":80}]}}",
                    "application/json");

    ListBaiduPhotos(engine->PhotoContext(album), album);

    EXPECT_EQ(engine->job.Urls(), QStringList{QStringLiteral("album/pic/item")});
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(BaiduTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleOwner();
        engine->job.items.clear();
        engine->stop.Request();
        ListBaiduPhotos(engine->PhotoContext(IndexOf(QStringLiteral("北京之旅"))), IndexOf(QStringLiteral("北京之旅")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// The files of the sample owner's download, relative to the owner's folder, and the
// sample picture each must hold.
const std::vector<ExpectedFile> kDownloaded = {
    {u"北京之旅/天安门.jpg", "tiananmen.jpg"},    {u"北京之旅/故宫.jpg", "gugong.jpg"},
    {u"北京之旅/长城.jpg", "changcheng.jpg"},     {u"北京之旅/颐和园.jpg", "yiheyuan.jpg"},
    {u"北京之旅/天安门 (1).jpg", "beihai.jpg"},   {u"猫咪 & 朋友/大橘.jpg", "mao1.jpg"},
    {u"猫咪 & 朋友/猫咪 & 朋友.jpg", "mao2.png"},
};

// Nothing else: the empty album makes no folder.
void ExpectDownloadedOwner(const QString& ownerFolder) {
    // The window and the command line are held to the same result. The file names do not follow
    // the sample pictures: "猫咪 & 朋友.jpg" is expected to hold mao2.png, so the comparison has to be
    // by content.
    ExpectFiles(ownerFolder, QStringLiteral("baidu/pictures"), kDownloaded);
}

// The whole road in the window: the demo address in the input line, 获取相册, 下载.
TEST_F(BaiduTest, DownloadsTheSampleOwnersAlbumsThroughTheController) {
    // The demo address is all the controller is told about the site; the check below proves that
    // Baidu was selected from it.
    auto controller = OpenController(sites, DemoAddress(SITE_BAIDU));
    ASSERT_EQ(view.SelectedSite(), int(SITE_BAIDU));

    controller->OnGetAlbums();
    // Both handlers start work that has to be waited for. The album count and the status text are
    // read after WaitIdle, and the download starts from a finished list.
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 3);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共3个)"));

    controller->OnDownload();
    controller->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    // The owner's name from the page becomes the top folder inside the save directory, with the
    // albums below it.
    ExpectDownloadedOwner(saveDir.path() + QStringLiteral("/corvane_demo"));
}

// The same as a user runs the command line.
TEST(BaiduCli, DemoDownloadWritesTheSampleOwnersAlbums) {
    const QString program = CliProgram();
    // The program is a separate build target, so a missing executable ends the test here with a
    // hint instead of a confusing failure to start.
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build corvane-cli first: " << program.toStdString();
    // Both the output folder and the working directory lie in this temporary directory, which is
    // removed when the object goes out of scope.
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    // No address is given: --demo together with the site name is enough to reach the sample owner.
    const CliRun cli =
        RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("baidu"),
                QStringLiteral("download"), QStringLiteral("--save"), work.filePath(QStringLiteral("out"))},
               work.path());
    // Started and finished are checked first, because the exit code says something only about a
    // process that ran to its end.
    ASSERT_TRUE(cli.started);
    ASSERT_TRUE(cli.finished);
    const QString err = cli.err;
    EXPECT_EQ(cli.exitCode, 0) << err.toStdString();
    // The summary is read from the error output. Its 7 pictures are 5 + 2 + 0, so the empty album
    // counts among the 3 albums although it writes no folder.
    EXPECT_TRUE(err.contains(QStringLiteral("Done: 7 pictures of 3 albums"))) << err.toStdString();
    ExpectDownloadedOwner(work.filePath(QStringLiteral("out/corvane_demo")));
}

} // namespace
