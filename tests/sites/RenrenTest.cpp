// The Renren adapter against the bundled sample service: the sample user's album list,
// the home-box fallback and its failures, a pasted album address, the photo list with
// its large-picture lookups and Referer, the album names the photo lister takes from
// the album pages, the password question, and whole downloads through the controller
// and through corvane-cli.

#include "app/ControlIds.h"
#include "support/KeptAnswerClient.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/Hosts.h"
#include "sites/SiteTestSupport.h"
#include "web/CookieStore.h"
#include "web/URLSource2.h"

#include <QDir>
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

// These constants are joined into addresses by plain concatenation. kUser has no trailing slash,
// so AlbumAddress adds one, while kPictures ends in a slash so that an album id can follow
// directly. kPhotoHost is also the host key for canned answers and the first word of an expected
// request line.
const QString kPhotoHost = QStringLiteral("photo.renren.com");
const QString kUser = QStringLiteral("http://photo.renren.com/photo/600100");
const QString kPictures = QStringLiteral("http://fmn.rrimg.com/fmn/600100/");

QString AlbumAddress(int id) {
    return kUser + QStringLiteral("/album-") + QString::number(id);
}
// Serves two kinds of expectation: the request for an album's pictures, and the Referer that goes
// with each of those pictures. A change to the query here therefore changes both.
QString PictureList(int id) {
    return AlbumAddress(id) + QStringLiteral("/bypage/ajax?curPage=0&pagenum=65535");
}
// "host path" of an address on the photo host.
QString OnPhotoHost(const QString& address) {
    return kPhotoHost + u' ' + address.mid(QStringLiteral("http://photo.renren.com").size());
}

// A list page of the made-up user 600900 holding the given entries between the blocks.
QByteArray ListPage(const QString& entries) {
    // The entries go inside the "first-page clearfix" block, the mark that decides whether the
    // home box is asked. The title supplies the owner: the entry tests expect the user folder 测试者
    // from "人人网 - 测试者的相册".
    return (QStringLiteral("<html><head><title>人人网 - 测试者的相册</title></head><body>"
                           "<div class=\"first-page clearfix\"><ul>") +
            entries + QStringLiteral("</ul></div></body></html>"))
        .toUtf8();
}

class RenrenTest : public SiteTest {
protected:
    // The listers are entered under the same site and variant, 0, that the base class is given.
    // The controller test further down does not use this table; it opens with SiteTable::Default()
    // and so covers the real registration.
    RenrenTest() : SiteTest(SITE_RENREN, 0) { sites.Set(SITE_RENREN, 0, ListRenrenAlbums, ListRenrenPhotos); }

    // Expects the sample user's six albums and leaves an empty request log behind. Later tests
    // depend on that: after this call they compare Requests() with the photo lister's requests
    // alone.
    void ListSampleUser() { ListFirst(ListRenrenAlbums, QStringLiteral("600100"), 6); }

    void ClearJob() {
        engine->job.ClearItems();
        engine->job.baseFolder = saveDir.path() + QStringLiteral("/");
    }
};

// One expected record. The id stands for both the key and the cover address, which the test builds
// from it; flags is 1 for the password album and 0 for the others.
struct AlbumExpectation {
    const char16_t* name;
    int id;
    int count;
    int flags;
};

TEST_F(RenrenTest, ListsTheSampleUsersAlbumsBetweenTheFirstTwoBlocks) {
    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600100"));

    const AlbumExpectation expected[] = {
        {u"西湖游记", 700001, 4, 0},   {u"头像相册", 700002, 2, 0},   {u"加密相册", 700003, 1, 1},
        {u"毕业照(上)", 700004, 2, 0}, {u"毕业照(下)", 700005, 2, 0}, {u"手机相册", 700006, 0, 0},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, AlbumAddress(expected[i].id));
        EXPECT_EQ(r->strCover, kPictures + QString::number(expected[i].id) + QStringLiteral("/cover.jpg"));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
        EXPECT_TRUE(r->strExtra.isEmpty());
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("柯文"));
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(Requests(),
              QStringList{QStringLiteral("photo.renren.com /photo/600100/album/relatives?curpage=1")});
    ASSERT_EQ(svc.Requests().size(), 1);
    EXPECT_EQ(svc.Requests()[0].Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

// The list page and the home box the user's list may come from, and what results.
struct ListCase {
    // The label becomes part of the test's name, so it must be unique within the suite and made of
    // letters, digits or underscores.
    const char* label;
    QByteArray relatives; // empty: an empty answer
    const char* homeBox;  // nullptr: not served (and not expected to be asked)
    QStringList names;
    const char16_t* message; // nullptr: none
};
// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside the
// struct. With it a failing case is reported by its label and not as a dump of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.label;
}

// Has a title and a body but no "first-page clearfix" block. That makes it a non-empty answer
// without a list, the condition that sends the lister on to the home box.
const QByteArray kNoBlock = "<html><head><title>人人网</title></head><body>请先登录</body></html>";
// Compared as a whole with the message shown, so line breaks and punctuation count. It is expected
// only when both pages answered with content and neither had the block.
const char16_t kNoAccess[] =
    u"错误原因：\n1.你没有登录你的人人帐号(在登录菜单里登录,登录时需要勾上下次自动登录)\n"
    u"2.你没有该相册的访问权限.";

class RenrenListTest : public RenrenTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(RenrenListTest, TakesTheListFromTheFirstPageThatHasIt) {
    const ListCase& c = GetParam();
    const QString relatives = QStringLiteral("/photo/600900/album/relatives?curpage=1");
    const QString homeBox = QStringLiteral("/photo/600900?from=homeleft&__view=async-html");
    svc.SetResponse(kPhotoHost, relatives, c.relatives);
    if (c.homeBox) svc.SetResponse(kPhotoHost, homeBox, QByteArray(c.homeBox));

    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600900"));

    QStringList names;
    for (int i = 0; i < engine->albums.Count(); ++i)
        names << engine->albums.GetAlbum(i)->strName;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(view.MessageTexts(), c.message ? QStringList{QString::fromUtf16(c.message)} : QStringList());
    QStringList expected = {kPhotoHost + u' ' + relatives};
    if (c.homeBox) expected << kPhotoHost + u' ' + homeBox;
    EXPECT_EQ(Requests(), expected);
}

// The cases separate an empty answer from one without the block. An empty list page ends the
// listing at once, without asking the home box; a page lacking the block leads to the home box.
// There, an empty answer is quiet, but content without the block brings the message. A block with
// no entries counts as found, so nothing further is asked.
INSTANTIATE_TEST_SUITE_P(
    Pages, RenrenListTest,
    ::testing::Values(
        ListCase{"HomeBoxWhenTheListLacksTheBlock",
                 kNoBlock,
                 "<title>人人网 - 测试者的相册</title><div class=\"first-page clearfix\"><ul>"
                 "<li><a href=\"http://photo.renren.com/photo/600900/album-1\"></a><span "
                 "class=\"album-name\">旧照片</span></li></ul>",
                 {QStringLiteral("旧照片")},
                 nullptr},
        ListCase{"NeitherPageHasTheBlock", kNoBlock, "<html><body>没有权限</body></html>", {}, kNoAccess},
        ListCase{"AnEmptyHomeBoxEndsQuietly", kNoBlock, "", {}, nullptr},
        ListCase{"AnEmptyListEndsQuietly", QByteArray(), nullptr, {}, nullptr},
        ListCase{"ABlockWithoutEntriesListsNothing", ListPage(QString()), nullptr, {}, nullptr}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.label); });

// One entry of the list and the record it gives.
struct EntryCase {
    const char* label;
    // The inside of one list item; the test adds the <li> tags and the surrounding page.
    const char16_t* entry;
    const char16_t* name;
    int count;
    int flags;
    QString key;
    QString cover;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class RenrenEntryTest : public RenrenTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(RenrenEntryTest, FillsTheRecordFromTheEntry) {
    const EntryCase& c = GetParam();
    svc.SetResponse(kPhotoHost, QStringLiteral("/photo/600900/album/relatives?curpage=1"),
                    ListPage(QStringLiteral("<li>") + QString::fromUtf16(c.entry) + QStringLiteral("</li>")));

    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600900"));

    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->nCount, c.count);
    EXPECT_EQ(r->nFlags, c.flags);
    EXPECT_EQ(r->strKey, c.key);
    EXPECT_EQ(r->strCover, c.cover);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("测试者"));
}

const QString kA = QStringLiteral("http://photo.renren.com/photo/600900/album-1");
const QString kC = QStringLiteral("http://fmn.rrimg.com/c.jpg");

// The count is trimmed, so " 12 " gives 12, and a missing one gives 0. An icon inside the name
// replaces its text: "x" after the userhead icon becomes 头像相册. The password icon also sets the
// flag to 1. Where the icon text opens the name, the text is kept, its double quotes are dropped
// and the flag stays 0. In the last case the cover is still found, but the earlier 5 is lost and
// the count is 0.
INSTANTIATE_TEST_SUITE_P(
    Entries, RenrenEntryTest,
    ::testing::Values(
        EntryCase{"Plain",
                  u"<a href=\"http://photo.renren.com/photo/600900/album-1\"><img "
                  u"data-src=\"http://fmn.rrimg.com/c.jpg\"/></a><div class=\"photo-num\"> 12 </div><span "
                  u"class=\"album-name\">旅行</span>",
                  u"旅行", 12, 0, kA, kC},
        EntryCase{"NoCountIsZero",
                  u"<a href=\"http://photo.renren.com/photo/600900/album-1\"><img "
                  u"data-src=\"http://fmn.rrimg.com/c.jpg\"/></a><span class=\"album-name\">旅行</span>",
                  u"旅行", 0, 0, kA, kC},
        EntryCase{"HeadPictures",
                  u"<a href=\"http://photo.renren.com/photo/600900/album-1\"></a><span "
                  u"class=\"album-name\"><i class=\"userhead\"></i>x</span>",
                  u"头像相册", 0, 0, kA, QString()},
        EntryCase{"Phone",
                  u"<a href=\"http://photo.renren.com/photo/600900/album-1\"></a><span "
                  u"class=\"album-name\"><b class=\"phone-up\"></b></span>",
                  u"手机相册", 0, 0, kA, QString()},
        EntryCase{
            "Password",
            u"<a href=\"http://photo.renren.com/photo/600900/album-1\"></a><div class=\"photo-num\">3</div>"
            u"<span class=\"album-name\"><i class=\"password\"></i></span>",
            u"加密相册", 3, 1, kA, QString()},
        // The icons count only from the name's second character on.
        EntryCase{"IconAtTheStartIsNoIcon",
                  u"<a href=\"http://photo.renren.com/photo/600900/album-1\"></a><span "
                  u"class=\"album-name\">class=\"password\" 笔记</span>",
                  u"class=password 笔记", 0, 0, kA, QString()},
        // Values are found only in the site's order: a count written before the cover is not seen.
        EntryCase{
            "CountBeforeTheCoverIsNotSeen",
            u"<a href=\"http://photo.renren.com/photo/600900/album-1\"></a><div class=\"photo-num\">5</div>"
            u"<img data-src=\"http://fmn.rrimg.com/c.jpg\"/><span class=\"album-name\">旅行</span>",
            u"旅行", 0, 0, kA, kC}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

TEST_F(RenrenTest, APastedAlbumAddressIsListedAsThatOneAlbum) {
    ListRenrenAlbums(engine->ListingContext(), AlbumAddress(700001));

    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QStringLiteral("西湖游记"));
    EXPECT_EQ(r->strKey, AlbumAddress(700001));
    EXPECT_TRUE(r->strCover.isEmpty());
    EXPECT_EQ(r->nCount, 4);
    EXPECT_EQ(r->nFlags, 0);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("柯文"));
    EXPECT_EQ(Requests(), QStringList{OnPhotoHost(AlbumAddress(700001))});
}

struct AlbumPageCase {
    const char* label;
    QString page;
    // Number of albums expected, 0 or 1. The user folder is checked in both cases, since the owner
    // is taken from the page even when its title is refused.
    int records;
    const char16_t* userFolder;
    // Null means the name is not compared, as for the title of three hundred characters, where
    // only acceptance of the page matters.
    const char16_t* name;
};
void PrintTo(const AlbumPageCase& c, std::ostream* os) {
    *os << c.label;
}

class RenrenAlbumPageTest : public RenrenTest, public ::testing::WithParamInterface<AlbumPageCase> {};

TEST_P(RenrenAlbumPageTest, ReadsTheOwnerAndTheTitleOfAnAlbumPage) {
    const AlbumPageCase& c = GetParam();
    svc.SetResponse(kPhotoHost, QStringLiteral("/photo/600900/album-5"), c.page.toUtf8());

    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("http://photo.renren.com/photo/600900/album-5"));

    ASSERT_EQ(engine->albums.Count(), c.records);
    EXPECT_EQ(engine->memo.userFolder, QString::fromUtf16(c.userFolder));
    if (c.records && c.name) {
        EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QString::fromUtf16(c.name));
    }
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The last two cases fix the limit on the title's length: 300 characters still make an album, 301
// make none. The owner 甲 is expected in both, and the refused page brings no message either.
INSTANTIATE_TEST_SUITE_P(
    Pages, RenrenAlbumPageTest,
    ::testing::Values(
        // Viewing one's own album: the first entry is the menu; the owner is the guest field.
        AlbumPageCase{"OwnAlbum",
                      QStringLiteral("<ul><li>我的相册</li></ul><input id=\"guestName\" value=\"本人\" />"
                                     "<div class=\"ablum-infor\"><h1>自拍<span>(2张)</span></h1></div>"),
                      1, u"本人", u"自拍"},
        AlbumPageCase{"TitleOfThreeHundredCharacters",
                      QStringLiteral("<li>甲</li><div class=\"ablum-infor\"><h1>") + QString(300, u'长') +
                          QStringLiteral("<span>(1张)</span></h1></div>"),
                      1, u"甲", nullptr},
        AlbumPageCase{"ALongerTitleIsNoAlbumPage",
                      QStringLiteral("<li>甲</li><div class=\"ablum-infor\"><h1>") + QString(301, u'长') +
                          QStringLiteral("<span>(1张)</span></h1></div>"),
                      0, u"甲", nullptr}),
    [](const ::testing::TestParamInfo<AlbumPageCase>& info) { return std::string(info.param.label); });

TEST_F(RenrenTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600100"));
    EXPECT_EQ(engine->albums.Count(), 1);
}

// One expected picture: its final address and the file name the job holds for it. The name carries
// no album folder at this stage; the finished download has the files in one folder per album.
struct Item {
    QString url;
    const char16_t* file;
};

void ExpectItems(const DownloadJob& job, const std::vector<Item>& expected, const QString& headers) {
    ASSERT_EQ(job.Urls().size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job.Urls().at(qsizetype(i)), expected[i].url);
        EXPECT_EQ(job.Paths().at(qsizetype(i)), QString::fromUtf16(expected[i].file));
        EXPECT_EQ(job.Headers().at(qsizetype(i)), headers);
    }
}

TEST_F(RenrenTest, PhotoListTakesLargePicturesAndCarriesTheListAsReferer) {
    ListSampleUser();
    ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖游记"))), IndexOf(QStringLiteral("西湖游记")));

    // An original and an xlarge picture as listed; a reduced one from the last box of its
    // large-picture page; one without such a page stays as listed and, without a title,
    // is named after the album.
    ExpectItems(engine->job,
                {{kPictures + QStringLiteral("700001/original_duanqiao.jpg"), u"断桥残雪.jpg"},
                 {kPictures + QStringLiteral("700001/xlarge_sudi.jpg"), u"苏堤春晓.jpg"},
                 {kPictures + QStringLiteral("700001/large_leifeng.jpg"), u"雷峰夕照.jpg"},
                 {kPictures + QStringLiteral("700001/head_hupan.jpg"), u"西湖游记.jpg"}},
                QStringLiteral("Referer: ") + PictureList(700001));
    const QStringList expected = {
        OnPhotoHost(AlbumAddress(700001)),
        OnPhotoHost(PictureList(700001)),
        QStringLiteral("photo.renren.com /photo/600100/photo-800013/large?xtype=album"),
        QStringLiteral("photo.renren.com /photo/600100/photo-800014/large?xtype=album"),
    };
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(RenrenTest, AnAlbumKeyWithAQueryListsItsPicturesWithoutTheQuery) {
    svc.SetResponse(
        kPhotoHost, QStringLiteral("/photo/600100/album/relatives?curpage=1"),
        ListPage(QStringLiteral("<li><a href=\"http://photo.renren.com/photo/600100/album-700004?from=list\">"
                                "</a><span class=\"album-name\">x</span></li>")));
    svc.SetResponse(kPhotoHost, QStringLiteral("/photo/600100/album-700004?from=list"),
                    "<div class=\"ablum-infor\"><h1>毕业照<span>(2张)</span></h1></div>");
    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600100"));
    ASSERT_EQ(engine->albums.Count(), 1);
    svc.ClearRequests();

    ListRenrenPhotos(engine->PhotoContext(0), 0);

    EXPECT_EQ(engine->job.Urls().size(), 2);
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QStringLiteral("毕业照"));
    const QStringList expected = {QStringLiteral("photo.renren.com /photo/600100/album-700004?from=list"),
                                  OnPhotoHost(PictureList(700004))};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(RenrenTest, AlbumsAreRenamedAfterTheirPagesAndTwoOfOneTitleStayApart) {
    ListSampleUser();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    for (const char16_t* listed : {u"毕业照(上)", u"毕业照(下)", u"加密相册", u"手机相册"}) {
        ClearJob();
        const int index = IndexOf(QString::fromUtf16(listed));
        ASSERT_GE(index, 0);
        ListRenrenPhotos(engine->PhotoContext(index), index);
    }
    QStringList names;
    for (int i = 0; i < engine->albums.Count(); ++i)
        names << engine->albums.GetAlbum(i)->strName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("西湖游记"), QStringLiteral("头像相册"),
                                  QStringLiteral("私人旅行"), QStringLiteral("毕业照"),
                                  QStringLiteral("1 毕业照"), QStringLiteral("手机相册")}));
}

TEST_F(RenrenTest, ASecondCallForTheSameAlbumKeepsItsNameAndAsksNoAlbumPage) {
    ListSampleUser();
    const int index = IndexOf(QStringLiteral("西湖游记"));
    ListRenrenPhotos(engine->PhotoContext(index), index);
    ASSERT_EQ(engine->job.Urls().size(), 4);
    svc.ClearRequests();

    // Pictures already in the job: the album page is not read again.
    ListRenrenPhotos(engine->PhotoContext(index), index);
    EXPECT_EQ(engine->job.Urls().size(), 8);
    ASSERT_FALSE(Requests().isEmpty());
    EXPECT_EQ(Requests().front(), OnPhotoHost(PictureList(700001)));
    EXPECT_EQ(engine->albums.GetAlbum(index)->strName, QStringLiteral("西湖游记"));
}

// The album page's title replaces the listed name even when the page has none: the
// album then gets the time-stamp name an album listed without a name gets, and its
// untitled pictures are described by that name.
TEST_F(RenrenTest, AnAlbumPageWithoutTitleGivesTheAlbumATimeStampName) {
    ListSampleUser();
    svc.SetResponse(kPhotoHost, QStringLiteral("/photo/600100/album-700004"),
                    "<html><body>维护中</body></html>");
    svc.SetResponse(
        kPhotoHost, QStringLiteral("/photo/600100/album-700004/bypage/ajax?curPage=0&pagenum=65535"),
        "{\"photoList\":[{\"position\":0,\"largeUrl\":\"http:\\/\\/fmn.rrimg.com\\/fmn\\/600100\\/"
        "700004\\/original_heying1.jpg\",\"title\":\"\",\"photoId\":\"800041\"}]}",
        "application/json");

    ListRenrenPhotos(engine->PhotoContext(3), 3);

    const QString name = engine->albums.GetAlbum(3)->strName;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(name).hasMatch()) << name.toStdString();
    ASSERT_EQ(engine->job.Urls().size(), 1);
    EXPECT_EQ(engine->job.Paths().at(0), name + QStringLiteral(".jpg"));
}

struct PhotoFailureCase {
    const char* label;
    QString path;    // the answer that is replaced
    QByteArray body; // by this body
    // The requests expected before the lister gives up; they show at which step it stopped.
    QStringList requests;
};
void PrintTo(const PhotoFailureCase& c, std::ostream* os) {
    *os << c.label;
}

class RenrenPhotoFailureTest : public RenrenTest, public ::testing::WithParamInterface<PhotoFailureCase> {};

TEST_P(RenrenPhotoFailureTest, EndsTheAlbumQuietly) {
    const PhotoFailureCase& c = GetParam();
    ListSampleUser();
    svc.SetResponse(kPhotoHost, c.path, c.body, "application/json");

    ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("毕业照(上)"))), IndexOf(QStringLiteral("毕业照(上)")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_EQ(Requests(), c.requests);
}

// An empty album page stops the album before its picture list is asked for. An empty picture list,
// or one that holds an error and no pictures, stops it one request later. None of the three brings
// a message or leaves a picture in the job.
INSTANTIATE_TEST_SUITE_P(
    Failures, RenrenPhotoFailureTest,
    ::testing::Values(
        PhotoFailureCase{"EmptyAlbumPage",
                         QStringLiteral("/photo/600100/album-700004"),
                         QByteArray(),
                         {OnPhotoHost(AlbumAddress(700004))}},
        PhotoFailureCase{"EmptyPictureList",
                         QStringLiteral("/photo/600100/album-700004/bypage/ajax?curPage=0&pagenum=65535"),
                         QByteArray(),
                         {OnPhotoHost(AlbumAddress(700004)), OnPhotoHost(PictureList(700004))}},
        PhotoFailureCase{"PictureListWithoutPictures",
                         QStringLiteral("/photo/600100/album-700004/bypage/ajax?curPage=0&pagenum=65535"),
                         "{\"error\":\"请先登录\"}",
                         {OnPhotoHost(AlbumAddress(700004)), OnPhotoHost(PictureList(700004))}}),
    [](const ::testing::TestParamInfo<PhotoFailureCase>& info) { return std::string(info.param.label); });

TEST_F(RenrenTest, AnEmptyAlbumAddsNothing) {
    ListSampleUser();
    ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("手机相册"))), IndexOf(QStringLiteral("手机相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(RenrenTest, DecliningThePasswordAsksNothingOfTheSite) {
    ListSampleUser();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);

    ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("加密相册"))), IndexOf(QStringLiteral("加密相册")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    const auto messages = view.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("加密相册,是否输入密码"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));
    EXPECT_EQ(engine->albums.GetAlbum(2)->strName, QStringLiteral("加密相册"));
}

TEST_F(RenrenTest, ThePasswordIsEnteredOnTheAlbumsPrivatePageBeforeAnyRequest) {
    ListSampleUser();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    qsizetype requestsWhileOpen = -1;
    view.SetLoginCallback([&](const QString&) {
        requestsWhileOpen = svc.Requests().size();
        return int(IDCANCEL);
    });

    ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("加密相册"))), IndexOf(QStringLiteral("加密相册")));

    EXPECT_EQ(view.LoginAddresses(), QStringList{AlbumAddress(700003) + QStringLiteral("/private")});
    EXPECT_EQ(requestsWhileOpen, 0);
    ExpectItems(engine->job, {{kPictures + QStringLiteral("700003/original_haibian.jpg"), u"海边.jpg"}},
                QStringLiteral("Referer: ") + PictureList(700003));
    EXPECT_EQ(engine->albums.GetAlbum(2)->strName, QStringLiteral("私人旅行"));
}

// Offline, the login window's pages stand in for a login and a password: opening them
// leaves the cookies the site would set, and the program's later requests carry them.
TEST_F(RenrenTest, TheSampleLoginAndPasswordPagesLeaveTheirCookiesForLaterRequests) {
    CookieStore::Instance().Clear();
    ST_URLREQUEST req(QString(), QString(), 30000);
    KeptAnswerClient source;
    for (const QString& page : {Hosts::kLoginRenren, AlbumAddress(700003) + QStringLiteral("/private")}) {
        req.strUrl = page;
        ASSERT_TRUE(source.Fetch(req)) << page.toStdString();
        EXPECT_EQ(source.answer.status, 200) << page.toStdString();
    }
    QStringList names;
    for (const StoredCookie& cookie : CookieStore::Instance().AllCookies())
        names << cookie.domain + u' ' + cookie.name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".renren.com albumpass_700003"),
                                  QStringLiteral(".renren.com id"), QStringLiteral(".renren.com t")}));

    svc.ClearRequests();
    ListRenrenAlbums(engine->ListingContext(), QStringLiteral("600100"));
    ASSERT_EQ(svc.Requests().size(), 1);
    const QByteArray sent = svc.Requests()[0].Header("Cookie");
    for (const char* name : {"t=", "id=", "albumpass_700003="})
        EXPECT_TRUE(sent.contains(name)) << name;
    CookieStore::Instance().Clear();
}

TEST_F(RenrenTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ListSampleUser();
        ClearJob();
        engine->stop.Request();
        ListRenrenPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖游记"))), IndexOf(QStringLiteral("西湖游记")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        engine->stop.Reset();
        engine->albums.ClearAlbums();
    }
}

// What the demo download writes under the user's folder: file, sample picture.
const std::vector<ExpectedFile> kDemoFiles = {
    {u"西湖游记/断桥残雪.jpg", "duanqiao.jpg"}, {u"西湖游记/苏堤春晓.jpg", "sudi.jpg"},
    {u"西湖游记/雷峰夕照.jpg", "leifeng.jpg"},  {u"西湖游记/西湖游记.jpg", "hupan.jpg"},
    {u"头像相册/旧头像.jpg", "touxiang1.jpg"},  {u"头像相册/新头像.jpg", "touxiang2.png"},
    {u"私人旅行/海边.jpg", "haibian.jpg"},      {u"毕业照/合影.jpg", "heying1.jpg"},
    {u"毕业照/合影 (1).jpg", "heying2.jpg"},    {u"1 毕业照/合影.jpg", "heying3.jpg"},
    {u"1 毕业照/合影 (1).jpg", "heying4.jpg"},
};

// Nothing else: the empty album makes no folder, and no picture overwrote another.
void ExpectDemoFiles(const QString& userFolder) {
    // The expected files show two ways of keeping names apart: a repeated picture title within an
    // album gets " (1)" after it, while a repeated album title gets "1 " in front. 新头像.jpg is
    // compared with a PNG sample, so the extension on disk need not match the picture's format.
    ExpectFiles(userFolder, QStringLiteral("renren/pictures"), kDemoFiles);
}

TEST_F(RenrenTest, DownloadsTheSampleUsersAlbumsThroughTheController) {
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    // Goes through the default site table and the demo address, so this test also covers how the
    // site is chosen, which the direct calls above leave out.
    auto controller = OpenController(SiteTable::Default(), DemoAddress(SITE_RENREN));
    ASSERT_EQ(view.SelectedSite(), int(SITE_RENREN));

    controller->OnGetAlbums();
    // The command's work is finished only after WaitIdle; the album count and the control texts
    // must not be read before it. The same holds for the download below.
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 6);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共6个)"));
    EXPECT_EQ(controller->siteVariant.load(), 0);
    // Drops the listing's requests, so the loop over the log below sees the download alone.
    svc.ClearRequests();

    controller->OnDownload();
    controller->WaitIdle();

    ExpectDemoFiles(saveDir.path() + QStringLiteral("/柯文"));
    EXPECT_EQ(view.LoginAddresses(), QStringList{AlbumAddress(700003) + QStringLiteral("/private")});
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));
    // The password album was renamed from its page's title: the list shows that name, the
    // name of its folder, so the user finds it on disk.
    EXPECT_EQ(controller->grid.GetItemText(3, 1), QStringLiteral("私人旅行"));

    // The workers sent every picture with its album's picture list as Referer.
    int pictures = 0;
    for (const SampleRequest& r : svc.Requests()) {
        if (r.host != QStringLiteral("fmn.rrimg.com")) continue;
        ++pictures;
        // The path starts with a slash, so field 0 is empty: in
        // /fmn/600100/700001/original_duanqiao.jpg, field 3 is 700001, the album id from which the
        // expected Referer is built.
        const QString album = r.pathAndQuery.section(u'/', 3, 3);
        EXPECT_EQ(r.Header("Referer"), PictureList(album.toInt()).toUtf8()) << r.pathAndQuery.toStdString();
    }
    // Equal to the number of files written, eleven, so no picture was requested twice and none was
    // left out.
    EXPECT_EQ(pictures, int(std::size(kDemoFiles)));
    controller.reset();
}

// --- corvane-cli, as a user runs it ---

TEST(RenrenCli, DemoDownloadWritesTheSampleAlbumsAndTellsWhereToEnterThePassword) {
    ASSERT_TRUE(QFileInfo(CliProgram()).isExecutable()) << CliProgram().toStdString();
    QTemporaryDir work;
    QTemporaryDir save;
    // The program runs as a process of its own, so the checks can use only its exit code, its
    // error output and the files it leaves. The switch --yes answers the password question, which
    // is why the password album is expected among the files.
    const CliRun r =
        RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("renren"),
                QStringLiteral("--yes"), QStringLiteral("download"), QStringLiteral("--save"), save.path()},
               work.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Login needed at ") + AlbumAddress(700003) +
                               QStringLiteral("/private.")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("enter the album's password there"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--cookies"))) << r.err.toStdString();
    ExpectDemoFiles(QDir(save.path()).filePath(QStringLiteral("柯文")));
}

// The same download without --yes: the password question gets no consent, so that album is
// skipped, while the remaining ones are still saved.
TEST(RenrenCli, WithoutAnswerThePasswordAlbumIsLeftOut) {
    QTemporaryDir work;
    QTemporaryDir save;
    const CliRun r = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("renren"),
                             QStringLiteral("download"), QStringLiteral("--save"), save.path()},
                            work.path());
    // The password album is left out: the run is incomplete and says so.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"加密相册\": skipped (a password is needed"))) << r.err.toStdString();
    const QStringList files = FilesUnder(QDir(save.path()).filePath(QStringLiteral("柯文")));
    // One file fewer than in the full run, ten instead of eleven, because the password album holds
    // a single picture. The next check makes sure that this is the one left out.
    EXPECT_EQ(files.size(), qsizetype(std::size(kDemoFiles)) - 1);
    EXPECT_FALSE(files.contains(QStringLiteral("私人旅行/海边.jpg")));
    EXPECT_FALSE(r.err.contains(QStringLiteral("Login needed"))) << r.err.toStdString();
}

} // namespace
