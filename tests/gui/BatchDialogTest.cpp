// 批量下载: several owners of the sample service in one run of the window, each listed and
// downloaded in turn; an owner that lists nothing is reported and the next one still runs.

#include "AlbumStates.h"
#include "BatchDialog.h"
#include "BatchDownload.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"

#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"
#include "listing/SiteTable.h"
#include "samplesites/Demo.h"
#include "sites/SiteContext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <memory>

using guitest::WaitUntil;

namespace {

int PicturesUnder(const QString& folder) {
    int pictures = 0;
    QDirIterator it(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.png"), QStringLiteral("*.gif")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        pictures += it.fileInfo().size() > 0 ? 1 : 0;
    }
    return pictures;
}

class BatchDialogTest : public ::testing::Test {
protected:
    void SetUp() override { OpenWindow(&SiteTable::Default()); }

    void OpenWindow(const SiteTable* sites) {
        ASSERT_TRUE(configDir_.isValid() && saveDir_.isValid());
        guitest::Sample(); // every request goes through the sample service
        if (window_) {
            window_->StopAndDrain(20000);
            window_.reset();
        }
        MainWindow::Options options;
        options.startFolder = configDir_.path();
        options.sites = sites;
        options.exitOnClose = false;
        window_ = std::make_unique<MainWindow>(options);
        window_->SetMessageHook([this](const QString& text, const QString&, unsigned style) {
            messages_.append(text);
            return (style & 0x0f) == MB_YESNO ? int(IDNO) : int(IDOK);
        });
        window_->SetShellHook([](const QString&) {});
        window_->show();
        ASSERT_TRUE(WaitUntil([this] { return window_->SelectedSite() == SITE_NETEASE; }, 5000));
        QTest::qWait(150);
    }

    void TearDown() override {
        window_->StopAndDrain(20000);
        window_.reset();
    }

    QTemporaryDir configDir_;
    QTemporaryDir saveDir_;
    std::unique_ptr<MainWindow> window_;
    QStringList messages_;
};

TEST(BatchAddresses, OneAddressPerLine) {
    EXPECT_EQ(AddressLines(QStringLiteral("\xFEFF http://a.example/1 \r\n\n# a note\n  12345\n")),
              (QStringList{QStringLiteral("http://a.example/1"), QStringLiteral("12345")}));
    EXPECT_TRUE(AddressLines(QStringLiteral(" \n#\n")).isEmpty());
}

TEST_F(BatchDialogTest, OwnersRunInTurnAndOneThatListsNothingIsReported) {
    const QString failing = QStringLiteral("http://photo.163.com/corvane_no_such_owner/");
    const QStringList owners = {DemoNeteaseAddress(), failing, DemoAddress(SITE_BAIDU)};
    BatchDialog dialog(window_->Controller(), window_->States(), saveDir_.path(), window_.get());
    dialog.Addresses()->setPlainText(owners.join(QLatin1Char('\n')));
    // The folders each owner's download left with pictures in them, and the bar as it ended.
    QList<QStringList> folders;
    QList<int> barValues;
    QObject::connect(&dialog.Batch(), &BatchDownload::OwnerEnded, [&](int) {
        // The album folders that hold pictures now and did not before this owner's turn.
        QStringList withPictures;
        QDirIterator it(saveDir_.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString folder = it.next();
            bool earlier = false;
            for (const QStringList& before : folders) earlier = earlier || before.contains(folder);
            if (!earlier && QDir(folder).entryList(QDir::Files).size() > 0 && PicturesUnder(folder) > 0)
                withPictures.append(folder);
        }
        folders.append(withPictures);
        barValues.append(dialog.Bar()->value());
    });
    dialog.show();
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.Batch().Running());
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Batch().Running(); }, 120000));

    const QList<BatchOwner>& result = dialog.Batch().Owners();
    ASSERT_EQ(result.size(), 3);
    for (int i : {0, 2}) {
        SCOPED_TRACE(owners[i].toStdString());
        EXPECT_TRUE(result[i].ran);
        EXPECT_TRUE(result[i].problem.isEmpty()) << result[i].problem.toStdString();
        EXPECT_GT(result[i].albums, 0);
        EXPECT_GT(result[i].counts.saved, 0);
        ASSERT_FALSE(folders[i].isEmpty()) << "its albums are on disk";
        for (const QString& folder : folders[i]) EXPECT_TRUE(folder.startsWith(saveDir_.path()));
    }
    ASSERT_EQ(folders.size(), 3);
    EXPECT_TRUE(folders[1].isEmpty()) << "the failing owner saved nothing";
    EXPECT_EQ(PicturesUnder(saveDir_.path()), result[0].counts.saved + result[2].counts.saved);
    EXPECT_TRUE(result[1].ran);
    EXPECT_TRUE(result[1].problem.startsWith(QStringLiteral("没有获取到相册"))) << result[1].problem.toStdString();
    EXPECT_EQ(result[1].counts.saved, 0);
    // Each owner's line says what became of it.
    ASSERT_EQ(dialog.Results()->count(), 3);
    EXPECT_TRUE(dialog.Results()->item(1)->text().contains(failing));
    EXPECT_TRUE(dialog.Results()->item(1)->text().contains(QStringLiteral("没有获取到相册")));
    EXPECT_TRUE(dialog.Results()->item(2)->text().contains(QStringLiteral("保存%1张").arg(result[2].counts.saved)));
    // The bar runs over the whole batch: a third, two thirds, all.
    EXPECT_EQ(barValues.size(), 3);
    for (int i = 1; i < barValues.size(); ++i) EXPECT_GE(barValues[i], barValues[i - 1]);
    EXPECT_EQ(dialog.Bar()->value(), 1000);
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("开始下载"));
}

TEST_F(BatchDialogTest, AnOwnersFailureReportListsWhatItLeft) {
    // The NetEase sample owner has albums that need a password or friends: they are left out.
    BatchDialog dialog(window_->Controller(), window_->States(), saveDir_.path(), window_.get());
    dialog.Addresses()->setPlainText(DemoNeteaseAddress());
    dialog.show();
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Batch().Running(); }, 120000));
    const BatchOwner& owner = dialog.Batch().Owners().at(0);
    ASSERT_FALSE(owner.albumsLeft.isEmpty());
    dialog.Results()->setCurrentRow(0);
    ASSERT_TRUE(dialog.ReportButton()->isEnabled());
    QString title;
    int rows = -1;
    QTimer::singleShot(200, [&] {
        if (auto* report = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = report->windowTitle();
            if (auto* table = report->findChild<QTableWidget*>()) rows = table->rowCount();
            report->reject();
        }
    });
    QTest::mouseClick(dialog.ReportButton(), Qt::LeftButton);
    EXPECT_TRUE(title.endsWith(DemoNeteaseAddress())) << title.toStdString();
    EXPECT_EQ(rows, int(owner.failures.size() + owner.notTried.size() + owner.albumsLeft.size()));
}

TEST_F(BatchDialogTest, ADroppedTextFileGivesItsAddresses) {
    const QString file = saveDir_.filePath(QStringLiteral("owners.txt"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("http://photo.163.com/one/\r\n\r\n# skipped\nhttp://photo.163.com/two/\n");
    out.close();
    BatchDialog dialog(window_->Controller(), window_->States(), saveDir_.path(), window_.get());
    dialog.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &drop);
    EXPECT_EQ(AddressLines(dialog.Addresses()->toPlainText()),
              (QStringList{QStringLiteral("http://photo.163.com/one/"), QStringLiteral("http://photo.163.com/two/")}));
}

TEST_F(BatchDialogTest, TheSettingsMenuOpensIt) {
    QAction* action = window_->BatchAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("批量下载…"));
    EXPECT_TRUE(window_->SettingsMenu()->actions().contains(action));
    QString title;
    QTimer::singleShot(200, [&] {
        if (BatchDialog* open = window_->OpenBatch()) {
            title = open->windowTitle();
            open->reject();
        }
    });
    action->trigger();
    EXPECT_EQ(title, QStringLiteral("批量下载"));
    EXPECT_EQ(window_->OpenBatch(), nullptr);
}

TEST_F(BatchDialogTest, AStopEndsTheBatchAndNoFurtherOwnerStarts) {
    // An owner whose photo list waits until the stop comes.
    std::atomic<bool> held{false};
    SiteTable sites;
    sites.Set(
        SITE_NETEASE, kAnyVariant,
        [](SiteContext& ctx, const QString&) {
            ST_PERLISTRECORD album;
            album.strName = QStringLiteral("等候的相册");
            album.nCount = 1;
            ctx.AddAlbum(album);
        },
        [&held](SiteContext& ctx, int) {
            held = true;
            while (!ctx.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    OpenWindow(&sites);
    BatchDialog dialog(window_->Controller(), window_->States(), saveDir_.path(), window_.get());
    dialog.Addresses()->setPlainText(QStringLiteral("http://photo.163.com/first/\nhttp://photo.163.com/second/"));
    dialog.show();
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }, 30000));
    EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("终止"));
    QTest::mouseClick(dialog.StartButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !dialog.Batch().Running(); }, 30000));
    const QList<BatchOwner>& owners = dialog.Batch().Owners();
    ASSERT_EQ(owners.size(), 2);
    EXPECT_TRUE(owners[0].stopped);
    EXPECT_FALSE(owners[1].ran) << "no owner starts after the stop";
    EXPECT_TRUE(dialog.Results()->item(1)->text().endsWith(QStringLiteral("未开始")));
    EXPECT_FALSE(window_->Controller().IsBusy());
}

} // namespace
