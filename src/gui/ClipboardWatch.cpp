// The clipboard watch (设置 → 监视剪贴板中的网址, off until the user turns it on): an address of a
// service the program lists, copied while the window runs, is offered in a bar above the album
// list with 获取相册 and 忽略. The bar never takes the focus from where the user types.

#include "MainWindow.h"

#include "app/CorvaneDlg.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void MainWindow::BuildClipboardWatch(QVBoxLayout* groupLayout) {
    clipboardBar_ = new QWidget(listGroup_);
    clipboardBar_->setObjectName(QStringLiteral("clipboardBar"));
    clipboardBar_->setAutoFillBackground(true);
    clipboardBar_->setStyleSheet(
        QStringLiteral("#clipboardBar { background: #fff6d5; border: 1px solid #e0c060; }"));
    auto* row = new QHBoxLayout(clipboardBar_);
    row->setContentsMargins(6, 3, 6, 3);
    clipboardText_ = new QLabel(clipboardBar_);
    clipboardText_->setTextFormat(Qt::PlainText);
    row->addWidget(clipboardText_, 1);
    clipboardList_ = new QPushButton(QStringLiteral("获取相册"), clipboardBar_);
    auto* ignore = new QPushButton(QStringLiteral("忽略"), clipboardBar_);
    for (QPushButton* button : {clipboardList_, ignore}) {
        // Reached with the mouse: the keyboard stays where the user is typing.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    clipboardBar_->hide();
    groupLayout->insertWidget(0, clipboardBar_);

    connect(clipboardList_, &QPushButton::clicked, this, [this] {
        const QString address = offeredAddress_;
        clipboardBar_->hide();
        DropAddress(address); // as a dropped address: into the input line, and listed
    });
    connect(ignore, &QPushButton::clicked, this, [this] {
        ignoredAddress_ = offeredAddress_;
        clipboardBar_->hide();
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &MainWindow::OnClipboardChanged);
}

void MainWindow::SetClipboardWatch(bool on) {
    watchClipboard_ = on;
    if (QAction* action = ClipboardWatchAction()) action->setChecked(on);
    if (!on) clipboardBar_->hide();
    SaveState();
}

void MainWindow::OnClipboardChanged() {
    if (!watchClipboard_ || !started_) return;
    const QString text =
        QGuiApplication::clipboard()->text().trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    const bool web = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const int site = web ? SiteForInput(text, -1) : -1;
    // Only what the program can list, not what is in the input line already or was waved away;
    // any other copy leaves an offer standing.
    if (site < 0 || !dlg_->sites->HasSite(site) || text == input_->text().trimmed() ||
        text == ignoredAddress_)
        return;
    offeredAddress_ = text;
    const QString shown = text.size() > 80 ? text.left(77) + QStringLiteral("…") : text;
    clipboardText_->setText(QStringLiteral("剪贴板中有%1的网址：%2").arg(site_->itemText(site), shown));
    clipboardText_->setToolTip(text);
    clipboardList_->setEnabled(getAlbums_->isEnabled() && !dlg_->Listing());
    clipboardBar_->show();
}
