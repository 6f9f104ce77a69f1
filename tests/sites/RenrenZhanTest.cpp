// The Renren zhan adapter against the bundled sample service: posts listed month by
// month and by tag with their request sequences, the end of paging, the archive's
// failures, the post pages cut to their main part, and whole downloads through the
// controller and through corvane-cli.

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteTestSupport.h"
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

// Host and path are kept apart because SetResponse and SetBehaviour take them as two arguments.
// Requests() joins them again with one space, which is why the expected request lines below read
// "zhan.renren.com /corvanezhan".
const QString kZhanHost = QStringLiteral("zhan.renren.com");
const QString kSite = QStringLiteral("http://zhan.renren.com/corvanezhan");
const QString kTagSite = QStringLiteral("http://zhan.renren.com/corvanezhan?tagId=31");
// The post id is the next path segment after this folder, as in /zhan/500900/3001/a.jpg. The
// controller test relies on that position to find the post a picture belongs to.
const QString kPictures = QStringLiteral("http://fmn.rrfmn.com/zhan/500900/");

QString PostKey(int id) {
    return kSite + QStringLiteral("?gid=") + QString::number(id) + QStringLiteral("&ajax=true");
}
// Builds one line as Requests() reports it. Pages count from 0, so ByTime("201305", 2) is the
// third page of that month.
QString ByTime(const char* month, int page) {
    return QStringLiteral("zhan.renren.com /archive/archiveByTime?site_id=500900&month=") +
           QLatin1String(month) + QStringLiteral("&page=") + QString::number(page);
}
QString ByTag(int page) {
    return QStringLiteral("zhan.renren.com /archive/archiveByTag?site_id=500900&tag_id=31&page=") +
           QString::number(page);
}

// Only the shape can be checked, since the value depends on the clock. Both anchors matter:
// without them a title that merely contains 14 digits would pass.
bool IsTimeStamp(const QString& text) {
    return QRegularExpression(QStringLiteral("^\\d{14}$")).match(text).hasMatch();
}

class RenrenZhanTest : public SiteTest {
protected:
    // The site and the number 10 must be the same in both calls. The controller test uses
    // SiteTable::Default() instead of this table and expects the same variant 10 from it.
    RenrenZhanTest() : SiteTest(SITE_RENREN, 10) {
        sites.Set(SITE_RENREN, 10, ListRenrenZhanAlbums, ListRenrenZhanPhotos);
    }

    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < engine->albums.Count(); ++i)
            names << engine->albums.GetAlbum(i)->strName;
        return names;
    }
    void ListSampleSite() { ListFirst(ListRenrenZhanAlbums, kSite, 5); }
};

TEST_F(RenrenZhanTest, ListsEveryPostMonthByMonthUntilAPageHasNoneOrOnlyRepeats) {
    ListRenrenZhanAlbums(engine->ListingContext(), kSite);

    const struct {
        const char16_t* name;
        int id;
    } expected[] = {{u"西湖晨跑", 3001},
                    {u"龙井问茶", 3002},
                    {u"河坊街小吃", 3003},
                    {u"春日踏青", 3004},
                    {u"随想", 3005}};
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, PostKey(expected[i].id));
        EXPECT_TRUE(r->strCover.isEmpty());
        EXPECT_TRUE(r->strExtra.isEmpty());
        EXPECT_EQ(r->nCount, -1);
        EXPECT_EQ(r->nFlags, 0);
    }
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("柯文的小站"));
    EXPECT_TRUE(engine->memo.subFolder.isEmpty());
    EXPECT_TRUE(view.Messages().isEmpty());

    // 201305 ends at its empty third page; 201304's server repeats its only page for
    // every later number, and the repeat ends that month.
    const QStringList expectedRequests = {
        QStringLiteral("zhan.renren.com /corvanezhan"),
        QStringLiteral("zhan.renren.com /archive?site_id=500900"),
        ByTime("201305", 0),
        ByTime("201305", 1),
        ByTime("201305", 2),
        ByTime("201304", 0),
        ByTime("201304", 1),
    };
    EXPECT_EQ(Requests(), expectedRequests);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate")) << r.pathAndQuery.toStdString();
}

TEST_F(RenrenZhanTest, ATagAddressListsThatTagsPostsIntoTheTagsFolder) {
    ListRenrenZhanAlbums(engine->ListingContext(), kTagSite);

    EXPECT_EQ(Names(), (QStringList{QStringLiteral("西湖晨跑"), QStringLiteral("春日踏青"),
                                    QStringLiteral("河坊街小吃")}));
    EXPECT_EQ(engine->albums.GetAlbum(1)->strKey, PostKey(3004));
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("柯文的小站"));
    EXPECT_EQ(engine->memo.subFolder, QStringLiteral("旅行"));
    const QStringList expected = {QStringLiteral("zhan.renren.com /corvanezhan?tagId=31"), ByTag(0), ByTag(1),
                                  ByTag(2)};
    EXPECT_EQ(Requests(), expected);
}

TEST_F(RenrenZhanTest, TheTagEndsAtTheNextQueryKeyAndTheSitePathAtTheQuery) {
    svc.SetResponse(kZhanHost, QStringLiteral("/other?from=x&tagId=7&page=2"),
                    "<script>var z={name:'别的小站'};</script><a href=\"/archive?site_id=42\">归档</a>"
                    "<li><a class=\"s\" href=\"?tagId=7\">吃</a></li>");
    svc.SetResponse(kZhanHost, QStringLiteral("/archive/archiveByTag?site_id=42&tag_id=7&page=0"),
                    "{\"html\":\"<div id=\\\"feedfeed77\\\"><h3 class=\\\"title\\\">\\u4e00<\\/h3>\"}");

    ListRenrenZhanAlbums(engine->ListingContext(), QStringLiteral("http://zhan.renren.com/other?from=x&tagId=7&page=2"));

    ASSERT_EQ(engine->albums.Count(), 1);
    // Every "feed" goes from the post id.
    EXPECT_EQ(engine->albums.GetAlbum(0)->strKey,
              QStringLiteral("http://zhan.renren.com/other?gid=77&ajax=true"));
    EXPECT_EQ(engine->albums.GetAlbum(0)->strName, QStringLiteral("一"));
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("别的小站"));
    EXPECT_EQ(engine->memo.subFolder, QStringLiteral("吃"));
    EXPECT_EQ(Requests().at(1),
              QStringLiteral("zhan.renren.com /archive/archiveByTag?site_id=42&tag_id=7&page=0"));
}

TEST_F(RenrenZhanTest, APostWithoutTitleGetsATimeStampName) {
    svc.SetResponse(kZhanHost, QStringLiteral("/archive/archiveByTime?site_id=500900&month=201305&page=0"),
                    "{\"html\":\"<div id=\\\"feed3009\\\"><p>\\u65e0\\u9898<\\/p><\\/div>\"}");

    ListRenrenZhanAlbums(engine->ListingContext(), kSite);

    ASSERT_GE(engine->albums.Count(), 1);
    EXPECT_TRUE(IsTimeStamp(engine->albums.GetAlbum(0)->strName))
        << engine->albums.GetAlbum(0)->strName.toStdString();
    EXPECT_EQ(engine->albums.GetAlbum(0)->strKey, PostKey(3009));
}

// One answer replaced, and what the listing still yields.
struct ArchiveCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores, as GoogleTest demands.
    const char* label;
    QString path;
    QByteArray body;
    QStringList names;
    // The number of all requests of the listing, the one with the replaced answer included.
    qsizetype requests;
};
// GoogleTest finds this function through the argument's namespace and uses it in failure output.
// Without it the parameter would be printed as raw bytes.
void PrintTo(const ArchiveCase& c, std::ostream* os) {
    *os << c.label;
}

class RenrenZhanArchiveTest : public RenrenZhanTest, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(RenrenZhanArchiveTest, AFailingPageEndsOnlyWhatItCarries) {
    const ArchiveCase& c = GetParam();
    svc.SetResponse(kZhanHost, c.path, c.body, "application/json");

    ListRenrenZhanAlbums(engine->ListingContext(), kSite);

    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Requests().size(), c.requests) << Requests().join(u'\n').toStdString();
    EXPECT_TRUE(view.Messages().isEmpty());
}

// The request numbers show how far a listing gets. Without a site page it ends after 1, and
// without months after 2; the mark 201212 stands behind the closing section and is not taken. When
// 201305 fails on page 0, the site page, the archive, that page and pages 0 and 1 of 201304 make
// 5.
INSTANTIATE_TEST_SUITE_P(
    Failures, RenrenZhanArchiveTest,
    ::testing::Values(ArchiveCase{"EmptySitePage", QStringLiteral("/corvanezhan"), QByteArray(), {}, 1},
                      ArchiveCase{
                          "EmptyArchive", QStringLiteral("/archive?site_id=500900"), QByteArray(), {}, 2},
                      ArchiveCase{"ArchiveWithoutMonths",
                                  QStringLiteral("/archive?site_id=500900"),
                                  "<div class=\"time_control\"></div></section><a mark=\"201212\"></a>",
                                  {},
                                  2},
                      // The first month's list fails: the next month is still read.
                      ArchiveCase{"EmptyFirstMonth",
                                  QStringLiteral("/archive/archiveByTime?site_id=500900&month=201305&page=0"),
                                  QByteArray(),
                                  {QStringLiteral("春日踏青"), QStringLiteral("随想")},
                                  5},
                      ArchiveCase{"FirstMonthWithoutPosts",
                                  QStringLiteral("/archive/archiveByTime?site_id=500900&month=201305&page=0"),
                                  "{\"code\":1,\"msg\":\"busy\"}",
                                  {QStringLiteral("春日踏青"), QStringLiteral("随想")},
                                  5}),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.label); });

TEST_F(RenrenZhanTest, AStopRequestEndsTheListingAfterTheNextPost) {
    engine->stop.Request();
    ListRenrenZhanAlbums(engine->ListingContext(), kSite);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 3);
}

TEST_F(RenrenZhanTest, PhotoListReadsOnlyThePostsMainPartWithThePostAsReferer) {
    ListSampleSite();
    for (bool gzip : {false, true}) {
        SCOPED_TRACE(gzip);
        engine->job.ClearItems();
        svc.ClearRequests();
        SampleBehaviour behaviour;
        behaviour.gzip = gzip;
        svc.SetBehaviour(kZhanHost, QStringLiteral("/corvanezhan?gid=3001&ajax=true"), behaviour);

        ListRenrenZhanPhotos(engine->PhotoContext(IndexOf(QStringLiteral("西湖晨跑"))), IndexOf(QStringLiteral("西湖晨跑")));

        // The side bar before, the banner between the two main-wrap marks and the
        // footer after the agreement are not the post's; data-src wins over src.
        const QStringList urls = {kPictures + QStringLiteral("3001/a.jpg"),
                                  kPictures + QStringLiteral("3001/b.jpg")};
        EXPECT_EQ(engine->job.Urls(), urls);
        EXPECT_EQ(engine->job.Paths(),
                  (QStringList{QStringLiteral("西湖晨跑.jpg"), QStringLiteral("西湖晨跑 (1).jpg")}));
        const QString referer = QStringLiteral("Referer: ") + PostKey(3001);
        EXPECT_EQ(engine->job.Headers(), (QStringList{referer, referer}));
        EXPECT_EQ(Requests(), QStringList{QStringLiteral("zhan.renren.com /corvanezhan?gid=3001&ajax=true")});
    }
}

TEST_F(RenrenZhanTest, APostWithoutPicturesOrPageAddsNothing) {
    ListSampleSite();
    ListRenrenZhanPhotos(engine->PhotoContext(IndexOf(QStringLiteral("随想"))), IndexOf(QStringLiteral("随想")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());

    svc.SetResponse(kZhanHost, QStringLiteral("/corvanezhan?gid=3002&ajax=true"), QByteArray());
    ListRenrenZhanPhotos(engine->PhotoContext(IndexOf(QStringLiteral("龙井问茶"))), IndexOf(QStringLiteral("龙井问茶")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(RenrenZhanTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    ListSampleSite();
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        engine->job.ClearItems();
        engine->stop.Request();
        ListRenrenZhanPhotos(engine->PhotoContext(IndexOf(QStringLiteral("河坊街小吃"))), IndexOf(QStringLiteral("河坊街小吃")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
    }
    engine->stop.Reset();
}

// What the demo downloads write under the site's folder: file, sample picture.
const std::vector<ExpectedFile> kSiteFiles = {
    {u"西湖晨跑/西湖晨跑.jpg", "3001a.jpg"},         {u"西湖晨跑/西湖晨跑 (1).jpg", "3001b.jpg"},
    {u"龙井问茶/龙井问茶.jpg", "3002.jpg"},          {u"河坊街小吃/河坊街小吃.jpg", "3003a.jpg"},
    {u"河坊街小吃/河坊街小吃 (1).jpg", "3003b.png"}, {u"春日踏青/春日踏青.jpg", "3004.jpg"},
};

TEST_F(RenrenZhanTest, DownloadsATagThroughTheControllerIntoTheSiteAndTagFolders) {
    auto controller = OpenController(SiteTable::Default(), kTagSite);
    ASSERT_EQ(view.SelectedSite(), int(SITE_RENREN));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 3);
    EXPECT_EQ(controller->siteVariant.load(), 10);
    // Drops the listing's requests, so that the check of the Referer below sees the download
    // alone.
    svc.ClearRequests();

    controller->OnDownload();
    controller->WaitIdle();

    // The tag's folder lies inside the site's folder, and each post gets a folder of its own below
    // that.
    ExpectFiles(saveDir.path() + QStringLiteral("/柯文的小站/旅行"), QStringLiteral("renrenzhan/pictures"),
                {{u"西湖晨跑/西湖晨跑.jpg", "3001a.jpg"},
                 {u"西湖晨跑/西湖晨跑 (1).jpg", "3001b.jpg"},
                 {u"春日踏青/春日踏青.jpg", "3004.jpg"},
                 {u"河坊街小吃/河坊街小吃.jpg", "3003a.jpg"},
                 {u"河坊街小吃/河坊街小吃 (1).jpg", "3003b.png"}});
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));

    // The workers sent every picture with its post as Referer.
    int pictures = 0;
    for (const SampleRequest& r : svc.Requests()) {
        if (r.host != QStringLiteral("fmn.rrfmn.com")) continue;
        ++pictures;
        // For /zhan/500900/3001/a.jpg the sections between slashes are "", "zhan", "500900" and
        // "3001", so section 3 is the post id.
        const int post = r.pathAndQuery.section(u'/', 3, 3).toInt();
        EXPECT_EQ(r.Header("Referer"), PostKey(post).toUtf8()) << r.pathAndQuery.toStdString();
    }
    // Without this number the loop would also pass if no picture had been requested at all.
    EXPECT_EQ(pictures, 5);
    controller.reset();
}

// --- corvane-cli, as a user runs it ---

TEST(RenrenZhanCli, DemoDownloadOfTheSampleSiteWritesEveryPostWithPictures) {
    const QString program = CliProgram();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QTemporaryDir work;
    QTemporaryDir save;
    const CliRun run = RunCli({QStringLiteral("--demo"), QStringLiteral("--site"), QStringLiteral("renren"),
                               QStringLiteral("download"), kSite, QStringLiteral("--save"), save.path()},
                              work.path());
    // The exit code says something only about a process that was started and has ended, so both
    // are asserted first.
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    // 随想 has no pictures and therefore no entry in kSiteFiles, which covers the other four posts.
    ExpectFiles(QDir(save.path()).filePath(QStringLiteral("柯文的小站")),
                QStringLiteral("renrenzhan/pictures"), kSiteFiles);
}

} // namespace
