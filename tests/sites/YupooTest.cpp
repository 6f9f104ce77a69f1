// The Yupoo adapter against the bundled sample service: the paged album list and its
// box variants, a pasted album, the album pages with each picture's original-size
// page, the login and password paths, the retried requests, and whole downloads
// through the controller and the command line.

#include "app/ControlIds.h"
#include "support/KeptAnswerClient.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteDescriptor.h"
#include "sites/SiteTestSupport.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace sitetest;

// Host name without a scheme. It selects the host in SetResponse and begins each "host path" line
// that the tests compare with Requests().
const QString kMain = QStringLiteral("www.yupoo.com");
const QString kListAddress = QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/");
const QString kAlbums = QStringLiteral("/photos/corvane_demo/albums/");
const QString kLoginPage = QStringLiteral("http://www.yupoo.com/account/login/");
// Fetching this page stands for typing the password of the locked sample album 3003 into the login
// window.
const QString kUnlockPage =
    QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/3003/unlock/?password=demo");

// A page of the site: long enough to count, closed by the footer.
QByteArray Page(const QString& body) {
    // An answer without this frame, such as the bare "<html>cut</html>" of the retry test, counts
    // as cut off and is asked for again. A made-up page that should be read at the first attempt
    // therefore goes through this helper.
    return (QStringLiteral(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>tester的相册 - 又拍网</title>"
                "</head><body>\n") +
            body + QStringLiteral("\n<div id=\"footer\"><p>又拍网 版权所有</p></div></body></html>\n"))
        .toUtf8();
}
// A span and not a link: there is no further page, and the listing ends with the page that carries
// it.
const QString kLastPage = QStringLiteral("<span class=\"nextprev\">下一页</span>");
// The same class name and label as kLastPage, but on a link, so the listing goes on to the next
// page.
const QString kNextLink = QStringLiteral("<a class=\"nextprev\" href=\"page2/\">下一页</a>");

// The marker has to bring the end of the opening li tag with it, including the ">". The cover
// attributes and the count are pasted in as raw markup, so a count of "<b>4</b>" becomes
// "<p><b>4</b> 张照片</p>" and a case can leave the tag out altogether.
QString Box(const QString& marker, const QString& href, const QString& coverAttributes, const QString& name,
            const QString& count) {
    return QStringLiteral("<li ") + marker + QStringLiteral("<a href=\"") + href +
           QStringLiteral("\"><img ") + coverAttributes + QStringLiteral(" alt=\"") + name +
           QStringLiteral("\" /></a><p>") + count + QStringLiteral(" 张照片</p></li>\n");
}
QString SetCase(const QString& id, const QString& name) {
    return Box(QStringLiteral("class=\"set-case\">"), QStringLiteral("/photos/tester/albums/") + id + u'/',
               QStringLiteral("src_data=\"http://photo.yupoo.com/tester/") + id + QStringLiteral(".jpg\""),
               name, QStringLiteral("<b>1</b>"));
}

// One picture entry of an album page.
QString PhotoEntry(const QString& id, const QString& fields, const QString& listed) {
    // The fields are the inside of the script's object, for example title:'甲', from which the file
    // name is made. The listed picture is what remains when the original-size page cannot be
    // fetched. The id leads to that page: "1" of the user tester gives
    // /photos/tester/1/zoom/original/.
    return QStringLiteral("<li><script>photos['") + id + QStringLiteral("'] = {") + fields +
           QStringLiteral("};</script><img src=\"") + listed + QStringLiteral("\" /></li>\n");
}
// The picture has to stand in the block of class "original". A page that arrives whole but without
// such a picture makes the adapter drop the entry.
QByteArray OriginalPage(const QString& picture) {
    return Page(QStringLiteral("<div class=\"original\"><img src=\"") + picture +
                QStringLiteral("\" /></div>"));
}

class YupooTest : public SiteTest {
protected:
    YupooTest() : SiteTest(SITE_YUPOO, std::nullopt, Cookies::Cleared) {
        // The direct calls do not need this entry. The controller test does, since it is handed
        // this table and has no other way to the two functions.
        sites.Set(SITE_YUPOO, kAnyVariant, ListYupooAlbums, ListYupooPhotos);
    }

    // What the user does in the login window: the page the window shows is fetched, and
    // the cookies it sets stay in the program's store.
    static void VisitInTheLoginWindow(const QString& address) {
        ST_URLREQUEST req(address, QString(), 10000);
        KeptAnswerClient source;
        ASSERT_TRUE(source.Fetch(req, FETCH_FRESH)) << address.toStdString();
    }

    // The sample owner has five albums, and the tests then look them up by name with IndexOf. The
    // list requests are no longer in the log afterwards, so tests that follow with a photo listing
    // compare Requests() with the photo requests alone.
    void ListSampleOwner() { ListFirst(ListYupooAlbums, kListAddress, 5); }
    // A record of the made-up album 7001 of the user "tester".
    int AddTesterAlbum(int flags = 0) {
        // The returned index goes both to PhotoContext and to ListYupooPhotos, and the two must
        // agree. Flag 1 is what a list page gives a locked album; without it a password label on
        // the album page leads to no question.
        return AddTestAlbum(QStringLiteral("测试相册"),
                            QStringLiteral("http://www.yupoo.com/photos/tester/albums/7001/"), flags);
    }
    void ServeTesterAlbumPage(int n, const QString& entries) {
        // The query is part of the served path: n = 2 answers
        // /photos/tester/albums/7001/page2/?style=detail. A page number that has not been served
        // this way has no album page behind it.
        svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/7001/page%1/?style=detail").arg(n),
                        Page(entries), "text/html; charset=utf-8");
    }
};

TEST_F(YupooTest, ListsTheSampleOwnersAlbumsUntilThePageWithoutNextPage) {
    ListYupooAlbums(engine->ListingContext(), kListAddress);

    const QString base = QStringLiteral("http://www.yupoo.com") + kAlbums;
    const struct {
        const char16_t* name;
        QString key;
        const char* cover;
        int count;
        int flags;
    } expected[] = {
        {u"西湖", base + QStringLiteral("3001/"), "http://photo.yupoo.com/corvane_demo/c3001/small.jpg", 3,
         0},
        {u"会员原图", base + QStringLiteral("3002/"), "http://photo.yupoo.com/corvane_demo/c3002/small.jpg",
         2, 0},
        // The site's default picture instead of a cover: a locked album.
        {u"加密相册", base + QStringLiteral("3003/"), "http://www.yupoo.com/images/default_set_photo.gif", 1,
         1},
        {u"空相册", base + QStringLiteral("3004/"), "http://photo.yupoo.com/corvane_demo/c3004/small.jpg", 0,
         0},
        // The older box: cover in src, count in strong.
        {u"旧版封面", base + QStringLiteral("3005/"), "http://photo.yupoo.com/corvane_demo/c3005/small.jpg",
         2, 0},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, expected[i].key);
        EXPECT_EQ(r->strCover, QLatin1String(expected[i].cover));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
    }
    // The recommended album behind the second page's footer is not read.
    EXPECT_EQ(IndexOf(QStringLiteral("推荐相册")), -1);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane_demo"));
    EXPECT_TRUE(view.Messages().isEmpty());

    const QStringList expectedRequests = {kMain + u' ' + kAlbums + QStringLiteral("page1/"),
                                          kMain + u' ' + kAlbums + QStringLiteral("page2/")};
    EXPECT_EQ(Requests(), expectedRequests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(YupooTest, APageThatSaysNoNextPageIsTheOnlyOneRequested) {
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page1/"),
                    Page(SetCase(QStringLiteral("1"), QStringLiteral("甲")) + kLastPage));
    ListYupooAlbums(engine->ListingContext(), QStringLiteral("http://www.yupoo.com/photos/tester/albums/"));
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("tester"));
    EXPECT_EQ(Requests(), QStringList{kMain + QStringLiteral(" /photos/tester/albums/page1/")});
}

// One box of a list page and the record it gives.
struct BoxCase {
    // The label becomes part of the test's name, so it has to be unique within the list and made
    // of letters, digits and underscores.
    const char* label;
    // Its host decides where the page is served and to which site relative links of the box
    // belong.
    QString listAddress;
    QString box;
    QString key;
    QString cover;
    const char16_t* name;
    int count;
    // 1 for a locked album, otherwise 0.
    int flags;
};
// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// namespace of BoxCase. Without it a failing case would be reported as a dump of the object's
// bytes.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.label;
}
// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class YupooBoxTest : public YupooTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(YupooBoxTest, FillsTheRecordFromTheBox) {
    const BoxCase& c = GetParam();
    const QString host = c.listAddress.section(u'/', 2, 2);
    svc.SetResponse(host, QStringLiteral("/photos/tester/albums/page1/"), Page(c.box + kLastPage));

    ListYupooAlbums(engine->ListingContext(), c.listAddress);

    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strKey, c.key);
    EXPECT_EQ(r->strCover, c.cover);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->nCount, c.count);
    EXPECT_EQ(r->nFlags, c.flags);
}

// This address and the next differ in the host alone, so a case shows the effect of the site and
// not of the path.
const QString kMainList = QStringLiteral("http://www.yupoo.com/photos/tester/albums/");
const QString kVList = QStringLiteral("http://v.yupoo.com/photos/tester/albums/");
// The current box style. Older pages carry another class, which the adapter tries when page 1 has
// no box of this kind.
const QString kMarker = QStringLiteral("class=\"set-case\">");

// The first case has both cover attributes and expects src_data to win, so the blank picture in
// src is ignored. In the third the count stands in neither b nor strong and becomes 0, yet the
// album is still listed. An absolute link is kept even when it leads to another host, while a
// relative one gets the host of the list address. The last case is marked as locked by its cover
// address alone; its count of 2 is kept.
INSTANTIATE_TEST_SUITE_P(
    Boxes, YupooBoxTest,
    ::testing::Values(
        BoxCase{"CoverFromSrcData", kMainList,
                Box(kMarker, QStringLiteral("/a/1/"),
                    QStringLiteral("src_data=\"http://p/1.jpg\" src=\"http://p/blank.gif\""),
                    QStringLiteral("甲"), QStringLiteral("<b>4</b>")),
                QStringLiteral("http://www.yupoo.com/a/1/"), QStringLiteral("http://p/1.jpg"), u"甲", 4, 0},
        BoxCase{"CoverFromSrcAndCountFromStrong", kMainList,
                Box(kMarker, QStringLiteral("/a/1/"), QStringLiteral("src=\"http://p/1.jpg\""),
                    QStringLiteral("甲"), QStringLiteral("<strong>7</strong>")),
                QStringLiteral("http://www.yupoo.com/a/1/"), QStringLiteral("http://p/1.jpg"), u"甲", 7, 0},
        BoxCase{"NoCountIsZero", kMainList,
                Box(kMarker, QStringLiteral("/a/1/"), QStringLiteral("src=\"http://p/1.jpg\""),
                    QStringLiteral("甲"), QStringLiteral("几")),
                QStringLiteral("http://www.yupoo.com/a/1/"), QStringLiteral("http://p/1.jpg"), u"甲", 0, 0},
        BoxCase{"AbsoluteLinkIsKept", kVList,
                Box(kMarker, QStringLiteral("http://other.example/a/1/"),
                    QStringLiteral("src=\"http://p/1.jpg\""), QStringLiteral("甲"),
                    QStringLiteral("<b>1</b>")),
                QStringLiteral("http://other.example/a/1/"), QStringLiteral("http://p/1.jpg"), u"甲", 1, 0},
        // Relative links of a v-site listing belong to the v-site.
        BoxCase{"RelativeLinkOnTheVSite", kVList,
                Box(kMarker, QStringLiteral("/photos/tester/albums/1/"),
                    QStringLiteral("src=\"http://p/1.jpg\""), QStringLiteral("甲"),
                    QStringLiteral("<b>1</b>")),
                QStringLiteral("http://v.yupoo.com/photos/tester/albums/1/"),
                QStringLiteral("http://p/1.jpg"), u"甲", 1, 0},
        BoxCase{"LockedAlbumShowsTheDefaultPicture", kMainList,
                Box(kMarker, QStringLiteral("/a/1/"),
                    QStringLiteral("src_data=\"http://www.yupoo.com/images/default_set_photo.gif\""),
                    QStringLiteral("锁"), QStringLiteral("<b>2</b>")),
                QStringLiteral("http://www.yupoo.com/a/1/"),
                QStringLiteral("http://www.yupoo.com/images/default_set_photo.gif"), u"锁", 2, 1}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.label); });

// The no-next-page text is recognised by the end of its class and the text behind it,
// whatever stands before the class name; a link to the next page is no such text.
TEST_F(YupooTest, TheNoNextPageTextMayCarryMoreClasses) {
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page1/"),
                    Page(SetCase(QStringLiteral("1"), QStringLiteral("甲")) +
                         QStringLiteral("<span class=\"pager nextprev\">下一页</span>")));
    ListYupooAlbums(engine->ListingContext(), kMainList);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests(), QStringList{kMain + QStringLiteral(" /photos/tester/albums/page1/")});
}

TEST_F(YupooTest, OlderListPagesSwitchTheBoxMarkerOnPageOneForGood) {
    const QString older = QStringLiteral("class=\"SetCase item\">");
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page1/"),
                    Page(Box(older, QStringLiteral("/a/1/"), QStringLiteral("src=\"http://p/1.jpg\""),
                             QStringLiteral("甲"), QStringLiteral("<b>1</b>")) +
                         Box(older, QStringLiteral("/a/2/"), QStringLiteral("src=\"http://p/2.jpg\""),
                             QStringLiteral("乙"), QStringLiteral("<b>1</b>")) +
                         kNextLink));
    // Page 2 is read with the switched marker: its new-style box is not an album of its own.
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page2/"),
                    Page(Box(older, QStringLiteral("/a/3/"), QStringLiteral("src=\"http://p/3.jpg\""),
                             QStringLiteral("丙"), QStringLiteral("<b>1</b>")) +
                         Box(kMarker, QStringLiteral("/a/4/"), QStringLiteral("src=\"http://p/4.jpg\""),
                             QStringLiteral("丁"), QStringLiteral("<b>1</b>")) +
                         kLastPage));

    ListYupooAlbums(engine->ListingContext(), kMainList);

    ASSERT_EQ(engine->albums.Count(), 3);
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QStringLiteral("甲"));
    EXPECT_EQ(engine->albums.GetAlbum(1)->strName, QStringLiteral("乙"));
    EXPECT_EQ(engine->albums.GetAlbum(2)->strName, QStringLiteral("丙"));
}

TEST_F(YupooTest, AServerThatRepeatsItsLastPageEndsTheListing) {
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page*"),
                    Page(SetCase(QStringLiteral("1"), QStringLiteral("甲")) +
                         SetCase(QStringLiteral("2"), QStringLiteral("乙")) + kNextLink));

    ListYupooAlbums(engine->ListingContext(), kMainList);

    EXPECT_EQ(engine->albums.Count(), 2);
    const QStringList expected = {kMain + QStringLiteral(" /photos/tester/albums/page1/"),
                                  kMain + QStringLiteral(" /photos/tester/albums/page2/")};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(YupooTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListYupooAlbums(engine->ListingContext(), kListAddress);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
}

// A failed or cut answer is tried four times, four seconds apart; the listing then ends
// with what it had.
TEST_F(YupooTest, AFailingPageIsTriedFourTimesThenTheListingEnds) {
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page1/"),
                    Page(SetCase(QStringLiteral("1"), QStringLiteral("甲")) + kNextLink));
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/page2/"), "<html>cut</html>");

    QElapsedTimer timer;
    timer.start();
    ListYupooAlbums(engine->ListingContext(), kMainList);

    EXPECT_GE(timer.elapsed(), 12000);
    EXPECT_EQ(engine->albums.Count(), 1);
    QStringList expected = {kMain + QStringLiteral(" /photos/tester/albums/page1/")};
    for (int i = 0; i < 4; ++i)
        expected << kMain + QStringLiteral(" /photos/tester/albums/page2/");
    EXPECT_EQ(Requests(), expected);
    EXPECT_TRUE(view.Messages().isEmpty());
}

// A pasted album address: its own page gives the one record.
struct SingleAlbumCase {
    const char* label;
    QByteArray page; // empty: the sample album 3001
    const char16_t* owner;
    // With a null name the test stops after checking that nothing was listed; owner and count are
    // not compared then.
    const char16_t* name; // null: no record
    int count;
};
void PrintTo(const SingleAlbumCase& c, std::ostream* os) {
    *os << c.label;
}
class YupooSingleAlbumTest : public YupooTest, public ::testing::WithParamInterface<SingleAlbumCase> {};

TEST_P(YupooSingleAlbumTest, ListsThePastedAlbum) {
    const SingleAlbumCase& c = GetParam();
    QString address = kListAddress + QStringLiteral("3001/");
    if (!c.page.isEmpty()) {
        address = QStringLiteral("http://www.yupoo.com/photos/tester/albums/7001/");
        svc.SetResponse(kMain, QStringLiteral("/photos/tester/albums/7001/"), c.page,
                        "text/html; charset=utf-8");
    }

    ListYupooAlbums(engine->ListingContext(), address);

    EXPECT_EQ(Requests(),
              QStringList{kMain + u' ' + address.mid(QStringLiteral("http://www.yupoo.com").size())});
    EXPECT_TRUE(view.Messages().isEmpty());
    if (!c.name) {
        EXPECT_EQ(engine->albums.Count(), 0);
        return;
    }
    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->strKey, address);
    EXPECT_TRUE(r->strCover.isEmpty());
    EXPECT_EQ(r->nCount, c.count);
    EXPECT_EQ(r->nFlags, 0);
    EXPECT_EQ(engine->memo.userFolder, QString::fromUtf16(c.owner));
}

// In spite of its class name, the "albumOwner" element holds the album's name; the owner comes
// from the page title. In the second case the title "tester的相册" gives the owner tester, and
// "(12张)" behind the name gives the count 12. A name of 301 letters is taken as a sign that this
// is no album page, and nothing is listed.
INSTANTIATE_TEST_SUITE_P(
    Albums, YupooSingleAlbumTest,
    ::testing::Values(
        SingleAlbumCase{"SampleAlbum", QByteArray(), u"corvane_demo", u"西湖", 3},
        // A title without "-" names the owner with all of it.
        SingleAlbumCase{
            "TitleWithoutDash",
            "<html><head><title>tester的相册</title></head><body><h1><span class=\"albumOwner\">夏天</span>"
            " (12张)</h1></body></html>                                                    ",
            u"tester", u"夏天", 12},
        SingleAlbumCase{
            "OverlongNameIsNoAlbumPage",
            "<html><head><title>x - tester的相册</title></head><body><span class=\"albumOwner\">" +
                QByteArray(301, 'a') + "</span></body></html>",
            u"tester", nullptr, 0}),
    [](const ::testing::TestParamInfo<SingleAlbumCase>& info) { return std::string(info.param.label); });

TEST_F(YupooTest, TakesEveryPictureFromItsOriginalSizePage) {
    ListSampleOwner();
    ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖"))), IndexOf(QStringLiteral("西湖")));

    // Titled; described only; neither (named after the album).
    ExpectItems(
        engine->job,
        {
            {QStringLiteral("http://photo.yupoo.com/corvane_demo/8001/original.jpg"), u"断桥.jpg"},
            {QStringLiteral("http://photo.yupoo.com/corvane_demo/8002/original.jpg"), u"苏堤春晓.jpg"},
            {QStringLiteral("http://photo.yupoo.com/corvane_demo/8003/original.jpg"), u"西湖.jpg"},
        });
    EXPECT_EQ(engine->memo.Site<YupooMemo>().userBase, QStringLiteral("http://www.yupoo.com/photos/corvane_demo/"));
    const QString user = kMain + QStringLiteral(" /photos/corvane_demo/");
    const QStringList expected = {
        user + QStringLiteral("albums/3001/page1/?style=detail"),
        user + QStringLiteral("8001/zoom/original/"),
        user + QStringLiteral("8002/zoom/original/"),
        user + QStringLiteral("albums/3001/page2/?style=detail"),
        user + QStringLiteral("8003/zoom/original/"),
        user + QStringLiteral("albums/3001/page3/?style=detail"),
    };
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(YupooTest, AnOriginalSizePageWithoutPictureDropsThatPicture) {
    ListSampleOwner();
    ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("旧版封面"))), IndexOf(QStringLiteral("旧版封面")));
    ExpectItems(engine->job,
                {{QStringLiteral("http://photo.yupoo.com/corvane_demo/8301/original.jpg"), u"旧版.jpg"}});
}

TEST_F(YupooTest, AnOriginalSizePageThatCannotBeFetchedLeavesTheListedPicture) {
    const int album = AddTesterAlbum();
    ServeTesterAlbumPage(1, PhotoEntry(QStringLiteral("1"), QStringLiteral("title:'甲'"),
                                       QStringLiteral("http://photo.yupoo.com/tester/1/medium.jpg")));
    ServeTesterAlbumPage(2, QStringLiteral("没有更多照片"));
    // No original-size page is served for picture 1: four attempts, then the listed picture.
    ListYupooPhotos(engine->PhotoContext(album), album);

    ExpectItems(engine->job, {{QStringLiteral("http://photo.yupoo.com/tester/1/medium.jpg"), u"甲.jpg"}});
    EXPECT_EQ(Requests().count(kMain + QStringLiteral(" /photos/tester/1/zoom/original/")), 4);
}

TEST_F(YupooTest, OriginalsForMembersOnlyAskForALoginOnceAndEndTheAlbum) {
    ListSampleOwner();
    ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("会员原图"))), IndexOf(QStringLiteral("会员原图")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(view.MessageTexts(),
              QStringList{QStringLiteral("请先在登录菜单里登录你的又拍帐号,登录时勾上下次自动登录")});
    const QString user = kMain + QStringLiteral(" /photos/corvane_demo/");
    const QStringList expected = {user + QStringLiteral("albums/3002/page1/?style=detail"),
                                  user + QStringLiteral("8101/zoom/original/")};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(YupooTest, OriginalsForMembersComeAfterALogin) {
    ListSampleOwner();
    VisitInTheLoginWindow(kLoginPage);

    ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("会员原图"))), IndexOf(QStringLiteral("会员原图")));

    ExpectItems(engine->job,
                {
                    {QStringLiteral("http://photo.yupoo.com/corvane_demo/8101/original.jpg"), u"原图一.jpg"},
                    {QStringLiteral("http://photo.yupoo.com/corvane_demo/8102/original.jpg"), u"原图二.jpg"},
                });
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The locked album: the answer to the question, what the user does in the login window,
// and what is listed.
struct PasswordCase {
    const char* label;
    // The answer to the question whether to type in a password.
    bool answerYes;
    // Whether the login window leaves the unlocking cookie behind. It has no effect when the
    // question is answered with no, because the window is then not opened.
    bool unlock;
    // The number of pictures expected in the job; album 3003 holds one.
    int items;
};
void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.label;
}
class YupooPasswordTest : public YupooTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(YupooPasswordTest, AsksForThePasswordOfALockedAlbum) {
    const PasswordCase& c = GetParam();
    ListSampleOwner();
    view.SetAnswerPolicy(c.answerYes ? HeadlessView::AnswerPolicy::AlwaysYes
                                     : HeadlessView::AnswerPolicy::AlwaysNo);
    view.SetLoginCallback([&](const QString&) {
        if (c.unlock) VisitInTheLoginWindow(kUnlockPage);
        return int(IDCANCEL);
    });

    ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("加密相册"))), IndexOf(QStringLiteral("加密相册")));

    const QList<HeadlessView::MessageRecord> messages = view.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("加密相册,是否输入密码"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));

    const QString page =
        QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/3003/page1/?style=detail");
    EXPECT_EQ(view.LoginAddresses(), c.answerYes ? QStringList{page} : QStringList());
    EXPECT_EQ(engine->job.Urls().size(), c.items);
    if (c.items == 1) {
        EXPECT_EQ(engine->job.Urls()[0], QStringLiteral("http://photo.yupoo.com/corvane_demo/8201/original.jpg"));
    }
    // The page is asked again after the login window, and only then.
    const QString pageRequest = kMain + u' ' + page.mid(QStringLiteral("http://www.yupoo.com").size());
    EXPECT_EQ(Requests().count(pageRequest), c.answerYes ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, YupooPasswordTest,
                         ::testing::Values(PasswordCase{"No", false, false, 0},
                                           PasswordCase{"YesAndUnlocked", true, true, 1},
                                           PasswordCase{"YesButNotUnlocked", true, false, 0}),
                         [](const ::testing::TestParamInfo<PasswordCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(YupooTest, OnlyAlbumsListedAsLockedAskForAPassword) {
    // The same locked album pasted by address: its record is not marked, so no question.
    ListYupooAlbums(engine->ListingContext(), kListAddress + QStringLiteral("3003/"));
    ASSERT_EQ(engine->albums.Count(), 1);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);

    ListYupooPhotos(engine->PhotoContext(0), 0);

    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    EXPECT_TRUE(engine->job.Urls().isEmpty());
}

// The password label is recognised by the end of its id and the text behind it.
TEST_F(YupooTest, APasswordLabelWithMoreBeforeItsIdAsksToo) {
    const int album = AddTesterAlbum(0x1);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
    ServeTesterAlbumPage(1,
                         QStringLiteral("<label for=\"pw\" class=\"tip album_password\">访问密码</label>"));

    ListYupooPhotos(engine->PhotoContext(album), album);

    EXPECT_EQ(view.MessageTexts(), QStringList{QStringLiteral("加密相册,是否输入密码")});
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(),
              QStringList{kMain + QStringLiteral(" /photos/tester/albums/7001/page1/?style=detail")});
}

TEST_F(YupooTest, APasswordMarkerAfterPageOneAsksNothing) {
    const int album = AddTesterAlbum(0x1);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/1/zoom/original/"),
                    OriginalPage(QStringLiteral("http://photo.yupoo.com/tester/1/original.jpg")));
    ServeTesterAlbumPage(
        1, PhotoEntry(QStringLiteral("1"), QStringLiteral("title:'甲'"), QStringLiteral("m1.jpg")));
    ServeTesterAlbumPage(2, QStringLiteral("<label id=\"album_password\">访问密码</label>"));

    ListYupooPhotos(engine->PhotoContext(album), album);

    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(engine->job.Urls(), QStringList{QStringLiteral("http://photo.yupoo.com/tester/1/original.jpg")});
}

TEST_F(YupooTest, AServerThatRepeatsTheAlbumsLastPageEndsThePhotoList) {
    const int album = AddTesterAlbum();
    svc.SetResponse(
        kMain, QStringLiteral("/photos/tester/albums/7001/page*"),
        Page(PhotoEntry(QStringLiteral("1"), QStringLiteral("title:'甲'"), QStringLiteral("m1.jpg"))));
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/1/zoom/original/"),
                    OriginalPage(QStringLiteral("http://photo.yupoo.com/tester/1/original.jpg")));

    ListYupooPhotos(engine->PhotoContext(album), album);

    EXPECT_EQ(engine->job.Urls().size(), 1);
    const QStringList expected = {kMain + QStringLiteral(" /photos/tester/albums/7001/page1/?style=detail"),
                                  kMain + QStringLiteral(" /photos/tester/1/zoom/original/"),
                                  kMain + QStringLiteral(" /photos/tester/albums/7001/page2/?style=detail")};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(YupooTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleOwner();
        engine->job.items.clear();
        engine->stop.Request();
        ListYupooPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖"))), IndexOf(QStringLiteral("西湖")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 2);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

TEST_F(YupooTest, AStopRequestEndsThePhotoListAfterAPageWithoutAnyPictureTaken) {
    const int album = AddTesterAlbum();
    // The original-size page shows no picture, so nothing is added from page 1.
    svc.SetResponse(kMain, QStringLiteral("/photos/tester/1/zoom/original/"),
                    Page(QStringLiteral("只有小图")));
    ServeTesterAlbumPage(
        1, PhotoEntry(QStringLiteral("1"), QStringLiteral("title:'甲'"), QStringLiteral("m1.jpg")));
    ServeTesterAlbumPage(
        2, PhotoEntry(QStringLiteral("2"), QStringLiteral("title:'乙'"), QStringLiteral("m2.jpg")));
    engine->stop.Request();

    ListYupooPhotos(engine->PhotoContext(album), album);

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    const QStringList expected = {kMain + QStringLiteral(" /photos/tester/albums/7001/page1/?style=detail"),
                                  kMain + QStringLiteral(" /photos/tester/1/zoom/original/")};
    EXPECT_EQ(Requests(), expected);
}

// Files under the owner's folder and the sample picture each must hold.
const ExpectedFile kPublic[] = {
    {u"西湖/断桥.jpg", "duanqiao.jpg"},
    {u"西湖/苏堤春晓.jpg", "sudi.jpg"},
    {u"西湖/西湖.jpg", "leifeng.jpg"},
    {u"旧版封面/旧版.jpg", "jiuban.jpg"},
};
// What needs a cookie: the first two files the login, the last one the unlocked album.
const ExpectedFile kWithLogin[] = {
    {u"会员原图/原图一.jpg", "yuantu1.jpg"},
    {u"会员原图/原图二.jpg", "yuantu2.jpg"},
    {u"加密相册/秘密.jpg", "mima1.jpg"},
};

// Without a login four files are expected, with it 4 + 3 = 7. The command line test expects the
// same numbers in the program's summary.
void ExpectDownloadedOwner(const QString& ownerFolder, bool withLogin) {
    std::vector<ExpectedFile> expected(std::begin(kPublic), std::end(kPublic));
    if (withLogin) expected.insert(expected.end(), std::begin(kWithLogin), std::end(kWithLogin));
    ExpectFiles(ownerFolder, QStringLiteral("yupoo/pictures"), expected);
}

// The whole road in the window: log in from the 登录 menu, the demo address, 获取相册,
// 下载, and the locked album's password typed into the login window.
TEST_F(YupooTest, DownloadsTheSampleOwnersAlbumsThroughTheController) {
    engine.reset();
    CCorvaneDlg controller(&view, &sites);
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    view.SetLoginCallback([](const QString& address) {
        VisitInTheLoginWindow(address == kLoginPage ? kLoginPage : kUnlockPage);
        return int(IDCANCEL);
    });
    controller.OnInitDialog(saveDir.path());
    controller.OnFirstTimerTick();
    controller.OnMenuCommand(LoginCommand(SITE_YUPOO));
    view.SetControlText(IDC_INPUT, DemoAddress(SITE_YUPOO));
    controller.OnInputChanged();
    ASSERT_EQ(view.SelectedSite(), int(SITE_YUPOO));

    controller.OnGetAlbums();
    controller.WaitIdle();
    ASSERT_EQ(controller.albums.Count(), 5);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共5个)"));

    controller.OnDownload();
    controller.WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    ExpectDownloadedOwner(saveDir.path() + QStringLiteral("/corvane_demo"), true);
    const QStringList logins = {
        kLoginPage,
        QStringLiteral("http://www.yupoo.com/photos/corvane_demo/albums/3003/page1/?style=detail")};
    EXPECT_EQ(view.LoginAddresses(), logins);
}

// The same as a user runs the command line: without a login the public albums come and
// the login-only originals say so; with the browser's cookies every album comes.
TEST(YupooCli, DemoDownloadWritesTheSampleOwnersAlbums) {
    // The program runs as a process of its own, so this test needs no fixture and shares no cookie
    // store with the tests above.
    const QString program = CliProgram();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build corvane-cli first: " << program.toStdString();

    for (const bool withCookies : {false, true}) {
        SCOPED_TRACE(withCookies);
        // A new directory in each round, so that files written by the first run cannot pass for
        // results of the second.
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        QStringList args = {QStringLiteral("--demo"),
                            QStringLiteral("--site"),
                            QStringLiteral("yupoo"),
                            QStringLiteral("--yes"),
                            QStringLiteral("download"),
                            QStringLiteral("--save"),
                            work.filePath(QStringLiteral("out"))};
        if (withCookies) {
            // A browser's export after logging in and unlocking the album.
            QFile cookies(work.filePath(QStringLiteral("browser-cookies.txt")));
            ASSERT_TRUE(cookies.open(QIODevice::WriteOnly));
            cookies.write("# Netscape HTTP Cookie File\n"
                          ".yupoo.com\tTRUE\t/\tFALSE\t0\tyupoo_auth\tcorvane-demo\n"
                          ".yupoo.com\tTRUE\t/\tFALSE\t0\tyupoo_album_3003\topen\n");
            // QFile buffers what is written. Closing it puts the lines on disk before the program
            // is started to read them.
            cookies.close();
            args << QStringLiteral("--cookies") << cookies.fileName();
        }
        const CliRun cli = RunCli(args, work.path());
        ASSERT_TRUE(cli.started);
        ASSERT_TRUE(cli.finished);
        const QString out = cli.out;
        const QString err = cli.err;
        // Without the login the originals and the locked album are left out: status 1.
        EXPECT_EQ(cli.exitCode, withCookies ? 0 : 1) << err.toStdString();
        // Without cookies 3 + 1 pictures come from the two public albums; with them the two for
        // members and the locked one are added. All five albums are counted either way, including
        // the empty one and those that gave nothing.
        EXPECT_TRUE(err.contains(withCookies ? QStringLiteral("Done: 7 pictures of 5 albums")
                                             : QStringLiteral("Done: 4 pictures of 5 albums")))
            << err.toStdString();
        // Both streams are searched, so the test does not fix on which one the message appears.
        const bool toldToLogIn = (out + err).contains(QStringLiteral("请先在登录菜单里登录你的又拍帐号"));
        EXPECT_EQ(toldToLogIn, !withCookies) << err.toStdString();
        // No cookie value is ever printed.
        EXPECT_FALSE((out + err).contains(QStringLiteral("corvane-demo"))) << err.toStdString();
        ExpectDownloadedOwner(work.filePath(QStringLiteral("out/corvane_demo")), withCookies);
    }
}

} // namespace
