// Each album's state in the grid, as a run through the sample service goes: waiting, its photo
// list read, its pictures downloading, and how it ended; in the list beside the remark and on
// the board on the cover.

#include "AlbumStates.h"
#include "GridView.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "listing/AlbumList.h"
#include "listing/SiteTable.h"
#include "samplesites/SampleService.h"
#include "sites/SiteContext.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using guitest::Sample;
using guitest::WaitUntil;

namespace {

const QString kStateHost = QStringLiteral("states.corvane.test");

// Five albums of two pictures: the first downloads, the second's pictures are not there, the
// third's lister turns it down, the fourth's lister waits for the test, the fifth comes after.
enum : int { kDone, kFailed, kSkipped, kHeld, kAfter, kAlbums };

struct StateSite {
    std::atomic<bool> release{false};
    std::atomic<bool> held{false};
};

void RegisterStateSite(SiteTable& table, StateSite* site) {
    table.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& ctx, const QString&) {
            for (int i = 0; i < kAlbums; ++i) {
                ST_PERLISTRECORD album;
                album.strName = QStringLiteral("状态相册%1").arg(i + 1);
                album.strKey = QString::number(i);
                album.nCount = 2;
                ctx.AddAlbum(album);
            }
        },
        [site](SiteContext& ctx, int albumIndex) {
            if (albumIndex == kSkipped) {
                ctx.Tell(QStringLiteral("该相册需要密码"));
                return;
            }
            if (albumIndex == kHeld) {
                site->held = true;
                while (!site->release && !ctx.StopRequested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The failing album's pictures are not in the sample set: the service answers 404.
            const QString folder = albumIndex == kFailed ? QStringLiteral("missing") : QString::number(albumIndex);
            for (int p = 0; p < 2; ++p)
                ctx.AddPhoto({QStringLiteral("http://%1/%2/%3.png").arg(kStateHost, folder).arg(p),
                              QStringLiteral("图%1").arg(p + 1), QString()});
        });
}

class AlbumStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(configDir_.isValid());
        for (int a = 0; a < kAlbums; ++a)
            for (int p = 0; p < 2; ++p)
                Sample().SetResponse(kStateHost, QStringLiteral("/%1/%2.png").arg(a).arg(p),
                                     guitest::PictureBytes(40, 30, 0x224466 * (p + 1)), "image/png");
        RegisterStateSite(sites_, &site_);
        MainWindow::Options options;
        options.startFolder = configDir_.path();
        options.sites = &sites_;
        options.exitOnClose = false;
        window_ = std::make_unique<MainWindow>(options);
        window_->SetMessageHook([](const QString&, const QString&, unsigned style) {
            return (style & 0x0f) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
        window_->SetShellHook([](const QString&) {});
        window_->show();
        ASSERT_TRUE(WaitUntil([this] { return window_->SelectedSite() == SITE_NETEASE; }, 5000));
        QTest::qWait(150);
        qobject_cast<QLineEdit*>(window_->Control(IDC_INPUT))->setText(QStringLiteral("http://163.com/states"));
    }

    void TearDown() override {
        site_.release = true;
        window_->StopAndDrain(20000);
        window_.reset();
    }

    void Click(int id) { QTest::mouseClick(qobject_cast<QAbstractButton*>(window_->Control(id)), Qt::LeftButton); }

    void List() {
        Click(IDC_GETALBUMS);
        ASSERT_TRUE(WaitUntil([this] { return !window_->Controller().Listing(); }, 30000));
        ASSERT_TRUE(WaitUntil([this] { return window_->Controller().convertState == 0; }, 30000));
        QTest::qWait(30);
    }

    // What the grid shows for the album: the list's remark cell, or the board's cell.
    QString Badge(int album) {
        GridModel* model = window_->Grid()->Model();
        const QModelIndex cell = model->ThumbnailLayout()
                                     ? model->index(album / 6, album % 6)
                                     : model->index(album, GridModel::kRemarkColumn);
        return cell.data(GridModel::kStateRole).toString();
    }

    bool BadgeReads(int album, const QString& text) {
        return WaitUntil([&] { return Badge(album) == text; }, 30000);
    }

    QTemporaryDir configDir_;
    SiteTable sites_;
    StateSite site_;
    std::unique_ptr<MainWindow> window_;
};

TEST(AlbumStateWords, EachPhaseHasItsWord) {
    struct Case {
        AlbumState state;
        const char16_t* text;
    };
    const Case cases[] = {
        {{AlbumPhase::Waiting, 0, 0}, u"等待"},        {{AlbumPhase::Listing, 0, 0}, u"读取列表"},
        {{AlbumPhase::Downloading, 3, 7}, u"下载中 3/7"}, {{AlbumPhase::Done, 0, 0}, u"完成"},
        {{AlbumPhase::Partly, 0, 0}, u"部分完成"},     {{AlbumPhase::Failed, 0, 0}, u"失败"},
        {{AlbumPhase::Skipped, 0, 0}, u"跳过"},        {{AlbumPhase::Stopped, 0, 0}, u"已终止"},
    };
    for (const Case& c : cases) EXPECT_EQ(AlbumStateText(c.state), QString::fromUtf16(c.text));
}

TEST(AlbumStateWords, AnAlbumsResultGivesItsEnd) {
    struct Case {
        AlbumOutcome outcome;
        int saved, present, failed;
        AlbumPhase phase;
    };
    const Case cases[] = {
        {AlbumOutcome::Downloaded, 2, 0, 0, AlbumPhase::Done},
        {AlbumOutcome::Empty, 0, 0, 0, AlbumPhase::Done},
        {AlbumOutcome::Listed, 0, 0, 0, AlbumPhase::Done},
        {AlbumOutcome::Partly, 1, 0, 1, AlbumPhase::Partly},
        {AlbumOutcome::Partly, 0, 1, 1, AlbumPhase::Partly},
        // Not one picture on disk is no part done.
        {AlbumOutcome::Partly, 0, 0, 2, AlbumPhase::Failed},
        {AlbumOutcome::ListFailed, 0, 0, 0, AlbumPhase::Failed},
        {AlbumOutcome::Skipped, 0, 0, 0, AlbumPhase::Skipped},
        {AlbumOutcome::Stopped, 1, 0, 0, AlbumPhase::Stopped},
    };
    for (const Case& c : cases) {
        AlbumResult result;
        result.outcome = c.outcome;
        result.saved = c.saved;
        result.present = c.present;
        result.failed = c.failed;
        EXPECT_EQ(PhaseOfResult(result), c.phase) << AlbumOutcomeName(c.outcome).toStdString();
    }
}

TEST_F(AlbumStatesTest, ARunShowsEachAlbumsStateUntilItsEnd) {
    List();
    ASSERT_EQ(window_->Controller().albums.Count(), int(kAlbums));
    const QString remark = window_->Grid()->Model()->index(0, GridModel::kRemarkColumn).data().toString();
    for (int a = 0; a < kAlbums; ++a) EXPECT_EQ(Badge(a), QString()) << "no run yet: no state";

    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([this] { return site_.held.load(); }, 30000));
    EXPECT_TRUE(BadgeReads(kDone, QStringLiteral("完成")));
    EXPECT_TRUE(BadgeReads(kFailed, QStringLiteral("失败")));
    EXPECT_TRUE(BadgeReads(kSkipped, QStringLiteral("跳过")));
    EXPECT_TRUE(BadgeReads(kHeld, QStringLiteral("读取列表")));
    EXPECT_EQ(Badge(kAfter), QStringLiteral("等待"));
    // The badge sits beside the remark: the designed text of the cell stays.
    EXPECT_EQ(window_->Grid()->Model()->index(0, GridModel::kRemarkColumn).data().toString(), remark);

    // The board shows the same words on the covers.
    Click(IDC_PREVIEW);
    ASSERT_TRUE(WaitUntil([this] { return window_->Controller().convertState == 0; }, 30000));
    QTest::qWait(30);
    ASSERT_TRUE(window_->Grid()->Model()->ThumbnailLayout());
    EXPECT_EQ(Badge(kDone), QStringLiteral("完成"));
    EXPECT_EQ(Badge(kAfter), QStringLiteral("等待"));

    Click(IDC_DOWNLOAD); // the second press stops the run
    ASSERT_TRUE(WaitUntil([this] { return !window_->Controller().Downloading(); }, 30000));
    EXPECT_TRUE(BadgeReads(kHeld, QStringLiteral("已终止")));
    EXPECT_TRUE(BadgeReads(kAfter, QStringLiteral("已终止")));
    EXPECT_EQ(Badge(kDone), QStringLiteral("完成"));
    EXPECT_EQ(Badge(kFailed), QStringLiteral("失败"));
    EXPECT_EQ(Badge(kSkipped), QStringLiteral("跳过"));

    // A new listing starts with no states.
    List();
    for (int a = 0; a < kAlbums; ++a) EXPECT_EQ(Badge(a), QString()) << a;
}

TEST_F(AlbumStatesTest, AlbumsNotTickedGetNoStateAndARefusedRunLeavesThemAsTheyWere) {
    site_.release = true;
    List();
    // Only the first album.
    window_->Grid()->SelectAlbums({kDone});
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([this] { return !window_->Controller().Downloading(); }, 30000));
    EXPECT_TRUE(BadgeReads(kDone, QStringLiteral("完成")));
    for (int a = kFailed; a < kAlbums; ++a) EXPECT_EQ(Badge(a), QString()) << a;

    // A run refused for its save path never begins: nothing waits.
    qobject_cast<QLineEdit*>(window_->Control(IDC_SAVEPATH))->setText(QString());
    window_->Grid()->SelectAlbums({kAfter});
    Click(IDC_DOWNLOAD);
    ASSERT_TRUE(WaitUntil([this] { return !window_->Controller().Downloading(); }, 30000));
    QTest::qWait(50);
    EXPECT_EQ(Badge(kAfter), QString());
    EXPECT_EQ(Badge(kDone), QStringLiteral("完成"));
}

} // namespace
