// The Poco adapters against the bundled sample service: the album and photo lists of the
// sample user (paged, password albums marked, preview suffixes dropped), the page lists of
// two page shapes with their entry pages, the ends of paging, stops, and whole downloads
// through the controller as a user starts them.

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
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace {

using namespace sitetest;

// This ID is also written out inside kAlbumList, kPhotoList and kWorksAddress, so a change here
// has to be made in those literals too.
const QString kUser = QStringLiteral("66880001");
// Host, one space, then path with query: the shape of a Requests() entry, not a web address. The
// tests append the page number, so page 2 is this text followed by "2".
const QString kAlbumList = QStringLiteral("my.poco.cn /album/album_show_all.htx&user_id=66880001&p=");
// An album's strKey is this prefix plus the hash taken from its box. The photo lister later asks
// for that key with "&do=Plist&p=" and a page number behind it.
const QString kPhotoList =
    QStringLiteral("http://my.poco.cn/album/album_show_photo_list.php?user_id=66880001&set_hash=");
const QString kWorksAddress = QStringLiteral("http://my.poco.cn/works/works_list.php?user_id=66880001");
// A topic address pasted with its own page number, used by the whole-download case. The direct
// listing test passes the same address with that parameter already renamed to zvx, so that the p=
// the lister appends is the only one.
const QString kTopicAddress = QStringLiteral("http://photo.poco.cn/special/topic.php?topic_id=88&p=2");

QByteArray SamplePicture(const QString& name) {
    return ReadSample(QStringLiteral("poco/pictures/") + name);
}

// Fixture that fills the site table with both pairs of listers. Most tests call a lister directly
// on the dialog's context; the download tests hand the table to a controller, which picks the pair
// itself.
class PocoTest : public SiteTest {
protected:
    PocoTest() : SiteTest(SITE_POCO) {
        // The second argument is the variant number the controller reports in siteVariant: 0 for
        // the user's albums, 1 for page lists. DownloadCase::variant relies on these two numbers.
        sites.Set(SITE_POCO, 0, ListPocoAlbums, ListPocoPhotos);
        sites.Set(SITE_POCO, 1, ListPocoPageAlbums, ListPocoPagePhotos);
    }

    // Fills the album list for the photo tests, which then find their album by name with IndexOf.
    // The 4 matches the four records checked in the listing test below.
    void ListSampleUser() { ListFirst(ListPocoAlbums, kUser, 4); }
};

TEST_F(PocoTest, ListsTheSampleUsersAlbumsOverBothPages) {
    ListPocoAlbums(engine->ListingContext(), kUser);

    const QString covers = QStringLiteral("http://img1.poco.cn/mypoco/myphoto/");
    const struct {
        const char16_t* name;
        const char* hash;
        QString cover;
        int flags;
    } expected[] = {
        {u"西湖春色", "a1b2c3d4", covers + QStringLiteral("20130401/66880001/xihu_cover_165.jpg"), 0},
        // The box without a title is skipped; the password album is only marked.
        {u"私人收藏", "e5f6a7b8", covers + QStringLiteral("20130401/66880001/lock_165.jpg"), 1},
        {u"街头速写", "c9d0e1f2", covers + QStringLiteral("20130402/66880001/street_165.jpg"), 0},
        {u"空相册", "11223344", covers + QStringLiteral("20130402/66880001/empty_165.jpg"), 0},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, kPhotoList + QLatin1String(expected[i].hash));
        EXPECT_EQ(r->strCover, expected[i].cover);
        EXPECT_EQ(r->nCount, -1);
        EXPECT_EQ(r->nFlags, expected[i].flags);
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("光影行者"));
    EXPECT_EQ(Requests(), (QStringList{kAlbumList + u'1', kAlbumList + u'2'}));
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

// One album box of a made-up user's single list page, and the record it gives (no name:
// no record).
struct BoxCase {
    // The label serves twice: as the suffix of the test name and as the text PrintTo writes.
    const char* label;
    const char16_t* box;
    // Null means the box must give no record; hash, cover and flags are then not looked at.
    const char16_t* name;
    // The second quoted value of the box's onclick, which ends the expected strKey: for
    // open('view', 'h1') it is h1.
    const char* hash;
    const char* cover;
    int flags;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BoxCase. Without it a failure would show the raw bytes of the struct instead of the label.
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.label;
}

// WithParamInterface adds only the parameter, because PocoTest already brings the test base class;
// TestWithParam would bring in a second one.
class PocoBoxTest : public PocoTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(PocoBoxTest, FillsTheRecordFromTheBox) {
    const BoxCase& c = GetParam();
    svc.SetResponse(
        QStringLiteral("my.poco.cn"), QStringLiteral("/album/album_show_all.htx&user_id=7&p=1"),
        ToGbk(QStringLiteral("<script>var u={userName:'试用'};</script><li><div class=\"img_box\">") +
              QString::fromUtf16(c.box) + QStringLiteral("</div></li><li>end</li>")));

    ListPocoAlbums(engine->ListingContext(), QStringLiteral("7"));

    EXPECT_EQ(Requests(), QStringList{QStringLiteral("my.poco.cn /album/album_show_all.htx&user_id=7&p=1")});
    if (!c.name) {
        EXPECT_EQ(engine->albums.Count(), 0);
        return;
    }
    ASSERT_EQ(engine->albums.Count(), 1);
    const ST_PERLISTRECORD* r = engine->albums.GetAlbum(0);
    EXPECT_EQ(r->strName, QString::fromUtf16(c.name));
    EXPECT_EQ(r->strKey,
              QStringLiteral("http://my.poco.cn/album/album_show_photo_list.php?user_id=7&set_hash=") +
                  QLatin1String(c.hash));
    EXPECT_EQ(r->strCover, QLatin1String(c.cover));
    EXPECT_EQ(r->nFlags, c.flags);
    EXPECT_EQ(r->nCount, -1);
}

// The flag depends on where "pwd" stands in the first quoted value: in 'view_pwd' it begins at
// index 5 and gives flag 1, in 'pwd' it begins at index 0 and gives flag 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PocoBoxTest,
    ::testing::Values(
        BoxCase{"Public",
                u"<a onclick=\"open('view', 'h1');\"><img src=\"http://i/c.jpg\" title=\"公开\"/></a>",
                u"公开", "h1", "http://i/c.jpg", 0},
        BoxCase{"PasswordKind",
                u"<a onclick=\"open('view_pwd', 'h2');\"><img src=\"http://i/c.jpg\" title=\"锁\"/>", u"锁",
                "h2", "http://i/c.jpg", 1},
        // "pwd" at the very start of the first quoted value is no password mark.
        BoxCase{"PwdAtTheStartIsNoMark",
                u"<a onclick=\"open('pwd', 'h3');\"><img src=\"http://i/c.jpg\" title=\"开\"/>", u"开", "h3",
                "http://i/c.jpg", 0},
        BoxCase{"NoTitleIsSkipped", u"<a onclick=\"open('view', 'h4');\"><img src=\"http://i/c.jpg\"/>",
                nullptr, "", "", 0},
        BoxCase{"EmptyTitleIsSkipped",
                u"<a onclick=\"open('view', 'h5');\"><img src=\"http://i/c.jpg\" title=\"\"/>", nullptr, "",
                "", 0},
        // Values are found only in the page's order: the cover is looked for first, and a
        // title before it is passed over, so the box counts as untitled.
        BoxCase{"TitleBeforeCoverIsNotSeen",
                u"<a onclick=\"open('view', 'h6');\"><img title=\"后\" src=\"http://i/c.jpg\"/>", nullptr, "",
                "", 0}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.label); });

TEST_F(PocoTest, APageWithoutBoxesOrOwnerGivesNoAlbumAndATimeStampFolder) {
    svc.SetResponse(QStringLiteral("my.poco.cn"), QStringLiteral("/album/album_show_all.htx&user_id=7&p=1"),
                    "<html><body>no such user</body></html>");

    ListPocoAlbums(engine->ListingContext(), QStringLiteral("7"));

    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(engine->memo.userFolder).hasMatch())
        << engine->memo.userFolder.toStdString();
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(PocoTest, AnEmptyAnswerEndsTheListing) {
    svc.SetResponse(QStringLiteral("my.poco.cn"), QStringLiteral("/album/album_show_all.htx&user_id=7&p=1"),
                    "");
    ListPocoAlbums(engine->ListingContext(), QStringLiteral("7"));
    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(engine->memo.userFolder.isEmpty());
    EXPECT_EQ(Requests().size(), 1);
}

// A server that answers every page number past the end with its last page, which still
// links to a next page: the listing ends at the first page that only repeats.
TEST_F(PocoTest, AListPageThatOnlyRepeatsEndsThePaging) {
    const QByteArray page = ToGbk(QStringLiteral(
        "userName:'回'<div class=\"img_box\"><a onclick=\"o('v', 'h1')\"><img src=\"c\" title=\"一\">"
        "<div class=\"img_box\"><a onclick=\"o('v', 'h2')\"><img src=\"c\" title=\"二\">"
        "<a title=\"下一页\">下一页</a>"));
    for (const char* n : {"1", "2", "3"})
        svc.SetResponse(QStringLiteral("my.poco.cn"),
                        QStringLiteral("/album/album_show_all.htx&user_id=7&p=") + QLatin1String(n), page);

    ListPocoAlbums(engine->ListingContext(), QStringLiteral("7"));

    EXPECT_EQ(engine->albums.Count(), 2);
    EXPECT_EQ(Requests().size(), 2);
}

// The owner's name is read first and consumes the text up to it: on page 1 only what
// follows the name is searched for entries; later pages are read whole.
TEST_F(PocoTest, TheFirstPageIsReadBehindTheOwnersName) {
    const struct {
        const char* label;
        void (*lister)(SiteContext&, const QString&);
        QString input;
        QString host;
        QString path;
        QString entryA, entryB, entryC;
    } cases[] = {
        {"albums", ListPocoAlbums, QStringLiteral("7"), QStringLiteral("my.poco.cn"),
         QStringLiteral("/album/album_show_all.htx&user_id=7&p="),
         QStringLiteral("<div class=\"img_box\"><a onclick=\"o('v', 'ha')\"><img src=\"c\" title=\"甲\">"),
         QStringLiteral("<div class=\"img_box\"><a onclick=\"o('v', 'hb')\"><img src=\"c\" title=\"乙\">"),
         QStringLiteral("<div class=\"img_box\"><a onclick=\"o('v', 'hc')\"><img src=\"c\" title=\"丙\">")},
        {"page list", ListPocoPageAlbums, QStringLiteral("http://photo.poco.cn/l?a=1"),
         QStringLiteral("photo.poco.cn"), QStringLiteral("/l?a=1&p="),
         QStringLiteral("<p class=\"title\"><a href=\"http://x/a\">甲</a></p>"),
         QStringLiteral("<p class=\"title\"><a href=\"http://x/b\">乙</a></p>"),
         QStringLiteral("<p class=\"title\"><a href=\"http://x/c\">丙</a></p>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        engine->albums.ClearAlbums();
        engine->memo.userFolder.clear();
        svc.ClearRequests();
        svc.SetResponse(c.host, c.path + u'1',
                        ToGbk(c.entryA + QStringLiteral("userName:'主人'") + c.entryB +
                              QStringLiteral("<a title=\"下一页\">下一页</a>")));
        svc.SetResponse(c.host, c.path + u'2',
                        ToGbk(c.entryC + QStringLiteral("userName:'别人'") + c.entryA));

        c.lister(engine->ListingContext(), c.input);

        QStringList names;
        for (int i = 0; i < engine->albums.Count(); ++i)
            names << engine->albums.GetAlbum(i)->strName;
        EXPECT_EQ(names, (QStringList{QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("甲")}));
        EXPECT_EQ(engine->memo.userFolder, QStringLiteral("主人"));
        EXPECT_EQ(Requests(), (QStringList{c.host + u' ' + c.path + u'1', c.host + u' ' + c.path + u'2'}));
    }
}

TEST_F(PocoTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListPocoAlbums(engine->ListingContext(), kUser);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests(), QStringList{kAlbumList + u'1'});
}

TEST_F(PocoTest, PhotoListDropsThePreviewSuffixAndPagesToTheEnd) {
    ListSampleUser();
    ListPocoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖春色"))), IndexOf(QStringLiteral("西湖春色")));

    // Titles are trimmed; a picture without a title is named after its album.
    const QString base = QStringLiteral("http://img2.poco.cn/mypoco/myphoto/20130401/66880001/");
    ExpectItems(engine->job, {
                              {base + QStringLiteral("duanqiao.jpg"), u"断桥.jpg"},
                              {base + QStringLiteral("sudi.jpg"), u"苏堤.jpg"},
                              {base + QStringLiteral("leifeng.jpg"), u"西湖春色.jpg"},
                          });
    const QString list =
        QStringLiteral("my.poco.cn /album/album_show_photo_list.php?user_id=66880001&set_hash="
                       "a1b2c3d4&do=Plist&p=");
    EXPECT_EQ(Requests(), (QStringList{list + u'1', list + u'2'}));
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(PocoTest, EverySizeSuffixOfAnAddressIsDropped) {
    ListSampleUser();
    ListPocoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("街头速写"))), IndexOf(QStringLiteral("街头速写")));
    ExpectItems(engine->job,
                {{QStringLiteral("http://img3.poco.cn/mypoco/myphoto.dir/20130402/66880001/jiaoxiang.jpg"),
                  u"街角.jpg"}});
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(PocoTest, AlbumsWithoutPictureBoxesAddNothing) {
    ListSampleUser();
    for (const QString& name : {QStringLiteral("私人收藏"), QStringLiteral("空相册")}) {
        SCOPED_TRACE(name.toStdString());
        svc.ClearRequests();
        ListPocoPhotos(engine->PhotoContext(IndexOf(name)), IndexOf(name));
        EXPECT_TRUE(engine->job.Urls().isEmpty());
        EXPECT_EQ(Requests().size(), 1);
    }
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(PocoTest, APhotoPageThatOnlyRepeatsEndsTheAlbum) {
    AddAlbum(engine.get(), [] {
        ST_PERLISTRECORD r;
        r.strName = QStringLiteral("回");
        r.strKey = QStringLiteral("http://my.poco.cn/album/album_show_photo_list.php?user_id=7&set_hash=h");
        return r;
    }());
    const QByteArray page =
        ToGbk(QStringLiteral("<div class=\"img_box\"><img src=\"http://i/1_165.jpg\" title=\"一\">"
                             "<a title=\"下一页\">下一页</a>"));
    for (const char* n : {"1", "2", "3"})
        svc.SetResponse(QStringLiteral("my.poco.cn"),
                        QStringLiteral("/album/album_show_photo_list.php?user_id=7&set_hash=h&do=Plist&p=") +
                            QLatin1String(n),
                        page);

    ListPocoPhotos(engine->PhotoContext(0), 0);

    ExpectItems(engine->job, {{QStringLiteral("http://i/1.jpg"), u"一.jpg"}});
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(PocoTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    ListSampleUser();
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ResetJob();
        svc.ClearRequests();
        engine->stop.Request();
        ListPocoPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖春色"))), IndexOf(QStringLiteral("西湖春色")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
    }
}

// --- page lists ---

TEST_F(PocoTest, APageListMakesEveryTitledEntryAnAlbum) {
    ListPocoPageAlbums(engine->ListingContext(), kWorksAddress);

    const struct {
        const char16_t* name;
        const char* key;
    } expected[] = {
        {u"湖畔晨光", "http://photo.poco.cn/works/detail-1001.html"},
        {u"古镇夜色", "http://photo.poco.cn/works/detail-1002.html"},
        {u"雪后初晴", "http://photo.poco.cn/works/detail-1003.html"},
    };
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QLatin1String(expected[i].key));
        EXPECT_TRUE(r->strCover.isEmpty());
        EXPECT_EQ(r->nCount, -1);
        EXPECT_EQ(r->nFlags, 0);
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("光影行者"));
    const QString list = QStringLiteral("my.poco.cn /works/works_list.php?user_id=66880001&p=");
    EXPECT_EQ(Requests(), (QStringList{list + u'1', list + u'2'}));
}

TEST_F(PocoTest, APageListOfAnotherShapeSkipsEntriesWithoutTitle) {
    // As the listing thread hands it over: the pasted page number neutralised.
    ListPocoPageAlbums(engine->ListingContext(), QStringLiteral("http://photo.poco.cn/special/topic.php?topic_id=88&zvx=2"));

    QStringList names;
    for (int i = 0; i < engine->albums.Count(); ++i)
        names << engine->albums.GetAlbum(i)->strName;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("石板路"), QStringLiteral("旧门楼"), QStringLiteral("老茶馆")}));
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("专题编辑部"));
    EXPECT_EQ(Requests(),
              QStringList{QStringLiteral("photo.poco.cn /special/topic.php?topic_id=88&zvx=2&p=1")});
}

TEST_F(PocoTest, APageListThatOnlyRepeatsEndsThePagingAndAStopEndsItEarly) {
    const QByteArray page = ToGbk(QStringLiteral("<p class=\"title\"><a href=\"http://x/1\">一</a></p>"
                                                 "<p class=\"title\"><a href=\"http://x/2\">二</a></p>"
                                                 "<a title=\"下一页\">下一页</a>"));
    for (const char* n : {"1", "2", "3"})
        svc.SetResponse(QStringLiteral("photo.poco.cn"), QStringLiteral("/l?a=1&p=") + QLatin1String(n),
                        page);

    ListPocoPageAlbums(engine->ListingContext(), QStringLiteral("http://photo.poco.cn/l?a=1"));
    EXPECT_EQ(engine->albums.Count(), 2);
    EXPECT_EQ(Requests().size(), 2);

    engine->albums.ClearAlbums();
    svc.ClearRequests();
    engine->stop.Request();
    ListPocoPageAlbums(engine->ListingContext(), QStringLiteral("http://photo.poco.cn/l?a=1"));
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 1);
}

// One entry of the page list and what its page gives the download job.
struct EntryCase {
    const char* label;
    const char* key;
    // The expected addresses and file names in page order. An empty list means the page must leave
    // the job empty.
    std::vector<PhotoExpectation> items;
};
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.label;
}

class PocoEntryTest : public PocoTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(PocoEntryTest, TakesThePicturesTheEntryPageNames) {
    const EntryCase& c = GetParam();
    ST_PERLISTRECORD record;
    record.strName = QStringLiteral("条目");
    record.strKey = QLatin1String(c.key);
    AddAlbum(engine.get(), record);

    ListPocoPagePhotos(engine->PhotoContext(0), 0);

    ExpectItems(engine->job, c.items);
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(Requests().value(0),
              QUrl(QLatin1String(c.key)).host() + u' ' + QUrl(QLatin1String(c.key)).path());
}

// These pictures have no titles, so they are named after the entry. The second would clash with
// the first and gets a number: 条目.jpg, then 条目 (1).jpg.
INSTANTIATE_TEST_SUITE_P(
    Entries, PocoEntryTest,
    ::testing::Values(
        // The originals named in the page's script; the script tag's src='...' is no picture.
        EntryCase{"Originals",
                  "http://photo.poco.cn/works/detail-1001.html",
                  {{QStringLiteral("http://img5.poco.cn/works/origin/1001-1.jpg"), u"条目.jpg"},
                   {QStringLiteral("http://img5.poco.cn/works/origin/1001-2.jpg"), u"条目 (1).jpg"}}},
        // Without originals every src='...' of the page is a picture.
        EntryCase{"ImageTags",
                  "http://photo.poco.cn/special/88/item-2001.html",
                  {{QStringLiteral("http://img6.poco.cn/special/88/2001-1.jpg"), u"条目.jpg"},
                   {QStringLiteral("http://img6.poco.cn/special/88/2001-2.jpg"), u"条目 (1).jpg"}}},
        // The sample service does not know this page: its error page names no picture.
        EntryCase{"GonePage", "http://photo.poco.cn/special/88/item-2003.html", {}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.label); });

TEST_F(PocoTest, AStopRequestEndsTheEntryAfterTheNextPicture) {
    ST_PERLISTRECORD record;
    record.strName = QStringLiteral("条目");
    record.strKey = QStringLiteral("http://photo.poco.cn/works/detail-1001.html");
    AddAlbum(engine.get(), record);
    engine->stop.Request();
    ListPocoPagePhotos(engine->PhotoContext(0), 0);
    EXPECT_EQ(engine->job.Urls().size(), 1);
}

// --- the whole road: an address in the input line, 获取相册, 下载 ---

struct DownloadCase {
    // One run from address to files on disk. The owner is the folder expected under saveDir, and
    // the files are all that may lie in it.
    const char* label;
    QString address;
    // Index of the lister pair the controller must choose for the address, as set up in PocoTest.
    int variant;
    const char16_t* owner;
    std::vector<std::pair<const char16_t*, const char*>> files; // path under the owner, sample picture
    int albumsLeft = 0; // albums whose photo list fails (an entry page the site no longer has)
};
void PrintTo(const DownloadCase& c, std::ostream* os) {
    *os << c.label;
}

class PocoDownloadTest : public PocoTest, public ::testing::WithParamInterface<DownloadCase> {};

// Runs the two user actions in order: the download works on the albums that the first action
// listed, so each one is waited for before its result is read.
TEST_P(PocoDownloadTest, DownloadsEveryListedAlbumThroughTheController) {
    const DownloadCase& c = GetParam();
    auto controller = OpenController(sites, c.address);
    ASSERT_EQ(view.SelectedSite(), int(SITE_POCO));

    controller->OnGetAlbums();
    // The listing runs on its own thread. Without this wait the variant and the album count could
    // be read before they are set.
    controller->WaitIdle();
    EXPECT_EQ(controller->siteVariant.load(), c.variant);
    ASSERT_GT(controller->albums.Count(), 0);
    controller->OnDownload();
    controller->WaitIdle();
    // The short text stands only for a complete run. The Topic case has 3 files and 1 failed album
    // and so expects 下载完毕：保存3张，未下载相册1个.
    EXPECT_EQ(view.ControlText(IDC_STATUS1),
              c.albumsLeft == 0 ? QStringLiteral("下载完毕")
                                : QStringLiteral("下载完毕：保存%1张，未下载相册%2个").arg(c.files.size()).arg(c.albumsLeft));

    const QString owner = saveDir.path() + u'/' + QString::fromUtf16(c.owner);
    QStringList expectedFiles;
    for (const auto& [file, sample] : c.files) {
        const QString path = owner + u'/' + QString::fromUtf16(file);
        expectedFiles << QString::fromUtf16(file);
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = SamplePicture(QLatin1String(sample));
        // Guards the comparison below: a sample that could not be read would otherwise equal an
        // empty saved file.
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(saved.readAll(), bytes) << path.toStdString();
    }
    // The loop above finds missing or wrong files; this pass finds surplus ones, such as a file
    // saved twice under a numbered name. Only files are listed, so an empty album folder would not
    // be noticed.
    QStringList onDisk;
    QDirIterator it(owner, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        onDisk << QDir(owner).relativeFilePath(it.next());
    // QDirIterator promises no order, so both lists are sorted before they are compared.
    onDisk.sort();
    expectedFiles.sort();
    EXPECT_EQ(onDisk, expectedFiles);
    controller.reset();
}

// Albums lists four albums but expects files from two: the locked and the empty one add no picture
// and do not count as failed. In Topic the entry 旧门楼 is listed but has no files, and it is the one
// counted in albumsLeft.
INSTANTIATE_TEST_SUITE_P(Demo, PocoDownloadTest,
                         ::testing::Values(DownloadCase{"Albums",
                                                        DemoAddress(SITE_POCO),
                                                        0,
                                                        u"光影行者",
                                                        {{u"西湖春色/断桥.jpg", "duanqiao.jpg"},
                                                         {u"西湖春色/苏堤.jpg", "sudi.jpg"},
                                                         {u"西湖春色/西湖春色.jpg", "leifeng.jpg"},
                                                         {u"街头速写/街角.jpg", "jiaoxiang.jpg"}}},
                                           DownloadCase{"Works",
                                                        kWorksAddress,
                                                        1,
                                                        u"光影行者",
                                                        {{u"湖畔晨光/湖畔晨光.jpg", "w1001-1.jpg"},
                                                         {u"湖畔晨光/湖畔晨光 (1).jpg", "w1001-2.jpg"},
                                                         {u"古镇夜色/古镇夜色.jpg", "w1002-1.jpg"},
                                                         {u"雪后初晴/雪后初晴.jpg", "w1003-1.jpg"}}},
                                           DownloadCase{"Topic",
                                                        kTopicAddress,
                                                        1,
                                                        u"专题编辑部",
                                                        {{u"石板路/石板路.jpg", "t2001-1.jpg"},
                                                         {u"石板路/石板路 (1).jpg", "t2001-2.jpg"},
                                                         {u"老茶馆/老茶馆.jpg", "t2004-1.jpg"}},
                                                        1}),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) {
                             // GoogleTest builds the test name from this, so each label must be
                             // unique in its suite and consist of letters, digits or underscores.
                             return std::string(info.param.label);
                         });

} // namespace
