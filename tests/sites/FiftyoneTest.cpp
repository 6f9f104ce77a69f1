// The 51 adapter against the bundled sample service: the album list of the sample
// owner from one data query, the picture pages with their shortened and full titles,
// the password question with the login window, where the picture pages end, and a
// whole download through the controller.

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

const QString kHost = QStringLiteral("home.51.com");
// The album listing asks this with "&gid=0&total=0" appended. PhotoQuery builds the same path with
// an album's id and a page number instead.
const QString kQuery = QStringLiteral("/?u=corvane_demo&c=photo&a=getdata");
const QString kPictures = QStringLiteral("http://img.51.com/corvane_demo/");

// PhotoQuery("tester", "9", 1) gives "/?u=tester&c=photo&a=getdata&gid=9&page=1". The text both
// addresses served answers and is compared with logged requests, so the order of its parameters
// matters.
QString PhotoQuery(const QString& user, const QString& album, int page) {
    return QStringLiteral("/?u=") + user + QStringLiteral("&c=photo&a=getdata&gid=") + album +
           QStringLiteral("&page=") + QString::number(page);
}

QByteArray SampleFile(const QString& relative) {
    return ReadSample(QStringLiteral("51/") + relative);
}

// One picture object as the site writes it (title already \u-escaped or plain ASCII).
QString PictureObject(const QString& id, const QString& title, const QString& file) {
    // The doubled backslashes put the JSON escape "\/" into the answer, so the adapter has to
    // unescape the address before it can be used. Keep "title" ahead of "big": the adapter
    // searches forward, and a title behind the address hides the picture, as the
    // AddressBeforeTheTitleIsNotSeen case shows.
    return QStringLiteral("{\"id\":\"") + id + QStringLiteral("\",\"title\":\"") + title +
           QStringLiteral("\",\"big\":\"http:\\/\\/img.51.com\\/t\\/") + file +
           QStringLiteral("\",\"url\":\"\\/tester\\/photo\\/view\\/") + id + QStringLiteral("\"}");
}
// Writes "putpass" as "0", so these answers do not ask for a password. Rows({}) still contains the
// "rows" key with an empty list, which is a different case from an answer lacking the key
// altogether.
QString Rows(const QStringList& objects) {
    return QStringLiteral("{\"status\":\"1\",\"putpass\":\"0\",\"rows\":[") + objects.join(u',') +
           QStringLiteral("]}");
}

class FiftyoneTest : public SiteTest {
protected:
    FiftyoneTest() : SiteTest(SITE_51) {
        // Needed by the controller test, which is handed this table and finds the adapter there.
        // The direct calls in the other tests do not go through it.
        sites.Set(SITE_51, kAnyVariant, ListFiftyoneAlbums, ListFiftyonePhotos);
    }

    void Serve(const QString& pathAndQuery, const QString& text) { ServeGbk(kHost, pathAndQuery, text); }

    // The 4 is the number of albums the sample owner has. Request lists checked after this call
    // hold no "gid=0" query, so those tests count photo traffic alone.
    void ListSampleOwner() { ListFirst(ListFiftyoneAlbums, QStringLiteral("corvane_demo"), 4); }

    // An album of the made-up user "tester" whose answers the test serves.
    void AddTesterAlbum(int flags = 0) {
        engine->memo.Site<FiftyoneMemo>().user = QStringLiteral("tester");
        AddTestAlbum(QStringLiteral("测试相册"), QStringLiteral("9"), flags);
    }
};

TEST_F(FiftyoneTest, ListsTheOwnersAlbumsFromOneDataQuery) {
    ListFiftyoneAlbums(engine->ListingContext(), QStringLiteral("corvane_demo"));

    const struct {
        const char16_t* name;
        const char* id;
        int count;
        int flags;
    } expected[] = {{u"春天的花", "5101", 3, 0},
                    {u"密码相册", "5102", 1, 1},
                    {u"空相册", "5103", 0, 0},
                    {u"好友相册", "5105", 1, 0}};
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QString::fromLatin1(expected[i].id));
        EXPECT_TRUE(r->strCover.isEmpty());
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
    }
    EXPECT_EQ(engine->memo.Site<FiftyoneMemo>().user, QStringLiteral("corvane_demo"));
    EXPECT_EQ(Requests(), QStringList{kHost + u' ' + kQuery + QStringLiteral("&gid=0&total=0")});
    EXPECT_EQ(svc.Requests().value(0).Header("Accept-Encoding"), QByteArray("gzip, deflate"));
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(FiftyoneTest, AlbumObjectsAreReadInTheSitesOrderUpToTheEndOfTheList) {
    Serve(QStringLiteral("/?u=tester&c=photo&a=getdata&gid=0&total=0"),
          QStringLiteral("{\"data\":["
                         "{\"id\":\"1\",\"name\":\"\\u7532\",\"hide\":\"3\",\"count\":\"7\"},"
                         // A count before the name is not seen.
                         "{\"id\":\"2\",\"count\":\"5\",\"name\":\"\\u4e59\",\"hide\":\"2\"},"
                         // A name that decodes to nothing: not listed.
                         "{\"id\":\"3\",\"name\":\"\",\"hide\":\"0\",\"count\":\"1\"},"
                         "{\"id\":\"4\",\"name\":\"plain\",\"hide\":\"2\",\"count\":\"x\"}"
                         "],\"groups\":[{\"id\":\"5\",\"name\":\"\\u4e19\",\"count\":\"1\"}]}"));

    ListFiftyoneAlbums(engine->ListingContext(), QStringLiteral("tester"));

    const struct {
        const char16_t* name;
        const char* id;
        int count;
        int flags;
    } expected[] = {{u"甲", "1", 7, 0}, {u"乙", "2", 0, 1}, {u"plain", "4", 0, 1}};
    // Hide "3" is no password; album 2's count stood before its name and is not seen;
    // album 5 stands behind the end of the album list.
    ASSERT_EQ(engine->albums.Count(), int(std::size(expected)));
    for (int i = 0; i < engine->albums.Count(); ++i) {
        SCOPED_TRACE(i);
        const ST_PERLISTRECORD* r = engine->albums.GetAlbum(i);
        EXPECT_EQ(r->strName, QString::fromUtf16(expected[i].name));
        EXPECT_EQ(r->strKey, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(r->nCount, expected[i].count);
        EXPECT_EQ(r->nFlags, expected[i].flags);
    }
    EXPECT_EQ(engine->memo.Site<FiftyoneMemo>().user, QStringLiteral("tester"));
}

TEST_F(FiftyoneTest, PagesUntilAnAnswerWithoutPicturesAndReadsShortenedTitlesInFull) {
    ListSampleOwner();
    ListFiftyonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("春天的花"))), IndexOf(QStringLiteral("春天的花")));

    const QStringList urls = {kPictures + QStringLiteral("5101/qiao.jpg"),
                              kPictures + QStringLiteral("5101/lu.jpg"),
                              kPictures + QStringLiteral("5101/hua.jpg")};
    EXPECT_EQ(engine->job.Urls(), urls);
    // A title ending in ".." comes from the picture's page; no title gives the album's name.
    const QStringList files = {QStringLiteral("小桥.jpg"), QStringLiteral("春天里最美的一条小路旁的樱花.jpg"),
                               QStringLiteral("春天的花.jpg")};
    EXPECT_EQ(JobFiles(), files);
    for (const QString& headers : engine->job.Headers())
        EXPECT_TRUE(headers.isEmpty());
    const QStringList requests = {
        kHost + u' ' + PhotoQuery(QStringLiteral("corvane_demo"), QStringLiteral("5101"), 1),
        kHost + QStringLiteral(" /corvane_demo/photo/view/900012"),
        kHost + u' ' + PhotoQuery(QStringLiteral("corvane_demo"), QStringLiteral("5101"), 2),
        kHost + u' ' + PhotoQuery(QStringLiteral("corvane_demo"), QStringLiteral("5101"), 3),
    };
    EXPECT_EQ(Requests(), requests);
    EXPECT_TRUE(view.Messages().isEmpty());
}

TEST_F(FiftyoneTest, OnlyNamesFromDescriptionsReadTheFullTitle) {
    ListSampleOwner();
    engine->CurrentNaming().fileMode = FILE_MODE_SERIAL;

    ListFiftyonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("春天的花"))), IndexOf(QStringLiteral("春天的花")));

    EXPECT_EQ(JobFiles(),
              (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")}));
    for (const QString& request : Requests())
        EXPECT_FALSE(request.contains(QStringLiteral("/photo/view/"))) << request.toStdString();
    EXPECT_EQ(Requests().size(), 3);
}

// Answers for the made-up album's pages and what reaches the job.
struct PhotoPagingCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // made of letters, digits or underscores.
    const char* label;
    std::vector<QString> answers;       // page 1, 2, ...; beyond: not served
    std::vector<const char16_t*> files; // names in the job, in order
    // Requests that nobody answers count too. In UnreadableFullTitleKeepsTheShortOne the 3 are
    // page 1, the first picture's own page and page 2, of which page 1 alone is served.
    int requests;                       // data queries and picture pages
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const PhotoPagingCase& c, std::ostream* os) {
    *os << c.label;
}

class FiftyonePhotoPagingTest : public FiftyoneTest, public ::testing::WithParamInterface<PhotoPagingCase> {};

TEST_P(FiftyonePhotoPagingTest, EndsWhereTheAnswersEnd) {
    const PhotoPagingCase& c = GetParam();
    for (size_t i = 0; i < c.answers.size(); ++i)
        Serve(PhotoQuery(QStringLiteral("tester"), QStringLiteral("9"), int(i) + 1), c.answers[i]);
    AddTesterAlbum();

    ListFiftyonePhotos(engine->PhotoContext(0), 0);

    QStringList expected;
    for (const char16_t* file : c.files)
        expected << QString::fromUtf16(file);
    EXPECT_EQ(JobFiles(), expected);
    EXPECT_EQ(Requests().size(), c.requests);
    EXPECT_TRUE(view.Messages().isEmpty());
}

// In RepeatedLastPageEnds, page 3 repeats b.jpg, adds nothing new and so ends the listing after 3
// requests with b.jpg in the job once. In AddressBeforeTheTitleIsNotSeen, page 1 yields no file
// but does not end the listing; the unanswered page 2 does, hence 2 requests.
INSTANTIATE_TEST_SUITE_P(
    Pages, FiftyonePhotoPagingTest,
    ::testing::Values(
        // Page 3 holds pictures, but page 2's answer has no "rows".
        PhotoPagingCase{
            "AnswerWithoutRowsEnds",
            {Rows({PictureObject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a.jpg"))}),
             QStringLiteral("{\"status\":\"0\"}"),
             Rows({PictureObject(QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("c.jpg"))})},
            {u"a.jpg"},
            2},
        PhotoPagingCase{
            "RowsWithoutPictureEnds",
            {Rows({PictureObject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a.jpg"))}),
             Rows({}),
             Rows({PictureObject(QStringLiteral("3"), QStringLiteral("c"), QStringLiteral("c.jpg"))})},
            {u"a.jpg"},
            2},
        // A site that answers every page past the end with its last page.
        PhotoPagingCase{
            "RepeatedLastPageEnds",
            {Rows({PictureObject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a.jpg"))}),
             Rows({PictureObject(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("b.jpg"))}),
             Rows({PictureObject(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("b.jpg"))})},
            {u"a.jpg", u"b.jpg"},
            3},
        // The picture's page is not served: the shortened title stays (its dots go with
        // the name cleaning), and the album goes on.
        PhotoPagingCase{
            "UnreadableFullTitleKeepsTheShortOne",
            {Rows({PictureObject(QStringLiteral("1"), QStringLiteral("\\u77ed.."), QStringLiteral("a.jpg")),
                   PictureObject(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("b.jpg"))})},
            {u"短.jpg", u"b.jpg"},
            3},
        // Values stand in the site's order: with the title behind the address, the
        // search for the title passes the address, and no picture is left.
        PhotoPagingCase{
            "AddressBeforeTheTitleIsNotSeen",
            {QStringLiteral("{\"rows\":[{\"id\":\"1\",\"big\":\"http:\\/\\/img.51.com\\/t\\/a.jpg\","
                            "\"title\":\"late\"}]}")},
            {},
            2}),
    [](const ::testing::TestParamInfo<PhotoPagingCase>& info) { return std::string(info.param.label); });

TEST_F(FiftyoneTest, DecliningThePasswordQuestionAddsNothing) {
    ListSampleOwner();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);

    ListFiftyonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    EXPECT_TRUE(engine->job.Urls().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
    const auto messages = view.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("加密相册,是否输入密码"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages[0].style & 0x0F, unsigned(MB_YESNO));
    EXPECT_EQ(Requests().size(), 1);
}

TEST_F(FiftyoneTest, APasswordGoesIntoTheAlbumsPageAndTheQueryIsAskedAgain) {
    ListSampleOwner();
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    const QString page1 = PhotoQuery(QStringLiteral("corvane_demo"), QStringLiteral("5102"), 1);
    // Once the password is in, the site answers with other pictures than before.
    view.SetLoginCallback([&](const QString&) {
        Serve(page1, QStringLiteral("{\"putpass\":\"1\",\"rows\":[{\"id\":\"1\",\"title\":\"\\u5f00\","
                                    "\"big\":\"http:\\/\\/img.51.com\\/corvane_demo\\/5102\\/open.jpg\"}]}"));
        return int(IDCANCEL);
    });

    ListFiftyonePhotos(engine->PhotoContext(IndexOf(QStringLiteral("密码相册"))), IndexOf(QStringLiteral("密码相册")));

    EXPECT_EQ(view.LoginAddresses(),
              QStringList{QStringLiteral("http://home.51.com/corvane_demo/photo/group/5102")});
    EXPECT_EQ(engine->job.Urls(), QStringList{kPictures + QStringLiteral("5102/open.jpg")});
    EXPECT_EQ(JobFiles(), QStringList{QStringLiteral("开.jpg")});
    // Asked once more after the login window closed, and no question on page 2.
    const QStringList requests = {
        kHost + u' ' + page1,
        kHost + u' ' + page1,
        kHost + u' ' + PhotoQuery(QStringLiteral("corvane_demo"), QStringLiteral("5102"), 2),
    };
    EXPECT_EQ(Requests(), requests);
    EXPECT_EQ(view.Messages().size(), 1);
}

// The question needs both: the album's password remark and the site's "putpass" mark.
TEST_F(FiftyoneTest, NoPasswordQuestionWithoutBothRemarkAndMark) {
    struct {
        int flags;
        QString answer;
    } cases[] = {
        {0, QStringLiteral("{\"putpass\":\"1\",\"rows\":[") +
                PictureObject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a.jpg")) +
                QStringLiteral("]}")},
        {1, Rows({PictureObject(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("a.jpg"))})},
    };
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysNo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        engine->albums.ClearAlbums();
        engine->job.ClearItems();
        Serve(PhotoQuery(QStringLiteral("tester"), QStringLiteral("9"), 1), c.answer);
        AddTesterAlbum(c.flags);
        ListFiftyonePhotos(engine->PhotoContext(0), 0);
        EXPECT_EQ(JobFiles(), QStringList{QStringLiteral("a.jpg")});
    }
    EXPECT_TRUE(view.Messages().isEmpty());
    EXPECT_TRUE(view.LoginAddresses().isEmpty());
}

TEST_F(FiftyoneTest, StopRequestsEndListingAndPhotoListingAfterTheNextItem) {
    engine->stop.Request();
    ListFiftyoneAlbums(engine->ListingContext(), QStringLiteral("corvane_demo"));
    EXPECT_EQ(engine->albums.Count(), 1);
    engine->stop.Reset();

    for (uint8_t state : {uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(state));
        engine->job.ClearItems();
        svc.ClearRequests();
        engine->stop.Request();
        ListFiftyonePhotos(engine->PhotoContext(0), 0);
        EXPECT_EQ(engine->job.Urls().size(), 1);
        EXPECT_EQ(Requests().size(), 1);
        engine->stop.Reset();
    }
}

// The whole road: the owner's address in the input line, 获取相册, 下载 with every
// question answered Yes.
TEST_F(FiftyoneTest, DownloadsTheSampleOwnerThroughTheController) {
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::AlwaysYes);
    auto controller = OpenController(sites, DemoAddress(SITE_51));
    ASSERT_EQ(view.SelectedSite(), int(SITE_51));

    controller->OnGetAlbums();
    controller->WaitIdle();
    ASSERT_EQ(controller->albums.Count(), 4);
    EXPECT_EQ(controller->GetEngine().memo.userFolder, QStringLiteral("corvane_demo") + QDir::separator());
    EXPECT_EQ(controller->GetEngine().memo.Site<FiftyoneMemo>().user, QStringLiteral("corvane_demo"));

    controller->OnDownload();
    controller->WaitIdle();
    EXPECT_EQ(view.ControlText(IDC_STATUS1), QStringLiteral("下载完毕"));

    const QDir owner(saveDir.path() + QStringLiteral("/corvane_demo"));
    const struct {
        const char16_t* file;
        const char* sample;
    } expected[] = {
        {u"春天的花/小桥.jpg", "qiao.jpg"},    {u"春天的花/春天里最美的一条小路旁的樱花.jpg", "lu.jpg"},
        {u"春天的花/春天的花.jpg", "hua.jpg"}, {u"密码相册/秘密花园.jpg", "mimi.jpg"},
        {u"好友相册/聚会.jpg", "juhui.jpg"},
    };
    int files = 0;
    for (const auto& e : expected) {
        const QString path = owner.filePath(QString::fromUtf16(e.file));
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sample = SampleFile(QStringLiteral("pictures/") + QString::fromLatin1(e.sample));
        ASSERT_FALSE(sample.isEmpty());
        EXPECT_EQ(file.readAll(), sample);
    }
    for (const QString& folder : owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += int(QDir(owner.filePath(folder)).entryList(QDir::Files).size());
    EXPECT_EQ(files, int(std::size(expected)));
    EXPECT_EQ(owner.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    EXPECT_EQ(view.LoginAddresses(),
              QStringList{QStringLiteral("http://home.51.com/corvane_demo/photo/group/5102")});
    controller.reset();
}

} // namespace
