// The 56 adapter against the bundled sample service: the album boxes of the sample
// owner's two list pages, where paging ends, the picture pages with their labels and
// the referrer every picture carries, and a whole download through the controller in
// which the download workers send that referrer.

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

const QString kListAddress =
    QStringLiteral("http://www.56.com/h89/uv.photolist.php?user=corvane_demo&pct=10");
const QString kAlbumLink = QStringLiteral("http://www.56.com/h89/uv.album.php?user=corvane_demo&aid=");
const QString kPictures = QStringLiteral("http://img.56.com/corvane_demo/");

// A made-up user whose pages the tests serve themselves.
const QString kTesterList = QStringLiteral("http://www.56.com/h89/uv.photolist.php?user=tester&pct=10");
const QString kTesterAlbum = QStringLiteral("http://www.56.com/h89/uv.album.php?user=tester&aid=1");

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("56/") + relative);
}

QString PathAndQuery(const QString& address) {
    return address.mid(address.indexOf(u'/', 7));
}

// One album box as the site writes it.
QString Box(const QString& link, const QString& name, int count) {
    return QStringLiteral("<div class=\"List\"><a href=\"") + link +
           QStringLiteral("\"><img src=\"http://img.56.com/") + name + QStringLiteral(".jpg\" alt=\"") +
           name + QStringLiteral("\" /></a><span>共") + QString::number(count) +
           QStringLiteral("张</span></div>\n");
}
const QString kListNext = QStringLiteral("<a href=\"#\" title=\"下一页\">下一页</a>");

// One picture box as the site writes it.
QString Picture(const QString& file, const QString& label) {
    return QStringLiteral("<div><img class=\"img\" src='http://img.56.com/t/") + file +
           QStringLiteral("' /><label>") + label + QStringLiteral("</label></div>\n");
}
const QString kPhotoNext = QStringLiteral("<a href=\"#\">下一页</a>");

class Site56Test : public SiteTest {
protected:
    Site56Test() : SiteTest(SITE_56) { sites.Set(SITE_56, kAnyVariant, List56Albums, List56Photos); }

    void ServeUtf8(const QString& address, const QString& page) {
        SiteTest::ServeUtf8(QStringLiteral("www.56.com"), PathAndQuery(address), page);
    }

    // An album of the made-up user whose picture pages the test serves.
    void AddTesterAlbum() { AddTestAlbum(QStringLiteral("测试相册"), kTesterAlbum); }

    void ListSampleOwner() { ListFirst(List56Albums, kListAddress, 4); }
};

TEST_F(Site56Test, ListsTheAlbumBoxesOfEveryListPage) {
    List56Albums(engine->ListingContext(), kListAddress);

    const struct {
        const char16_t* name;
        const char* id;
        int count;
    } expected[] = {
        {u"杭州旅行", "5601", 3}, {u"美食", "5602", 2}, {u"空相册", "5604", 0}, {u"宠物", "5605", 1}};
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        const QString id = QString::fromLatin1(expected[i].id);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        // The link's "&amp;" is plain "&" once the page is decoded.
        EXPECT_EQ(r->strKey, kAlbumLink + id);
        EXPECT_EQ(r->strCover, kPictures + id + QStringLiteral("/cover.jpg"));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    // The box without a name (5603) gave no album; page 2 has no next-page link.
    const QStringList requests = {
        QStringLiteral("www.56.com /h89/uv.photolist.php?user=corvane_demo&pct=10&p=1"),
        QStringLiteral("www.56.com /h89/uv.photolist.php?user=corvane_demo&pct=10&p=2"),
    };
    EXPECT_EQ(Requests(), requests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// List pages of the made-up user, and what the listing makes of them.
struct ListPagingCase {
    const char* label;
    std::vector<QString> pages;          // p=1, p=2, ...; beyond: not served
    std::vector<const char16_t*> albums; // names, in order
    int requests;                        // list pages asked for
};
void PrintTo(const ListPagingCase& c, std::ostream* os) {
    *os << c.label;
}

class Site56ListPagingTest : public Site56Test, public ::testing::WithParamInterface<ListPagingCase> {};

TEST_P(Site56ListPagingTest, PagesWhileThePageLinksToTheNextOne) {
    const ListPagingCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        ServeUtf8(kTesterList + QStringLiteral("&p=") + QString::number(i + 1), c.pages[i]);

    List56Albums(engine->ListingContext(), kTesterList);

    QStringList names;
    for (int i = 0; i < engine->albums.Count(); ++i)
        names << engine->albums.GetAlbum(i)->strName;
    QStringList expected;
    for (const char16_t* name : c.albums)
        expected << QString::fromUtf16(name);
    EXPECT_EQ(names, expected);
    QStringList requests;
    for (int p = 1; p <= c.requests; ++p)
        requests << QStringLiteral("www.56.com /h89/uv.photolist.php?user=tester&pct=10&p=") +
                        QString::number(p);
    EXPECT_EQ(Requests(), requests);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Site56ListPagingTest,
    ::testing::Values(
        // Page 2 is served, but page 1 does not link to it.
        ListPagingCase{"WithoutNextLinkOnePage",
                       {Box(QStringLiteral("l1"), QStringLiteral("甲"), 1),
                        Box(QStringLiteral("l2"), QStringLiteral("乙"), 1)},
                       {u"甲"},
                       1},
        // A page without boxes still leads on while it links to the next one.
        ListPagingCase{"EmptyPageWithNextLinkLeadsOn",
                       {kListNext, Box(QStringLiteral("l2"), QStringLiteral("乙"), 2)},
                       {u"乙"},
                       2},
        // A server that answers every page past the end with its last page.
        ListPagingCase{"RepeatedLastPageEnds",
                       {Box(QStringLiteral("l1"), QStringLiteral("甲"), 1) + kListNext,
                        Box(QStringLiteral("l2"), QStringLiteral("乙"), 1) + kListNext,
                        Box(QStringLiteral("l2"), QStringLiteral("乙"), 1) + kListNext},
                       {u"甲", u"乙"},
                       3},
        // The unknown page 2 answers 404 with a text that holds nothing.
        ListPagingCase{
            "UnservedPageEnds", {Box(QStringLiteral("l1"), QStringLiteral("甲"), 1) + kListNext}, {u"甲"}, 2},
        // Values are found only in the box's order; an empty count is 0.
        ListPagingCase{
            "BoxWithoutNameOrWithNameBeforeLinkIsSkipped",
            {QStringLiteral("<div class=\"List\"><img alt=\"先名\" /><a href=\"l1\"><img src=\"c\" />"
                            "</a><span>共3张</span></div>"
                            "<div class=\"List\"><a href=\"l2\"><img src=\"c\" alt=\"\" /></a></div>"
                            "<div class=\"List\"><a href=\"l3\"><img src=\"c\" alt=\"无数\" /></a></div>")},
            {u"无数"},
            1}),
    [](const ::testing::TestParamInfo<ListPagingCase>& info) { return std::string(info.param.label); });

TEST_F(Site56Test, ListingCountsAndStopsAsTheBoxSays) {
    ServeUtf8(kTesterList + QStringLiteral("&p=1"),
              QStringLiteral("<div class=\"List\"><a href=\"l1\"><img src=\"c1\" alt=\"甲\" /></a>"
                             "<span class=\"n\">共-1张</span></div>") +
                  Box(QStringLiteral("l2"), QStringLiteral("乙"), 5) + kListNext);
    engine->stop.Request();

    List56Albums(engine->ListingContext(), kTesterList);

    // The stop request ends the listing after the first album, before the next page.
    ASSERT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(engine->albums.GetAlbum(0)->nCount, -1);
    EXPECT_EQ(Requests().size(), 1);
}

struct PhotoExpectation {
    QString url;
    const char16_t* file;
    QString page; // the Referer
};

void ExpectItems(const DownloadJob& job, const std::vector<PhotoExpectation>& expected) {
    ASSERT_EQ(job.Urls().size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job.Urls().at(qsizetype(i)), expected[i].url);
        EXPECT_EQ(job.Paths().at(qsizetype(i)), QString::fromUtf16(expected[i].file));
        EXPECT_EQ(job.Headers().at(qsizetype(i)), QStringLiteral("Referer: ") + expected[i].page);
    }
}

TEST_F(Site56Test, PicturesCarryTheirOwnPageAsReferrerAndTheirLabelAsName) {
    ListSampleOwner();
    List56Photos(engine->PhotoContext(IndexOf(QStringLiteral("杭州旅行"))), IndexOf(QStringLiteral("杭州旅行")));

    const QString page1 = kAlbumLink + QStringLiteral("5601&do=Plist&page=1");
    const QString page2 = kAlbumLink + QStringLiteral("5601&do=Plist&page=2");
    // A label with markup loses it; a blank label gives the album's name.
    ExpectItems(engine->job, {
                              {kPictures + QStringLiteral("5601/xihu.jpg"), u"西湖 晴.jpg", page1},
                              {kPictures + QStringLiteral("5601/leifeng.jpg"), u"杭州旅行.jpg", page1},
                              {kPictures + QStringLiteral("5601/duanqiao.jpg"), u"断桥.jpg", page2},
                          });
    const QStringList requests = {QStringLiteral("www.56.com ") + PathAndQuery(page1),
                                  QStringLiteral("www.56.com ") + PathAndQuery(page2)};
    EXPECT_EQ(Requests(), requests);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(Site56Test, AnAlbumPageWithoutPicturesAddsNothing) {
    ListSampleOwner();
    List56Photos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(), QStringList{QStringLiteral(
                              "www.56.com /h89/uv.album.php?user=corvane_demo&aid=5604&do=Plist&page=1")});
}

// Picture pages of the made-up album and what reaches the job.
struct PhotoPagingCase {
    const char* label;
    std::vector<QString> pages;
    std::vector<const char16_t*> files; // names in the job, in order
    int requests;
};
void PrintTo(const PhotoPagingCase& c, std::ostream* os) {
    *os << c.label;
}

class Site56PhotoPagingTest : public Site56Test, public ::testing::WithParamInterface<PhotoPagingCase> {};

TEST_P(Site56PhotoPagingTest, PagesWhileThePageLinksToTheNextOne) {
    const PhotoPagingCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        ServeUtf8(kTesterAlbum + QStringLiteral("&do=Plist&page=") + QString::number(i + 1), c.pages[i]);
    AddTesterAlbum();

    List56Photos(engine->PhotoContext(0), 0);

    QStringList files;
    for (const QString& path : engine->job.Paths())
        files << path;
    QStringList expected;
    for (const char16_t* file : c.files)
        expected << QString::fromUtf16(file);
    EXPECT_EQ(files, expected);
    EXPECT_EQ(Requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Site56PhotoPagingTest,
    ::testing::Values(
        // Page 2 is served, but page 1 does not link to it.
        PhotoPagingCase{"WithoutNextLinkOnePage",
                        {Picture(QStringLiteral("a.jpg"), QStringLiteral("甲")),
                         Picture(QStringLiteral("b.jpg"), QStringLiteral("乙"))},
                        {u"甲.jpg"},
                        1},
        // A page without picture boxes ends the album even when it links on.
        PhotoPagingCase{"PageWithoutPicturesEndsDespiteTheLink",
                        {Picture(QStringLiteral("a.jpg"), QStringLiteral("甲")) + kPhotoNext, kPhotoNext,
                         Picture(QStringLiteral("c.jpg"), QStringLiteral("丙"))},
                        {u"甲.jpg"},
                        2},
        PhotoPagingCase{"RepeatedLastPageEnds",
                        {Picture(QStringLiteral("a.jpg"), QStringLiteral("甲")) + kPhotoNext,
                         Picture(QStringLiteral("b.jpg"), QStringLiteral("乙")) + kPhotoNext,
                         Picture(QStringLiteral("b.jpg"), QStringLiteral("乙")) + kPhotoNext},
                        {u"甲.jpg", u"乙.jpg"},
                        3},
        // Markup-only labels and a label before the picture count as missing.
        PhotoPagingCase{
            "LabelsOnlyBehindThePicture",
            {QStringLiteral("<label>前</label><img class=\"img\" src='http://img.56.com/t/a.jpg' />"
                            "<div><img class=\"img\" src='http://img.56.com/t/b.jpg' />"
                            "<label><b> </b></label></div>")},
            {u"测试相册.jpg", u"测试相册 (1).jpg"},
            1}),
    [](const ::testing::TestParamInfo<PhotoPagingCase>& info) { return std::string(info.param.label); });

TEST_F(Site56Test, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleOwner();
        engine->job.ClearItems();
        engine->stop.Request();
        List56Photos(engine->PhotoContext(IndexOf(QStringLiteral("杭州旅行"))), IndexOf(QStringLiteral("杭州旅行")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// The whole road as a user takes it: the album address in the input line, 获取相册, 下载.
// The workers must send each picture's page as the referrer, or the site refuses it.
TEST_F(Site56Test, DownloadsTheSampleOwnerAndTheWorkersSendTheReferrer) {
    auto controller = OpenController(sites, DemoAddress(SITE_56));
    ASSERT_EQ(view.SelectedSite(), int(SITE_56));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 4);
    EXPECT_EQ(controller->GetEngine().memo.userFolder, QStringLiteral("corvane_demo") + QDir::separator());
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共4个)"));

    svc.ClearRequests();
    controller->OnDownload();
    controller->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));

    const QString page = kAlbumLink + QStringLiteral("%1&do=Plist&page=%2");
    const struct {
        const char16_t* file;
        const char* sample;
        QString picture;
        QString referer;
    } expected[] = {
        {u"杭州旅行/西湖 晴.jpg", "xihu.jpg", QStringLiteral("/corvane_demo/5601/xihu.jpg"),
         page.arg(5601).arg(1)},
        {u"杭州旅行/杭州旅行.jpg", "leifeng.jpg", QStringLiteral("/corvane_demo/5601/leifeng.jpg"),
         page.arg(5601).arg(1)},
        {u"杭州旅行/断桥.jpg", "duanqiao.jpg", QStringLiteral("/corvane_demo/5601/duanqiao.jpg"),
         page.arg(5601).arg(2)},
        {u"美食/小笼包.jpg", "xiaolongbao.jpg", QStringLiteral("/corvane_demo/5602/xiaolongbao.jpg"),
         page.arg(5602).arg(1)},
        {u"美食/龙井虾仁.jpg", "xiaren.jpg", QStringLiteral("/corvane_demo/5602/xiaren.jpg"),
         page.arg(5602).arg(1)},
        {u"宠物/猫.jpg", "mao.jpg", QStringLiteral("/corvane_demo/5605/mao.jpg"), page.arg(5605).arg(1)},
    };
    const QDir owner(saveDir.path() + QStringLiteral("/corvane_demo"));
    int pictureRequests = 0;
    for (const SampleRequest& r : svc.Requests())
        if (r.host == QStringLiteral("img.56.com")) ++pictureRequests;
    EXPECT_EQ(pictureRequests, int(std::size(expected)));
    for (const auto& e : expected) {
        const QString path = owner.filePath(QString::fromUtf16(e.file));
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample);

        bool seen = false;
        for (const SampleRequest& r : svc.Requests()) {
            if (r.host != QStringLiteral("img.56.com") || r.pathAndQuery != e.picture) continue;
            seen = true;
            EXPECT_EQ(r.Header("Referer"), e.referer.toUtf8());
        }
        EXPECT_TRUE(seen);
    }
    // The empty album made no folder.
    QStringList folders = owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QStringList expectedFolders = {QStringLiteral("杭州旅行"), QStringLiteral("美食"),
                                   QStringLiteral("宠物")};
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);
    controller.reset();
}

} // namespace
