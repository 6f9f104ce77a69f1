// The Taobao adapter against the bundled sample service: the demo shop's item list over
// its two list pages, single item pages, where paging ends, the picture list of an item
// (main, variant and description pictures), the main-pictures-only switch, stops, and
// one whole download through the controller.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "app/Settings.h"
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

// This address already has a query, so the lister appends its paging parameters with "&". The
// paging case without a query covers the other form.
const QString kShopAddress = QStringLiteral("http://corvane.taobao.com/?search=y");
// Ends in "id=", so appending the number gives the item's address, which is also the key the
// lister stores for its album.
const QString kItem = QStringLiteral("http://item.taobao.com/item.htm?id=");
const QString kCovers = QStringLiteral("http://img01.taobaocdn.com/bao/uploaded/i1/");

// Like ReadSample it gives an empty array for a missing file; the download test checks for that
// before it compares.
QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("taobao/") + relative);
}

class TaobaoTest : public SiteTest {
protected:
    TaobaoTest() : SiteTest(SITE_TAOBAO) {
        // Most tests here call the two listers directly. The registration matters to the download
        // test, where the controller has to find them through the table; kAnyVariant makes them
        // serve whatever sub-kind is set.
        sites.Set(SITE_TAOBAO, kAnyVariant, ListTaobaoAlbums, ListTaobaoPhotos);
    }

    // A made-up shop page of tester.taobao.com, in the shops' code page.
    void ServeTesterPage(int n, const QString& html) {
        // The answer is bound to this exact host and query, with the parameters in the order in
        // which the lister writes them. Page numbers start at 1. A page that was not set up gets
        // the service's "not found" text.
        svc.SetResponse(QStringLiteral("tester.taobao.com"),
                        QStringLiteral("/?search=y&viewType=grid&pageNum=") + QString::number(n),
                        ToGbk(html));
    }

    // Lists the demo shop, then forgets the listing's requests.
    void ListDemoShop() { ListFirst(ListTaobaoAlbums, kShopAddress, 4); }

    void ClearJob() {
        engine->job.items.clear();
    }
};

// The page text around an item list: a sort bar before the boxes, the search form after.
QString ShopPage(const QString& boxes, const QString& pager = QString()) {
    // The lister takes boxes only from the part between the sort bar (排序) and a submit button
    // behind it, so both must surround the boxes. The pager text stands behind the boxes and still
    // inside that part.
    return QStringLiteral("<html><head><title>tester</title></head><body>"
                          "<div class=\"filter\">排序：<a href=\"#\">销量</a></div>") +
           boxes + pager + QStringLiteral("<form><button type=\"submit\">确定</button></form></body></html>");
}
// One item in the <dl> form, with what the lister reads from a box: the link that becomes the
// album's key, a picture, the title and a sold count of 1. A page of these boxes is read
// differently from one of DivBox's.
QString DlBox(const QString& id, const QString& name) {
    return QStringLiteral("<dl class=\"item\"><dt><a href=\"http://item.taobao.com/item.htm?id=") + id +
           QStringLiteral("\"><img src=\"http://img/") + id +
           QStringLiteral(".jpg\"/></a></dt><dd><a class=\"n\">") + name +
           QStringLiteral("</a><span class=\"sale-num\">1</span></dd></dl>");
}
// The same item in the <div> form, without a sold count. Once a page has used this form the lister
// stays with it for the rest of the listing, so the order of pages matters in a test that mixes
// both.
QString DivBox(const QString& id, const QString& name) {
    return QStringLiteral("<div class=\"item\"><a href=\"http://item.taobao.com/item.htm?id=") + id +
           QStringLiteral("\"><img src=\"http://img/") + id + QStringLiteral(".jpg\"/></a><a class=\"n\">") +
           name + QStringLiteral("</a></div>");
}
// One of the two marks of a last page; the other is the text 没有下一页. This one holds 下一页 without 没有,
// so each mark is tested on its own.
const QString kLastPager = QStringLiteral("<span class=\"page-next disable\">下一页</span>");

QStringList Names(const CAlbumList& albums) {
    QStringList names;
    for (int i = 0; i < albums.Count(); ++i)
        names << albums.GetAlbum(i)->strName;
    return names;
}

TEST_F(TaobaoTest, ListsTheDemoShopsItemsOverBothListPages) {
    ListTaobaoAlbums(engine->ListingContext(), kShopAddress);

    const struct {
        const char16_t* name;
        const char* id;
        QString cover;
        int sold;
    } expected[] = {
        // The lazy-loaded list picture first, else the picture's own address; the sold
        // count from the sale-num span, else from <em>. Boxes without a link or title are skipped.
        {u"春季新款连衣裙", "1001", kCovers + QStringLiteral("cover-1001.jpg_160x160.jpg"), 12},
        {u"纯棉T恤", "1002", kCovers + QStringLiteral("cover-1002.jpg_160x160.jpg"), 30},
        {u"空宝贝", "1004", kCovers + QStringLiteral("cover-1004.jpg_160x160.jpg"), 0},
        // Page 2 boxes its items in <div>s.
        {u"帆布包", "1005", kCovers + QStringLiteral("cover-1005.jpg_160x160.jpg"), 7},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, kItem + QLatin1String(expected[i].id));
        EXPECT_EQ(r->strCover, expected[i].cover);
        EXPECT_EQ(r->nCount, -1);
        EXPECT_EQ(r->nFlags, 0);
        EXPECT_EQ(r->nNumber, expected[i].sold);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    // The seller's nickname is percent-encoded UTF-8; the breadcrumb names the list.
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane小店"));
    EXPECT_EQ(engine->memo.subFolder, QStringLiteral("全部宝贝"));
    EXPECT_TRUE(view.Messages().isEmpty());

    const QStringList expectedRequests = {
        QStringLiteral("corvane.taobao.com /?search=y&viewType=grid&pageNum=1"),
        QStringLiteral("corvane.taobao.com /?search=y&viewType=grid&pageNum=2"),
    };
    EXPECT_EQ(Requests(), expectedRequests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
}

TEST_F(TaobaoTest, AnItemPageIsOneAlbumNamedAfterItsTitle) {
    const QString address = kItem + QStringLiteral("1001");
    ListTaobaoAlbums(engine->ListingContext(), address);

    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QStringLiteral("春季新款连衣裙"));
    EXPECT_EQ(r->strKey, address);
    EXPECT_TRUE(r->strCover.isEmpty());
    EXPECT_EQ(r->nCount, -1);
    EXPECT_EQ(r->nFlags, 0);
    EXPECT_EQ(r->nNumber, 0);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("corvane小店"));
    EXPECT_TRUE(engine->memo.subFolder.isEmpty());
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("item.taobao.com /item.htm?id=1001")});
}

// One item page and what must be read from it. A null `name` or `owner` means that the page gives
// no such text and a time stamp is expected in its place.
struct ItemTitleCase {
    const char* label;
    const char16_t* page;
    const char16_t* name;
    const char16_t* owner;
};
// GoogleTest prints the parameter of a failed test through this function; without it the raw bytes
// of the struct would be shown. It is found through the type of its argument, so it must stay in
// the namespace of the struct.
void PrintTo(const ItemTitleCase& c, std::ostream* os) {
    *os << c.label;
}

// nullptr: the text was empty and a time stamp stands in for it.
void ExpectNameOrTimeStamp(const QString& actual, const char16_t* expected) {
    // The time stamp depends on the moment of the run, so only its form is checked: exactly 14
    // digits and nothing around them.
    if (expected)
        EXPECT_EQ(actual, QString::fromUtf16(expected));
    else
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(actual).hasMatch())
            << actual.toStdString();
}

// SiteTest derives from ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class TaobaoItemTitleTest : public TaobaoTest, public ::testing::WithParamInterface<ItemTitleCase> {};

TEST_P(TaobaoItemTitleTest, NamesTheItemAndItsOwner) {
    const ItemTitleCase& c = GetParam();
    svc.SetResponse(QStringLiteral("item.taobao.com"), QStringLiteral("/item.htm?id=7"),
                    ToGbk(QString::fromUtf16(c.page)));

    ListTaobaoAlbums(engine->ListingContext(), kItem + QStringLiteral("7"));

    ASSERT_EQ(engine->albums.Count(), 1);
    ExpectNameOrTimeStamp(engine->albums.GetAlbum(0)->strName, c.name);
    ExpectNameOrTimeStamp(engine->memo.userFolder, c.owner);
}

// The title is cut at its last dash: "A-B款 - 小店-淘宝网" loses only "-淘宝网", and "-限量-" becomes "-限量".
// In "-限量" the last dash is the first character; cutting there would leave nothing, so the title
// stays whole. With no title at all the nickname is still found. Each label becomes part of a test
// name, so it must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Titles, TaobaoItemTitleTest,
    ::testing::Values(
        ItemTitleCase{"KeepsAllBeforeTheLastDash", u"<title>A-B款 - 小店-淘宝网</title>nickName:'x',",
                      u"A-B款 - 小店", u"x"},
        ItemTitleCase{"ALeadingDashStays", u"<title>-限量-</title>nickName:'x',", u"-限量", u"x"},
        ItemTitleCase{"OnlyALeadingDash", u"<title>-限量</title>nickName:'x',", u"-限量", u"x"},
        // The nickname of the second form, quoted in a script object.
        ItemTitleCase{"SecondNicknameForm",
                      u"<title>包-淘宝网</title>\"sellerNickName\":\"%E5%B0%8F%E7%BE%8E\",", u"包", u"小美"},
        // The nickname is looked for behind the title only.
        ItemTitleCase{"NicknameBeforeTheTitleIsNotSeen", u"nickName:'early',<title>包-淘宝网</title>", u"包",
                      nullptr},
        // A page without a title still gives one album.
        ItemTitleCase{"NoTitle", u"<p>nickName:'x',</p>", nullptr, u"x"},
        ItemTitleCase{"NothingAtAll", u"<p>已删除</p>", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<ItemTitleCase>& info) { return std::string(info.param.label); });

// A shop as a row of pages, with the albums and the requests that must come of it. `pages` may be
// shorter than `requestedPages`: the lister then runs into a page that is not served.
struct PagingCase {
    const char* label;
    QString address;            // the lister's input
    std::vector<QString> pages; // tester.taobao.com pages 1, 2, ...
    QStringList names;          // albums listed
    QStringList requestedPages; // path-and-query of every request
};
void PrintTo(const PagingCase& c, std::ostream* os) {
    *os << c.label;
}

class TaobaoPagingTest : public TaobaoTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(TaobaoPagingTest, PagesUntilTheLastPage) {
    const PagingCase& c = GetParam();
    for (size_t i = 0; i < c.pages.size(); ++i)
        ServeTesterPage(int(i + 1), c.pages[i]);

    ListTaobaoAlbums(engine->ListingContext(), c.address);

    EXPECT_EQ(Names(engine->albums), c.names);
    QStringList paths;
    for (const SampleRequest& r : svc.Requests()) {
        EXPECT_EQ(r.host, QStringLiteral("tester.taobao.com"));
        paths << r.pathAndQuery;
    }
    EXPECT_EQ(paths, c.requestedPages);
    EXPECT_TRUE(view.Messages().isEmpty());
}

const QString kTester = QStringLiteral("http://tester.taobao.com/?search=y");
// Repeats the path that ServeTesterPage answers; the two must change together, or the expected
// requests no longer fit the served pages.
QString Page(int n) {
    return QStringLiteral("/?search=y&viewType=grid&pageNum=") + QString::number(n);
}

// The two position cases differ by one character. Ten digits put the marker at index 10, where it
// is ignored, so page 2 is asked for; the added "A" moves it to index 11, and page 1 is the last.
// In TheDivBoxesStay item 丙 is missing because its <dl> is read as part of 乙's <div> box. In
// ARepeatedPageEndsThePaging page 2 is requested, but its two items are not added again.
INSTANTIATE_TEST_SUITE_P(
    Shops, TaobaoPagingTest,
    ::testing::Values(PagingCase{"OnePageShop",
                                 kTester,
                                 {ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")),
                                           QStringLiteral("没有下一页"))},
                                 {QStringLiteral("甲")},
                                 {Page(1)}},
                      PagingCase{"TheSecondLastPageMarker",
                                 kTester,
                                 {ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")), kLastPager)},
                                 {QStringLiteral("甲")},
                                 {Page(1)}},
                      // Within the first 11 characters the marker does not count; page 2 is not served
                      // (the service's "not found" text has no item list) and ends the listing.
                      PagingCase{"MarkerAtPosition10DoesNotCount",
                                 kTester,
                                 {QStringLiteral("0123456789没有下一页") +
                                  ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")))},
                                 {QStringLiteral("甲")},
                                 {Page(1), Page(2)}},
                      PagingCase{"MarkerAtPosition11Counts",
                                 kTester,
                                 {QStringLiteral("0123456789A没有下一页") +
                                  ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")))},
                                 {QStringLiteral("甲")},
                                 {Page(1)}},
                      // The last page is still listed.
                      PagingCase{"TwoPages",
                                 kTester,
                                 {ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲"))),
                                  ShopPage(DlBox(QStringLiteral("2"), QStringLiteral("乙")), kLastPager)},
                                 {QStringLiteral("甲"), QStringLiteral("乙")},
                                 {Page(1), Page(2)}},
                      // Once the <div> boxes are met they are the boxes of every later page: page 2's
                      // <dl> box is part of the <div> box before it, whose link comes first.
                      PagingCase{"TheDivBoxesStay",
                                 kTester,
                                 {ShopPage(DivBox(QStringLiteral("1"), QStringLiteral("甲"))),
                                  ShopPage(DivBox(QStringLiteral("2"), QStringLiteral("乙")) +
                                               DlBox(QStringLiteral("3"), QStringLiteral("丙")),
                                           kLastPager)},
                                 {QStringLiteral("甲"), QStringLiteral("乙")},
                                 {Page(1), Page(2)}},
                      PagingCase{"NoBoxesEndTheListing",
                                 kTester,
                                 {ShopPage(QStringLiteral("<p>本店暂无宝贝</p>"))},
                                 {},
                                 {Page(1)}},
                      // Without the search form behind the sort bar the page is not listed.
                      PagingCase{"NoSubmitAfterTheSortBar",
                                 kTester,
                                 {QStringLiteral("<form><button type=\"submit\">搜</button></form>排序：") +
                                  DlBox(QStringLiteral("1"), QStringLiteral("甲"))},
                                 {},
                                 {Page(1)}},
                      PagingCase{"AnEmptyPageEndsTheListing",
                                 kTester,
                                 {ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲"))), QString()},
                                 {QStringLiteral("甲")},
                                 {Page(1), Page(2)}},
                      // A shop that answers every page number with the same page: the repeat ends it
                      // and adds no copies.
                      PagingCase{"ARepeatedPageEndsThePaging",
                                 kTester,
                                 {ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")) +
                                           DlBox(QStringLiteral("2"), QStringLiteral("乙"))),
                                  ShopPage(DlBox(QStringLiteral("1"), QStringLiteral("甲")) +
                                           DlBox(QStringLiteral("2"), QStringLiteral("乙")))},
                                 {QStringLiteral("甲"), QStringLiteral("乙")},
                                 {Page(1), Page(2)}},
                      // An item-list address without a query starts one instead of breaking its path.
                      PagingCase{"AnAddressWithoutQuery",
                                 QStringLiteral("http://tester.taobao.com/search.htm"),
                                 {},
                                 {},
                                 {QStringLiteral("/search.htm?viewType=grid&pageNum=1")}}),
    [](const ::testing::TestParamInfo<PagingCase>& info) { return std::string(info.param.label); });

TEST_F(TaobaoTest, AStopRequestEndsTheListingAfterTheNextItem) {
    engine->stop.Request();
    ListTaobaoAlbums(engine->ListingContext(), kShopAddress);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
}

// One demo item with the pictures, requests and price that must come of it. `item` is the album's
// name in the demo shop, not its number, and `price` is the bare text without 价格 and 元.
struct ItemPicturesCase {
    const char* label;
    const char16_t* item;
    bool mainOnly;
    std::vector<PhotoExpectation> items;
    QStringList requests;
    const char16_t* price;
};
void PrintTo(const ItemPicturesCase& c, std::ostream* os) {
    *os << c.label;
}

class TaobaoPicturesTest : public TaobaoTest, public ::testing::WithParamInterface<ItemPicturesCase> {};

TEST_P(TaobaoPicturesTest, CollectsTheItemsPicturesInOrder) {
    const ItemPicturesCase& c = GetParam();
    ListDemoShop();
    if (c.mainOnly) engine->CurrentNaming().flags |= FLAG_TAOBAO_MAIN;

    ListTaobaoPhotos(engine->PhotoContext(IndexOf(QString::fromUtf16(c.item))), IndexOf(QString::fromUtf16(c.item)));

    ExpectItems(engine->job, c.items);
    EXPECT_EQ(Requests(), c.requests);
    EXPECT_EQ(engine->memo.Site<TaobaoMemo>().price, QString::fromUtf16(c.price));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The three prefixes tell the sources apart: main pictures, variant pictures and pictures of the
// description each have their own host in the demo data.
const QString kMain = QStringLiteral("http://img01.taobaocdn.com/bao/uploaded/i1/");
const QString kVariant = QStringLiteral("http://img02.taobaocdn.com/bao/uploaded/i2/");
const QString kExtra = QStringLiteral("http://img03.taobaocdn.com/imgextra/i3/");

// File names follow the order of the pictures. The first main picture of the dress gets the plain
// name, the second the same name with " (1)". The variants 红色 and 蓝色 carry their own names and so
// need no number. The description's pictures return to the plain name and go on with " (2)" and "
// (3)". Changing the order of collection therefore changes names as well.
INSTANTIATE_TEST_SUITE_P(
    Items, TaobaoPicturesTest,
    ::testing::Values(
        // Main pictures without their size suffix, the variants with their names, then
        // the description's pictures (a too short one and one on the help host left out),
        // images first and backgrounds after. The script's price wins over the page's.
        ItemPicturesCase{
            "MainVariantAndDescription",
            u"春季新款连衣裙",
            false,
            {{kMain + QStringLiteral("dress-a.jpg"), u"春季新款连衣裙_价格168.00元.jpg"},
             {kMain + QStringLiteral("dress-b.jpg"), u"春季新款连衣裙_价格168.00元 (1).jpg"},
             {kVariant + QStringLiteral("dress-red.jpg"), u"春季新款连衣裙_红色_价格168.00元.jpg"},
             {kVariant + QStringLiteral("dress-blue.jpg"), u"春季新款连衣裙_蓝色_价格168.00元.jpg"},
             {kExtra + QStringLiteral("dress-detail1.jpg"), u"春季新款连衣裙_价格168.00元 (2).jpg"},
             {kExtra + QStringLiteral("dress-bg.jpg"), u"春季新款连衣裙_价格168.00元 (3).jpg"}},
            {QStringLiteral("item.taobao.com /item.htm?id=1001"),
             QStringLiteral("dsc.taobaocdn.com /i1/1001/desc.js?t=1369440000")},
            u"168.00"},
        // The switch keeps the main and the variant pictures and asks for no description.
        ItemPicturesCase{
            "MainPicturesOnly",
            u"春季新款连衣裙",
            true,
            {{kMain + QStringLiteral("dress-a.jpg"), u"春季新款连衣裙_价格168.00元.jpg"},
             {kMain + QStringLiteral("dress-b.jpg"), u"春季新款连衣裙_价格168.00元 (1).jpg"},
             {kVariant + QStringLiteral("dress-red.jpg"), u"春季新款连衣裙_红色_价格168.00元.jpg"},
             {kVariant + QStringLiteral("dress-blue.jpg"), u"春季新款连衣裙_蓝色_价格168.00元.jpg"}},
            {QStringLiteral("item.taobao.com /item.htm?id=1001")},
            u"168.00"},
        // Thumbnails drawn as backgrounds; the price from the page's price box.
        ItemPicturesCase{"BackgroundThumbnails",
                         u"纯棉T恤",
                         false,
                         {{kMain + QStringLiteral("tee-a.jpg"), u"纯棉T恤_价格59.00元.jpg"},
                          {kMain + QStringLiteral("tee-b.jpg"), u"纯棉T恤_价格59.00元 (1).jpg"},
                          {kExtra + QStringLiteral("tee-detail.jpg"), u"纯棉T恤_价格59.00元 (2).jpg"}},
                         {QStringLiteral("item.taobao.com /item.htm?id=1002"),
                          QStringLiteral("dsc.taobaocdn.com /i1/1002/desc.js?t=1369440000")},
                         u"59.00"},
        // A lazy-loaded thumbnail; one without a size suffix has no address and adds
        // nothing; no price is written as an empty one.
        ItemPicturesCase{"LazyThumbnailAndNoPrice",
                         u"帆布包",
                         false,
                         {{kMain + QStringLiteral("bag-a.jpg"), u"帆布包_价格元.jpg"},
                          {kExtra + QStringLiteral("bag-detail.jpg"), u"帆布包_价格元 (1).jpg"}},
                         {QStringLiteral("item.taobao.com /item.htm?id=1005"),
                          QStringLiteral("dsc.taobaocdn.com /i1/1005/desc.js?t=1369440000")},
                         u""},
        // No pictures and no description address: nothing, and no request for a description.
        ItemPicturesCase{"AnItemWithoutPictures",
                         u"空宝贝",
                         false,
                         {},
                         {QStringLiteral("item.taobao.com /item.htm?id=1004")},
                         u""}),
    [](const ::testing::TestParamInfo<ItemPicturesCase>& info) { return std::string(info.param.label); });

TEST_F(TaobaoTest, ThePriceAndThePicturesAreSoughtBehindTheDescriptionAddress) {
    // The price and a thumbnail strip that stand before the description address are not
    // seen; the strip behind it is.
    svc.SetResponse(
        QStringLiteral("item.taobao.com"), QStringLiteral("/item.htm?id=9"),
        ToGbk(QStringLiteral("<title>表-淘宝网</title>'defaultItemPrice':'1.00',"
                             "<ul id=\"J_UlThumb\"><img src=\"http://p/early.jpg_1.jpg\"></ul>"
                             "desc:\"http://dsc.taobaocdn.com/9.js\" <strong \"tb-rmb-num\">2.00</strong>"
                             "<ul id=\"J_UlThumb\"><img src=\"http://p/late.jpg_1.jpg\"></ul>")));
    svc.SetResponse(QStringLiteral("dsc.taobaocdn.com"), QStringLiteral("/9.js"), "var desc='';");
    ListTaobaoAlbums(engine->ListingContext(), kItem + QStringLiteral("9"));
    ASSERT_EQ(engine->albums.Count(), 1);
    svc.ClearRequests();

    ListTaobaoPhotos(engine->PhotoContext(0), 0);

    ExpectItems(engine->job, {{QStringLiteral("http://p/late.jpg"), u"表_价格2.00元.jpg"}});
    const QStringList expected = {QStringLiteral("item.taobao.com /item.htm?id=9"),
                                  QStringLiteral("dsc.taobaocdn.com /9.js")};
    EXPECT_EQ(Requests(), expected);
}

// An answer for the item page from which no pictures can be read. `body` is sent as raw bytes, not
// converted to the shops' code page; `closeEarly` makes the service break off the connection while
// sending it.
struct BrokenItemCase {
    const char* label;
    QByteArray body;
    bool closeEarly;
};
void PrintTo(const BrokenItemCase& c, std::ostream* os) {
    *os << c.label;
}

class TaobaoBrokenItemTest : public TaobaoTest, public ::testing::WithParamInterface<BrokenItemCase> {};

TEST_P(TaobaoBrokenItemTest, AddsNothingAndAsksForNothingElse) {
    const BrokenItemCase& c = GetParam();
    ListDemoShop();
    const QString path = QStringLiteral("/item.htm?id=1001");
    svc.SetResponse(QStringLiteral("item.taobao.com"), path, c.body);
    if (c.closeEarly) {
        SampleBehaviour cut;
        cut.closeAfterBytes = 10;
        svc.SetBehaviour(QStringLiteral("item.taobao.com"), path, cut);
    }

    ListTaobaoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春季新款连衣裙"))), IndexOf(QStringLiteral("春季新款连衣裙")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests(), QStringList{QStringLiteral("item.taobao.com") + u' ' + path});
    EXPECT_TRUE(view.Messages().isEmpty());
}

// In ConnectionClosedMidPage the description address stands behind 12 bytes of tags and 200 of
// filler, so the part that arrives cannot hold it. A request to that host would mean that the
// lister had used text it never fully received.
INSTANTIATE_TEST_SUITE_P(
    Pages, TaobaoBrokenItemTest,
    ::testing::Values(BrokenItemCase{"EmptyPage", QByteArray(), false},
                      BrokenItemCase{"PageWithoutMarkers", "<html><body>宝贝不存在</body></html>", false},
                      BrokenItemCase{
                          "ConnectionClosedMidPage",
                          "<html><body>" + QByteArray(200, 'x') + "apiItemDesc:\"http://dsc.x/1.js\"", true}),
    [](const ::testing::TestParamInfo<BrokenItemCase>& info) { return std::string(info.param.label); });

TEST_F(TaobaoTest, AStopRequestEndsThePictureListAfterTheNextPicture) {
    ListDemoShop();
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ClearJob();
        engine->stop.Request();
        ListTaobaoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("春季新款连衣裙"))), IndexOf(QStringLiteral("春季新款连衣裙")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        engine->stop.Reset();
    }
    // No description was asked for.
    EXPECT_FALSE(Requests().join(u'\n').contains(QStringLiteral("dsc.taobaocdn.com")));
}

// The whole road: the demo shop's address in the input line, 获取相册, 下载.
TEST_F(TaobaoTest, DownloadsTheDemoShopThroughTheController) {
    auto controller = OpenController(sites, DemoAddress(SITE_TAOBAO));
    ASSERT_EQ(view.SelectedSite(), int(SITE_TAOBAO));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 4);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共4个)"));
    EXPECT_EQ(controller->GetEngine().memo.userFolder, QStringLiteral("corvane小店") + QDir::separator());
    EXPECT_EQ(controller->GetEngine().memo.subFolder, QStringLiteral("全部宝贝") + QDir::separator());

    controller->OnDownload();
    controller->WaitIdle();

    const QDir shop(saveDir.path() + QStringLiteral("/corvane小店/全部宝贝"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元.jpg", "dress-a.png"},
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元 (1).jpg", "dress-b.png"},
        {u"春季新款连衣裙/春季新款连衣裙_红色_价格168.00元.jpg", "dress-red.png"},
        {u"春季新款连衣裙/春季新款连衣裙_蓝色_价格168.00元.jpg", "dress-blue.png"},
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元 (2).jpg", "dress-detail1.png"},
        {u"春季新款连衣裙/春季新款连衣裙_价格168.00元 (3).jpg", "dress-bg.png"},
        {u"纯棉T恤/纯棉T恤_价格59.00元.jpg", "tee-a.png"},
        {u"纯棉T恤/纯棉T恤_价格59.00元 (1).jpg", "tee-b.png"},
        {u"纯棉T恤/纯棉T恤_价格59.00元 (2).jpg", "tee-detail.png"},
        {u"帆布包/帆布包_价格元.jpg", "bag-a.png"},
        {u"帆布包/帆布包_价格元 (1).jpg", "bag-detail.png"},
    };
    for (const auto& e : expected) {
        const QString path = shop.filePath(QString::fromUtf16(e.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample) << path.toStdString();
    }
    // The item without pictures makes no folder.
    QStringList folders = shop.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    folders.sort();
    QStringList expectedFolders = {QStringLiteral("春季新款连衣裙"), QStringLiteral("纯棉T恤"),
                                   QStringLiteral("帆布包")};
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);
    int files = 0;
    for (const QString& folder : folders)
        files += int(QDir(shop.filePath(folder)).entryList(QDir::Files).size());
    EXPECT_EQ(files, int(std::size(expected)));
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    controller.reset();
}

} // namespace
