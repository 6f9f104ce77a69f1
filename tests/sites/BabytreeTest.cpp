// The Babytree adapter against the bundled sample service: the paged album list of the
// sample user read up to the reading stop, each picture's large view, the previews it
// falls back to, the ends of paging, stops, and a whole download through the controller.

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
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace sitetest;

// The three constants describe requests of the sample user. kAlbumList has the form in which
// Requests() reports a request, host, space, path, and stops after "pg=", so a test appends the
// page number: kAlbumList + u'2' is the second page of the album list.
const QString kUser = QStringLiteral("u88880001");
const QString kHost = QStringLiteral("www.babytree.com");
const QString kUserPath = QStringLiteral("/user/showuser.php?uid=u88880001&tab=photo");
const QString kAlbumList = QStringLiteral("www.babytree.com /user/showuser.php?uid=u88880001&tab=photo"
                                          "&view=album_list&order=&pg=");

// An album key is a path without the host and without a page number. AlbumKey("301") ends in
// "&view=photo_list&album_id=301"; the tests put kHost in front and "&pg=1" behind to get the
// expected request.
QString AlbumKey(const char* id) {
    return kUserPath + QStringLiteral("&view=photo_list&album_id=") + QLatin1String(id);
}
// The big form belongs to a picture link that ends in "#detail": the adapter is expected to turn
// that ending into "&show=big". A link without it is requested as it stands, which is the form
// with big set to false.
QString PicturePage(const char* id, bool big) {
    return kHost + u' ' + kUserPath + QStringLiteral("&view=photo_detail&photo_id=") + QLatin1String(id) +
           (big ? QStringLiteral("&show=big") : QString());
}

class BabytreeTest : public SiteTest {
protected:
    // The table entry serves the download test, which hands sites to OpenController. The other
    // tests call the two adapter functions directly and do not need it.
    BabytreeTest() : SiteTest(SITE_BABYTREE) {
        sites.Set(SITE_BABYTREE, kAnyVariant, ListBabytreeAlbums, ListBabytreePhotos);
    }

    // Fills dlg->albums with the three sample albums for the picture tests. The requests of this
    // listing do not show up afterwards: the lists those tests compare begin with the first page
    // of the album.
    void ListSampleUser() { ListFirst(ListBabytreeAlbums, kUser, 3); }

    // One album whose picture list is the given page (for every page number).
    void ServeTestAlbum(const QString& page, int pages) {
        ST_PERLISTRECORD record;
        record.strName = QStringLiteral("测试");
        record.strKey = QStringLiteral("/user/showuser.php?uid=t&tab=photo&view=photo_list&album_id=1");
        AddAlbum(engine.get(), record);
        for (int n = 1; n <= pages; ++n)
            svc.SetResponse(kHost, record.strKey + QStringLiteral("&pg=") + QString::number(n),
                            page.toUtf8());
    }
};

TEST_F(BabytreeTest, ListsTheSampleUsersAlbumsUpToTheReadingStop) {
    ListBabytreeAlbums(engine->ListingContext(), kUser);

    const struct {
        const char16_t* name;
        const char* id;
        const char* cover;
        int count;
    } expected[] = {
        {u"宝宝满月", "301", "http://pic01.babytreeimg.com/foto3/thumbs/2013/0401/301_cover.jpg", 3},
        {u"百日照", "302", "http://pic01.babytreeimg.com/foto3/thumbs/2013/0402/302_cover.jpg", 1},
        // No count in parentheses: 0.
        {u"空相册", "303", "http://pic01.babytreeimg.com/img/default/album_empty.jpg", 0},
    };
    // The footer box behind "vertical-align:middle" on page 1 is never read.
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, AlbumKey(expected[i].id));
        EXPECT_EQ(r->strCover, QLatin1String(expected[i].cover));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, 0);
    }
    EXPECT_EQ(engine->memo.userFolder, kUser);
    EXPECT_EQ(Requests(), (QStringList{kAlbumList + u'1', kAlbumList + u'2'}));
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(BabytreeTest, ThePagerOnlyCountsBeforeTheReadingStop) {
    // A next-page link behind the stop marker is not read: one request.
    svc.SetResponse(kHost, QStringLiteral("/user/showuser.php?uid=t&tab=photo&view=album_list&order=&pg=1"),
                    QStringLiteral("<div class=\"thumb\"><a href=\"/a\"><img src=\"http://c\"/></a></div>"
                                   "<strong>甲</strong>(2)<div style=\"vertical-align:middle\">"
                                   "<li><a href=\"?pg=2\">&gt;</a></li></div>")
                        .toUtf8());

    ListBabytreeAlbums(engine->ListingContext(), QStringLiteral("t"));

    ASSERT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(engine->albums.GetAlbum(0)->nCount, 2);
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(BabytreeTest, AnAlbumListThatOnlyRepeatsEndsThePaging) {
    const QByteArray page =
        QStringLiteral("<div class=\"thumb\"><a href=\"/a\"><img src=\"http://c\"/></a></div>"
                       "<strong>甲</strong>(2)<li><a href=\"?pg=9\">&gt;</a></li>")
            .toUtf8();
    for (const char* n : {"1", "2", "3"})
        svc.SetResponse(kHost,
                        QStringLiteral("/user/showuser.php?uid=t&tab=photo&view=album_list&order=&pg=") +
                            QLatin1String(n),
                        page);

    ListBabytreeAlbums(engine->ListingContext(), QStringLiteral("t"));

    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests().size(), 2);
}

TEST_F(BabytreeTest, APageWithoutAlbumsOrAnEmptyAnswerEndsTheListing) {
    svc.SetResponse(kHost, QStringLiteral("/user/showuser.php?uid=t&tab=photo&view=album_list&order=&pg=1"),
                    "<html>no user</html>");
    svc.SetResponse(kHost, QStringLiteral("/user/showuser.php?uid=e&tab=photo&view=album_list&order=&pg=1"),
                    "");

    ListBabytreeAlbums(engine->ListingContext(), QStringLiteral("t"));
    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_EQ(engine->memo.userFolder, QStringLiteral("t"));

    engine->memo.userFolder.clear();
    ListBabytreeAlbums(engine->ListingContext(), QStringLiteral("e"));
    EXPECT_EQ(engine->albums.Count(), 0);
    EXPECT_TRUE(engine->memo.userFolder.isEmpty());
    EXPECT_EQ(Requests().size(), 2);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(BabytreeTest, AStopRequestEndsTheListingAfterTheNextAlbum) {
    engine->stop.Request();
    ListBabytreeAlbums(engine->ListingContext(), kUser);
    EXPECT_EQ(engine->albums.Count(), 1);
    EXPECT_EQ(Requests(), QStringList{kAlbumList + u'1'});
}

TEST_F(BabytreeTest, PhotoListReadsEachPicturesLargeViewAndFallsBackToThePreview) {
    ListSampleUser();
    ListBabytreePhotos(engine->PhotoContext(IndexOf(QStringLiteral("宝宝满月"))), IndexOf(QStringLiteral("宝宝满月")));

    // 9001: the large picture its page names; 9002: its page names the large picture only
    // behind "vertical-align:middle;", so the preview stays; 9003: an empty page, the preview.
    ExpectItems(
        engine->job,
        {
            {QStringLiteral("http://pic02.babytreeimg.com/foto3/photos/2013/0401/big/9001.jpg"),
             u"第一次笑.jpg"},
            {QStringLiteral("http://pic01.babytreeimg.com/foto3/thumbs/2013/0401/9002.jpg"), u"满月酒.jpg"},
            {QStringLiteral("http://pic01.babytreeimg.com/foto3/thumbs/2013/0401/9003.jpg"), u"全家福.jpg"},
        });
    const QString album = kHost + u' ' + AlbumKey("301") + QStringLiteral("&pg=");
    const QStringList expected = {album + u'1', PicturePage("9001", true), PicturePage("9002", true),
                                  album + u'2', PicturePage("9003", true)};
    EXPECT_EQ(Requests(), expected);
    for (const SampleRequest& r : svc.Requests())
        EXPECT_EQ(r.Header("Accept-Encoding"), QByteArray("gzip, deflate"));
}

TEST_F(BabytreeTest, APicturePageLinkWithoutDetailIsRequestedUnchanged) {
    ListSampleUser();
    ListBabytreePhotos(engine->PhotoContext(IndexOf(QStringLiteral("百日照"))), IndexOf(QStringLiteral("百日照")));
    ExpectItems(
        engine->job,
        {{QStringLiteral("http://pic02.babytreeimg.com/foto3/photos/2013/0402/big/9004.jpg"), u"百日.jpg"}});
    EXPECT_EQ(Requests(), (QStringList{kHost + u' ' + AlbumKey("302") + QStringLiteral("&pg=1"),
                                       PicturePage("9004", false)}));
}

TEST_F(BabytreeTest, AnAlbumWithoutPicturesAddsNothing) {
    ListSampleUser();
    ListBabytreePhotos(engine->PhotoContext(IndexOf(QStringLiteral("空相册"))), IndexOf(QStringLiteral("空相册")));
    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(BabytreeTest, APicturePageThatFailsLeavesThePreview) {
    // The page is not known to the sample service: its error page names no picture.
    ServeTestAlbum(
        QStringLiteral("<div class=\"thumb\"><a href=\"/p?id=5#detail\"><img src=\"http://i/5s.jpg\" "
                       "alt=\"五\"/></a></div>"),
        1);
    ListBabytreePhotos(engine->PhotoContext(0), 0);
    ExpectItems(engine->job, {{QStringLiteral("http://i/5s.jpg"), u"五.jpg"}});
    EXPECT_EQ(Requests().value(1), kHost + QStringLiteral(" /p?id=5&show=big"));
}

// The picture list stops reading only at the stop marker with its semicolon; the album
// list's shorter marker is no stop here.
TEST_F(BabytreeTest, ThePhotoListStopsReadingOnlyAtTheMarkerWithItsSemicolon) {
    ServeTestAlbum(
        QStringLiteral(
            "<div class=\"thumb\"><a href=\"/p?id=1\"><img src=\"http://i/1s.jpg\" alt=\"一\"/></a></div>"
            "<div style=\"vertical-align:middle\">"
            "<div class=\"thumb\"><a href=\"/p?id=2\"><img src=\"http://i/2s.jpg\" alt=\"二\"/></a></div>"
            "<img style=\"vertical-align:middle;\"/></div>"
            "<div class=\"thumb\"><a href=\"/p?id=3\"><img src=\"http://i/3s.jpg\" alt=\"三\"/></a></div>"),
        1);

    ListBabytreePhotos(engine->PhotoContext(0), 0);

    ExpectItems(engine->job, {{QStringLiteral("http://i/1s.jpg"), u"一.jpg"},
                           {QStringLiteral("http://i/2s.jpg"), u"二.jpg"}});
    EXPECT_EQ(Requests(),
              (QStringList{kHost + QStringLiteral(
                                       " /user/showuser.php?uid=t&tab=photo&view=photo_list&album_id=1&pg=1"),
                           kHost + QStringLiteral(" /p?id=1"), kHost + QStringLiteral(" /p?id=2")}));
}

TEST_F(BabytreeTest, APhotoPageThatOnlyRepeatsEndsTheAlbum) {
    ServeTestAlbum(
        QStringLiteral("<div class=\"thumb\"><a href=\"/p?id=5#detail\"><img src=\"http://i/5s.jpg\" "
                       "alt=\"五\"/></a></div><li><a>&gt;</a></li>"),
        3);
    ListBabytreePhotos(engine->PhotoContext(0), 0);
    EXPECT_EQ(engine->job.Urls().size(), 1);
    // Page 1, its picture page, page 2 (a repeat): no picture page of it and no page 3.
    EXPECT_EQ(Requests().size(), 3);
}

TEST_F(BabytreeTest, AStopRequestEndsThePhotoListAfterTheNextPicture) {
    ListSampleUser();
    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        ResetJob();
        svc.ClearRequests();
        engine->stop.Request();
        ListBabytreePhotos(engine->PhotoContext(IndexOf(QStringLiteral("宝宝满月"))), IndexOf(QStringLiteral("宝宝满月")));
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 2);
    }
}

// The whole road: the demo address in the input line, 获取相册, 下载.
TEST_F(BabytreeTest, DownloadsTheSampleUsersAlbumsThroughTheController) {
    auto controller = OpenController(sites, DemoAddress(SITE_BABYTREE));
    ASSERT_EQ(view.SelectedSite(), int(SITE_BABYTREE));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 3);
    EXPECT_EQ(view.ControlText(IDC_LISTGROUP), QStringLiteral("相册列表(共3个)"));
    EXPECT_EQ(controller->GetEngine().memo.userFolder, kUser + QDir::separator());
    controller->OnDownload();
    controller->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));

    ExpectFiles(saveDir.path() + u'/' + kUser, QStringLiteral("babytree/pictures"),
                {
                    {u"宝宝满月/第一次笑.jpg", "big-9001.jpg"},
                    {u"宝宝满月/满月酒.jpg", "thumb-9002.jpg"},
                    {u"宝宝满月/全家福.jpg", "thumb-9003.jpg"},
                    {u"百日照/百日.jpg", "big-9004.jpg"},
                });
    controller.reset();
}

} // namespace
