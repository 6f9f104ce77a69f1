// The three Sina adapters against the bundled sample service: blog photo albums, blog
// articles and Weibo. Album records and request sequences, the picture addresses after
// the sites' rewriting, paging and where it ends, the pages that lack the markers, stop
// requests, the input rule of the Sina entry, and whole downloads through corvane-cli.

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
#include <vector>

namespace {

using namespace sitetest;

const QString kBlog = QStringLiteral("http://blog.sina.com.cn/corvanedemo");
// The address as a user enters it. The controller and corvane-cli get it whole, while the lister
// is called with the form below.
const QString kArticleList = QStringLiteral("http://blog.sina.com.cn/s/articlelist_1700000001_0_1.html");
// The same address cut before its last "_". The lister adds the page itself, so page 2 becomes
// this text followed by "_2.html".
const QString kArticleListBase = QStringLiteral("http://blog.sina.com.cn/s/articlelist_1700000001_0");
const QString kWeiboUser = QStringLiteral("http://weibo.com/corvanedemo");
// A category's number follows, and the photo lister then adds "/page1", "/page2" and so on to that
// key.
const QString kCategories = QStringLiteral("http://photo.blog.sina.com.cn/category/u/1700000001/s/");
// The album id, the count, the type and an open "page=" follow. The photo lister completes the key
// with a page number that starts at 1.
const QString kWeiboPhotos = QStringLiteral("http://photo.weibo.com/photos/get_all?uid=2800000002&album_id=");
const QString kLoginCookieValue = QStringLiteral("_2A25corvanedemo");

// The cookie a Weibo login leaves: for weibo.com alone, not for its photo host.
void LogInToWeibo() {
    // CookieStore::Instance() is shared by the whole process, so the cookie stays after the test
    // that adds it. The fixture asks for cleared cookies for that reason.
    StoredCookie login;
    login.domain = QStringLiteral("weibo.com");
    login.name = QStringLiteral("SUB");
    login.value = kLoginCookieValue;
    login.expires = 1924992000;
    CookieStore::Instance().AddCookie(login);
}

class SinaTest : public SiteTest {
protected:
    // No fixed variant is given, because three listers share the Sina entry: 0 for photo albums, 1
    // for articles and 2 for Weibo. SinaInputTest expects these numbers. The cookies are cleared
    // because several tests demand requests without a Cookie header, and a login left by another
    // test would break them.
    SinaTest() : SiteTest(SITE_SINA, std::nullopt, Cookies::Cleared) {
        sites.Set(SITE_SINA, 0, ListSinaPhotoAlbums, ListSinaPhotoPhotos);
        sites.Set(SITE_SINA, 1, ListSinaBlogAlbums, ListSinaBlogPhotos);
        sites.Set(SITE_SINA, 2, ListWeiboAlbums, ListWeiboPhotos);
    }

    void ResetJob() {
        engine->job.ClearItems();
        engine->job.baseFolder = saveDir.path() + QStringLiteral("/");
    }

    void ExpectItems(const std::vector<PhotoExpectation>& expected) {
        sitetest::ExpectItems(engine->job, expected);
    }
};

// One expected album record. A count of -1 means unknown and 0 means empty or not given. The flags
// and the extra text have no field here, because ExpectAlbums demands 0 and empty for every
// record.
struct AlbumExpectation {
    const char16_t* name;
    QString key;
    QString cover;
    int count;
};

void ExpectAlbums(const CAlbumList& albums, const std::vector<AlbumExpectation>& expected) {
    // An assertion in a helper leaves only the helper. It keeps the loop from reading past the
    // expected list, but the calling test goes on after it.
    ASSERT_EQ(albums.Count(), int(expected.size()));
    for (int i = 0; i < albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[size_t(i)].name));
        EXPECT_EQ(r->strKey, expected[size_t(i)].key);
        EXPECT_EQ(r->strCover, expected[size_t(i)].cover);
        EXPECT_EQ(r->nCount, expected[size_t(i)].count);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
}

// ---------------------------------------------------------------------------------------
// Blog photo albums
// ---------------------------------------------------------------------------------------

TEST_F(SinaTest, PhotoAlbumsListTheBlogsCategoriesAndSkipOneWithoutName) {
    ListSinaPhotoAlbums(engine->ListingContext(), kBlog);

    ExpectAlbums(engine->albums, {
                                  {u"春游", kCategories + QStringLiteral("1"),
                                   QStringLiteral("http://s1.sinaimg.cn/mw205/4c1f0a01c001"), 5},
                                  {u"美食", kCategories + QStringLiteral("2"),
                                   QStringLiteral("http://s1.sinaimg.cn/mw205/4c1f0a01c002"), 2},
                                  {u"空相册", kCategories + QStringLiteral("3"), QString(), 0},
                                  {u"旧照", kCategories + QStringLiteral("5"),
                                   QStringLiteral("http://s1.sinaimg.cn/mw205/4c1f0a01c005"), 2},
                              });
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("春日手记"));
    const QStringList expected = {
        QStringLiteral("blog.sina.com.cn /corvanedemo"),
        QStringLiteral("photo.blog.sina.com.cn /services/ctg_list_ctg.php?format=gsonv&uid=1700000001"),
    };
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests()) {
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
        EXPECT_TRUE(r.Header("Cookie").isEmpty());
    }
    EXPECT_TRUE(view.Messages().isEmpty());
}

// A made-up blog page and category list, and what the listing makes of them.
struct CategoryCase {
    const char* label;
    QString blogPage;
    QString list; // empty: the list is not expected to be asked for
    // The user id as it ends the address of the list. It may be empty, and the request is then
    // still expected, with nothing behind "uid=".
    QString listQuery;
    std::vector<AlbumExpectation> albums;
    // The blog's title, which becomes the user folder; empty where the made-up page has no title.
    const char16_t* folder;
};
void PrintTo(const CategoryCase& c, std::ostream* os) {
    *os << c.label;
}

class SinaCategoryTest : public SinaTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(SinaCategoryTest, ReadsTheCategoryList) {
    const CategoryCase& c = GetParam();
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), QStringLiteral("/tester"), c.blogPage.toUtf8());
    if (!c.list.isEmpty())
        svc.SetResponse(QStringLiteral("photo.blog.sina.com.cn"),
                        QStringLiteral("/services/ctg_list_ctg.php?format=gsonv&uid=") + c.listQuery,
                        c.list.toUtf8(), "text/plain");

    ListSinaPhotoAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/tester"));

    QStringList expected = {QStringLiteral("blog.sina.com.cn /tester")};
    if (!c.list.isEmpty())
        expected << QStringLiteral("photo.blog.sina.com.cn /services/ctg_list_ctg.php?format=gsonv&uid=") +
                        c.listQuery;
    EXPECT_EQ(Requests(), expected);
    ExpectAlbums(engine->albums, c.albums);
    EXPECT_EQ(engine->memo.userFolder, QString::fromUtf16(c.folder));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// Each value is searched behind the last one found, in the order name, count, address, cover. In 乙
// the address stands before the count 7, so the key stays empty while the cover behind the count
// is found. In 丙 the count is missing and gives 0, the address is found, and the cover "x" before
// it is passed over. With links for 11 before the title and 22 behind it, the id is 22.
INSTANTIATE_TEST_SUITE_P(
    Categories, SinaCategoryTest,
    ::testing::Values(
        // No article list link: the user id is empty and the list is still asked for.
        CategoryCase{"NoUserIdStillAsks",
                     QStringLiteral("<h1 class=\"blogtitle\"><b>标题</b></h1>"),
                     QStringLiteral("{\"list\":[{\"category\":\"甲\",\"pic_cnt\":\"3\",\"ctg_url\":\"u\"}]}"),
                     QString(),
                     {{u"甲", QStringLiteral("u"), QString(), 3}},
                     u"标题"},
        // Values the service writes out of order are not seen; a missing count is 0.
        CategoryCase{
            "OutOfOrderValuesAreNotSeen",
            QStringLiteral("<a href=\"/s/articlelist_42_0_1.html\">"),
            QStringLiteral("[{\"category\":\"\\u4e59\",\"ctg_url\":\"http:\\/\\/a\\/1\",\"pic_cnt\":\"7\","
                           "\"big_url\":\"http:\\/\\/b\\/c.jpg\"},"
                           "{\"category\":\"丙\",\"big_url\":\"x\",\"ctg_url\":\"http:\\/\\/a\\/2\"}]"),
            QStringLiteral("42"),
            {{u"乙", QString(), QStringLiteral("http://b/c.jpg"), 7},
             {u"丙", QStringLiteral("http://a/2"), QString(), 0}},
            u""},
        // The user id is looked for behind the blog's title: an article list link
        // before the title is not the one taken.
        CategoryCase{"UserIdIsTakenBehindTheTitle",
                     QStringLiteral("<a href=\"/s/articlelist_11_0_1.html\"><h1 class=\"blogtitle\">后</h1>"
                                    "<a href=\"/s/articlelist_22_0_1.html\">"),
                     QStringLiteral("[{\"category\":\"丁\",\"pic_cnt\":\"1\"}]"),
                     QStringLiteral("22"),
                     {{u"丁", QString(), QString(), 1}},
                     u"后"},
        CategoryCase{"ListWithoutCategories",
                     QStringLiteral("<a href=\"/s/articlelist_42_0_1.html\">"),
                     QStringLiteral("{\"code\":\"A00001\",\"data\":null}"),
                     QStringLiteral("42"),
                     {},
                     u""}),
    [](const ::testing::TestParamInfo<CategoryCase>& info) { return std::string(info.param.label); });

TEST_F(SinaTest, PhotoAlbumsEndQuietlyOnAnEmptyOrUnknownBlogPage) {
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), QStringLiteral("/blank"), QByteArray());
    ListSinaPhotoAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/blank"));
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("blog.sina.com.cn /blank")});

    // The service's "not found" page lacks every marker: the empty user id's list is a
    // "not found" page too, and nothing is listed.
    svc.ClearRequests();
    ListSinaPhotoAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/nobody"));
    const QStringList expected = {
        QStringLiteral("blog.sina.com.cn /nobody"),
        QStringLiteral("photo.blog.sina.com.cn /services/ctg_list_ctg.php?format=gsonv&uid="),
    };
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(SinaTest, PhotoAlbumsStopAfterTheNextAlbum) {
    engine->stop.Request();
    ListSinaPhotoAlbums(engine->ListingContext(), kBlog);
    EXPECT_EQ(engine->albums.Count(), 1);
}

TEST_F(SinaTest, PhotoListTakesTheOriginalsOfEveryPageUntilTheLastOne) {
    ListFirst(ListSinaPhotoAlbums, kBlog, 4);

    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游"))), IndexOf(QStringLiteral("春游")));
    ExpectItems({
        {QStringLiteral("http://s1.sinaimg.cn/orignal/4c1f0a01g001"), u"桃花.jpg"},
        {QStringLiteral("http://s2.sinaimg.cn/orignal/4c1f0a01g002&690"), u"柳树.jpg"},
        {QStringLiteral("http://s3.sinaimg.cn/orignal/4c1f0a01g003"), u"溪水.jpg"},
        {QStringLiteral("http://s1.sinaimg.cn/orignal/4c1f0a01g004"), u"桃花 (1).jpg"},
        {QStringLiteral("http://s3.sinaimg.cn/orignal/4c1f0a01g005"), u"风筝.jpg"},
    });
    const QStringList expected = {
        QStringLiteral("photo.blog.sina.com.cn /category/u/1700000001/s/1/page1"),
        QStringLiteral("photo.blog.sina.com.cn /category/u/1700000001/s/1/page2"),
    };
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));

    // Every "amp" goes, also one inside a word of the address.
    svc.ClearRequests();
    ResetJob();
    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("美食"))), IndexOf(QStringLiteral("美食")));
    ExpectItems({
        {QStringLiteral("http://s4.sinaimg.cn/orignal/l4c1f0a01g006"), u"小笼包.jpg"},
        {QStringLiteral("http://s4.sinaimg.cn/orignal/4c1f0a01g007"), u"汤圆.jpg"},
    });

    svc.ClearRequests();
    ResetJob();
    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    ExpectItems({});
    EXPECT_EQ(Requests(),
              QStringList{QStringLiteral("photo.blog.sina.com.cn /category/u/1700000001/s/3/page1")});
}

TEST_F(SinaTest, PhotoListEndsWhenAPageOnlyRepeatsPicturesAlreadyListed) {
    ListFirst(ListSinaPhotoAlbums, kBlog, 4);

    // Every page of this category says there is a next page and shows the same pictures.
    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("旧照"))), IndexOf(QStringLiteral("旧照")));

    ExpectItems({
        {QStringLiteral("http://s5.sinaimg.cn/orignal/4c1f0a01g008"), u"老屋.jpg"},
        {QStringLiteral("http://s5.sinaimg.cn/orignal/4c1f0a01g009"), u"石桥.jpg"},
    });
    const QStringList expected = {
        QStringLiteral("photo.blog.sina.com.cn /category/u/1700000001/s/5/page1"),
        QStringLiteral("photo.blog.sina.com.cn /category/u/1700000001/s/5/page2"),
    };
    EXPECT_EQ(Requests(), expected);
}

TEST_F(SinaTest, PhotoListGoesOnPastAPageWithoutPicturesAndKeepsUntitledPictures) {
    ST_PERLISTRECORD album;
    album.strName = QStringLiteral("测试");
    album.strKey = QStringLiteral("http://photo.blog.sina.com.cn/category/u/9/s/1");
    AddAlbum(engine.get(), album);
    const QString path = QStringLiteral("/category/u/9/s/1/page");
    svc.SetResponse(QStringLiteral("photo.blog.sina.com.cn"), path + QStringLiteral("1"),
                    "<p>nothing here</p><a href=\"page2\">下一页</a>");
    svc.SetResponse(
        QStringLiteral("photo.blog.sina.com.cn"), path + QStringLiteral("2"),
        "<div class=\"pt_border\"><img src=\"http://s1.sinaimg.cn/small/x1\" /></div>"
        "<div class=\"pt_border\"><img title=\"先写标题\" src=\"http://s1.sinaimg.cn/small/x2\" /></div>"
        "<div class=\"pt_border\"><img alt=\"\" /></div>");

    ListSinaPhotoPhotos(engine->PhotoContext(0), 0);

    // A box without title gets a time-stamp name; a title before the address is not seen;
    // a box without address adds nothing.
    const DownloadJob& job = engine->job;
    ASSERT_EQ(job.Urls().size(), 2) << job.Urls().join(u' ').toStdString();
    EXPECT_EQ(job.Urls().at(0), QStringLiteral("http://s1.sinaimg.cn/orignal/x1"));
    EXPECT_EQ(job.Urls().at(1), QStringLiteral("http://s1.sinaimg.cn/orignal/x2"));
    static const QRegularExpression stamp(QStringLiteral("^\\d{14}( \\(1\\))?\\.jpg$"));
    EXPECT_TRUE(stamp.match(job.Paths().at(0)).hasMatch()) << job.Paths().at(0).toStdString();
    EXPECT_TRUE(stamp.match(job.Paths().at(1)).hasMatch()) << job.Paths().at(1).toStdString();
    const QStringList expected = {QStringLiteral("photo.blog.sina.com.cn ") + path + QStringLiteral("1"),
                                  QStringLiteral("photo.blog.sina.com.cn ") + path + QStringLiteral("2")};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(SinaTest, PhotoListStopsAfterTheNextPictureAndOnAFailedPage) {
    ListFirst(ListSinaPhotoAlbums, kBlog, 4);
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ResetJob();
        svc.ClearRequests();
        engine->stop.Request();
        ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游"))), IndexOf(QStringLiteral("春游")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
    }
    engine->stop.Reset();

    // Page 2 is empty: the pictures of page 1 stay.
    ResetJob();
    svc.SetResponse(QStringLiteral("photo.blog.sina.com.cn"),
                    QStringLiteral("/category/u/1700000001/s/1/page2"), QByteArray());
    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游"))), IndexOf(QStringLiteral("春游")));
    EXPECT_EQ(engine->job.Urls().size(), 3);
}

// ---------------------------------------------------------------------------------------
// Blog articles
// ---------------------------------------------------------------------------------------

TEST_F(SinaTest, ArticlesAreListedPageByPageAsAlbumsWithUnknownCount) {
    ListSinaBlogAlbums(engine->ListingContext(), kArticleListBase);

    const QString blog = QStringLiteral("http://blog.sina.com.cn/s/blog_6553a3c10102e00");
    ExpectAlbums(engine->albums, {
                                  {u"西湖游记", blog + QStringLiteral("1.html"), QString(), -1},
                                  {u"家常菜谱", blog + QStringLiteral("2.html"), QString(), -1},
                                  {u"随笔", blog + QStringLiteral("3.html"), QString(), -1},
                              });
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("春日手记"));
    const QStringList expected = {
        QStringLiteral("blog.sina.com.cn /s/articlelist_1700000001_0_1.html"),
        QStringLiteral("blog.sina.com.cn /s/articlelist_1700000001_0_2.html"),
    };
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(SinaTest, ArticlesOfTheOlderThemeAreFoundByTheDottedLineOnEveryPage) {
    const QString path = QStringLiteral("/s/articlelist_7_0_");
    // Page 1 has no title class; page 2 has both kinds of marker, and only the dotted
    // lines chosen on page 1 split it.
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), path + QStringLiteral("1.html"),
                    "<span class=\"blogtitle\">旧主题</span>"
                    "<div class=\"SG_j_linedot1\"><a title=\"一\" href=\"http://blog.sina.com.cn/s/1.html\">"
                    "<div class=\"SG_j_linedot1\"><a href=\"http://blog.sina.com.cn/s/2.html\" title=\"二\">"
                    "<a href=\"2.html\" title=\"第2页\">下一页</a>");
    svc.SetResponse(
        QStringLiteral("blog.sina.com.cn"), path + QStringLiteral("2.html"),
        "<span class=\"atc_title\"><a title=\"三\" href=\"http://blog.sina.com.cn/s/3.html\">"
        "<span class=\"atc_title\"><a title=\"四\" href=\"http://blog.sina.com.cn/s/4.html\">"
        "<div class=\"SG_j_linedot1\"><a title=\"五\" href=\"http://blog.sina.com.cn/s/5.html\">");

    ListSinaBlogAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/s/articlelist_7_0"));

    ExpectAlbums(engine->albums, {
                                  {u"一", QStringLiteral("http://blog.sina.com.cn/s/1.html"), QString(), -1},
                                  {u"二", QStringLiteral("http://blog.sina.com.cn/s/2.html"), QString(), -1},
                                  {u"五", QStringLiteral("http://blog.sina.com.cn/s/5.html"), QString(), -1},
                              });
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("旧主题"));
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(SinaTest, ArticlesAreLookedForBehindTheBlogTitleOnPageOne) {
    // The title class stands only before the blog's title: behind the title there is
    // none, so the dotted lines are the article marker of this blog.
    svc.SetResponse(
        QStringLiteral("blog.sina.com.cn"), QStringLiteral("/s/articlelist_9_0_1.html"),
        "<span class=\"atc_title\"><a title=\"置顶\" href=\"http://blog.sina.com.cn/s/0.html\">"
        "<span class=\"blogtitle\">标题后</span>"
        "<div class=\"SG_j_linedot1\"><a title=\"甲\" href=\"http://blog.sina.com.cn/s/1.html\">");

    ListSinaBlogAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/s/articlelist_9_0"));

    ExpectAlbums(engine->albums, {{u"甲", QStringLiteral("http://blog.sina.com.cn/s/1.html"), QString(), -1}});
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("标题后"));
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("blog.sina.com.cn /s/articlelist_9_0_1.html")});
}

TEST_F(SinaTest, ArticleListEndsWhenAPageOnlyRepeatsArticlesAlreadyListed) {
    // Any page number answers with the same page and its next-page link.
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), QStringLiteral("/s/articlelist_8_0_*"),
                    "<span class=\"atc_title\"><a title=\"同一篇\" href=\"http://blog.sina.com.cn/s/x.html\">"
                    "<a href=\"next.html\" title=\"下页\">下一页</a>");

    ListSinaBlogAlbums(engine->ListingContext(), QStringLiteral("http://blog.sina.com.cn/s/articlelist_8_0"));

    ASSERT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QStringLiteral("同一篇"));
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(SinaTest, ArticleListStopsAfterTheNextArticleAndEndsOnAFailedPage) {
    engine->stop.Request();
    ListSinaBlogAlbums(engine->ListingContext(), kArticleListBase);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
    engine->stop.Reset();

    engine->albums.ClearAlbums();
    svc.ClearRequests();
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), QStringLiteral("/s/articlelist_1700000001_0_2.html"),
                    QByteArray());
    ListSinaBlogAlbums(engine->ListingContext(), kArticleListBase);
    EXPECT_EQ(engine->albums.Count(), 2);
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(SinaTest, ArticlePicturesComeFromTheBodyOnlyAndAreNamedAfterTheArticle) {
    ListFirst(ListSinaBlogAlbums, kArticleListBase, 3);

    // As many links as shown copies: the links to the originals are taken. The sidebar
    // before the body and the comments after it hold pictures too.
    ListSinaBlogPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖游记"))), IndexOf(QStringLiteral("西湖游记")));
    ExpectItems({
        {QStringLiteral("http://s5.sinaimg.cn/orignal/4c1f0a01a001"), u"西湖游记.jpg"},
        {QStringLiteral("http://s5.sinaimg.cn/orignal/4c1f0a01a002"), u"西湖游记 (1).jpg"},
    });
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("blog.sina.com.cn /s/blog_6553a3c10102e001.html")});

    // More shown copies than links: the shown copies, turned into the originals.
    ResetJob();
    ListSinaBlogPhotos(engine->PhotoContext(IndexOf(QStringLiteral("家常菜谱"))), IndexOf(QStringLiteral("家常菜谱")));
    ExpectItems({
        {QStringLiteral("http://s6.sinaimg.cn/orignal/4c1f0a01b001&690"), u"家常菜谱.jpg"},
        {QStringLiteral("http://s6.sinaimg.cn/orignal/4c1f0a01b002"), u"家常菜谱 (1).jpg"},
        {QStringLiteral("http://s6.sinaimg.cn/orignal/4c1f0a01b003"), u"家常菜谱 (2).jpg"},
    });

    ResetJob();
    ListSinaBlogPhotos(engine->PhotoContext(IndexOf(QStringLiteral("随笔"))), IndexOf(QStringLiteral("随笔")));
    ExpectItems({});
}

// An article body (served in GBK) and the pictures taken from it.
struct ArticleCase {
    // Becomes part of the test's name, so it has to be unique and free of spaces and signs.
    const char* label;
    const char16_t* body;
    QStringList urls;
};
void PrintTo(const ArticleCase& c, std::ostream* os) {
    *os << c.label;
}

class SinaArticleTest : public SinaTest, public ::testing::WithParamInterface<ArticleCase> {};

TEST_P(SinaArticleTest, ChoosesThePictureMarkerByCount) {
    const ArticleCase& c = GetParam();
    ST_PERLISTRECORD article;
    article.strName = QStringLiteral("文章");
    article.strKey = QStringLiteral("http://blog.sina.com.cn/s/blog_test.html");
    AddAlbum(engine.get(), article);
    svc.SetResponse(QStringLiteral("blog.sina.com.cn"), QStringLiteral("/s/blog_test.html"),
                    ToGbk(QStringLiteral("<html>&url=http://s/before<div class=\"articalContent\">") +
                          QString::fromUtf16(c.body) +
                          QStringLiteral("</div><div class=\"shareUp\">&url=http://s/after\"</div></html>")),
                    "text/html; charset=gbk");

    ListSinaBlogPhotos(engine->PhotoContext(0), 0);

    EXPECT_EQ(engine->job.Urls(), c.urls);
    for (const QString& name : engine->job.Paths())
        EXPECT_TRUE(name.startsWith(QStringLiteral("文章"))) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SinaArticleTest,
    ::testing::Values(
        ArticleCase{"NeitherMarker", u"<p>只有文字</p>", {}},
        ArticleCase{"EqualCountsTakeTheLinks",
                    u"<a href=\"#&amp;url=http://s/1\"><img real_src =\"http://s/bmiddle/1\"></a>",
                    {QStringLiteral("http://s/1")}},
        ArticleCase{"OnlyShownCopies",
                    u"<img real_src =\"http://s/middle/1\"><img real_src =\"http://s/bmiddle/2\">",
                    {QStringLiteral("http://s/orignal/1"), QStringLiteral("http://s/orignal/2")}}),
    [](const ::testing::TestParamInfo<ArticleCase>& info) { return std::string(info.param.label); });

TEST_F(SinaTest, ArticlePicturesStopAfterTheNextPicture) {
    ListFirst(ListSinaBlogAlbums, kArticleListBase, 3);
    engine->stop.Request();
    ListSinaBlogPhotos(engine->PhotoContext(IndexOf(QStringLiteral("家常菜谱"))), IndexOf(QStringLiteral("家常菜谱")));
    EXPECT_EQ(engine->job.Urls().size(), 1);
}

// ---------------------------------------------------------------------------------------
// Weibo
// ---------------------------------------------------------------------------------------

const QString kAlbumList = QStringLiteral("photo.weibo.com /albums/get_all?uid=2800000002&count=65535");

// The albums stand in the order in which the interface sends them. Each key stays open after
// "page=", and its type is the album's own, which the picture interface needs in the address.
std::vector<AlbumExpectation> WeiboAlbums(bool loggedIn) {
    const QString photos = kWeiboPhotos;
    std::vector<AlbumExpectation> albums = {
        {u"微博配图", photos + QStringLiteral("3550000001&count=80&type=3&page="),
         QStringLiteral("http://ww1.sinaimg.cn/thumb300/a5f0c1d1gw1e001.jpg"), 5},
        {u"头像相册", photos + QStringLiteral("3550000002&count=80&type=18&page="),
         QStringLiteral("http://tp2.sinaimg.cn/2800000002/180/avatar01.jpg"), 2},
        {u"好友圈", photos + QStringLiteral("3550000004&count=80&type=3&page="),
         QStringLiteral("http://ww4.sinaimg.cn/thumb300/a5f0c1d1gw1e008.jpg"), 1},
        {u"空相册", photos + QStringLiteral("3550000003&count=80&type=5&page="), QString(), 0},
    };
    // Index 2 is 好友圈, the album shown only after a login. The position is tied to the order of the
    // list above: an album added before it would make this line remove the wrong one.
    if (!loggedIn) albums.erase(albums.begin() + 2);
    return albums;
}

TEST_F(SinaTest, WeiboListsThePublicAlbumsWithoutALogin) {
    ListWeiboAlbums(engine->ListingContext(), kWeiboUser);

    ExpectAlbums(engine->albums, WeiboAlbums(false));
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("科尔文小站"));
    EXPECT_EQ(engine->memo.Site<WeiboMemo>().userId, QStringLiteral("2800000002"));
    const QStringList expected = {QStringLiteral("weibo.com /corvanedemo"), kAlbumList};
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests()) {
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
        EXPECT_TRUE(r.Header("Cookie").isEmpty());
    }
}

TEST_F(SinaTest, WeiboSendsTheMainHostsLoginToThePhotoHostAndGetsEveryAlbum) {
    LogInToWeibo();

    ListWeiboAlbums(engine->ListingContext(), kWeiboUser);

    ExpectAlbums(engine->albums, WeiboAlbums(true));
    const QList<SampleRequest> seen = svc.Requests();
    ASSERT_EQ(seen.size(), 2);
    // The photo host does not get weibo.com's own cookie from the cookie store; the
    // album list carries it in the lister's own header line.
    EXPECT_EQ(seen[1].host + u' ' + seen[1].pathAndQuery, kAlbumList);
    const QByteArray expectedCookie = "SUB=" + kLoginCookieValue.toUtf8();
    for (const SampleRequest& r : seen) {
        QList<QByteArray> cookieLines;
        for (const auto& h : r.headers)
            if (h.first.compare("cookie", Qt::CaseInsensitive) == 0) cookieLines << h.second;
        EXPECT_TRUE(cookieLines.contains(expectedCookie)) << r.pathAndQuery.toStdString();
    }

    // Picture lists go without the lister's cookie line.
    svc.ClearRequests();
    ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("好友圈"))), IndexOf(QStringLiteral("好友圈")));
    ExpectItems({{QStringLiteral("http://ww4.sinaimg.cn/large/a5f0c1d1gw1e008.jpg"), u"聚会.jpg"}});
    ASSERT_FALSE(svc.Requests().isEmpty());
    for (const SampleRequest& r : svc.Requests())
        EXPECT_TRUE(r.Header("Cookie").isEmpty()) << r.pathAndQuery.toStdString();
}

// What the login window does in demo mode: it opens the Weibo main host's page, which
// sets the login cookie for weibo.com; the next listing shows the friends-only album.
TEST_F(SinaTest, TheDemoLoginPageLeavesTheCookieThatOpensTheLoginOnlyAlbum) {
    ST_URLREQUEST req(QStringLiteral("http://weibo.com/"), QString(), 30000);
    CURLSource browser;
    ASSERT_TRUE(browser.Fetch(req).ok);
    bool hostOnly = false;
    for (const StoredCookie& c : CookieStore::Instance().AllCookies())
        if (c.name == u"SUB" && c.domain == u"weibo.com") hostOnly = true;
    EXPECT_TRUE(hostOnly);
    svc.ClearRequests();

    ListWeiboAlbums(engine->ListingContext(), kWeiboUser);

    ExpectAlbums(engine->albums, WeiboAlbums(true));
}

// A made-up user page and what the lister takes from it.
struct UserPageCase {
    // Becomes part of the test's name; letters and digits only.
    const char* label;
    const char16_t* page;
    const char* userId; // the album list is asked for this id, unless empty
    QString folder;     // empty: a 14-digit time stamp
};
void PrintTo(const UserPageCase& c, std::ostream* os) {
    *os << c.label;
}

class WeiboUserPageTest : public SinaTest, public ::testing::WithParamInterface<UserPageCase> {};

TEST_P(WeiboUserPageTest, TakesTheUserIdAndNickname) {
    const UserPageCase& c = GetParam();
    svc.SetResponse(QStringLiteral("weibo.com"), QStringLiteral("/tester"),
                    QString::fromUtf16(c.page).toUtf8());

    ListWeiboAlbums(engine->ListingContext(), QStringLiteral("http://weibo.com/tester"));

    const QString id = QString::fromLatin1(c.userId);
    EXPECT_EQ(engine->memo.Site<WeiboMemo>().userId, id);
    QStringList expected = {QStringLiteral("weibo.com /tester")};
    if (!id.isEmpty())
        expected << QStringLiteral("photo.weibo.com /albums/get_all?uid=") + id +
                        QStringLiteral("&count=65535");
    EXPECT_EQ(Requests(), expected);
    if (c.folder.isEmpty())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(engine->memo.userFolder).hasMatch())
            << engine->memo.userFolder.toStdString();
    else
        EXPECT_EQ(engine->memo.userFolder, c.folder);
    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(view.Messages().isEmpty());
}

// In "小/明?" the signs that cannot stand in a folder name are dropped, which leaves 小明. In the JSON
// page the first id, 88, is taken and the later 99 is not. A nickname of dots alone leaves no
// usable name, so a time stamp takes its place.
INSTANTIATE_TEST_SUITE_P(
    Pages, WeiboUserPageTest,
    ::testing::Values(UserPageCase{"Config",
                                   u"<script>$CONFIG['oid'] = '77';\n$CONFIG['onick'] = '小/明?';</script>",
                                   "77", QStringLiteral("小明")},
                      // The configuration at the very start of the page does not count: the JSON owner does.
                      UserPageCase{"ConfigAtTheStartIsNotTaken",
                                   u"['oid'] = '77'; {\"user\":{\"id\":88,\"name\":\"小红\",\"id\":99}}",
                                   "88", QStringLiteral("小红")},
                      // The nickname is looked for behind the user id only.
                      UserPageCase{"NicknameIsTakenBehindTheId",
                                   u"<script>$CONFIG['onick'] = '前';\n$CONFIG['oid'] = '77';\n"
                                   u"$CONFIG['onick'] = '后';</script>",
                                   "77", QStringLiteral("后")},
                      UserPageCase{"UnusableNickname", u"{\"id\":66,\"name\":\"...\"}", "66", QString()},
                      UserPageCase{"NoUserId", u"<html>没有这个用户</html>", "", QString()}),
    [](const ::testing::TestParamInfo<UserPageCase>& info) { return std::string(info.param.label); });

TEST_F(SinaTest, WeiboAlbumEntriesAreReadInTheInterfacesOrder) {
    svc.SetResponse(QStringLiteral("weibo.com"), QStringLiteral("/tester"), "$CONFIG['oid'] = '5';");
    svc.SetResponse(QStringLiteral("photo.weibo.com"), QStringLiteral("/albums/get_all?uid=5&count=65535"),
                    "[{\"album_id\":\"1\",\"caption\":\"\\u5148\",\"type\":2,\"cover_pic\":\"c\","
                    "\"count\":{\"photos\":4,},\"caption\":\"\\u540e\"},"
                    "{\"album_id\":\"2\",\"caption\":\"无值\"},{\"album_id\":\"3\"}]",
                    "application/json");

    ListWeiboAlbums(engine->ListingContext(), QStringLiteral("http://weibo.com/tester"));

    // A caption before the type is not seen (the one after it is); an album without
    // values still gets its key; an entry without `",` after its id has no id.
    ExpectAlbums(engine->albums, {
                                  {u"后",
                                   QStringLiteral("http://photo.weibo.com/photos/get_all?uid=5&album_id=1"
                                                  "&count=80&type=2&page="),
                                   QString(), 0},
                                  {u"无值",
                                   QStringLiteral("http://photo.weibo.com/photos/get_all?uid=5&album_id=2"
                                                  "&count=80&type=&page="),
                                   QString(), 0},
                              });
}

TEST_F(SinaTest, WeiboAlbumsStopAfterTheNextAlbum) {
    engine->stop.Request();
    ListWeiboAlbums(engine->ListingContext(), kWeiboUser);
    EXPECT_EQ(engine->albums.Count(), 1);
}

TEST_F(SinaTest, WeiboPicturesArePagedUntilAPageRepeatsTheLastOne) {
    ListFirst(ListWeiboAlbums, kWeiboUser, 3);

    ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("微博配图"))), IndexOf(QStringLiteral("微博配图")));

    // Markup leaves the caption; an empty caption takes the album's name.
    ExpectItems({
        {QStringLiteral("http://ww1.sinaimg.cn/large/a5f0c1d1gw1e001.jpg"), u"#春天# 花开.jpg"},
        {QStringLiteral("http://ww1.sinaimg.cn/large/a5f0c1d1gw1e002.jpg"), u"微博配图.jpg"},
        {QStringLiteral("http://ww2.sinaimg.cn/large/a5f0c1d1gw1e003.jpg"), u"午后.jpg"},
        {QStringLiteral("http://ww2.sinaimg.cn/large/a5f0c1d1gw1e004.jpg"), u"夜景.jpg"},
        {QStringLiteral("http://ww3.sinaimg.cn/large/a5f0c1d1gw1e005.jpg"), u"晚霞.jpg"},
    });
    // Page 3 is page 2 again: the interface repeats its last page, and the album ends there.
    const QString list = QStringLiteral(
        "photo.weibo.com /photos/get_all?uid=2800000002&album_id=3550000001&count=80&type=3&page=");
    const QStringList expected = {list + u'1', list + u'2', list + u'3'};
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(SinaTest, WeiboPicturesWithoutOriginalAreBuiltFromHostAndName) {
    ListFirst(ListWeiboAlbums, kWeiboUser, 3);

    ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("头像相册"))), IndexOf(QStringLiteral("头像相册")));

    // Type 0 keeps the owner's id before "/180/"; other types are the large size.
    ExpectItems({
        {QStringLiteral("http://tp2.sinaimg.cn/2800000002/180/avatar01.jpg"), u"旧头像.jpg"},
        {QStringLiteral("http://ww3.sinaimg.cn/large/a5f0c1d1gw1e007.jpg"), u"新头像.jpg"},
    });
    const QString list = QStringLiteral(
        "photo.weibo.com /photos/get_all?uid=2800000002&album_id=3550000002&count=80&type=18&page=");
    const QStringList expected = {list + u'1', list + u'2'};
    EXPECT_EQ(Requests(), expected);

    svc.ClearRequests();
    ResetJob();
    ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    ExpectItems({});
    EXPECT_EQ(Requests().size(), 1);
}

// One picture entry of a page and the item it gives (the album is named 相册, the owner 5).
struct WeiboPictureCase {
    const char* label;
    // A piece of JSON without its braces. The test puts a photo id before it and closes the object
    // and the list behind it, so the piece may end in the middle of the list of values.
    const char16_t* entry;
    QString url;
    const char16_t* file;
};
void PrintTo(const WeiboPictureCase& c, std::ostream* os) {
    *os << c.label;
}

class WeiboPictureTest : public SinaTest, public ::testing::WithParamInterface<WeiboPictureCase> {};

TEST_P(WeiboPictureTest, TakesTheAddressAndCaption) {
    const WeiboPictureCase& c = GetParam();
    ST_PERLISTRECORD album;
    album.strName = QStringLiteral("相册");
    album.strKey =
        QStringLiteral("http://photo.weibo.com/photos/get_all?uid=5&album_id=1&count=80&type=3&page=");
    AddAlbum(engine.get(), album);
    engine->memo.Site<WeiboMemo>().userId = QStringLiteral("5");
    const QString path = QStringLiteral("/photos/get_all?uid=5&album_id=1&count=80&type=3&page=");
    svc.SetResponse(
        QStringLiteral("photo.weibo.com"), path + u'1',
        (QStringLiteral("[{\"photo_id\":1,") + QString::fromUtf16(c.entry) + QStringLiteral("}]")).toUtf8(),
        "application/json");
    svc.SetResponse(QStringLiteral("photo.weibo.com"), path + u'2', "[]", "application/json");

    ListWeiboPhotos(engine->PhotoContext(0), 0);

    ExpectItems({{c.url, c.file}});
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WeiboPictureTest,
    ::testing::Values(
        WeiboPictureCase{"Original",
                         u"\"caption\":\"\\u82b1\",\"original_pic\":\"http:\\/\\/w\\/large\\/o.jpg\"",
                         QStringLiteral("http://w/large/o.jpg"), u"花.jpg"},
        // Without the original marker, type, name and host are searched in the whole entry.
        WeiboPictureCase{
            "NoOriginalMarker",
            u"\"pic_host\":\"http:\\/\\/h\",\"pic_name\":\"n.jpg\",\"pic_type\":2,\"caption\":\"x\",\"",
            QStringLiteral("http://h/large/n.jpg"), u"x.jpg"},
        // With an empty original, only what follows it counts: the host before it is not seen.
        WeiboPictureCase{
            "EmptyOriginalSearchesBehindIt",
            u"\"pic_host\":\"http:\\/\\/h\",\"original_pic\":\"\",\"pic_name\":\"n.jpg\",\"pic_type\":0,",
            QStringLiteral("5/180/n.jpg"), u"相册.jpg"},
        // The caption ends at the first `","`; markup and escapes leave its text.
        WeiboPictureCase{"CaptionWithMarkup",
                         u"\"caption\":\"<b>\\u6625<\\/b>\\u5929\",\"original_pic\":\"http:\\/\\/w\\/o.jpg\"",
                         QStringLiteral("http://w/o.jpg"), u"春天.jpg"}),
    [](const ::testing::TestParamInfo<WeiboPictureCase>& info) { return std::string(info.param.label); });

TEST_F(SinaTest, WeiboPicturesStopAfterTheNextPicture) {
    ListFirst(ListWeiboAlbums, kWeiboUser, 3);
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ResetJob();
        svc.ClearRequests();
        engine->stop.Request();
        ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("微博配图"))), IndexOf(QStringLiteral("微博配图")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
    }
}

// The services may send every text gzipped; the listers read them inflated.
TEST_F(SinaTest, GzippedAnswersAreReadInflated) {
    SampleBehaviour gzip;
    gzip.gzip = true;
    for (const char* host : {"blog.sina.com.cn", "photo.blog.sina.com.cn", "weibo.com", "photo.weibo.com"})
        svc.SetBehaviour(QString::fromLatin1(host), QStringLiteral("/*"), gzip);

    ListSinaPhotoAlbums(engine->ListingContext(), kBlog);
    EXPECT_EQ(engine->albums.Count(), 4);
    ListSinaPhotoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春游"))), IndexOf(QStringLiteral("春游")));
    EXPECT_EQ(engine->job.Urls().size(), 5);

    engine->albums.ClearAlbums();
    ResetJob();
    ListSinaBlogAlbums(engine->ListingContext(), kArticleListBase);
    EXPECT_EQ(engine->albums.Count(), 3);
    ListSinaBlogPhotos(engine->PhotoContext(IndexOf(QStringLiteral("家常菜谱"))), IndexOf(QStringLiteral("家常菜谱")));
    EXPECT_EQ(engine->job.Paths().value(0), QStringLiteral("家常菜谱.jpg"));
    EXPECT_EQ(engine->job.Urls().size(), 3);

    engine->albums.ClearAlbums();
    ResetJob();
    ListWeiboAlbums(engine->ListingContext(), kWeiboUser);
    EXPECT_EQ(engine->albums.Count(), 3);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("科尔文小站"));
    ListWeiboPhotos(engine->PhotoContext(IndexOf(QStringLiteral("微博配图"))), IndexOf(QStringLiteral("微博配图")));
    EXPECT_EQ(engine->job.Urls().size(), 5);
}

// ---------------------------------------------------------------------------------------
// The Sina entry of the selector: which lister an input goes to, and the login message.
// ---------------------------------------------------------------------------------------

struct InputCase {
    const char* label;
    QString input;
    // The number under which the constructor of SinaTest enters the lister that should be chosen.
    int variant;
    // The Weibo input expects 3 albums, because no login is set in this test; 0 also means that
    // the login message has to appear.
    int albums;
    QString firstRequest; // empty: no request at all
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.label;
}

class SinaInputTest : public SinaTest, public ::testing::WithParamInterface<InputCase> {};

// The whole way from the typed address is covered: the controller selects the site, picks the
// lister by the form of the address and runs it. The listing works in the background, so the
// results may be read only after WaitIdle().
TEST_P(SinaInputTest, ChoosesTheListerAndAsksForALoginWhenNothingIsFound) {
    const InputCase& c = GetParam();
    auto controller = OpenController(sites, c.input);
    ASSERT_EQ(view.SelectedSite(), int(SITE_SINA));

    controller->OnGetAlbums();
    controller->WaitIdle();

    EXPECT_EQ(controller->siteVariant, c.variant);
    EXPECT_EQ(controller->albums.Count(), c.albums);
    if (c.firstRequest.isEmpty())
        EXPECT_TRUE(Requests().isEmpty()) << Requests().join(u'|').toStdString();
    else
        EXPECT_EQ(Requests().value(0), c.firstRequest);
    const QString loginMessage =
        QStringLiteral("没有获取到相册，请登录新浪(微博)帐号后重试,登录时勾上下次自动登录");
    // Comparing two truth values checks both directions: the message must appear when nothing was
    // found, and it must not appear when albums were listed. The text has to match to the last
    // sign, its mixed commas included.
    EXPECT_EQ(view.MessageTexts().contains(loginMessage), c.albums == 0)
        << view.MessageTexts().join(u'|').toStdString();
}

// The article address is cut at its last "_" and page 1 is added again, so the first request
// equals the address that was typed in. An address with "/s/" but no "_" still goes to variant 1,
// which then has nothing to request.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SinaInputTest,
    ::testing::Values(InputCase{"BlogPhotoAlbums", kBlog, 0, 4,
                                QStringLiteral("blog.sina.com.cn /corvanedemo")},
                      InputCase{"ArticleList", kArticleList, 1, 3,
                                QStringLiteral("blog.sina.com.cn /s/articlelist_1700000001_0_1.html")},
                      InputCase{"Weibo", kWeiboUser, 2, 3, QStringLiteral("weibo.com /corvanedemo")},
                      InputCase{"UnknownBlog", QStringLiteral("http://blog.sina.com.cn/nobody"), 0, 0,
                                QStringLiteral("blog.sina.com.cn /nobody")},
                      // "/s/" without "_": the lister gets an empty list address, which is no address.
                      InputCase{"ArticleAddressWithoutUnderscore",
                                QStringLiteral("http://blog.sina.com.cn/s/blog.html"), 1, 0, QString()}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------
// As a user runs it: corvane-cli --demo --site sina download --save DIR
// ---------------------------------------------------------------------------------------

// Samples named from data/samplesites: the blog's and the Weibo's pictures both.
void ExpectDownload(const QString& ownerFolder, const std::vector<ExpectedFile>& expected) {
    // The common folder is left empty, because the sample names carry their own, "sina/pictures/"
    // or "weibo/pictures/".
    ExpectFiles(ownerFolder, QString(), expected);
}

TEST(SinaCli, DemoDownloadWritesTheBlogsPhotoAlbums) {
    QTemporaryDir work, save;
    // No address is given between the command and --save, and the expected files are those of the
    // sample blog's photo albums: in demo mode the program has to supply that address itself.
    const CliRun r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("sina"),
                             QStringLiteral("download"), QStringLiteral("--save"), save.path()},
                            work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // Four albums are reported although only three of them write files; the empty one counts as
    // listed.
    EXPECT_TRUE(r.err.contains(QStringLiteral("获取相册列表完成，共4个\n"))) << r;
    ExpectDownload(QDir(save.path()).filePath(QStringLiteral("春日手记")),
                   {
                       {u"春游/桃花.jpg", "sina/pictures/g001.jpg"},
                       {u"春游/柳树.jpg", "sina/pictures/g002.jpg"},
                       {u"春游/溪水.jpg", "sina/pictures/g003.jpg"},
                       {u"春游/桃花 (1).jpg", "sina/pictures/g004.jpg"},
                       {u"春游/风筝.jpg", "sina/pictures/g005.jpg"},
                       {u"美食/小笼包.jpg", "sina/pictures/g006.jpg"},
                       {u"美食/汤圆.jpg", "sina/pictures/g007.jpg"},
                       {u"旧照/老屋.jpg", "sina/pictures/g008.jpg"},
                       {u"旧照/石桥.jpg", "sina/pictures/g009.jpg"},
                   });
}

TEST(SinaCli, DemoDownloadWritesTheBlogsArticlePictures) {
    QTemporaryDir work, save;
    // The address goes in whole, with page number and ending, unlike in the tests that call the
    // lister directly.
    const CliRun r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("sina"),
                             QStringLiteral("download"), kArticleList, QStringLiteral("--save"), save.path()},
                            work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // 随笔 has no pictures, so no file of it is expected. The files of an article lie in a folder
    // with its title and also carry that title as their name.
    ExpectDownload(QDir(save.path()).filePath(QStringLiteral("春日手记")),
                   {
                       {u"西湖游记/西湖游记.jpg", "sina/pictures/a001.jpg"},
                       {u"西湖游记/西湖游记 (1).jpg", "sina/pictures/a002.jpg"},
                       {u"家常菜谱/家常菜谱.jpg", "sina/pictures/b001.jpg"},
                       {u"家常菜谱/家常菜谱 (1).jpg", "sina/pictures/b002.jpg"},
                       {u"家常菜谱/家常菜谱 (2).jpg", "sina/pictures/b003.jpg"},
                   });
}

TEST(SinaCli, DemoDownloadOfAWeiboTakesTheLoginOnlyAlbumWithImportedCookies) {
    QTemporaryDir work, save;
    const QString cookies = QDir(work.path()).filePath(QStringLiteral("browser-cookies.txt"));
    {
        // The inner block closes the file, which writes out its contents before corvane-cli opens
        // it.
        QFile file(cookies);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The fields are separated by tabs, as the Netscape format demands: domain, whether
        // subdomains count, path, whether HTTPS is required, expiry, name and value. The first
        // FALSE limits the cookie to weibo.com itself, so the photo host gets it only if the
        // lister passes it on.
        file.write("# Netscape HTTP Cookie File\nweibo.com\tFALSE\t/\tFALSE\t1924992000\tSUB\t" +
                   kLoginCookieValue.toUtf8() + "\n");
    }
    const CliRun r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("sina"),
                             QStringLiteral("--cookies"), cookies, QStringLiteral("download"), kWeiboUser,
                             QStringLiteral("--save"), save.path()},
                            work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    // 好友圈 is the album that needs the login. Its file shows that the imported cookie reached the
    // album list, as the other albums come without it.
    ExpectDownload(QDir(save.path()).filePath(QStringLiteral("科尔文小站")),
                   {
                       {u"微博配图/#春天# 花开.jpg", "weibo/pictures/e001.jpg"},
                       {u"微博配图/微博配图.jpg", "weibo/pictures/e002.jpg"},
                       {u"微博配图/午后.jpg", "weibo/pictures/e003.jpg"},
                       {u"微博配图/夜景.jpg", "weibo/pictures/e004.jpg"},
                       {u"微博配图/晚霞.jpg", "weibo/pictures/e005.jpg"},
                       {u"头像相册/旧头像.jpg", "weibo/pictures/avatar01.jpg"},
                       {u"头像相册/新头像.jpg", "weibo/pictures/e007.jpg"},
                       {u"好友圈/聚会.jpg", "weibo/pictures/e008.jpg"},
                   });
    // The login cookie is a secret: never shown.
    EXPECT_FALSE(r.out.contains(kLoginCookieValue)) << r;
    EXPECT_FALSE(r.err.contains(kLoginCookieValue)) << r;
}

TEST(SinaCli, DemoListOfAWeiboWithoutLoginShowsThePublicAlbums) {
    QTemporaryDir work;
    // The command is "list", so nothing is saved and no target folder is given.
    const CliRun r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("sina"),
                             QStringLiteral("list"), kWeiboUser},
                            work.path());
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("获取相册列表完成，共3个\n"))) << r;
    // The album names go to standard output and the closing message to standard error, so the two
    // are looked for in different texts.
    EXPECT_TRUE(r.out.contains(QStringLiteral("微博配图"))) << r;
    EXPECT_FALSE(r.out.contains(QStringLiteral("好友圈"))) << r;
}

} // namespace
