// The Moko adapter against the bundled sample service: the demo user's categories and
// their list pages, a pasted category page, the two kinds of album boxes, where paging
// ends, the picture list of an album, stops, and one whole download through the controller.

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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace sitetest;

const QString kUserAddress = QStringLiteral("http://www.moko.cc/post/corvane/list.html");
const QString kCovers = QStringLiteral("http://img1.moko.cc/users/corvane/cover/");
// The trailing space belongs to the value: Requests() gives entries of the form "host path", so
// host and path join into one comparable string.
const QString kMoko = QStringLiteral("www.moko.cc ");

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("moko/") + relative);
}

class MokoTest : public SiteTest {
protected:
    // Tests that call the adapters directly do not go through this table. The download test does:
    // it hands sites to OpenController, which finds the two Moko functions there for any variant.
    MokoTest() : SiteTest(SITE_MOKO) { sites.Set(SITE_MOKO, kAnyVariant, ListMokoAlbums, ListMokoPhotos); }

    // A made-up page on www.moko.cc, in UTF-8 as the list pages are.
    void Serve(const QString& path, const QString& html) {
        ServeUtf8(QStringLiteral("www.moko.cc"), path, html);
    }

    // The 4 matches the demo user's albums, the empty one included. The listing's own requests are
    // forgotten, so a later Requests() holds only what the photo list asked for.
    void ListDemoUser() { ListFirst(ListMokoAlbums, kUserAddress, 4); }
};

// Keeps list order and repeats, so comparing the result also catches a swapped or doubled album.
QStringList Names(const CAlbumList& albums) {
    QStringList names;
    for (int i = 0; i < albums.Count(); ++i)
        names << albums.GetAlbum(i)->strName;
    return names;
}

// Album boxes as the list pages write them.
QString ShowBox(const QString& id, const QString& name, int count) {
    // %3 stands twice and takes the id both times. The three-argument arg() replaces everything in
    // one pass, so a name that holds text like "%1" is not expanded again. The cover address sits
    // in src2, not src.
    return QStringLiteral(
               "<li class=\"show\"><span class=\"mC\">%1</span><a title=\"%2\" href=\"/post/%3.html\">"
               "<img src2=\"http://img1.moko.cc/c/%3.jpg\" /></a></li>")
        .arg(QString::number(count), name, id);
}
QString TwShowBox(const QString& id, const QString& name, int count) {
    // Differs from ShowBox in what a parser relies on: the count stands in bare parentheses, href
    // comes before title, and an extra image with a plain src precedes the cover. TwShowBox("1",
    // "甲", 4) gives "(4)" followed by /post/1.html.
    return QStringLiteral(
               "<li class=\"twShow\"><img src=\"/i.gif\" />(%1)<a href=\"/post/%3.html\" title=\"%2\">"
               "<img src2=\"http://img1.moko.cc/c/%3.jpg\" /></a></li>")
        .arg(QString::number(count), name, id);
}
// The href is just "#", so the link tells that there is a next page but not where it is. The page
// number has to be counted up from the current address.
const QString kNextLink = QStringLiteral("<a href=\"#\" class=\"b bC\">&gt;</a>");
// The title carries a name before "'s", the form the user folder is taken from. Without next the
// page has no paging link, so a category built from one such page is asked for once.
QString ListPage(const QString& boxes, bool next = false) {
    return QStringLiteral("<html><head><title>测试's 作品</title></head><body><ul>") + boxes +
           QStringLiteral("</ul>") + (next ? kNextLink : QString()) + QStringLiteral("</body></html>");
}

TEST_F(MokoTest, ListsTheDemoUsersAlbumsCategoryByCategory) {
    ListMokoAlbums(engine->ListingContext(), kUserAddress);

    const struct {
        const char16_t* name;
        const char* key;
        const char* cover;
        int count;
    } expected[] = {
        {u"海边写真", "/post/401.html", "401.jpg", 3},
        {u"城市&夜景", "/post/402.html", "402.jpg", 2},
        {u"空相册", "/post/404.html", "404.jpg", 0},
        // Category 303 writes its boxes in the other kind.
        {u"旅行日记", "/post/403.html", "403.jpg", 2},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QLatin1String(expected[i].key));
        EXPECT_EQ(r->strCover, kCovers + QLatin1String(expected[i].cover));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    // The name from the user page's UTF-8 title.
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("小薇"));
    EXPECT_TRUE(view.Messages().isEmpty());

    // The user page, then every category from page 1 until its last page; the missing
    // category 302 ends only itself, and the link behind the user page's sBox is no category.
    const QStringList expectedRequests = {
        kMoko + QStringLiteral("/post/corvane/list.html"),
        kMoko + QStringLiteral("/post/corvane/category/301/1.html"),
        kMoko + QStringLiteral("/post/corvane/category/301/2.html"),
        kMoko + QStringLiteral("/post/corvane/category/302/1.html"),
        kMoko + QStringLiteral("/post/corvane/category/303/1.html"),
    };
    EXPECT_EQ(Requests(), expectedRequests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
}

// One pasted address with the complete, ordered requests and album names it must lead to.
struct CategoryAddressCase {
    const char* label;
    QString input;
    QStringList requests;
    QStringList names;
};
// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct. It has to stay in the same namespace as the type.
void PrintTo(const CategoryAddressCase& c, std::ostream* os) {
    *os << c.label;
}

// Joins the fixture with the parameter interface, so the parameterised tests keep Serve, Names and
// the sample service.
class MokoCategoryAddressTest : public MokoTest, public ::testing::WithParamInterface<CategoryAddressCase> {};

TEST_P(MokoCategoryAddressTest, WalksOnlyThatCategoryFromItsFirstPage) {
    const CategoryAddressCase& c = GetParam();
    Serve(QStringLiteral("/post/corvane/new/1.html"),
          ListPage(ShowBox(QStringLiteral("405"), QStringLiteral("新作"), 1)));

    ListMokoAlbums(engine->ListingContext(), c.input);

    EXPECT_EQ(Names(engine->albums), c.names);
    EXPECT_EQ(Requests(), c.requests);
}

// The label becomes part of the test name, so it must be unique within the suite and consist of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pasted, MokoCategoryAddressTest,
    ::testing::Values(
        // A later page pasted: its pages are asked for from number 1 on.
        CategoryAddressCase{
            "CategoryPage",
            QStringLiteral("http://www.moko.cc/post/corvane/category/301/2.html"),
            {kMoko + QStringLiteral("/post/corvane/category/301/1.html"),
             kMoko + QStringLiteral("/post/corvane/category/301/2.html")},
            {QStringLiteral("海边写真"), QStringLiteral("城市&夜景"), QStringLiteral("空相册")}},
        CategoryAddressCase{"NewWorksPage",
                            QStringLiteral("http://www.moko.cc/post/corvane/new/3.html"),
                            {kMoko + QStringLiteral("/post/corvane/new/1.html")},
                            {QStringLiteral("新作")}}),
    [](const ::testing::TestParamInfo<CategoryAddressCase>& info) { return std::string(info.param.label); });

TEST_F(MokoTest, APastedCategoryPageNamesTheUserFromItsTitle) {
    ListMokoAlbums(engine->ListingContext(), QStringLiteral("http://www.moko.cc/post/corvane/category/303/1.html"));
    EXPECT_EQ(Names(engine->albums), QStringList{QStringLiteral("旅行日记")});
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("小薇"));
}

// A user page whose title names nobody gives a time-stamp folder at once; the first
// category page's title does not rename it afterwards.
TEST_F(MokoTest, AUserPageWithoutNameGetsATimeStampFolder) {
    Serve(QStringLiteral("/post/tester/list.html"),
          QStringLiteral(
              "<title>MOKO!美空</title><div class=\"mwC\"><a href=\"/post/tester/category/1/1.html\">一"
              "</a><a href=\"/post/tester/category/2/1.html\">二</a></div><div class=\"sBox\"></div>"));
    Serve(QStringLiteral("/post/tester/category/1/1.html"),
          QStringLiteral("<title>阿明's 一</title>") +
              ListPage(ShowBox(QStringLiteral("1"), QStringLiteral("甲"), 1)));
    Serve(QStringLiteral("/post/tester/category/2/1.html"),
          QStringLiteral("<title>别人's 二</title>") +
              ListPage(ShowBox(QStringLiteral("2"), QStringLiteral("乙"), 1)));

    ListMokoAlbums(engine->ListingContext(), QStringLiteral("http://www.moko.cc/post/tester/list.html"));

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(engine->memo.userFolder).hasMatch())
        << engine->memo.userFolder.toStdString();
    EXPECT_EQ(Names(engine->albums), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
}

TEST_F(MokoTest, AFailedUserPageAddsNothing) {
    SampleBehaviour cut;
    cut.closeAfterBytes = 5;
    svc.SetBehaviour(QStringLiteral("www.moko.cc"), QStringLiteral("/post/corvane/list.html"), cut);

    ListMokoAlbums(engine->ListingContext(), kUserAddress);

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(Requests(), QStringList{kMoko + QStringLiteral("/post/corvane/list.html")});
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The first element of pages is served as 1.html, the second as 2.html and so on. names and counts
// run in parallel, one entry per listed album, while pagesAsked may differ from the number of
// albums.
struct ListPageCase {
    const char* label;
    std::vector<QString> pages; // /post/tester/category/1/<n>.html
    QStringList names;
    QList<int> counts;
    int pagesAsked;
};
void PrintTo(const ListPageCase& c, std::ostream* os) {
    *os << c.label;
}

class MokoListPageTest : public MokoTest, public ::testing::WithParamInterface<ListPageCase> {};

TEST_P(MokoListPageTest, ReadsTheBoxesAndPagesOnWhileTheNextLinkIsThere) {
    const ListPageCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        Serve(QStringLiteral("/post/tester/category/1/%1.html").arg(i + 1), c.pages[i]);

    ListMokoAlbums(engine->ListingContext(), QStringLiteral("http://www.moko.cc/post/tester/category/1/1.html"));

    EXPECT_EQ(Names(engine->albums), c.names);
    QList<int> counts;
    for (int i = 0; i < engine->albums.Count(); ++i)
        counts << engine->albums.GetAlbum(i)->nCount;
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(Requests().size(), c.pagesAsked);
}

// NextLinkLeadsOn traced: page 1 lists 甲 and has the link, page 2 has the link but no box, page 3
// lists 乙 without a link, giving two albums from three requests. AnEmptyPageEndsTheCategory serves
// an empty body as page 2, which ends the walk after two requests.
INSTANTIATE_TEST_SUITE_P(
    Pages, MokoListPageTest,
    ::testing::Values(
        ListPageCase{"TwShowBoxes",
                     {ListPage(TwShowBox(QStringLiteral("1"), QStringLiteral("甲"), 4) +
                               TwShowBox(QStringLiteral("2"), QStringLiteral("乙"), 0))},
                     {QStringLiteral("甲"), QStringLiteral("乙")},
                     {4, 0},
                     1},
        // Both kinds on one page: the show boxes win when they stand after the first character.
        ListPageCase{"BothKindsTakeTheShowBoxes",
                     {ListPage(TwShowBox(QStringLiteral("1"), QStringLiteral("甲"), 4) +
                               ShowBox(QStringLiteral("2"), QStringLiteral("乙"), 5))},
                     {QStringLiteral("乙")},
                     {5},
                     1},
        // A box missing its count is listed with 0 pictures.
        ListPageCase{
            "NoCount",
            {ListPage(QStringLiteral("<li class=\"show\"><a title=\"甲\" href=\"/post/1.html\"></a></li>"))},
            {QStringLiteral("甲")},
            {0},
            1},
        // The next-page link leads on; a page without boxes still follows it.
        ListPageCase{"NextLinkLeadsOn",
                     {ListPage(ShowBox(QStringLiteral("1"), QStringLiteral("甲"), 1), true),
                      ListPage(QString(), true),
                      ListPage(ShowBox(QStringLiteral("2"), QStringLiteral("乙"), 1))},
                     {QStringLiteral("甲"), QStringLiteral("乙")},
                     {1, 1},
                     3},
        // A category that answers every page number with its last page (link included):
        // the repeat ends it without copies.
        ListPageCase{"ARepeatedPageEndsTheCategory",
                     {ListPage(ShowBox(QStringLiteral("1"), QStringLiteral("甲"), 1), true),
                      ListPage(ShowBox(QStringLiteral("1"), QStringLiteral("甲"), 1), true)},
                     {QStringLiteral("甲")},
                     {1},
                     2},
        ListPageCase{"AnEmptyPageEndsTheCategory",
                     {ListPage(ShowBox(QStringLiteral("1"), QStringLiteral("甲"), 1), true), QString()},
                     {QStringLiteral("甲")},
                     {1},
                     2}),
    [](const ::testing::TestParamInfo<ListPageCase>& info) { return std::string(info.param.label); });

TEST_F(MokoTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListMokoAlbums(engine->ListingContext(), kUserAddress);
    EXPECT_EQ(Names(engine->albums), QStringList{QStringLiteral("海边写真")});
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(MokoTest, PhotoListTakesEveryPictureBoxNamedAfterTheAlbum) {
    ListDemoUser();
    ListMokoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("海边写真"))), IndexOf(QStringLiteral("海边写真")));

    ExpectItems(engine->job,
                {{QStringLiteral("http://img1.moko.cc/users/corvane/401/beach1.jpg"), u"海边写真.jpg"},
                 {QStringLiteral("http://img1.moko.cc/users/corvane/401/beach2.jpg"), u"海边写真 (1).jpg"},
                 {QStringLiteral("http://img2.moko.cc/users/corvane/401/beach3.jpg"), u"海边写真 (2).jpg"}});
    EXPECT_EQ(Requests(), QStringList{kMoko + QStringLiteral("/post/401.html")});
    EXPECT_EQ(svc.Requests().front().Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(MokoTest, AnAlbumPageWithoutPictureBoxesAddsNothing) {
    ListDemoUser();
    ListMokoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(), QStringList{kMoko + QStringLiteral("/post/404.html")});
}

TEST_F(MokoTest, AlbumPagesAreReadInTheSystemCodePage) {
    // A picture address with GBK text in it comes out whole.
    svc.SetResponse(
        QStringLiteral("www.moko.cc"), QStringLiteral("/post/9.html"),
        ToGbk(QStringLiteral("<div class=\"picBox\"><img src2=\"http://img1.moko.cc/相册/1.jpg\" /></div>"
                             "<div class=\"picBox\"><img src=\"no-src2.jpg\" /></div>")));
    ST_PERLISTRECORD album;
    album.strName = QStringLiteral("九");
    album.strKey = QStringLiteral("/post/9.html");
    AddAlbum(engine.get(), album);

    ListMokoPhotos(engine->PhotoContext(0), 0);

    // A box without src2 hands over an empty address, which adds nothing.
    ExpectItems(engine->job, {{QStringLiteral("http://img1.moko.cc/相册/1.jpg"), u"九.jpg"}});
}

TEST_F(MokoTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    ListDemoUser();
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        engine->job.items.clear();
        engine->stop.Request();
        ListMokoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("海边写真"))), IndexOf(QStringLiteral("海边写真")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        engine->stop.Reset();
    }
}

// The whole road: the demo user's address in the input line, 获取相册, 下载.
TEST_F(MokoTest, DownloadsTheDemoUsersAlbumsThroughTheController) {
    // The site is not passed in: the address alone must select Moko in the view, which the next
    // line requires before anything is listed.
    auto controller = OpenController(sites, DemoAddress(SITE_MOKO));
    ASSERT_EQ(view.SelectedSite(), int(SITE_MOKO));

    controller->OnGetAlbums();
    // The listing goes on after OnGetAlbums returns, so the albums and the view's texts may only
    // be read once the controller is idle. The same holds after OnDownload.
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 4);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共4个)"));

    controller->OnDownload();
    controller->WaitIdle();

    // The folder under the save directory is the name from the user page's title, the same value
    // the listing test finds in userFolder.
    const QDir user(saveDir.path() + QStringLiteral("/小薇"));
    // Names on disk end in .jpg like the picture addresses, while the samples behind them are .png
    // files. The bytes are stored as received, without regard to the extension.
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"海边写真/海边写真.jpg", "beach1.png"},       {u"海边写真/海边写真 (1).jpg", "beach2.png"},
        {u"海边写真/海边写真 (2).jpg", "beach3.png"},   {u"城市&夜景/城市&夜景.jpg", "night1.png"},
        {u"城市&夜景/城市&夜景 (1).jpg", "night2.png"}, {u"旅行日记/旅行日记.jpg", "trip1.png"},
        {u"旅行日记/旅行日记 (1).jpg", "trip2.png"},
    };
    for (const auto& e : expected) {
        const QString path = user.filePath(QString::fromUtf16(e.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        // Without this check an empty sample would compare equal to an empty download and the case
        // would pass with nothing tested.
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample) << path.toStdString();
    }
    QStringList folders = user.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    QStringList expectedFolders = {QStringLiteral("海边写真"), QStringLiteral("城市&夜景"),
                                   QStringLiteral("旅行日记")};
    // Both lists go through the same sort, because the order entryList returns need not match it.
    // Three folders are expected for four albums: 空相册 has no pictures and so makes no folder.
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);
    int files = 0;
    for (const QString& folder : folders)
        files += int(QDir(user.filePath(folder)).entryList(QDir::Files).size());
    // 3 + 2 + 2 files make 7. The loop above proves that the expected files exist, and this count
    // proves that no others lie beside them.
    EXPECT_EQ(files, int(std::size(expected)));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    controller.reset();
}

} // namespace
