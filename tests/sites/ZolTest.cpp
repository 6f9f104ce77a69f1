// The ZOL adapter against the bundled sample service: the album boxes of the sample
// owner's two album pages and the owner's name from the page title, the preview
// addresses turned into full-size ones, where paging ends, and a whole download
// through the controller.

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
#include <ostream>
#include <vector>

namespace {

using namespace sitetest;

// Requests() reports each request as host, space and path, so expected requests are built from
// this name plus " /...".
const QString kHost = QStringLiteral("photo.zol.com.cn");
// Covers keep a size folder such as /t_s160x120 right after this host; the full-size address is
// the same path without that folder.
const QString kImages = QStringLiteral("http://i2.zol-img.com.cn");

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("zol/") + relative);
}

// The link target is only "#", so the next address cannot come from it. Its presence just says
// that there is another page, and the listing counts the number in the address up itself.
const QString kNextPage = QStringLiteral("<a href=\"#\" class=\"nor\">下一页</a>");

// One album box and one picture box as the site writes them.
QString AlbumBox(const QString& id, const QString& title, const QString& count) {
    // The id ends up in the album key: id "1" gives the link /tester/1_1.html, from which the
    // listing is expected to keep "/tester/1_". The texts go into the HTML unescaped, so a title
    // with a quote or an ampersand would have to be passed in already escaped.
    return QStringLiteral("<li id=\"pic_") + id + QStringLiteral("\"><a href=\"/tester/") + id +
           QStringLiteral("_1.html\"><img src=\"http://i2.zol-img.com.cn/t_s160x120/") + id +
           QStringLiteral(".jpg\" title=\"") + title + QStringLiteral("\" /></a><p class=\"K_11\">") + count +
           QStringLiteral("</p></li>\n");
}
// Only src and title vary, because they become the job's address and file name. The id and link
// are the same in each box, which is enough while every page here carries at most one picture box.
QString PictureBox(const QString& src, const QString& title) {
    return QStringLiteral("<li id=\"pic_1\"><a href=\"#\"><img src=\"") + src +
           QStringLiteral("\" title=\"") + title + QStringLiteral("\" /></a></li>\n");
}

// Tests that call the adapter functions directly read the results from dlg and the requests from
// the service; the controller test goes through the site table instead, and so needs the
// registration made in the constructor.
class ZolTest : public SiteTest {
protected:
    ZolTest() : SiteTest(SITE_ZOL) { sites.Set(SITE_ZOL, kAnyVariant, ListZolAlbums, ListZolPhotos); }

    void Serve(const QString& path, const QString& page) { ServeGbk(kHost, path, page); }

    // The 4 is the owner's number of albums over both pages, including the empty one.
    void ListSampleOwner() { ListFirst(ListZolAlbums, QStringLiteral("corvane_demo"), 4); }

    // An album of the made-up user "tester" whose pages the test serves.
    void AddTesterAlbum() { AddTestAlbum(QStringLiteral("测试相册"), QStringLiteral("/tester/9_")); }
};

TEST_F(ZolTest, ListsTheAlbumBoxesOfEveryAlbumPageAndNamesTheOwnerFromTheTitle) {
    ListZolAlbums(engine->ListingContext(), QStringLiteral("corvane_demo"));

    const struct {
        const char16_t* name;
        const char* id;
        int count;
    } expected[] = {
        {u"中关村", "7001", 3}, {u"数码新品", "7002", 1}, {u"空相册", "7003", 0}, {u"R&D 实验室", "7004", 1}};
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        const QString id = QString::fromLatin1(expected[i].id);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QStringLiteral("/corvane_demo/") + id + u'_');
        EXPECT_EQ(r->strCover,
                  kImages + QStringLiteral("/t_s160x120/g1/M00/demo/") + id + QStringLiteral("/cover.jpg"));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("演示用户"));
    const QStringList requests = {kHost + QStringLiteral(" /corvane_demo/album_1.html"),
                                  kHost + QStringLiteral(" /corvane_demo/album_2.html")};
    EXPECT_EQ(Requests(), requests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// Album pages of the made-up user and what the listing makes of them.
struct ListPagingCase {
    // Becomes part of the test's name, so it must be unique within the suite and hold only
    // characters GoogleTest accepts there, such as letters and digits.
    const char* label;
    std::vector<QString> pages; // album_1, album_2, ...; beyond: not served
    std::vector<const char16_t*> albums;
    // Counts the request that ends the listing too: with one served page that links on, the failed
    // request for page 2 makes it 2.
    int requests;
    const char16_t* owner;
};
// GoogleTest finds this by argument type and prints the label for a failing case; without it the
// struct would be shown as raw bytes. It has to stay in the struct's namespace to be found.
void PrintTo(const ListPagingCase& c, std::ostream* os) {
    *os << c.label;
}

class ZolListPagingTest : public ZolTest, public ::testing::WithParamInterface<ListPagingCase> {};

TEST_P(ZolListPagingTest, PagesWhileThePageLinksToTheNextOne) {
    const ListPagingCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        Serve(QStringLiteral("/tester/album_") + QString::number(i + 1) + QStringLiteral(".html"),
              c.pages[i]);

    ListZolAlbums(engine->ListingContext(), QStringLiteral("tester"));

    QStringList names;
    for (int i = 0; i < engine->albums.Count(); ++i)
        names << engine->albums.GetAlbum(i)->strName;
    QStringList expected;
    for (const char16_t* name : c.albums)
        expected << QString::fromUtf16(name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(Requests().size(), c.requests);
    EXPECT_EQ(engine->memo.userFolder, QString::fromUtf16(c.owner));
}

// The owner is the part of the title before "的全部相册", here "小王".
const QString kTitle = QStringLiteral("<title>小王的全部相册</title>");

// In RepeatedLastPageEnds, page 3 brings box 2 again and still links on. The listing must notice
// that nothing new came, keep two albums and stop; following the link would make a fourth request
// and break the count of 3.
INSTANTIATE_TEST_SUITE_P(
    Lists, ZolListPagingTest,
    ::testing::Values(
        // Page 2 is served, but page 1 does not link to it: one request.
        ListPagingCase{"WithoutNextLinkOnePage",
                       {kTitle + AlbumBox(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("2张")),
                        AlbumBox(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("2张"))},
                       {u"甲"},
                       1,
                       u"小王"},
        // Only page 1 names the owner; a page without boxes leads on while it links on.
        ListPagingCase{"OwnerFromPageOneOnly",
                       {kTitle + kNextPage,
                        QStringLiteral("<title>别人的全部相册</title>") +
                            AlbumBox(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("2张"))},
                       {u"乙"},
                       2,
                       u"小王"},
        // A server that answers every page past the end with its last page.
        ListPagingCase{
            "RepeatedLastPageEnds",
            {kTitle + AlbumBox(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("1张")) + kNextPage,
             AlbumBox(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("1张")) + kNextPage,
             AlbumBox(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("1张")) + kNextPage},
            {u"甲", u"乙"},
            3,
            u"小王"},
        // The unknown page 2 answers 404 with a text that holds nothing.
        ListPagingCase{
            "UnservedPageEnds",
            {kTitle + AlbumBox(QStringLiteral("1"), QStringLiteral("甲"), QStringLiteral("1张")) + kNextPage},
            {u"甲"},
            2,
            u"小王"}),
    [](const ::testing::TestParamInfo<ListPagingCase>& info) { return std::string(info.param.label); });

TEST_F(ZolTest, AlbumBoxesAreAddedAsTheyAre) {
    Serve(QStringLiteral("/tester/album_1.html"),
          QStringLiteral("<title>无名</title>") +
              AlbumBox(QStringLiteral("1"), QString(), QStringLiteral("无")) +
              AlbumBox(QStringLiteral("2"), QStringLiteral("乙"), QStringLiteral("-3张")));

    ListZolAlbums(engine->ListingContext(), QStringLiteral("tester"));

    // A title without "的全部相册" names no owner: the folder gets a time stamp.
    EXPECT_EQ(engine->memo.userFolder.size(), 14);
    ASSERT_EQ(engine->albums.Count(), 2);
    // A box without a title is still an album (its name becomes a time stamp).
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName.size(), 14);
    EXPECT_EQ(engine->albums.GetAlbum(0)->nCount, 0);
    EXPECT_EQ(engine->albums.GetAlbum(0)->strKey, QStringLiteral("/tester/1_"));
    EXPECT_EQ(engine->albums.GetAlbum(1)->strName, QStringLiteral("乙"));
}

TEST_F(ZolTest, PicturesAreTakenAtFullSizeFromEveryPicturePage) {
    ListSampleOwner();
    ListZolPhotos(engine->PhotoContext(IndexOf(QStringLiteral("中关村"))), IndexOf(QStringLiteral("中关村")));

    const QStringList urls = {kImages + QStringLiteral("/g1/M00/demo/7001/zhuban.jpg"),
                              kImages + QStringLiteral("/g1/M00/demo/7001/xianka.jpg"),
                              kImages + QStringLiteral("/g1/M00/demo/7001/jixiang.jpg")};
    EXPECT_EQ(engine->job.Urls(), urls);
    EXPECT_EQ(JobFiles(), (QStringList{QStringLiteral("主板.jpg"), QStringLiteral("显卡.jpg"),
                                       QStringLiteral("机箱.jpg")}));
    for (const QString& headers : engine->job.Headers())
        EXPECT_TRUE(headers.isEmpty());
    const QStringList requests = {kHost + QStringLiteral(" /corvane_demo/7001_1.html"),
                                  kHost + QStringLiteral(" /corvane_demo/7001_2.html")};
    EXPECT_EQ(Requests(), requests);
}

// Preview addresses and the full-size addresses handed to the job.
struct AddressCase {
    const char* label;
    QString preview;
    QString full;
};
void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.label;
}

class ZolAddressTest : public ZolTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ZolAddressTest, TurnsThePreviewIntoTheFullSizeAddress) {
    const AddressCase& c = GetParam();
    Serve(QStringLiteral("/tester/9_1.html"), PictureBox(c.preview, QStringLiteral("图")));
    AddTesterAlbum();

    ListZolPhotos(engine->PhotoContext(0), 0);

    EXPECT_EQ(engine->job.Urls(), QStringList{c.full});
}

// The two rules exclude each other. With a size folder only the folder goes, so "a_b.jpg" keeps
// its underscore. Otherwise the cut starts at the first "_" of the whole address: in
// "/g_1/a_120x90.jpg" that is the one in the folder name, so "_1/a_120x90" is removed and "/g.jpg"
// is left.
INSTANTIATE_TEST_SUITE_P(
    Previews, ZolAddressTest,
    ::testing::Values(AddressCase{"SizeFolder", QStringLiteral("http://i2.zol-img.com.cn/t_s120x90/g1/a.jpg"),
                                  QStringLiteral("http://i2.zol-img.com.cn/g1/a.jpg")},
                      // Every occurrence of the size folder goes.
                      AddressCase{"SizeFolderTwice",
                                  QStringLiteral("http://i2.zol-img.com.cn/t_s80x60/g1/t_s80x60/a_b.jpg"),
                                  QStringLiteral("http://i2.zol-img.com.cn/g1/a_b.jpg")},
                      AddressCase{"SizeInTheFileName",
                                  QStringLiteral("http://i2.zol-img.com.cn/g1/a_120x90.jpg"),
                                  QStringLiteral("http://i2.zol-img.com.cn/g1/a.jpg")},
                      // The size part runs from the first "_" to the next ".".
                      AddressCase{"FirstUnderscoreCounts",
                                  QStringLiteral("http://i2.zol-img.com.cn/g_1/a_120x90.jpg"),
                                  QStringLiteral("http://i2.zol-img.com.cn/g.jpg")},
                      // Without a size part the preview already is the picture.
                      AddressCase{"NoSizePart", QStringLiteral("http://i2.zol-img.com.cn/g1/a.jpg"),
                                  QStringLiteral("http://i2.zol-img.com.cn/g1/a.jpg")}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.label); });

// Picture pages of the made-up album and what reaches the job.
struct PhotoPagingCase {
    const char* label;
    std::vector<QString> pages;
    std::vector<const char16_t*> files;
    // Includes the page that ended the album, even if it gave no picture.
    int requests;
};
void PrintTo(const PhotoPagingCase& c, std::ostream* os) {
    *os << c.label;
}

class ZolPhotoPagingTest : public ZolTest, public ::testing::WithParamInterface<PhotoPagingCase> {};

TEST_P(ZolPhotoPagingTest, PagesWhileThePageLinksToTheNextOne) {
    const PhotoPagingCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        Serve(QStringLiteral("/tester/9_") + QString::number(i + 1) + QStringLiteral(".html"), c.pages[i]);
    AddTesterAlbum();

    ListZolPhotos(engine->PhotoContext(0), 0);

    QStringList expected;
    for (const char16_t* file : c.files)
        expected << QString::fromUtf16(file);
    EXPECT_EQ(JobFiles(), expected);
    EXPECT_EQ(Requests().size(), c.requests);
}

// In the second case page 2 has only the link, so the listing stops after two requests and "丙" on
// page 3 is never reached. The short addresses have no size part and pass through unchanged; only
// file names are compared.
INSTANTIATE_TEST_SUITE_P(
    Pages, ZolPhotoPagingTest,
    ::testing::Values(
        PhotoPagingCase{"WithoutNextLinkOnePage",
                        {PictureBox(QStringLiteral("http://i/a.jpg"), QStringLiteral("甲")),
                         PictureBox(QStringLiteral("http://i/b.jpg"), QStringLiteral("乙"))},
                        {u"甲.jpg"},
                        1},
        // A page without picture boxes ends the album even when it links on.
        PhotoPagingCase{"PageWithoutPicturesEndsDespiteTheLink",
                        {PictureBox(QStringLiteral("http://i/a.jpg"), QStringLiteral("甲")) + kNextPage,
                         kNextPage, PictureBox(QStringLiteral("http://i/c.jpg"), QStringLiteral("丙"))},
                        {u"甲.jpg"},
                        2},
        PhotoPagingCase{"RepeatedLastPageEnds",
                        {PictureBox(QStringLiteral("http://i/a.jpg"), QStringLiteral("甲")) + kNextPage,
                         PictureBox(QStringLiteral("http://i/b.jpg"), QStringLiteral("乙")) + kNextPage,
                         PictureBox(QStringLiteral("http://i/b.jpg"), QStringLiteral("乙")) + kNextPage},
                        {u"甲.jpg", u"乙.jpg"},
                        3}),
    [](const ::testing::TestParamInfo<PhotoPagingCase>& info) { return std::string(info.param.label); });

TEST_F(ZolTest, StopRequestsEndListingAndPhotoListingAfterTheNextItem) {
    engine->stop.Request();
    ListZolAlbums(engine->ListingContext(), QStringLiteral("corvane_demo"));
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
    engine->stop.Reset();

    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        engine->job.ClearItems();
        svc.ClearRequests();
        engine->stop.Request();
        ListZolPhotos(engine->PhotoContext(0), 0);
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
        engine->stop.Reset();
    }
}

// The whole road: the owner's address in the input line, 获取相册, 下载.
TEST_F(ZolTest, DownloadsTheSampleOwnerThroughTheController) {
    auto controller = OpenController(sites, DemoAddress(SITE_ZOL));
    ASSERT_EQ(view.SelectedSite(), int(SITE_ZOL));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 4);
    EXPECT_EQ(controller->GetEngine().memo.userFolder, QStringLiteral("演示用户") + QDir::separator());

    controller->OnDownload();
    controller->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));

    const QDir owner(saveDir.path() + QStringLiteral("/演示用户"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"中关村/主板.jpg", "zhuban.jpg"},
        {u"中关村/显卡.jpg", "xianka.jpg"},
        {u"中关村/机箱.jpg", "jixiang.jpg"},
        {u"数码新品/手机.jpg", "shouji.jpg"},
        {u"R&D 实验室/实验 & 测试.jpg", "shiyan.jpg"},
    };
    for (const auto& e : expected) {
        const QString path = owner.filePath(QString::fromUtf16(e.file));
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample);
    }
    int files = 0;
    const QStringList folders = owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders)
        files += int(QDir(owner.filePath(folder)).entryList(QDir::Files).size());
    EXPECT_EQ(folders.size(), 3);
    EXPECT_EQ(files, int(std::size(expected)));
    controller.reset();
}

} // namespace
