// The window's side of IMainView: the controller's calls on controls, questions, dialogs and
// the shell, each carried over to the window's thread when a worker makes it.

#include "MainWindow.h"

#include "DlgWebOpen.h"
#include "FailureReport.h"
#include "FolderChooser.h"
#include "HelpDialogs.h"
#include "LinkLabel.h"
#include "Notifier.h"
#include "RunProgress.h"
#include "RunTray.h"
#include "SettingsDialogs.h"
#include "WindowTexts.h"
#include "app/ControlIds.h"
#include "app/CorvaneDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <utility>

// --- IMainView: controls ---

void MainWindow::SetControlText(int id, const QString& text) {
    OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        if (!w) return;
        if (auto* link = dynamic_cast<LinkLabel*>(w))
            link->SetRawText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(text);
        else if (auto* label = qobject_cast<QLabel*>(w))
            // The status lines name failed requests with the engine's English reasons.
            label->setText(id == IDC_STATUS1 || id == IDC_STATUS2
                               ? WithChineseReasons(ListingFailureInContext(text, dlg_->albums.Count()))
                               : text);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentText(text);
        if (textHook_) textHook_(id, text);
        if (id == IDC_SAVEPATH) SaveState(); // a chosen or dropped folder is kept at once
    });
}

QString MainWindow::ControlText(int id) {
    return OnGuiThread([&]() -> QString {
        QWidget* w = controls_.value(id);
        if (!w) return {};
        if (auto* link = dynamic_cast<LinkLabel*>(w)) return link->RawText();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
        return {};
    });
}

void MainWindow::EnableControl(int id, bool enable) {
    OnGuiThread([&] {
        // A run that ends gives 获取相册 back, but not for a service that cannot be listed.
        if (id == IDC_GETALBUMS && enable && !dlg_->Listing() && !SiteListable()) enable = false;
        if (QWidget* w = controls_.value(id)) w->setEnabled(enable);
        if (id == IDC_INPUT && enable && std::exchange(refocusInput_, false)) {
            // Unless the user has gone on to another field meanwhile.
            QWidget* focus = QApplication::focusWidget();
            if (!focus || focus == getAlbums_ || focus == site_ || focus == gridView_) input_->setFocus();
        }
    });
}

bool MainWindow::IsControlEnabled(int id) {
    return OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        return w && !w->testAttribute(Qt::WA_Disabled);
    });
}

void MainWindow::ShowControl(int id, bool show) {
    OnGuiThread([&] {
        if (QWidget* w = controls_.value(id)) w->setVisible(show);
    });
}

bool MainWindow::IsControlVisible(int id) {
    return OnGuiThread([&] {
        QWidget* w = controls_.value(id);
        return w && !w->isHidden();
    });
}

void MainWindow::SetControlChecked(int id, bool checked) {
    OnGuiThread([&] {
        if (id == IDC_SELECTALL)
            selectAll_->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        else if (auto* button = qobject_cast<QAbstractButton*>(controls_.value(id)))
            button->setChecked(checked);
    });
}

bool MainWindow::IsControlChecked(int id) {
    return OnGuiThread([&] {
        // A partly ticked 全选 is not ticked: its click ticks everything.
        if (id == IDC_SELECTALL) return selectAll_->checkState() == Qt::Checked;
        auto* button = qobject_cast<QAbstractButton*>(controls_.value(id));
        return button && button->isChecked();
    });
}

void MainWindow::FillSiteSelector(const QStringList& names) {
    OnGuiThread([&] {
        site_->clear();
        site_->addItems(names);
    });
}

void MainWindow::SelectSite(int index) {
    OnGuiThread([&] { site_->setCurrentIndex(index); });
}

int MainWindow::SelectedSite() {
    return OnGuiThread([&] { return site_->currentIndex(); });
}

void MainWindow::SetMenuItemChecked(int commandId, bool checked) {
    OnGuiThread([&] {
        if (QAction* action = actions_.value(commandId)) action->setChecked(checked);
    });
}

void MainWindow::SetMenuItemEnabled(int commandId, bool enabled) {
    OnGuiThread([&] {
        if (QAction* action = actions_.value(commandId)) action->setEnabled(enabled);
    });
}

// --- IMainView: questions and windows ---

namespace {

// A box as narrow as "参数错误" leaves the desktop no room for its title ("Co… e"), and the
// box's own wrapping breaks Chinese lines anywhere ("之/间。"): every line gets its width, up to
// a limit beyond which long texts wrap as before.
constexpr int kNarrowestBox = 260;
constexpr int kWidestLine = 560;

void KeepMessageBoxWide(QMessageBox& box, const QString& text, const QString& detail) {
    const QFontMetrics metrics(box.font());
    auto widest = [&metrics](const QString& lines) {
        int width = 0;
        for (const QString& line : lines.split(QLatin1Char('\n')))
            width = std::max(width, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
        return std::min(width, kWidestLine);
    };
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(std::max(kNarrowestBox, widest(text)));
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setMinimumWidth(widest(detail));
}

} // namespace

int MainWindow::MessageBox(const QString& text, const QString& caption, unsigned style) {
    return ShowMessageBox(text, caption, style, QString());
}

int MainWindow::AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                                unsigned style) {
    // A question about one album of a run says which one: the service's text does not.
    return ShowMessageBox(text, caption, style, QStringLiteral("相册：%1").arg(album));
}

int MainWindow::ShowMessageBox(const QString& text, const QString& caption, unsigned style,
                               const QString& albumLine) {
    return OnGuiThread([&]() -> int {
        const int answer = AskInBox(text, caption, style, albumLine);
        // A login window that follows a question answered Yes is called what the question
        // called it; any other box ends that.
        lastQuestion_ = (style & 0x0f) == MB_YESNO && answer == IDYES ? text : QString();
        return answer;
    });
}

int MainWindow::AskInBox(const QString& text, const QString& caption, unsigned style,
                         const QString& albumLine) {
    if (messageHook_) return messageHook_(text, caption, style);
    // One title for every box, Chinese punctuation and reasons; the engine's own texts
    // (what the hooks and the command line see) stay as they are.
    QMessageBox box(this);
    box.setWindowTitle(MessageBoxTitle());
    const QString shown = ChinesePunctuation(ChineseMessageText(text));
    box.setText(shown);
    const QString detail = albumLine.isEmpty() ? TakeMessageDetail() : albumLine;
    if (!detail.isEmpty()) box.setInformativeText(detail);
    KeepMessageBoxWide(box, shown, detail);
    switch (style & 0xf0) {
    case 0x10:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (style & 0x0f) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Ok:
        return IDOK;
    default:
        return (style & 0x0f) == MB_YESNO ? IDNO : IDCANCEL;
    }
}

int MainWindow::OpenLogin(const QString& address) {
    return OnGuiThread([&]() -> int {
        // The demo's sample service answers plain http only: its pages stand in for the
        // services' https login pages, so every entry of 登录 can be tried offline.
        QString page = address;
        if (options_.demoAddress && page.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            page = QStringLiteral("http://") + page.mid(8);
        lastLoginTitle_ = LoginTitleAfterQuestion(std::exchange(lastQuestion_, QString()));
        if (loginHook_) return loginHook_(page);
        return OpenLoginWindow(this, page, lastLoginTitle_);
    });
}

QLabel* MainWindow::FailureLink() const {
    return failureLink_;
}

void MainWindow::DownloadRunEnded(const RunCounts& counts) {
    OnGuiThread([&] {
        failures_ = counts.failures;
        notTried_ = counts.notTriedPictures;
        // Set by the controller before it told the view, on the engine's thread, which waits.
        albumsLeft_ = dlg_->LastRun().albumsLeft;
        failureLink_->SetRawText(
            FailureLinkText(int(failures_.size()), int(notTried_.size()), int(albumsLeft_.size())));
        failureLink_->setVisible(!failures_.isEmpty() || !notTried_.isEmpty() || !albumsLeft_.isEmpty());
        const qint64 seconds = runBar_->Finish();
        // The engine goes idle right after this call: the tray has nothing more to tell.
        tray_->Update(false, false, 0, 0);
        const bool active = activeHook_ ? activeHook_() : isActiveWindow();
        if (seconds >= kNotifyAfterSeconds && !active) {
            const QString title = failures_.isEmpty() ? QStringLiteral("Corvane：下载完毕")
                                                      : QStringLiteral("Corvane：下载完毕，有图片未保存");
            const QString body = RunEndText(counts);
            // The user was elsewhere: the notification offers the folder the pictures went to.
            notifiedFolder_ = RunFolder();
            if (notifyHook_)
                notifyHook_(title, body);
            else
                notifier_->Notify(title, body, notifiedFolder_);
        }
    });
}

void MainWindow::OpenFailureReport() {
    if (failures_.isEmpty() && notTried_.isEmpty() && albumsLeft_.isEmpty()) return;
    // The controller forgets the run's albums when a new listing starts: then none are offered.
    const QList<int> skipped = SkippedAlbums(dlg_->LastRun().albumsLeft);
    bool retry;
    if (failureReportHook_) {
        retry = failureReportHook_(failures_ + notTried_);
    } else {
        FailureReportDialog dialog(failures_, notTried_, albumsLeft_, this);
        dialog.RetryButton()->setEnabled(dlg_->HasSomethingToRetry() || !skipped.isEmpty());
        dialog.exec();
        retry = dialog.RetryChosen();
    }
    if (!retry) return;
    // A question declined by mistake: the retry lists those albums again and the service asks again.
    if (!dlg_->IsBusy()) {
        Engine& engine = dlg_->GetEngine();
        RunLeftovers left = engine.Leftovers();
        for (int album : skipped)
            if (!left.albumsToList.contains(album)) left.albumsToList.append(album);
        engine.SetLeftovers(left);
    }
    // A run that is busy refuses the retry; the link stays for later.
    if (dlg_->OnRetryFailed()) {
        failureLink_->hide();
        runBar_->Start();
    }
}

void MainWindow::ClearRunReport() {
    // A new listing: the last run's failures belong to the old list.
    OnGuiThread([&] {
        failures_.clear();
        notTried_.clear();
        albumsLeft_.clear();
        failureLink_->hide();
    });
}

void MainWindow::DownloadDone(unsigned, unsigned) {
    // The status lines already tell the user; a finished run needs no more.
}

void MainWindow::SetProgress(int done, int total) {
    OnGuiThread([&] {
        progress_->setRange(0, std::max(total, 1));
        progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
        progress_->setTextVisible(true);
        if (progressHook_) progressHook_(done, total);
    });
}

void MainWindow::SetRunProgress(int done, int known) {
    ShowRunProgress(done, known, true);
}

void MainWindow::ShowRunProgress(int done, int known, bool totalFinal) {
    OnGuiThread([&] {
        runBar_->Update(done, known, totalFinal);
        runDone_ = done;
        runKnown_ = known;
        UpdateTray();
    });
}

void MainWindow::ShowRunPaused(bool paused) {
    OnGuiThread([&] { runBar_->SetPaused(paused); });
}

void MainWindow::ShowRunBytes(qint64 bytes) {
    OnGuiThread([&] { runBar_->SetBytes(bytes); });
}

QString MainWindow::RunFolder() {
    // Where the run put its albums: the owner's folder under the save path, else the save path.
    const QString save = savePath_->text().trimmed();
    if (save.isEmpty()) return {};
    const QString owner = QDir(save).filePath(dlg_->GetEngine().memo.userFolder + dlg_->GetEngine().memo.subFolder);
    return QDir::cleanPath(QFileInfo(owner).isDir() ? owner : save);
}

QLabel* MainWindow::RunProgressLabel() const {
    return runBar_->CountLabel();
}

// Opening a folder or a page answers nothing, so a worker does not wait for it: the
// download thread asks for the folder after it has already handed the window back,
// and a press of 下载 in that moment joins that thread on the window's thread.
void MainWindow::OpenFolder(const QString& path) {
    auto open = [this, path] {
        if (shellHook_) return shellHook_(path);
        Open(QUrl::fromLocalFile(path), path, QStringLiteral("文件夹"));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void MainWindow::OpenUrl(const QString& url) {
    auto open = [this, url] {
        if (shellHook_) return shellHook_(url);
        Open(QUrl(url), url, QStringLiteral("网页"));
    };
    if (QThread::currentThread() == thread())
        open();
    else
        QMetaObject::invokeMethod(this, open, Qt::QueuedConnection);
}

void MainWindow::Open(const QUrl& url, const QString& target, const QString& what) {
    const bool opened = openerHook_ ? openerHook_(url) : QDesktopServices::openUrl(url);
    if (opened) return;
    // No program on this desktop opens it: the user copies it and opens it by hand.
    if (copyBox_) copyBox_->deleteLater();
    auto* box = new CopyBox(what, target, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QObject::destroyed, this, [this, box] {
        if (copyBox_ == box) copyBox_ = nullptr;
    });
    copyBox_ = box;
    box->open();
}

QString MainWindow::BrowseForFolder(const QString& title) {
    return OnGuiThread([&]() -> QString {
        const QString folder = ChooseFolder(this, title, savePath_->text());
        return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
    });
}

QString MainWindow::ClipboardText() {
    return OnGuiThread([] { return QGuiApplication::clipboard()->text(); });
}

int MainWindow::AddThumbnail(const QString& file) {
    return thumbnails_.Add(file);
}

void MainWindow::ClearThumbnails() {
    thumbnails_.Clear();
    GridChanged();
}

void MainWindow::GridChanged() {
    // The controller's constructor hooks the grid before the view exists.
    if (gridView_) gridView_->RequestRefresh();
}

bool MainWindow::RunDownSetDialog(CDlgDownSet& logic) {
    return OnGuiThread([&] {
        DownSetDialog dialog(logic, this, this);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        // A run hands the site's rate cap and host limits to the transfers as it starts: one
        // that goes on now takes the new values at once (the selector, and so the site, cannot
        // change while it runs).
        if (accepted && dlg_->IsBusy()) dlg_->ApplyHostLimits();
        return accepted;
    });
}

bool MainWindow::RunSaveSetDialog(CDlgSaveSet& logic) {
    return OnGuiThread([&] {
        SaveSetDialog dialog(logic, this);
        return dialog.exec() == QDialog::Accepted;
    });
}

void MainWindow::ShowAbout() {
    OnGuiThread([&] {
        if (versionAsked_) {
            VersionDialog dialog(this);
            dialog.exec();
            return;
        }
        AboutDialog dialog(this);
        dialog.exec();
    });
}
