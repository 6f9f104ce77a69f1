// The main window driven as a user drives it: clicks, keys, menus and drops,
// with the controller's threads running against the sample service.

#include "MainWindow.h"
#include "support/KeptAnswerClient.h"
#include "GuiTestSupport.h"
#include "HelpDialogs.h"
#include "RunProgress.h"
#include "RunTray.h"
#include "SettingsDialogs.h"
#include "Translations.h"
#include "WindowState.h"
#include "WindowTexts.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "samplesites/SampleService.h"
#include "sites/Adapters.h"
#include "sites/SiteDescriptor.h"
#include "web/CookieStore.h"
#include "web/RateLimit.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using guitest::Sample;
using guitest::WaitUntil;

namespace {

// The two host names tie the fake listers to the sample service: RegisterFake builds addresses on
// them and SetUp registers the answers under the same names and paths. The cover host is separate
// so that a test can pick cover fetches out of the request log.
const QString kCoverHost = QStringLiteral("covers.corvane.test");
const QString kPictureHost = QStringLiteral("pics.corvane.test");

// A site whose listers the test holds at a gate, so the window can be read while
// a listing or a download is under way.
struct FakeSite {
    // Written on the test's thread and read by the lister without a lock, so a test sets it before
    // it starts a listing. SetUp serves covers and pictures for albums 0 to 7, which makes 8 the
    // largest count with answers for all of them.
    int albumCount = 3;
    // Open by default, so tests that don't care about timing run straight through. A test that
    // wants to look at a busy window closes it before the click, otherwise the lister could be
    // past the gate already.
    std::atomic<bool> gateOpen{true};
    // Tells the test that a lister has reached the gate. It is one flag for all listers: with
    // several photo listers at once, the first to leave sets it to false for the others too.
    std::atomic<bool> atGate{false};
    // Both counters go up as the lister is entered, before the gate, so a run that is stopped
    // halfway still counts.
    std::atomic<int> listCalls{0};
    std::atomic<int> photoCalls{0};

    // Polls every 5 ms and ends on either of two events: the test opens the gate, or the
    // controller asks for a stop. The second lets a test stop a run while the gate stays closed,
    // and so prove that the stop itself ended the wait. The flag goes up before the gate is looked
    // at, so it is set briefly even when the gate is open.
    void Wait(SiteContext& ctx) {
        atGate = true;
        while (!gateOpen && !ctx.StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        atGate = false;
    }
};

void RegisterFake(SiteTable& table, int site, FakeSite* fake) {
    table.Set(
        site, kAnyVariant,
        [fake](SiteContext& dlg, const QString&) {
            ++fake->listCalls;
            for (int i = 0; i < fake->albumCount; ++i) {
                ST_PERLISTRECORD album;
                album.strName = QStringLiteral("相册%1").arg(i + 1);
                album.strKey = QString::number(i);
                album.strCover = QStringLiteral("http://%1/%2.png").arg(kCoverHost).arg(i);
                album.nCount = 2;
                dlg.AddAlbum(album);
                if (dlg.StopRequested()) return;
            }
            fake->Wait(dlg);
        },
        [fake](SiteContext& dlg, int albumIndex) {
            ++fake->photoCalls;
            fake->Wait(dlg);
            for (int p = 0; p < 2; ++p)
                dlg.AddPhoto({QStringLiteral("http://%1/%2/%3.png").arg(kPictureHost).arg(albumIndex).arg(p),
                              QStringLiteral("图%1").arg(p + 1), QString()});
        });
}

class MainWindowTest : public ::testing::Test {
protected:
    // Cover i has sides of 300 - 20i and 100 + 30i: 300 and 100 for the first, 220 and 220 for i =
    // 4, 160 and 310 for the last. The longer side changes along the way, so both directions of
    // stretching are met.
    void SetUp() override {
        ASSERT_TRUE(configDir_.isValid());
        SampleService& sample = Sample();
        // Covers of three shapes: every one must land on the board at 113 x 120.
        for (int i = 0; i < 8; ++i)
            sample.SetResponse(kCoverHost, QStringLiteral("/%1.png").arg(i),
                               guitest::PictureBytes(300 - 20 * i, 100 + 30 * i), "image/png");
        // Two pictures for each of the eight albums, under the paths the fake photo lister builds.
        // A path missing here would turn into a failed download rather than a failed set-up.
        for (int a = 0; a < 8; ++a)
            for (int p = 0; p < 2; ++p)
                sample.SetResponse(kPictureHost, QStringLiteral("/%1/%2.png").arg(a).arg(p),
                                   guitest::PictureBytes(64, 48, 0x112233 * (p + 1)), "image/png");

        // Both sites share one fake and therefore one gate and one pair of counters. The other
        // sites have no lister in this table; they can be chosen but not listed.
        RegisterFake(sites_, SITE_NETEASE, &fake_);
        RegisterFake(sites_, SITE_TAOBAO, &fake_);
    }

    // Runs after a failed assertion as well, so a lister may still stand at the gate. The gate
    // opens first, then the threads are drained, and the window goes last, while the fake and the
    // hooks' lists still exist. Tests that closed and reset the window themselves skip all of it.
    void TearDown() override {
        if (window_) {
            fake_.gateOpen = true;
            window_->StopAndDrain(20000);
            window_.reset();
        }
    }

    // The window as the program opens it, after its first timer tick (which selects NetEase,
    // or the service remembered from the last start).
    MainWindow& Open(const SiteTable* sites = nullptr, bool demo = false, int startSite = SITE_NETEASE) {
        // The options point the window at the fixture's temporary folder, so settings and pictures
        // of one test never meet those of another. Opening twice in a test uses the same folder,
        // which is how remembered state is tested.
        MainWindow::Options options;
        options.startFolder = configDir_.path();
        options.sites = sites ? sites : &sites_;
        if (demo) options.demoAddress = DemoAddress;
        // By default closing the window ends the process, as the exit test at the end of the file
        // expects. Here that would end the whole test run, so it is switched off.
        options.exitOnClose = false;
        window_ = std::make_unique<MainWindow>(options);
        // Set before show(), so that a message raised during the start lands in the list instead
        // of opening a box nobody answers. The low four bits of the style hold the button set;
        // masking them drops icon bits such as those of a question mark. A yes/no question is
        // answered No, the rest OK.
        window_->SetMessageHook([this](const QString& text, const QString& caption, unsigned style) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread())
                << "a message box away from the window's thread";
            messages_.append(caption + QStringLiteral(": ") + text);
            return (style & 0x0f) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
        window_->SetShellHook([this](const QString& target) { opened_.append(target); });
        // Records the page and answers as if the user had cancelled, so a login entry can be tried
        // without a login window.
        window_->SetLoginHook([this](const QString& address) {
            logins_.append(address);
            return int(IDCANCEL);
        });
        window_->show();
        // Waits for the site the first tick is expected to select. A test with a remembered Taobao
        // state passes SITE_TAOBAO; waiting for NetEase there would run into the time limit.
        EXPECT_TRUE(WaitUntil([this, startSite] { return window_->SelectedSite() == startSite; }, 5000));
        QTest::qWait(150); // the remembered state comes back right after the first tick
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QTest::qWait(50);
        return *window_;
    }

    // The cast gives null for an unknown id as well as for a control of another class. The
    // expectation doesn't leave the function, so the control's number is in the log before the
    // caller goes on with the pointer.
    template <typename T> T* Widget(int id) {
        T* widget = qobject_cast<T*>(window_->Control(id));
        EXPECT_NE(widget, nullptr) << "control " << id;
        return widget;
    }
    QString Text(int id) { return window_->ControlText(id); }
    bool Enabled(int id) { return window_->Control(id)->isEnabled(); }

    // QAbstractButton covers push buttons and check boxes alike. The click goes through Qt's mouse
    // handling instead of calling a slot, so the button's own state takes part.
    void Click(int id) { QTest::mouseClick(Widget<QAbstractButton>(id), Qt::LeftButton); }

    void ListAndWait() {
        Click(IDC_GETALBUMS);
        ASSERT_TRUE(WaitUntil([this] { return !window_->Controller().Listing(); }, 30000));
        ASSERT_TRUE(WaitUntil([this] { return window_->Controller().convertState == 0; }, 30000));
        QTest::qWait(30); // the grid repaints on the window's next turn
    }

    // A row in the combo box is the site's number. Qt emits activated() for a user's choice but
    // not for setCurrentIndex, so the signal is sent by hand; without it the window would not take
    // this as a pick.
    void ChooseSite(int site) {
        auto* combo = Widget<QComboBox>(IDC_SITE);
        combo->setCurrentIndex(site);
        Q_EMIT combo->activated(site); // as a pick in the list does
    }

    // Sends the signal that comes before the menu appears, without opening a popup that would have
    // to be closed again. Tests call this before they read ticks or grayed entries, because the
    // window brings those up to date at this moment.
    void OpenSettingsMenu() { Q_EMIT window_->SettingsMenu()->aboutToShow(); }

    // Reads the saved flags from the file itself and not from the window, so a toggle that never
    // reached the disk is noticed.
    uint16_t FlagsInFile(int site) {
        QFile file(QDir(configDir_.path()).filePath(QStringLiteral("soft.dat")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.size(), 11808);
        // The records start at byte 192, take 484 bytes each, and keep the flags at byte 480. For
        // site 1 that is 192 + 484 + 480 = 1156. The size checked above fits: (11808 - 192) / 484
        // = 24 records.
        const qsizetype at = 192 + 484 * site + 480;
        // The size expectation above lets the function go on, so a short file has to be caught
        // here before the two bytes are read. 0xffff matches none of the values the tests compare
        // with.
        if (bytes.size() < at + 2) return 0xffff;
        // Low byte first: 0x34 followed by 0x12 gives 0x1234. Without the casts to uint8_t a byte
        // from 0x80 up could be negative as a char and fill the high bits with ones.
        return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
    }

    // Members are destroyed from the bottom up, so the string lists go before the window and the
    // window before the fake and the table. Because the hooks write into those lists, TearDown
    // resets the window itself instead of leaving it to this order.
    QTemporaryDir configDir_;
    SiteTable sites_;
    FakeSite fake_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
    QStringList opened_;
    QStringList logins_;
};

TEST_F(MainWindowTest, OpensWithTheDesignedControlsAndMenu) {
    MainWindow& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Corvane 13.05.25.01"));
    // The icon drawn for the program, in every size the desktop asks for.
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.windowIcon().pixmap(QSize(48, 48)).size(), QSize(48, 48));
    EXPECT_EQ(Widget<QComboBox>(IDC_SITE)->count(), kSiteCount);
    EXPECT_EQ(w.SelectedSite(), SITE_NETEASE);
    EXPECT_EQ(w.Controller().siteIndex.load(), SITE_NETEASE);
    EXPECT_FALSE(Enabled(IDC_DOWNLOAD)) << "下载 waits for a listing";
    EXPECT_TRUE(Enabled(IDC_GETALBUMS));
    EXPECT_EQ(QDir::cleanPath(Text(IDC_SAVEPATH)), QDir::cleanPath(configDir_.path()));
    EXPECT_TRUE(QFileInfo(QDir(configDir_.path()).filePath(QStringLiteral("soft.dat"))).size() == 11808)
        << "the settings are written at start";
    for (int id : {IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER, IDC_UPDATE})
        EXPECT_FALSE(w.IsControlVisible(id)) << id;
    EXPECT_TRUE(w.IsControlVisible(IDC_MAKER));

    struct Item {
        int id;
        const char16_t* text;
        bool enabled;
    };
    const Item items[] = {
        {LoginCommand(SITE_QQ), u"QQ", true},
        {LoginCommand(SITE_SINA), u"新浪微博", true},
        {ID_LOGIN_CUSTOM, u"自定义登录", true},
        {ID_SET_DOWNLOAD, u"下载参数设置", true},
        {ID_SET_NAMING, u"文件名设置", true},
        {ID_FLAG_LIST_ONLY, u"只生成迅雷下载列表", true},
        {ID_FLAG_NAMES_FILE, u"生成图片原始名文件", true},
        {ID_FLAG_FIX_ORDER, u"修正图片顺序", true},
        {ID_FLAG_OPEN_FOLDER, u"下载完成后打开保存路径", true},
        {ID_FLAG_TAOBAO_MAIN, u"只下载淘宝宝贝主图", false},
        {ID_WRITE_METADATA, u"写入相册信息(album.json)", true},
        {ID_HELP_FEEDBACK, u"问题反馈", true},
        {ID_HELP_ABOUT, u"版本信息", true},
    };
    OpenSettingsMenu();
    for (const Item& item : items) {
        QAction* action = w.MenuAction(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), QString::fromUtf16(item.text));
        EXPECT_EQ(action->isEnabled(), item.enabled) << item.id;
    }
    // Entries without a command are not offered at all, rather than grayed for good.
    for (int id : {ID_FLAG_FIX_FORMATS, ID_FILE_TOOL, ID_IMPORT_AND_DOWNLOAD, ID_EXPORT_DOWNLOAD,
                   ID_EXPORT_MANAGER_LIST})
        EXPECT_EQ(w.MenuAction(id), nullptr) << id;
}

TEST_F(MainWindowTest, ListingAndDownloadingWithTheNeteaseAdapter) {
    SiteTable netease;
    netease.Set(SITE_NETEASE, kAnyVariant, ListNeteaseAlbums, ListNeteasePhotos);
    MainWindow& w = Open(&netease);
    Widget<QLineEdit>(IDC_INPUT)->setText(DemoNeteaseAddress());

    ListAndWait();
    const int albums = w.Controller().albums.Count();
    ASSERT_GT(albums, 0) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Text(IDC_LISTGROUP), QStringLiteral("相册列表(共%1个)").arg(albums));
    EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("获取相册列表完成，共%1个").arg(albums));
    EXPECT_EQ(Text(IDC_GETALBUMS), QStringLiteral("获取相册"));
    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
    EXPECT_TRUE(Widget<QCheckBox>(IDC_SELECTALL)->isChecked());

    GridView* grid = w.Grid();
    ASSERT_EQ(grid->model()->rowCount(), albums);
    EXPECT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
    const ST_PERLISTRECORD* first = w.Controller().albums.GetAlbum(0);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), first->strName);
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), albums) << "every album is selected";

    // Only the first album: a click on its row replaces the selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), QList<int>{0});

    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 60000));
    EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(Text(IDC_DOWNLOAD), QStringLiteral("下载"));
    QProgressBar* progress = w.Progress();
    EXPECT_GT(progress->maximum(), 1);
    EXPECT_EQ(progress->value(), progress->maximum()) << "every picture of the album is counted";
    // One album: the run's count beside the bar is the album's.
    EXPECT_EQ(w.RunProgressLabel()->text(), QStringLiteral("全部 %1/%1").arg(progress->maximum()));

    int pictures = 0;
    QDir root(w.Controller().GetEngine().job.baseFolder);
    for (const QFileInfo& info : root.entryInfoList(QDir::Files))
        pictures += info.size() > 0 ? 1 : 0;
    EXPECT_EQ(pictures, progress->maximum()) << root.absolutePath().toStdString();
}

// Which controls each busy state switches, and which it leaves usable.
TEST_F(MainWindowTest, BusyStatesSwitchTheControls) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));

    fake_.gateOpen = false;
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    QTest::qWait(20);
    struct State {
        int id;
        bool enabled;
    };
    const State listing[] = {
        {IDC_SITE, false},       {IDC_DOWNLOAD, false},   {IDC_INPUT, false},       {IDC_PREVIEW, false},
        {IDC_GETALBUMS, true},   {IDC_SAVEPATH, true},    {IDC_CHOOSEFOLDER, true}, {IDC_OPENFOLDER, true},
        {IDC_SORT_SCORE, false}, {IDC_SORT_ORDER, false},
    };
    for (const State& s : listing)
        EXPECT_EQ(Enabled(s.id), s.enabled) << "listing, control " << s.id;
    EXPECT_EQ(Text(IDC_GETALBUMS), QStringLiteral("终止获取"));
    EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("正在获取相册列表，请稍等..."));
    EXPECT_FALSE(w.IsControlVisible(IDC_NOTICE));
    EXPECT_EQ(w.Grid()->model()->rowCount(), 3) << "rows show while the listing runs";

    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }));
    for (int id : {IDC_SITE, IDC_DOWNLOAD, IDC_INPUT, IDC_PREVIEW})
        EXPECT_TRUE(Enabled(id)) << id;

    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    QTest::qWait(20);
    const State downloading[] = {
        {IDC_SITE, false},      {IDC_GETALBUMS, false}, {IDC_CHOOSEFOLDER, false},
        {IDC_INPUT, false},     {IDC_SAVEPATH, false},  {IDC_DOWNLOAD, true},
        {IDC_OPENFOLDER, true}, {IDC_SELECTALL, true},  {IDC_PREVIEW, true},
    };
    for (const State& s : downloading)
        EXPECT_EQ(Enabled(s.id), s.enabled) << "downloading, control " << s.id;
    EXPECT_EQ(Text(IDC_DOWNLOAD), QStringLiteral("终止下载"));
    EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("正在下载第1/3个图集"));

    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    for (int id : {IDC_SITE, IDC_GETALBUMS, IDC_CHOOSEFOLDER, IDC_INPUT, IDC_SAVEPATH})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(Text(IDC_DOWNLOAD), QStringLiteral("下载"));
    EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("下载完毕"));
    EXPECT_EQ(Text(IDC_STATUS2), QString());
    EXPECT_EQ(fake_.photoCalls.load(), 3);
}

// Demo mode: picking a service puts its sample owner into the input line, and the
// program's own adapters list that owner's albums through the sample service.
TEST_F(MainWindowTest, DemoModeListsTheSampleOwnerOfEveryService) {
    MainWindow& w = Open(&SiteTable::Default(), true);
    for (int site = 0; site < kSiteCount; ++site) {
        if (site == SITE_PCHOME) continue; // recognised only: it has no lister
        SCOPED_TRACE(site);
        ChooseSite(site);
        // An ASSERT, because listing with another service's address left in the line would make
        // the checks below speak of the wrong site.
        ASSERT_EQ(Text(IDC_INPUT), DemoAddress(site));
        ListAndWait();
        // Checked again after the listing: the window also derives the service from the address,
        // and a wrong match would have moved the selection.
        EXPECT_EQ(w.SelectedSite(), site) << "the sample address is recognised as the same service";
        const int albums = w.Controller().albums.Count();
        EXPECT_GT(albums, 0) << messages_.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Text(IDC_STATUS1), QStringLiteral("获取相册列表完成，共%1个").arg(albums));
        EXPECT_EQ(w.Grid()->model()->rowCount(), albums);
        // Keeps the failure text of the next service free of this one's messages.
        messages_.clear();
    }
}

TEST_F(MainWindowTest, SecondPressOfGetAlbumsOnlyStopsTheListing) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    fake_.gateOpen = false;
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }));
    EXPECT_EQ(fake_.listCalls.load(), 1) << "the second press started no listing";
    EXPECT_EQ(Text(IDC_GETALBUMS), QStringLiteral("获取相册"));
}

TEST_F(MainWindowTest, EnterInTheInputLinePressesGetAlbums) {
    Open();
    auto* input = Widget<QLineEdit>(IDC_INPUT);
    input->setText(QStringLiteral("corvane_fake"));
    input->setFocus();
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return !window_->Controller().Listing() && fake_.listCalls == 1; }));
    EXPECT_EQ(window_->Controller().albums.Count(), 3);
}

TEST_F(MainWindowTest, ThumbnailBoardWithThreeAlbumsSelectsAllThree) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    // Switches to the board while there are no albums yet. The conversion of the empty view has to
    // end before the listing starts, so that the covers checked below come from the listing.
    Click(IDC_PREVIEW);
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
    ListAndWait();

    EXPECT_TRUE(Enabled(IDC_DOWNLOAD));
    // Three albums fill half of the board's single row of six. The empty cells behind them must
    // not turn up as albums.
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}));
    GridView* grid = w.Grid();
    ASSERT_EQ(grid->model()->columnCount(), 6);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible()) << "the board has no header";
    // 129 is the cover's width of 113 plus 16; the row height below is held to the same allowance
    // on top of 120.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(grid->columnWidth(c), 129);
    EXPECT_EQ(w.Thumbnails().Count(), 3);
    for (int c = 0; c < 3; ++c) {
        const QModelIndex cell = grid->model()->index(0, c);
        // arg() replaces both %1 in one go, so the first cell reads 1.相册1.
        EXPECT_EQ(cell.data().toString(), QStringLiteral("%1.相册%1").arg(c + 1));
        const QPixmap cover = cell.data(Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(cover.size(), QSize(113, 120)) << "cover " << c << " stretched to the thumbnail size";
        EXPECT_TRUE(grid->selectionModel()->isSelected(cell));
    }
    EXPECT_GE(grid->rowHeight(0), 120 + 16) << "a row holds a whole cover and its margins";

    // Back to the list and to the board again: no cover is fetched twice.
    Sample().ClearRequests();
    // Two presses, one to the list and one back to the board. The log was emptied just before, so
    // a cover request found in it can only stem from these switches.
    for (int i = 0; i < 2; ++i) {
        Click(IDC_PREVIEW);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
    }
    QTest::qWait(30);
    for (const SampleRequest& request : Sample().Requests())
        EXPECT_NE(request.host, kCoverHost);
    EXPECT_EQ(w.Thumbnails().Count(), 3);
    EXPECT_EQ(grid->model()->index(0, 2).data(Qt::DecorationRole).value<QPixmap>().size(), QSize(113, 120));
}

TEST_F(MainWindowTest, ClickingCellsOnTheBoardSelectsThoseAlbums) {
    fake_.albumCount = 8;
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    Click(IDC_PREVIEW);
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
    ListAndWait();
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    GridView* grid = w.Grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 1)).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      grid->visualRect(grid->model()->index(0, 4)).center());
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{4, 7}));

    // Unticking 全选 clears the board, ticking it selects every cell again. (Partly ticked now:
    // its first click ticks all.)
    Click(IDC_SELECTALL);
    QTest::qWait(30);
    Click(IDC_SELECTALL);
    QTest::qWait(30);
    EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
    Click(IDC_SELECTALL);
    QTest::qWait(30);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 12);
}

TEST_F(MainWindowTest, TaobaoEntryFollowsTheSite) {
    MainWindow& w = Open();
    // The same action object is kept through all site changes; what changes is its state, when the
    // menu is about to show.
    QAction* taobao = w.MenuAction(ID_FLAG_TAOBAO_MAIN);

    struct Case {
        int site;
        bool enabled;
    };
    for (const Case& c : {Case{SITE_NETEASE, false}, Case{SITE_TAOBAO, true}, Case{SITE_QQ, false}}) {
        ChooseSite(c.site);
        OpenSettingsMenu();
        EXPECT_EQ(taobao->isEnabled(), c.enabled) << "site " << c.site;
        EXPECT_FALSE(taobao->isChecked());
    }

    ChooseSite(SITE_TAOBAO);
    OpenSettingsMenu();
    taobao->trigger();
    // Compared with the whole flag word, so the toggle must have set this bit and left the site's
    // other bits at zero.
    EXPECT_EQ(FlagsInFile(SITE_TAOBAO), FLAG_TAOBAO_MAIN);
    OpenSettingsMenu();
    EXPECT_TRUE(taobao->isChecked());

    ChooseSite(SITE_NETEASE);
    OpenSettingsMenu();
    EXPECT_FALSE(taobao->isChecked()) << "NetEase has its own flags";
    EXPECT_FALSE(taobao->isEnabled());
    EXPECT_EQ(FlagsInFile(SITE_NETEASE), 0);

    // Back on Taobao the tick has to return from that site's own flags; the visit to NetEase must
    // not have cleared it.
    ChooseSite(SITE_TAOBAO);
    OpenSettingsMenu();
    EXPECT_TRUE(taobao->isChecked());
}

TEST_F(MainWindowTest, EveryMenuToggleRewritesTheSettingsFile) {
    MainWindow& w = Open();
    struct Toggle {
        int command;
        uint16_t bit;
    };
    const Toggle toggles[] = {
        {ID_FLAG_LIST_ONLY, FLAG_LIST_ONLY},
        {ID_FLAG_NAMES_FILE, FLAG_NAMES_FILE},
        {ID_FLAG_FIX_ORDER, FLAG_FIX_ORDER},
        {ID_FLAG_OPEN_FOLDER, FLAG_OPEN_FOLDER},
    };
    // Collects the bits set so far, so that a toggle which overwrote the word instead of adding
    // its bit would fail at the second entry.
    uint16_t expected = 0;
    for (const Toggle& t : toggles) {
        OpenSettingsMenu();
        QAction* action = w.MenuAction(t.command);
        EXPECT_FALSE(action->isChecked());
        action->trigger();
        expected |= t.bit;
        EXPECT_EQ(FlagsInFile(SITE_NETEASE), expected) << "after " << t.command;
        EXPECT_EQ(FlagsInFile(SITE_TAOBAO), 0) << "only the current site changes";
        OpenSettingsMenu();
        EXPECT_TRUE(action->isChecked());
    }
    for (const Toggle& t : toggles) {
        w.MenuAction(t.command)->trigger();
        // The complement is an int because of integer promotion; the cast brings it back to 16
        // bits before the bit is taken out. The bits go in the order they came, so the later ones
        // must survive each step.
        expected &= uint16_t(~t.bit);
        EXPECT_EQ(FlagsInFile(SITE_NETEASE), expected);
    }
}

TEST_F(MainWindowTest, DroppedFileOrFolderBecomesTheSavePath) {
    MainWindow& w = Open();
    QTemporaryDir dropDir;
    ASSERT_TRUE(dropDir.isValid());
    // The folder is created but a.jpg never is: that a dropped path means a file is judged from
    // its text, not from the disk. It is also why an existing folder named v1.2 gives its parent.
    const QString pics = QDir(dropDir.path()).filePath(QStringLiteral("pics"));
    const QString dotted = QDir(dropDir.path()).filePath(QStringLiteral("v1.2"));
    QDir().mkpath(pics);
    QDir().mkpath(dotted);
    struct Case {
        QString dropped;
        QString expected;
    };
    const Case cases[] = {
        {pics + QStringLiteral("/a.jpg"), pics + QStringLiteral("/")},
        {pics, pics + QStringLiteral("/")},
        {pics + QStringLiteral("/"), pics + QStringLiteral("/")},
        // A folder with a dot after its last separator reads like a file.
        {dotted, dropDir.path() + QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(c.dropped)});
        // The events go to the window, not to the grid, so the grid's centre is translated into
        // the window's coordinates.
        const QPoint at = w.Grid()->mapTo(&w, w.Grid()->rect().center());
        // Qt offers a drop only after the enter event was accepted; sending both by hand has to
        // follow the same order.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        EXPECT_EQ(Text(IDC_SAVEPATH), c.expected) << c.dropped.toStdString();
    }
}

TEST_F(MainWindowTest, WorkerCallsWaitForTheWindowThread) {
    MainWindow& w = Open();
    std::atomic<bool> done{false};
    int answer = 0;
    QString status;
    // Each call has to hold the worker until the window's thread has carried it out. Reading the
    // text straight after setting it shows this: a call that was merely queued could still return
    // the old text.
    std::thread worker([&] {
        w.SetControlText(IDC_STATUS1, QStringLiteral("已下载1/2......"));
        status = w.ControlText(IDC_STATUS1);
        answer = w.MessageBox(QStringLiteral("继续吗？"), QStringLiteral("提示"), MB_YESNO);
        done = true;
    });
    // Waiting has to keep the event loop turning. A join() at this point would block the window's
    // thread while the worker waits for that very thread, and neither would go on.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    // The answer and the status are plain variables written by the worker; joining first makes it
    // sound to read them here.
    worker.join();
    EXPECT_EQ(status, QStringLiteral("已下载1/2......"));
    // No comes from the fixture's hook, which answers a yes/no style this way; the same hook
    // joined caption and text for the list compared below.
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("提示: 继续吗？")});
    EXPECT_EQ(Widget<QLabel>(IDC_STATUS1)->text(), QStringLiteral("已下载1/2......"));
}

TEST_F(MainWindowTest, LoginMenuOpensTheServicesStartPage) {
    MainWindow& w = Open();
    w.MenuAction(LoginCommand(SITE_NETEASE))->trigger();
    w.MenuAction(ID_LOGIN_CUSTOM)->trigger();
    ASSERT_EQ(logins_.size(), 2);
    EXPECT_TRUE(logins_[0].startsWith(QStringLiteral("http"))) << logins_[0].toStdString();
    EXPECT_FALSE(logins_[1].isEmpty()) << "自定义登录 always gives a start page";
}

// --- what a desktop user expects of the window ---

// Tab walks every control once and leaves the grid; inside the grid the arrows move and
// Space ticks without replacing the other ticks; Ctrl+A ticks all.
TEST_F(MainWindowTest, KeyboardWalksTheWindowAndTicksInTheGrid) {
    MainWindow& w = Open();
    w.activateWindow();
    // Key focus needs an active window. Without one focusWidget() may be null and the Tab presses
    // would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    ASSERT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}));

    const QList<QWidget*> expected = {
        w.Control(IDC_SITE),       w.Control(IDC_INPUT),    w.Control(IDC_GETALBUMS),
        w.Control(IDC_DOWNLOAD),   w.Control(IDC_SAVEPATH), w.Control(IDC_CHOOSEFOLDER),
        w.Control(IDC_OPENFOLDER), w.Control(IDC_GRID),     w.Control(IDC_SELECTALL),
        w.Control(IDC_PREVIEW),    w.Control(IDC_MAKER)};
    w.Control(IDC_SITE)->setFocus(Qt::TabFocusReason);
    QList<QWidget*> walked = {QApplication::focusWidget()};
    // Step 0 is the control that was given the focus, so ten Tab presses cover the eleven entries.
    // The walk is recorded first and compared afterwards, so that one wrong step doesn't hide the
    // rest.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.append(QApplication::focusWidget());
    }
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(walked.value(i), expected[i])
            << "step " << i << ": " << (walked.value(i) ? walked[i]->objectName().toStdString() : "none");
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}))
        << "walking through the grid ticks nothing";

    GridView* grid = w.Grid();
    grid->setFocus(Qt::TabFocusReason);
    // The key steps below count from this row. With the cursor elsewhere Space would untick a
    // different album.
    ASSERT_EQ(grid->currentIndex().row(), 0);
    QTest::keyClick(grid, Qt::Key_Space); // unticks album 1
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{1, 2}));
    // Two steps down take the cursor from album 1 to album 3, past album 2, whose tick must stay.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{1, 2})) << "the arrows move only the cursor";
    QTest::keyClick(grid, Qt::Key_Space); // unticks album 3
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), QList<int>{1});
    EXPECT_EQ(w.SelectAllCheckBox()->checkState(), Qt::PartiallyChecked);

    // Select-all is followed by a short wait because the box and the selection settle on a later
    // turn of the event loop.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(w.SelectAllCheckBox()->checkState(), Qt::Checked);

    // Ctrl+A in an edit selects its text and leaves the ticks alone.
    grid->setFocus();
    // With all three ticked, Space takes out album 3, leaving 0 and 1. An unequal selection is
    // needed here: if all were ticked, a Ctrl+A that wrongly reached the grid would change nothing
    // and pass unseen.
    QTest::keyClick(grid, Qt::Key_Space); // the cursor is still on album 3
    auto* input = Widget<QLineEdit>(IDC_INPUT);
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(input->selectedText(), QStringLiteral("corvane_fake"));
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1}));
}

// Every Tab stop looks different while it holds the focus, so the user sees where the keyboard is.
TEST_F(MainWindowTest, EveryTabStopShowsItsFocus) {
    MainWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    const int stops[] = {IDC_SITE,      IDC_INPUT,        IDC_GETALBUMS,  IDC_DOWNLOAD,
                         IDC_SAVEPATH,  IDC_CHOOSEFOLDER, IDC_OPENFOLDER, IDC_GRID,
                         IDC_SELECTALL, IDC_PREVIEW,      IDC_MAKER};
    for (bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "albums listed" : "nothing listed yet");
        if (listed) ListAndWait();
        // Walked with Tab as the user walks it (a focus frame shows after keyboard moves only):
        // each stop is seen holding the focus, and again once Tab has moved on.
        w.Control(IDC_INPUT)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.Control(IDC_INPUT), Qt::Key_Backtab, Qt::ShiftModifier);
        for (size_t i = 0; i < std::size(stops); ++i) {
            QWidget* stop = w.Control(stops[i]);
            if (!stop->isEnabled()) continue; // 下载 before a listing: Tab passes it by
            ASSERT_EQ(QApplication::focusWidget(), stop) << "step " << i;
            QTest::qWait(20);
            const QImage with = stop->grab().toImage();
            QTest::keyClick(stop, Qt::Key_Tab);
            QTest::qWait(20);
            const QImage without = stop->grab().toImage();
            EXPECT_TRUE(with != without) << stop->metaObject()->className() << " " << stops[i]
                                         << " looks the same with and without the focus";
        }
    }
}

// Enter in the input line lists; the line has the keyboard again when the listing ends.
TEST_F(MainWindowTest, AfterEnterListsTheInputLineHasTheKeyboardAgain) {
    MainWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* input = Widget<QLineEdit>(IDC_INPUT);
    input->setText(QStringLiteral("corvane_fake"));
    input->setFocus();
    fake_.gateOpen = false;
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    EXPECT_FALSE(input->isEnabled());
    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }));
    QTest::qWait(30);
    EXPECT_EQ(QApplication::focusWidget(), input);
}

// The cursor's row of the list carries a frame in the text colour while the grid has the keyboard.
TEST_F(MainWindowTest, TheListsCursorRowIsFramed) {
    MainWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    GridView* grid = w.Grid();
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(grid->currentIndex().row(), 1);
    QTest::qWait(30);
    const QImage shown = grid->viewport()->grab().toImage();
    const QColor frame = grid->palette().color(QPalette::Text);
    const int x = grid->viewport()->width() / 2;
    auto topEdge = [&](int row) {
        return shown.pixelColor(x, grid->visualRect(grid->model()->index(row, 1)).top() + 1);
    };
    EXPECT_EQ(topEdge(1), frame) << "the cursor's row";
    EXPECT_NE(topEdge(2), frame) << "another row";
    EXPECT_NE(topEdge(0), frame) << "another row";
}

// The rate cap set in 下载参数设置 while a download runs takes effect at once.
TEST_F(MainWindowTest, ARateCapChangedDuringARunTakesEffectAtOnce) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    ASSERT_EQ(RateLimit::BytesPerSecond(), 0);
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return qobject_cast<DownSetDialog*>(QApplication::activeModalWidget()); }))
            return;
        auto* dialog = qobject_cast<DownSetDialog*>(QApplication::activeModalWidget());
        dialog->Edit(CDlgDownSet::EDIT_LIMIT_RATE)->setText(QStringLiteral("2M"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    w.MenuAction(ID_SET_DOWNLOAD)->trigger();
    EXPECT_EQ(RateLimit::BytesPerSecond(), 2 * 1024 * 1024) << "the transfers under way are capped now";
    EXPECT_EQ(w.Controller().Downloading(), true) << "still the same run";
    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    RateLimit::SetBytesPerSecond(0); // process-wide: the other tests run uncapped
}

// The filter above the list shows the albums whose name holds what was typed; ticks stay.
TEST_F(MainWindowTest, TheNameFilterShowsMatchingAlbumsAndKeepsTheTicks) {
    fake_.albumCount = 8;
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    GridView* grid = w.Grid();
    QLineEdit* filter = w.AlbumFilter();
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isVisible());
    auto shownRows = [&] {
        QList<int> rows;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (!grid->isRowHidden(r)) rows << r;
        return rows;
    };
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter) << "Ctrl+F goes to the filter";
    filter->insert(QStringLiteral("相册3")); // as typed (QTest types ASCII only)
    EXPECT_EQ(shownRows(), QList<int>{2});
    EXPECT_EQ(w.Controller().GetSelectedAlbums().size(), 8) << "the filter ticks and unticks nothing";
    filter->setText(QStringLiteral("册"));
    EXPECT_EQ(shownRows().size(), 8);
    filter->setText(QStringLiteral("没有这个"));
    EXPECT_TRUE(shownRows().isEmpty());

    // A new listing keeps to the filter as its rows come.
    filter->setText(QStringLiteral("相册1"));
    ListAndWait();
    EXPECT_EQ(shownRows(), QList<int>{0});
    filter->clear();
    EXPECT_EQ(shownRows().size(), 8);

    // On the board the other covers stay in place, faint.
    filter->setText(QStringLiteral("相册2"));
    Click(IDC_PREVIEW);
    ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
    QTest::qWait(30);
    EXPECT_TRUE(grid->PassesFilter(grid->model()->index(0, 1)));
    EXPECT_FALSE(grid->PassesFilter(grid->model()->index(0, 0)));
    EXPECT_FALSE(grid->isRowHidden(0));
}

// An album row's menu: its folder once a download has made it, its address when it has one.
TEST_F(MainWindowTest, AnAlbumsMenuOpensItsFolderAndCopiesItsAddress) {
    SiteTable sites;
    sites.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& d, const QString&) {
            ST_PERLISTRECORD page;
            page.strName = QStringLiteral("有地址");
            page.strKey = QStringLiteral("http://albums.corvane.test/a/1");
            d.AddAlbum(page);
            ST_PERLISTRECORD number;
            number.strName = QStringLiteral("只有编号");
            number.strKey = QStringLiteral("2");
            d.AddAlbum(number);
        },
        [](SiteContext& d, int album) {
            d.AddPhoto({QStringLiteral("http://%1/%2/0.png").arg(kPictureHost).arg(album),
                        QStringLiteral("图"), QString()});
        });
    MainWindow& w = Open(&sites);
    QTemporaryDir save;
    w.SetControlText(IDC_SAVEPATH, save.path());
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("someone"));
    ListAndWait();
    auto action = [&](QMenu* menu, const char* name) {
        return menu->findChild<QAction*>(QLatin1String(name));
    };

    std::unique_ptr<QMenu> before(w.AlbumMenu(0));
    ASSERT_NE(action(before.get(), "openAlbumFolder"), nullptr);
    EXPECT_EQ(action(before.get(), "openAlbumFolder")->text(), QStringLiteral("打开文件夹"));
    EXPECT_FALSE(action(before.get(), "openAlbumFolder")->isEnabled()) << "no folder before a download";
    ASSERT_NE(action(before.get(), "copyAlbumAddress"), nullptr);
    EXPECT_EQ(action(before.get(), "copyAlbumAddress")->text(), QStringLiteral("复制相册地址"));
    action(before.get(), "copyAlbumAddress")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://albums.corvane.test/a/1"));
    std::unique_ptr<QMenu> numbered(w.AlbumMenu(1));
    EXPECT_FALSE(action(numbered.get(), "copyAlbumAddress")->isEnabled()) << "a number is no address";

    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    std::unique_ptr<QMenu> after(w.AlbumMenu(0));
    ASSERT_TRUE(action(after.get(), "openAlbumFolder")->isEnabled())
        << messages_.join(QLatin1Char('|')).toStdString();
    opened_.clear();
    action(after.get(), "openAlbumFolder")->trigger();
    ASSERT_EQ(opened_.size(), 1);
    EXPECT_TRUE(QFileInfo(opened_[0]).isDir());
    EXPECT_EQ(QFileInfo(opened_[0]).fileName(), QStringLiteral("有地址"));
    EXPECT_EQ(QDir(opened_[0]).entryList(QDir::Files).size(), 1) << "the album's picture is there";
}

// The clipboard watch, off until turned on in 设置: a copied address of a listed service is
// offered in a bar (获取相册 / 忽略) that leaves the keyboard where it was.
TEST_F(MainWindowTest, TheClipboardWatchOffersACopiedAddressWithoutTakingTheFocus) {
    MainWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* savePath = Widget<QLineEdit>(IDC_SAVEPATH);
    savePath->setFocus();
    QWidget* bar = w.ClipboardBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(w.ClipboardWatchAction(), nullptr);
    EXPECT_FALSE(w.ClipboardWatchAction()->isChecked()) << "off by default";

    clipboard->setText(QStringLiteral("http://photo.163.com/corvane_fake/"));
    QTest::qWait(30);
    EXPECT_FALSE(bar->isVisible()) << "nothing is watched while the switch is off";

    w.ClipboardWatchAction()->trigger();
    EXPECT_TRUE(LoadWindowState(configDir_.path()).watchClipboard) << "the switch is kept in window.ini";
    clipboard->setText(QStringLiteral("  http://photo.163.com/corvane_one/  "));
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }, 3000));
    EXPECT_EQ(QApplication::focusWidget(), savePath) << "the bar takes no focus";
    EXPECT_TRUE(
        bar->findChild<QLabel*>()->text().contains(QStringLiteral("http://photo.163.com/corvane_one/")));

    // 忽略: gone, and the same address is not offered again.
    QPushButton* ignore = nullptr;
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("忽略")) ignore = b;
    ASSERT_NE(ignore, nullptr);
    QTest::mouseClick(ignore, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    clipboard->setText(QStringLiteral("something else"));
    clipboard->setText(QStringLiteral("http://photo.163.com/corvane_one/"));
    QTest::qWait(30);
    EXPECT_FALSE(bar->isVisible());
    // Not a service the program lists (an address it does not know, a plain text): no offer.
    clipboard->setText(QStringLiteral("http://www.example.org/album"));
    QTest::qWait(30);
    EXPECT_FALSE(bar->isVisible());

    // 获取相册: the address goes into the input line and is listed.
    clipboard->setText(QStringLiteral("http://photo.163.com/corvane_two/"));
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }, 3000));
    const int listedBefore = fake_.listCalls;
    QTest::mouseClick(w.ClipboardListButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return fake_.listCalls > listedBefore && !w.Controller().Listing(); }));
    EXPECT_EQ(Text(IDC_INPUT), QStringLiteral("http://photo.163.com/corvane_two/"));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(w.Controller().albums.Count(), 3);

    w.ClipboardWatchAction()->trigger();
    EXPECT_FALSE(LoadWindowState(configDir_.path()).watchClipboard);
    clipboard->clear();
}

// 下载 with no album ticked says so and starts nothing: no folder, no "下载完毕".
TEST_F(MainWindowTest, DownloadWithNothingTickedSaysSoAndMakesNothing) {
    MainWindow& w = Open();
    QTemporaryDir save;
    w.SetControlText(IDC_SAVEPATH, save.path());
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    Click(IDC_SELECTALL); // ticked after the listing: now none
    ASSERT_TRUE(w.Controller().GetSelectedAlbums().isEmpty());
    const QString before = Text(IDC_STATUS1);
    messages_.clear();
    Click(IDC_DOWNLOAD);
    QTest::qWait(100);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Corvane: 请先勾选要下载的相册")});
    EXPECT_EQ(w.Controller().Downloading(), false);
    EXPECT_EQ(fake_.photoCalls.load(), 0);
    EXPECT_EQ(Text(IDC_STATUS1), before) << "no 下载完毕";
    EXPECT_TRUE(QDir(save.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "no folder made";
}

// A run refused before it began (the save path is a file) says so in one box that names the
// file in the way, and leaves no run bar that says it reads photo lists for good.
TEST_F(MainWindowTest, ARefusedRunClearsTheRunBar) {
    MainWindow& w = Open();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("a-file"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    w.SetControlText(IDC_SAVEPATH, file + QStringLiteral("/"));
    messages_.clear();
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading() && !messages_.isEmpty(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return w.RunBar()->SpeedLabel()->text().isEmpty(); }, 3000))
        << w.RunBar()->SpeedLabel()->text().toStdString();
    EXPECT_FALSE(w.RunBar()->Running());
    EXPECT_EQ(fake_.photoCalls.load(), 0);
    QTest::qWait(100); // a second box would have come by now
    ASSERT_EQ(messages_.size(), 1) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages_.front().endsWith(
        QStringLiteral(": 无法创建文件夹：%1（已有同名文件）\n请检测设置的保存路径是否有误").arg(file)))
        << messages_.front().toStdString();
}

TEST_F(MainWindowTest, EscapeStopsARunAndOnlyThen) {
    MainWindow& w = Open();
    // One worker: one photo list at a time, so that the later albums' listers come after.
    w.Controller().CurrentDownloadParams().threadCount = 1;
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    fake_.gateOpen = false;
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }));
    EXPECT_TRUE(w.isVisible()) << "Esc during a listing stops it and keeps the window";

    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    QTest::keyClick(&w, Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    EXPECT_TRUE(w.isVisible());
    EXPECT_LT(fake_.photoCalls.load(), 3) << "the stop ended the run early";

    // With nothing running Esc does nothing: the listing stays.
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_TRUE(w.isVisible()) << "Esc never closes the window";
    EXPECT_EQ(w.Controller().albums.Count(), 3);
}

// A menu closed with Esc leaves the menu bar holding the keyboard: the next Esc stops the run.
TEST_F(MainWindowTest, EscapeAfterAMenuWasClosedStopsTheRun) {
    MainWindow& w = Open();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    fake_.gateOpen = false;
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));

    // The menu as the keyboard opens it: the bar takes the keyboard, Down opens 登录.
    w.menuBar()->setFocus(Qt::ShortcutFocusReason);
    w.menuBar()->setActiveAction(w.LoginMenu()->menuAction());
    ASSERT_TRUE(WaitUntil([&] { return w.LoginMenu()->isVisible(); }, 3000));
    QTest::keyClick(w.LoginMenu(), Qt::Key_Escape);
    ASSERT_TRUE(WaitUntil([&] { return !w.LoginMenu()->isVisible(); }, 3000));
    EXPECT_EQ(w.Controller().Listing(), true) << "closing the menu stops nothing";

    QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(keyboard, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }, 5000))
        << "the Esc after the menu stops the listing (keyboard at " << keyboard->metaObject()->className()
        << ")";
}

// Closing the window while a listing or a download goes asks first; No keeps the run.
TEST_F(MainWindowTest, ClosingDuringARunAsksFirst) {
    MainWindow& w = Open();
    int answer = IDNO;
    w.SetMessageHook([&](const QString& text, const QString&, unsigned style) {
        messages_.append(text);
        EXPECT_EQ(style & 0x0f, unsigned(MB_YESNO));
        return answer;
    });
    w.close();
    EXPECT_TRUE(messages_.isEmpty()) << "an idle window closes without a question";
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    fake_.gateOpen = false;
    Click(IDC_GETALBUMS);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    w.close();
    EXPECT_EQ(messages_.value(0), QStringLiteral("正在获取相册列表，确定要退出吗？"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Controller().Listing(), true) << "No keeps the listing going";
    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing(); }));

    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    w.close();
    EXPECT_EQ(messages_.value(1), QStringLiteral("正在下载，确定要退出吗？"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.Controller().Downloading(), true);

    answer = IDYES;
    w.close();
    EXPECT_FALSE(w.isVisible()) << "Yes closes the window";
    EXPECT_EQ(w.Controller().Downloading(), false) << "and the run is stopped";
}

// 全选 follows the selection: ticked, partly ticked or unticked.
TEST_F(MainWindowTest, SelectAllFollowsTheSelection) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    QCheckBox* box = w.SelectAllCheckBox();
    GridView* grid = w.Grid();
    auto clickRow = [&](int row, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods,
                          grid->visualRect(grid->model()->index(row, 1)).center());
        QTest::qWait(20);
    };
    EXPECT_EQ(box->checkState(), Qt::Checked) << "a listing ticks every album";

    struct Step {
        int row;
        Qt::KeyboardModifiers mods;
        QList<int> selected;
        Qt::CheckState state;
    };
    const Step steps[] = {
        {1, Qt::NoModifier, {1}, Qt::PartiallyChecked},
        {0, Qt::ControlModifier, {0, 1}, Qt::PartiallyChecked},
        {2, Qt::ControlModifier, {0, 1, 2}, Qt::Checked},
        {0, Qt::ControlModifier, {1, 2}, Qt::PartiallyChecked},
        {1, Qt::ControlModifier, {2}, Qt::PartiallyChecked},
        {2, Qt::ControlModifier, {}, Qt::Unchecked},
    };
    for (const Step& step : steps) {
        clickRow(step.row, step.mods);
        EXPECT_EQ(w.Controller().GetSelectedAlbums(), step.selected) << "row " << step.row;
        EXPECT_EQ(box->checkState(), step.state) << "row " << step.row;
        EXPECT_EQ(w.IsControlChecked(IDC_SELECTALL), step.state == Qt::Checked);
    }

    // An unticked box ticks all; a partly ticked one ticks all too; a ticked one clears.
    Click(IDC_SELECTALL);
    QTest::qWait(20);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}));
    clickRow(1, Qt::NoModifier);
    ASSERT_EQ(box->checkState(), Qt::PartiallyChecked);
    Click(IDC_SELECTALL);
    QTest::qWait(20);
    EXPECT_EQ(box->checkState(), Qt::Checked) << "partly ticked, then all";
    EXPECT_EQ(w.Controller().GetSelectedAlbums(), (QList<int>{0, 1, 2}));
    Click(IDC_SELECTALL);
    QTest::qWait(20);
    EXPECT_EQ(box->checkState(), Qt::Unchecked) << "all, then none";
    EXPECT_TRUE(w.Controller().GetSelectedAlbums().isEmpty());
}

// With no album listed a view switch leaves 全选 unticked: there is nothing to tick.
TEST_F(MainWindowTest, SelectAllStaysUntickedWithoutAlbumsAcrossTheViewSwitch) {
    fake_.albumCount = 0;
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    for (bool board : {true, false}) {
        SCOPED_TRACE(board ? "to the board" : "to the list");
        Click(IDC_PREVIEW);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
        QTest::qWait(80); // the ticks come back on the window's timer
        EXPECT_EQ(w.SelectAllCheckBox()->checkState(), Qt::Unchecked);
        EXPECT_FALSE(w.IsControlChecked(IDC_SELECTALL));
    }
}

// The albums ticked in the list are ticked on the board and back again.
TEST_F(MainWindowTest, TicksStayAcrossTheViewSwitch) {
    fake_.albumCount = 8;
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    GridView* grid = w.Grid();
    // The plain click clears the ticks the listing set and leaves album 1; the two Ctrl clicks add
    // 4 and 7. On the board these lie in two rows, which a mix-up of rows and album numbers would
    // not survive.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 1)).center());
    for (int row : {4, 7})
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualRect(grid->model()->index(row, 1)).center());
    const QList<int> ticked{1, 4, 7};
    ASSERT_EQ(w.Controller().GetSelectedAlbums(), ticked);

    // Starts in the list, so the presses go to the board, to the list and to the board again.
    // Going there twice would show ticks lost on the way back.
    for (bool board : {true, false, true}) {
        SCOPED_TRACE(board ? "to the board" : "to the list");
        Click(IDC_PREVIEW);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
        // The ticks may be put back shortly after the conversion has ended, hence a wait instead
        // of a single look. If it fails, the lambda below prints the albums that were selected.
        EXPECT_TRUE(WaitUntil([&] { return w.Controller().GetSelectedAlbums() == ticked; }, 3000))
            << QStringList([&] {
                   QStringList l;
                   for (int i : w.Controller().GetSelectedAlbums())
                       l << QString::number(i);
                   return l;
               }())
                   .join(QLatin1Char(','))
                   .toStdString();
        QTest::qWait(30);
        EXPECT_EQ(w.SelectAllCheckBox()->checkState(), Qt::PartiallyChecked);
        // An album is one cell on the board, giving 3 cells, and a row of four columns in the
        // list, giving 12.
        EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), board ? 3 : 3 * 4)
            << "the view shows the ticks of the grid";
    }
}

// A switch of a long list: every album shown is ticked from the moment it is shown, and 全选
// stays ticked throughout; nothing looks cleared while the board fills.
TEST_F(MainWindowTest, TicksNeverLookClearedWhileALongListSwitches) {
    fake_.albumCount = 320;
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    ASSERT_EQ(w.Controller().GetSelectedAlbums().size(), 320);
    for (bool board : {true, false}) {
        SCOPED_TRACE(board ? "to the board" : "to the list");
        int looks = 0, untickedLooks = 0, boxLooks = 0;
        Click(IDC_PREVIEW);
        const bool ended = WaitUntil(
            [&] {
                ++looks;
                // What the view shows: its copy of the grid and its selection.
                const GridSnapshot& snap = w.Grid()->Model()->Snap();
                int shown = 0;
                for (int r = snap.fixedRows; r < snap.rows; ++r)
                    for (int c = 0; c < (snap.listMode ? 1 : snap.columns); ++c)
                        if (snap.listMode || !snap.cells[r][c].text.isEmpty()) ++shown;
                QItemSelectionModel* selection = w.Grid()->selectionModel();
                const int selected = int(snap.listMode ? selection->selectedRows().size()
                                                       : selection->selectedIndexes().size());
                if (selected < shown) ++untickedLooks;
                if (w.SelectAllCheckBox()->checkState() != Qt::Checked) ++boxLooks;
                return w.Controller().convertState == 0;
            },
            30000);
        ASSERT_TRUE(ended);
        QTest::qWait(60);
        EXPECT_EQ(untickedLooks, 0) << "of " << looks << " looks at the grid";
        EXPECT_EQ(boxLooks, 0) << "of " << looks << " looks at 全选";
        EXPECT_EQ(w.Controller().GetSelectedAlbums().size(), 320);
        EXPECT_EQ(w.SelectAllCheckBox()->checkState(), Qt::Checked);
    }
}

// The name column takes what the window gives; the others fit their contents; the input line
// grows with the window.
TEST_F(MainWindowTest, ColumnsAndInputLineFollowTheWindowSize) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    GridView* grid = w.Grid();
    struct Seen {
        int name, input, rowsShown;
    };
    QList<Seen> seen;
    // The small size comes first, so the differences taken after the loop are growth. The window
    // gains 1920 - 800 = 1120 pixels, of which the name column and the input line must each take
    // more than 900.
    for (QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QTest::qWait(100);
        // Without the exact size the widths below mean nothing, so a desktop that refuses the
        // resize ends the test here.
        ASSERT_EQ(w.size(), size);
        const int viewport = grid->viewport()->width();
        int others = 0;
        // The columns around the name. Each must show its header, and 60 pixels on top of that is
        // the most its contents may need.
        for (int c : {0, 2, 3}) {
            const int width = grid->columnWidth(c);
            const int header = grid->horizontalHeader()->sectionSizeHint(c);
            EXPECT_GE(width, header) << "column " << c << " shows its header";
            EXPECT_LE(width, header + 60) << "column " << c << " is no wider than its contents";
            others += width;
        }
        // An exact sum: a smaller one would leave a gap at the right, a larger one would call for
        // a horizontal scroll bar.
        EXPECT_EQ(grid->columnWidth(1) + others, viewport) << "no empty space right of the columns";
        // max() keeps the division from meeting a row height of zero.
        seen.append({grid->columnWidth(1), w.Control(IDC_INPUT)->width(),
                     grid->viewport()->height() / std::max(1, grid->rowHeight(0))});
    }
    EXPECT_GE(seen[0].input, 220) << "the input line keeps room for an address at 800 x 600";
    EXPECT_GE(seen[0].rowsShown, 5) << "the list shows several albums at 800 x 600";
    EXPECT_GT(seen[1].name - seen[0].name, 900) << "the name column takes the added width";
    EXPECT_GT(seen[1].input - seen[0].input, 900) << "the input line grows with the window";
}

// The whole run's bar: pictures done of those known, then reset by the next listing.
TEST_F(MainWindowTest, WholeRunBarCountsTheRunAndResetsWithTheNextListing) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    RunProgress* run = w.RunBar();
    EXPECT_FALSE(run->Bar()->isTextVisible());
    EXPECT_TRUE(run->CountLabel()->text().isEmpty());

    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    QTest::qWait(30);
    EXPECT_EQ(run->Bar()->maximum(), 6) << "three albums of two pictures";
    EXPECT_EQ(run->Bar()->value(), 6);
    EXPECT_EQ(run->CountLabel()->text(), QStringLiteral("全部 6/6"));
    EXPECT_FALSE(run->Running());
    EXPECT_TRUE(w.Progress()->isTextVisible());

    ListAndWait();
    EXPECT_EQ(run->Bar()->value(), 0) << "a new listing starts the bars again";
    EXPECT_FALSE(run->Bar()->isTextVisible());
    EXPECT_TRUE(run->CountLabel()->text().isEmpty());
    EXPECT_EQ(w.Progress()->value(), 0);
    EXPECT_FALSE(w.Progress()->isTextVisible()) << "the album bar no longer shows the last run's count";
}

// Speed and time left follow the pictures of the last seconds (a clock of the test's own).
TEST(RunProgress, SpeedAndTimeLeftFromTheClock) {
    RunProgress run;
    qint64 now = 0;
    run.SetClock([&now] { return now; });
    run.Start();
    run.Update(0, 40);
    EXPECT_EQ(run.CountLabel()->text(), QStringLiteral("全部 0/40"));
    now = 5000;
    run.Update(10, 40);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("2.0张/秒，剩余约15秒"));
    now = 10000;
    run.Update(10, 100); // a later album's list arrived
    EXPECT_EQ(run.Bar()->maximum(), 100);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("1.0张/秒，剩余约1分30秒"));
    // An album without a listed count is still to be read: the total is only a floor.
    run.Update(10, 100, false);
    EXPECT_EQ(run.CountLabel()->text(), QStringLiteral("全部 10/至少100"));
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("1.0张/秒，剩余至少约1分30秒"));
    now = 75000;
    EXPECT_EQ(run.Finish(), 75);
    EXPECT_TRUE(run.SpeedLabel()->text().isEmpty());

    struct Case {
        qint64 seconds;
        const char16_t* text;
    };
    for (const Case& c :
         {Case{0, u"约1秒"}, Case{59, u"约59秒"}, Case{61, u"约1分01秒"}, Case{3725, u"约1小时02分"}})
        EXPECT_EQ(RunProgress::DurationText(c.seconds), QString::fromUtf16(c.text)) << c.seconds;
}

// Bytes in the run bar's units, and the byte speed beside the pictures a second.
TEST(RunProgress, BytesAndByteSpeedInTheirUnits) {
    struct Case {
        qint64 bytes;
        const char* text;
    };
    for (const Case& c : {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"},
                          Case{150 * 1024, "150 KB"}, Case{12897485, "12.3 MB"}, Case{1024LL * 1024 * 1024, "1.0 GB"}})
        EXPECT_EQ(RunProgress::ByteText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    struct SpeedCase {
        double perSecond;
        const char* text;
    };
    for (const SpeedCase& c : {SpeedCase{512, "0.5 KB/s"}, SpeedCase{320 * 1024, "320 KB/s"},
                               SpeedCase{1048575, "1024 KB/s"}, SpeedCase{1.5 * 1024 * 1024, "1.5 MB/s"},
                               SpeedCase{250.0 * 1024 * 1024, "250 MB/s"}})
        EXPECT_EQ(RunProgress::ByteSpeedText(c.perSecond), QString::fromLatin1(c.text)) << c.perSecond;

    RunProgress run;
    qint64 now = 0;
    run.SetClock([&now] { return now; });
    run.Start();
    EXPECT_TRUE(run.BytesLabel()->text().isEmpty());
    now = 5000;
    run.SetBytes(5 * 1024 * 1024);
    run.Update(10, 40);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("2.0张/秒 1.0 MB/s，剩余约15秒"));
    EXPECT_EQ(run.BytesLabel()->text(), QStringLiteral("保存5.0 MB"));
    run.Finish();
    EXPECT_EQ(run.BytesLabel()->text(), QStringLiteral("保存5.0 MB")) << "the run's figure stays after its end";
    run.Reset();
    EXPECT_TRUE(run.BytesLabel()->text().isEmpty());
}

// A pause holds the speed and the time left: the bar says so, and the speed after the resume
// counts only the pictures done since.
TEST(RunProgress, APauseHoldsTheSpeedAndTheResumeTakesItAfresh) {
    RunProgress run;
    qint64 now = 0;
    run.SetClock([&now] { return now; });
    run.SetPaused(true);
    EXPECT_FALSE(run.Paused()) << "no run, no pause";
    run.Start();
    now = 5000;
    run.Update(10, 40);
    run.SetPaused(true);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("已暂停"));
    now = 60000;
    run.Update(11, 40); // the picture in hand ended
    EXPECT_EQ(run.CountLabel()->text(), QStringLiteral("全部 11/40"));
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("已暂停"));
    run.SetPaused(false);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("正在计算速度…"));
    now = 65000;
    run.Update(21, 40);
    EXPECT_EQ(run.SpeedLabel()->text(), QStringLiteral("2.0张/秒，剩余约10秒")) << "the pause is no part of the speed";
}

// 暂停 beside 下载: enabled only while a download runs, it flips to 继续 and back, the run bar
// says 已暂停 meanwhile, and the run goes on to its end after 继续.
TEST_F(MainWindowTest, ThePauseButtonPausesTheRunAndTheBarSaysSo) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    EXPECT_EQ(Text(IDC_PAUSE), QStringLiteral("暂停"));
    EXPECT_FALSE(Enabled(IDC_PAUSE)) << "nothing to pause before a download";

    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    EXPECT_TRUE(Enabled(IDC_PAUSE));
    Click(IDC_PAUSE);
    EXPECT_TRUE(w.Controller().GetEngine().Paused());
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_PAUSE) == QStringLiteral("继续"); }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return w.RunBar()->SpeedLabel()->text() == QStringLiteral("已暂停"); }, 3000))
        << w.RunBar()->SpeedLabel()->text().toStdString();

    Sample().ClearRequests();
    fake_.gateOpen = true; // the photo lists come, yet no picture is fetched while paused
    QTest::qWait(600);
    int pictures = 0;
    for (const SampleRequest& request : Sample().Requests())
        if (request.host == kPictureHost) ++pictures;
    EXPECT_EQ(pictures, 0);
    EXPECT_TRUE(w.Controller().Downloading());
    EXPECT_EQ(w.RunBar()->SpeedLabel()->text(), QStringLiteral("已暂停"));

    Click(IDC_PAUSE);
    EXPECT_FALSE(w.Controller().GetEngine().Paused());
    EXPECT_TRUE(WaitUntil([&] { return Text(IDC_PAUSE) == QStringLiteral("暂停"); }, 3000));
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    QTest::qWait(30);
    EXPECT_EQ(w.RunBar()->CountLabel()->text(), QStringLiteral("全部 6/6"));
    EXPECT_FALSE(Enabled(IDC_PAUSE)) << "the run is over";
    EXPECT_EQ(Text(IDC_PAUSE), QStringLiteral("暂停"));
    // Through the whole road of the run's events: the bytes of the six pictures the service sent.
    qint64 bytes = 0;
    for (int a = 0; a < 3; ++a)
        for (int p = 0; p < 2; ++p)
            bytes += guitest::PictureBytes(64, 48, 0x112233 * (p + 1)).size();
    EXPECT_EQ(w.RunBar()->BytesLabel()->text(), QStringLiteral("保存") + RunProgress::ByteText(bytes));
}

// A run that took a while and ends while the user looks elsewhere tells the desktop.
TEST_F(MainWindowTest, LongRunEndingAwayFromTheUserNotifies) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    std::atomic<qint64> now{0};
    w.RunBar()->SetClock([&now] { return now.load(); });
    bool active = false;
    w.SetActiveHook([&active] { return active; });
    QStringList notes;
    w.SetNotifyHook(
        [&notes](const QString& title, const QString& body) { notes << title + QLatin1Char('|') + body; });

    struct Case {
        qint64 runMs;
        bool active;
        bool notified;
    };
    for (const Case& c : {Case{60000, false, true}, Case{60000, true, false}, Case{2000, false, false}}) {
        SCOPED_TRACE(c.runMs);
        notes.clear();
        active = c.active;
        now = 0;
        fake_.gateOpen = false;
        Click(IDC_DOWNLOAD);
        ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
        now = c.runMs;
        fake_.gateOpen = true;
        ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
        QTest::qWait(20);
        if (c.notified)
            EXPECT_EQ(notes, QStringList{QStringLiteral("Corvane：下载完毕|下载完毕")});
        else
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
    }
}

// While the window is minimised a download shows its progress in the tray; the end of a long
// run away from the user's eyes offers the folder the albums went to.
TEST_F(MainWindowTest, AMinimisedWindowsRunShowsInTheTrayAndItsEndOffersTheFolder) {
    MainWindow& w = Open();
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
    ListAndWait();
    std::atomic<qint64> now{0};
    w.RunBar()->SetClock([&now] { return now.load(); });
    w.SetActiveHook([] { return false; });
    QStringList notes;
    w.SetNotifyHook([&notes](const QString& title, const QString&) { notes << title; });
    EXPECT_FALSE(w.Tray()->Wanted());

    fake_.gateOpen = false;
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return fake_.atGate.load(); }));
    EXPECT_FALSE(w.Tray()->Wanted()) << "the window is in sight";
    w.showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return w.Tray()->Wanted(); }, 3000));
    EXPECT_TRUE(w.Tray()->ToolTip().startsWith(QStringLiteral("Corvane：")))
        << w.Tray()->ToolTip().toStdString();
    now = 60000;
    fake_.gateOpen = true;
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    EXPECT_FALSE(w.Tray()->Wanted()) << "the run is over";
    ASSERT_EQ(notes.size(), 1);
    const QString folder = w.NotifiedFolder();
    ASSERT_FALSE(folder.isEmpty());
    QStringList albums;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        albums << entry.fileName();
    EXPECT_TRUE(albums.contains(QStringLiteral("相册1"))) << albums.join(QLatin1Char('|')).toStdString();
    w.showNormal();

    EXPECT_EQ(TrayProgressText(12, 40), QStringLiteral("Corvane：已下载12/40张"));
    EXPECT_EQ(TrayProgressText(0, 0), QStringLiteral("Corvane：正在下载"));
}

// The service, the last address, the save folder, the size and the view come back in a new
// window over the same config folder.
TEST_F(MainWindowTest, StateIsRememberedAcrossStarts) {
    // An address on the clipboard wins over the remembered one at start, so whatever an earlier
    // program left there would spoil the check of the input line.
    QGuiApplication::clipboard()->clear();
    QTemporaryDir saveDir;
    ASSERT_TRUE(saveDir.isValid());
    {
        MainWindow& w = Open();
        Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("corvane_fake"));
        ChooseSite(SITE_TAOBAO);
        ListAndWait();
        auto* savePath = Widget<QLineEdit>(IDC_SAVEPATH);
        savePath->setText(saveDir.path() + QStringLiteral("/"));
        // setText() doesn't emit editingFinished(), which is what a user's Enter or change of
        // focus would do. The signal is sent by hand so that the window takes over the new folder.
        Q_EMIT savePath->editingFinished();
        Click(IDC_PREVIEW);
        ASSERT_TRUE(WaitUntil([&] { return w.Controller().convertState == 0; }));
        // Typed after the listing and never listed. The second window must bring back corvane_fake
        // and not this text.
        Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("typed but not listed"));
        w.resize(1000, 700);
        QTest::qWait(50);
        // The state is saved as the window closes, so close() comes before the object is
        // destroyed. The inner block also ends the old reference before another window takes its
        // place.
        window_->close();
        window_.reset();
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(configDir_.path()).filePath(QStringLiteral("window.ini"))));

    MainWindow& w = Open(nullptr, false, SITE_TAOBAO);
    EXPECT_EQ(w.SelectedSite(), SITE_TAOBAO);
    EXPECT_EQ(w.Controller().siteIndex.load(), SITE_TAOBAO);
    EXPECT_EQ(Text(IDC_INPUT), QStringLiteral("corvane_fake")) << "the address of the last listing";
    EXPECT_EQ(Text(IDC_SAVEPATH), saveDir.path() + QStringLiteral("/"));
    EXPECT_TRUE(Widget<QCheckBox>(IDC_PREVIEW)->isChecked());
    // The view comes back through a conversion, which may end after Open() has returned; both the
    // mode and the end of that conversion are waited for.
    EXPECT_TRUE(
        WaitUntil([&] { return w.Controller().previewMode == 1 && w.Controller().convertState == 0; }));
    EXPECT_EQ(w.size(), QSize(1000, 700));
}

// The demo's sample owners would mean nothing in a real session: the demo keeps nothing.
TEST_F(MainWindowTest, DemoKeepsNoWindowState) {
    Open(&SiteTable::Default(), true);
    // A choice unlike the default, so there would be something to save if the demo did save.
    ChooseSite(SITE_BAIDU);
    window_->close();
    window_.reset();
    EXPECT_FALSE(QFileInfo::exists(QDir(configDir_.path()).filePath(WindowStateFileName())));
}

// An address copied before the start wins over the remembered one.
TEST_F(MainWindowTest, AnAddressOnTheClipboardWinsOverTheRememberedOne) {
    // Written straight to the config folder, as if left by an earlier start. It names Taobao while
    // the clipboard holds a NetEase address, so the two sources can be told apart.
    WindowState state;
    state.site = SITE_TAOBAO;
    state.address = QStringLiteral("corvane_fake");
    ASSERT_TRUE(SaveWindowState(state, configDir_.path()));
    QGuiApplication::clipboard()->setText(QStringLiteral("  http://photo.163.com/someone/ "));
    // Open() waits for NetEase, its default, although the saved state says Taobao: the service
    // follows the address that won. The blanks around the copied text are expected to be trimmed.
    MainWindow& w = Open();
    // The clipboard outlives the test; left filled, it would decide the input line of the next
    // window opened.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(Text(IDC_INPUT), QStringLiteral("http://photo.163.com/someone/"));
    EXPECT_EQ(w.SelectedSite(), SITE_NETEASE);
}

// An address dropped on the window goes into the input line and is listed; a folder still
// sets the save path (DroppedFileOrFolderBecomesTheSavePath).
TEST_F(MainWindowTest, DroppedAddressIsListed) {
    MainWindow& w = Open();
    struct Case {
        bool asUrl;
        QString dropped;
        QString input;
    };
    const Case cases[] = {
        {false, QStringLiteral("  corvane_fake\nsecond line"), QStringLiteral("corvane_fake")},
        {true, QStringLiteral("http://photo.163.com/corvane_fake/"),
         QStringLiteral("http://photo.163.com/corvane_fake/")},
    };
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.toStdString());
        QMimeData mime;
        if (c.asUrl)
            mime.setUrls({QUrl(c.dropped)});
        else
            mime.setText(c.dropped);
        const QPoint at = w.Grid()->mapTo(&w, w.Grid()->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &drop);
        EXPECT_EQ(Text(IDC_INPUT), c.input);
        ++calls;
        ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Listing() && fake_.listCalls == calls; }));
        EXPECT_EQ(w.Controller().albums.Count(), 3);
    }
    EXPECT_EQ(QDir::cleanPath(Text(IDC_SAVEPATH)), QDir::cleanPath(configDir_.path()))
        << "an address is no folder";
}

// PCHome is recognised from its address but has no lister: the window says so.
TEST_F(MainWindowTest, ServiceWithoutListerSaysSo) {
    MainWindow& w = Open(&SiteTable::Default());
    EXPECT_FALSE(w.SiteNotice()->isVisible());
    Widget<QLineEdit>(IDC_INPUT)->setText(QStringLiteral("http://photo.pchome.net/someone"));
    EXPECT_EQ(w.SelectedSite(), SITE_PCHOME) << "the input rules recognise it";
    EXPECT_TRUE(w.SiteNotice()->isVisible());
    EXPECT_TRUE(w.SiteNotice()->text().contains(QStringLiteral("没有相册列表功能")))
        << w.SiteNotice()->text().toStdString();
    EXPECT_FALSE(Enabled(IDC_GETALBUMS)) << "nothing to list for PCHome";
    ChooseSite(SITE_NETEASE);
    EXPECT_FALSE(w.SiteNotice()->isVisible());
    EXPECT_TRUE(Enabled(IDC_GETALBUMS));
}

// Demo mode: every entry of 登录 opens a page the sample service serves (plain http).
TEST_F(MainWindowTest, DemoLoginPagesAreServedBySampleService) {
    MainWindow& w = Open(&SiteTable::Default(), true);
    const int entries[] = {LoginCommand(SITE_QQ),    LoginCommand(SITE_BAIDU), LoginCommand(SITE_NETEASE), LoginCommand(SITE_RENREN),
                           LoginCommand(SITE_YUPOO), LoginCommand(SITE_MOKO),  LoginCommand(SITE_SINA),   ID_LOGIN_CUSTOM};
    for (int id : entries)
        w.MenuAction(id)->trigger();
    ASSERT_EQ(logins_.size(), int(std::size(entries)));
    for (const QString& page : logins_) {
        SCOPED_TRACE(page.toStdString());
        EXPECT_TRUE(page.startsWith(QStringLiteral("http://")));
        ST_URLREQUEST req(page);
        KeptAnswerClient source;
        ASSERT_TRUE(source.Fetch(req));
        EXPECT_EQ(source.answer.status, 200) << "the sample service has the page";
    }
}

// Demo mode: a private NetEase album asks for a verification, and the login window opens the
// sample's verification page (with its password field) under the question's own name for it.
TEST_F(MainWindowTest, DemoNeteaseVerificationPageIsServedAndTitledAfterTheQuestion) {
    MainWindow& w = Open(&SiteTable::Default(), true);
    ChooseSite(SITE_NETEASE);
    ListAndWait();
    ASSERT_GT(w.Controller().albums.Count(), 0);
    QStringList questions;
    w.SetMessageHook([&](const QString& text, const QString&, unsigned style) {
        questions.append(text);
        return (style & 0x0f) == MB_YESNO ? int(IDYES) : int(IDOK);
    });
    QStringList titles;
    w.SetLoginHook([&](const QString& address) {
        logins_.append(address);
        titles.append(w.LastLoginTitle());
        return int(IDCANCEL);
    });
    w.SetControlText(IDC_SAVEPATH, configDir_.path());
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([&] { return !w.Controller().Downloading(); }, 30000));
    ASSERT_FALSE(logins_.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < logins_.size(); ++i) {
        SCOPED_TRACE(logins_[i].toStdString());
        EXPECT_TRUE(logins_[i].contains(QStringLiteral("/corvane_demo/list/")));
        EXPECT_EQ(titles.value(i), QStringLiteral("验证成功后手动关闭验证框"));
        ST_URLREQUEST req(logins_[i]);
        WebResponse answer = CURLSource().Fetch(req);
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(answer.status, 200) << "the sample service has the verification page";
        const QString page = answer.Text(TEXT_INFLATE | TEXT_UTF8);
        EXPECT_TRUE(page.contains(QStringLiteral("type=\"password\""))) << "it asks for the password";
        EXPECT_TRUE(page.contains(QStringLiteral("访问验证")));
    }
    // The 登录 menu's own window keeps its caption.
    w.MenuAction(LoginCommand(SITE_NETEASE))->trigger();
    ASSERT_EQ(titles.size(), logins_.size());
    EXPECT_EQ(titles.last(), QString()) << "no question came before it";
    // A verification declined leaves the next login window its own caption.
    w.SetMessageHook([](const QString&, const QString&, unsigned) { return int(IDNO); });
    w.MessageBox(QStringLiteral("为非公开相册,是否进行验证？"), QStringLiteral("提示"), MB_YESNO);
    w.MenuAction(LoginCommand(SITE_NETEASE))->trigger();
    EXPECT_EQ(titles.last(), QString());
}

// A listing that found albums while one of its pages failed (the Moko sample owner links a
// category whose page is gone) says the list may be incomplete; a listing that found nothing
// keeps "请求失败".
TEST_F(MainWindowTest, AFailedPageOfAListingThatFoundAlbumsSaysTheListMayBeIncomplete) {
    MainWindow& w = Open(&SiteTable::Default(), true);
    ChooseSite(SITE_MOKO);
    ListAndWait();
    ASSERT_GT(w.Controller().albums.Count(), 0);
    EXPECT_EQ(Text(IDC_STATUS1),
              QStringLiteral("获取相册列表完成，共%1个").arg(w.Controller().albums.Count()));
    EXPECT_EQ(Text(IDC_STATUS2),
              QStringLiteral("部分页面未能读取：www.moko.cc（找不到，HTTP 404），相册列表可能不完整"));

    EXPECT_EQ(ListingFailureInContext(QStringLiteral("请求失败：gone.test（HTTP 404）"), 0),
              QStringLiteral("请求失败：gone.test（HTTP 404）"))
        << "nothing listed: the failure is why";
    EXPECT_EQ(ListingFailureInContext(QStringLiteral("已下载3/5......"), 4),
              QStringLiteral("已下载3/5......"));
}

// The message boxes of the window: one title, Chinese punctuation and reasons, Chinese buttons.
TEST_F(MainWindowTest, MessageBoxesSpeakChineseUnderOneTitle) {
    MainWindow& w = Open();
    ASSERT_TRUE(InstallQtTranslations(*qApp)) << "Qt's translations (qt6-translations-l10n) are installed";
    // An empty hook brings the real message boxes back. From here on something has to close them,
    // or the test would hang.
    w.SetMessageHook({});
    QString title, text;
    QStringList buttons;
    // Armed before the call, because MessageBox() doesn't return until the box is closed. The
    // timer fires inside the box's own event loop, reads what is shown and presses No.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box within 100 ms means nothing to read; the strings then stay empty and the
        // comparisons below fail.
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        box->button(QMessageBox::No)->click();
    });
    // The half-width comma and question mark go in on purpose and have to come out full-width. The
    // caption passed here is not shown: the title is the program's name.
    EXPECT_EQ(w.MessageBox(QStringLiteral("模式转换未完成,是否中断?"), QStringLiteral("提示"), MB_YESNO),
              IDNO);
    EXPECT_EQ(title, QStringLiteral("Corvane"));
    EXPECT_EQ(text, QStringLiteral("模式转换未完成，是否中断？"));
    EXPECT_FALSE(buttons.contains(QStringLiteral("&Yes"))) << buttons.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(buttons.join(QString()).contains(QStringLiteral("是")))
        << buttons.join(QLatin1Char('|')).toStdString();
}

// A photo lister's question names the album it is about, below the service's own text.
TEST_F(MainWindowTest, AQuestionOfAPhotoListerNamesItsAlbum) {
    MainWindow& w = Open();
    w.SetMessageHook({});
    QString text, detail;
    // The same device as for the plain boxes: the timer reads and closes the box while the call
    // below is waiting for it.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        text = box->text();
        detail = box->informativeText();
        box->button(QMessageBox::No)->click();
    });
    // The album's name is passed apart from the question and appears as the box's informative
    // text, so the question stays as the service worded it, save for its punctuation.
    EXPECT_EQ(w.AlbumMessageBox(QStringLiteral("密码相册"), QStringLiteral("加密相册,是否输入密码"),
                                QStringLiteral("提示"), MB_YESNO),
              IDNO);
    EXPECT_EQ(text, QStringLiteral("加密相册，是否输入密码"));
    EXPECT_EQ(detail, QStringLiteral("相册：密码相册"));
}

TEST(WindowTexts, ReasonsAndPunctuationInChinese) {
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Known reasons are translated with their numbers kept; 5 retries and 10 seconds must come
    // through. An unknown text is passed on as it is, and after a known beginning only the unknown
    // rest stays in English.
    const Case reasons[] = {
        {u"HTTP 404", u"找不到（HTTP 404）"},
        {u"HTTP 500", u"服务器出错（HTTP 500）"},
        {u"HTTP 429 (gave up after 5 retries)", u"服务器繁忙（HTTP 429），重试5次后放弃"},
        {u"timed out (no data for 10 s)", u"超时（10秒没有收到数据）"},
        {u"transfer broken off", u"传输中断"},
        {u"write error: Not a directory", u"写入出错：不是文件夹"},
        {u"write error: something new", u"写入出错：something new"},
        {u"an unknown reason", u"an unknown reason"},
    };
    for (const Case& c : reasons)
        EXPECT_EQ(ChineseReason(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
    // Alone, the reason would read 找不到（HTTP 404）. Inside a sentence that already has it in
    // brackets, the inner pair gives way to a comma, so that brackets are not nested.
    EXPECT_EQ(WithChineseReasons(QStringLiteral("请求失败：photo.163.com（HTTP 404）")),
              QStringLiteral("请求失败：photo.163.com（找不到，HTTP 404）"));
    EXPECT_EQ(WithChineseReasons(QStringLiteral("无法在文件夹 /a 中写入图片（Permission denied）。")),
              QStringLiteral("无法在文件夹 /a 中写入图片（没有写入权限）。"));

    // Commas and question marks change within Chinese sentences. The comma of a path must stay,
    // since the changed path would name another folder, and a purely English message stays as it
    // is.
    const Case punctuation[] = {
        {u"模式转换未完成,是否中断?", u"模式转换未完成，是否中断？"},
        {u"为非公开相册,是否进行验证？", u"为非公开相册，是否进行验证？"},
        {u"文件夹 /tmp/相册,1 不存在", u"文件夹 /tmp/相册,1 不存在"}, // a path keeps its comma
        {u"Create thread:GetListFunc failed.", u"Create thread:GetListFunc failed."},
    };
    for (const Case& c : punctuation)
        EXPECT_EQ(ChinesePunctuation(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}

// Where the desktop has no program to open a folder or page, a box offers it to copy.
TEST_F(MainWindowTest, WithoutAnOpenerTheFolderIsShownToCopy) {
    MainWindow& w = Open();
    // Without the fixture's shell hook the window takes its normal way to open things, whose last
    // step is the opener hook. Returning false there plays a desktop that has no program for
    // folders.
    w.SetShellHook({});
    QList<QUrl> asked;
    w.SetOpenerHook([&asked](const QUrl& url) {
        asked << url;
        return false;
    });
    Click(IDC_OPENFOLDER);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].isLocalFile());
    ASSERT_NE(w.LastCopyBox(), nullptr);
    // LastCopyBox() is typed more generally, so the cast also proves which kind of window was
    // shown.
    auto* box = qobject_cast<CopyBox*>(w.LastCopyBox());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Field()->text(), Text(IDC_SAVEPATH));
    QTest::mouseClick(box->CopyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text(IDC_SAVEPATH));
    box->close();
    // A turn of the event loop after closing lets the old box be cleaned up before the next press,
    // where no box is expected.
    QTest::qWait(20);
    QGuiApplication::clipboard()->clear();

    w.SetOpenerHook([](const QUrl&) { return true; });
    Click(IDC_OPENFOLDER);
    EXPECT_EQ(w.LastCopyBox(), nullptr) << "an opened folder needs no box";
}

// 版本信息 shows the build, 关于 the program.
TEST_F(MainWindowTest, VersionAndAboutAreTwoWindows) {
    MainWindow& w = Open();
    QStringList shown;
    // Has to be armed before the dialog opens, as the trigger returns only once the modal window
    // is closed. The class name is noted first; if no window came, "none" goes into the list, so
    // the order of the two entries stays readable.
    auto closeNext = [&shown] {
        QTimer::singleShot(100, [&shown] {
            QWidget* modal = QApplication::activeModalWidget();
            shown << (modal ? QString::fromLatin1(modal->metaObject()->className()) : QStringLiteral("none"));
            if (modal) modal->close();
        });
    };
    closeNext();
    w.MenuAction(ID_HELP_ABOUT)->trigger();
    closeNext();
    w.MenuAction(ID_ABOUT_SYSMENU)->trigger();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("VersionDialog"), QStringLiteral("AboutDialog")}));

    // Both library versions are asked for at run time, so the test follows the Qt and libcurl that
    // are loaded and needs no change when they are updated.
    const QString build = BuildInfoText();
    EXPECT_TRUE(build.contains(QStringLiteral("版本号：13.05.25.01")));
    EXPECT_TRUE(build.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(build.contains(QStringLiteral("libcurl ") +
                               QString::fromLatin1(curl_version_info(CURLVERSION_NOW)->version)));
}

// --help and --version answer on a console without a display.
TEST(ProgramWithoutDisplay, HelpAndVersionPrint) {
    // The program is built beside the tests' folder (src/ of the same build).
    QString bin = qEnvironmentVariable("CORVANE_BIN_DIR");
    // The environment variable comes first, for a build laid out differently; otherwise the path
    // is taken from where the test program lies, not from the current folder.
    if (bin.isEmpty()) bin = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src"));
    const QString program = QDir(bin).filePath(QStringLiteral("corvane"));
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed from the child's environment only. QT_QPA_PLATFORM goes too: a platform without a
    // screen set there would let the program start as a window and hide that it needs a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    struct Case {
        const char* arg;
        const char* shows;
    };
    // Each case looks for a piece of the output, not the whole text, so the wording of the help
    // can change.
    for (const Case& c : {Case{"--help", "--demo"}, Case{"-h", "Usage:"}, Case{"--version", "13.05.25.01"}}) {
        SCOPED_TRACE(c.arg);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {QString::fromLatin1(c.arg)});
        ASSERT_TRUE(p.waitForFinished(30000));
        // The exit code has a meaning only after a normal end, so a crash is told apart first.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().contains(c.shows));
    }
}
} // namespace

namespace {

// Closing the window ends the program even while a worker hangs in an exchange
// that never ends, and the logins are kept.
TEST(MainWindowExit, ClosingEndsTheProgramAtOnceWhileAWorkerHangs) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this body again in a new process: the folder is handed
    // over through the environment so both look at the same one.
    const char* kFolderVariable = "CORVANE_GUI_EXIT_TEST_DIR";
    std::unique_ptr<QTemporaryDir> owned;
    QString folder = qEnvironmentVariable(kFolderVariable);
    if (folder.isEmpty()) {
        owned = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(owned->isValid());
        folder = owned->path();
        qputenv(kFolderVariable, folder.toUtf8());
    }

    EXPECT_EXIT(
        {
            // A close that waits for the worker would hang: end with another code instead.
            std::thread([] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                std::_Exit(4);
            }).detach();
            std::atomic<bool> hanging{false};
            SiteTable sites;
            sites.Set(
                SITE_NETEASE, kAnyVariant,
                [&hanging](SiteContext&, const QString&) {
                    hanging = true;
                    for (;;)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                },
                PhotoLister());
            MainWindow::Options options;
            options.startFolder = folder;
            options.sites = &sites;
            MainWindow window(options);
            CookieStore::Instance().Load(window.Controller().startFolder);
            StoredCookie login;
            login.domain = QStringLiteral(".corvane.test");
            login.name = QStringLiteral("corvane_keep");
            login.value = QStringLiteral("1");
            login.expires = QDateTime::currentSecsSinceEpoch() + 3600;
            CookieStore::Instance().AddCookie(login);
            window.show();
            WaitUntil([&] { return window.SelectedSite() == SITE_NETEASE; }, 5000);
            window.SetControlText(IDC_INPUT, QStringLiteral("corvane_fake"));
            window.Controller().OnGetAlbums();
            WaitUntil([&] { return hanging.load(); }, 5000);
            window.SetMessageHook([](const QString&, const QString&, unsigned) { return int(IDYES); });
            window.close();
            std::_Exit(3); // close returned: the program did not end
        },
        ::testing::ExitedWithCode(0), "");

    qunsetenv(kFolderVariable);
    QFile cookies(QDir(folder).filePath(QStringLiteral("cookies.txt")));
    ASSERT_TRUE(cookies.open(QIODevice::ReadOnly)) << "the logins are written when the window closes";
    EXPECT_TRUE(cookies.readAll().contains("corvane_keep"));
}

} // namespace
