#include "BatchDialog.h"

#include "BatchDownload.h"
#include "FailureReport.h"
#include "app/CorvaneDlg.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

BatchDialog::BatchDialog(CCorvaneDlg& dlg, AlbumStates* states, QString savePath, QWidget* parent)
    : QDialog(parent), batch_(new BatchDownload(dlg, states, this)), savePath_(std::move(savePath)) {
    setWindowTitle(QStringLiteral("批量下载"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("每行一个地址（用户号、用户名或网址），也可以拖入文本文件："), this));
    addresses_ = new QPlainTextEdit(this);
    // The dialog takes the drops: a file's addresses, not its name.
    addresses_->setAcceptDrops(false);
    layout->addWidget(addresses_, 1);
    current_ = new QLabel(this);
    current_->setTextFormat(Qt::PlainText);
    layout->addWidget(current_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setToolTip(QStringLiteral("全部地址"));
    layout->addWidget(bar_);
    results_ = new QListWidget(this);
    // A listing's failure names the host and its reason: the whole line is read, not cut.
    results_->setWordWrap(true);
    results_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(results_, 1);

    start_ = new QPushButton(QStringLiteral("开始下载"), this);
    report_ = new QPushButton(QStringLiteral("查看失败报告…"), this);
    report_->setEnabled(false);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(report_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    resize(560, 460);

    connect(start_, &QPushButton::clicked, this, &BatchDialog::OnStart);
    connect(close_, &QPushButton::clicked, this, &BatchDialog::reject);
    connect(report_, &QPushButton::clicked, this, [this] { OpenOwnerReport(results_->currentRow()); });
    connect(results_, &QListWidget::currentRowChanged, this, &BatchDialog::UpdateReportButton);
    connect(results_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenOwnerReport(results_->row(item)); });
    connect(batch_, &BatchDownload::Progress, bar_, &QProgressBar::setValue);
    connect(batch_, &BatchDownload::OwnerStarted, this, [this](int owner) {
        const int count = int(batch_->Owners().size());
        current_->setText(QStringLiteral("正在处理第%1/%2个地址：%3")
                              .arg(owner + 1)
                              .arg(count)
                              .arg(batch_->Owners().at(owner).address));
        ShowOwner(owner);
    });
    connect(batch_, &BatchDownload::OwnerEnded, this, &BatchDialog::ShowOwner);
    connect(batch_, &BatchDownload::Finished, this, [this] {
        int left = 0;
        for (const BatchOwner& owner : batch_->Owners())
            left += (!owner.problem.isEmpty() || owner.SomethingLeft()) ? 1 : 0;
        current_->setText(left == 0 ? QStringLiteral("批量下载完毕")
                                    : QStringLiteral("批量下载完毕，%1个地址没有全部下载").arg(left));
        for (int i = 0; i < batch_->Owners().size(); ++i) ShowOwner(i);
        start_->setText(QStringLiteral("开始下载"));
        addresses_->setReadOnly(false);
        UpdateReportButton();
    });
}

void BatchDialog::OnStart() {
    if (batch_->Running()) {
        batch_->Stop();
        return;
    }
    const QStringList addresses = AddressLines(addresses_->toPlainText());
    if (addresses.isEmpty()) {
        current_->setText(QStringLiteral("请先输入要下载的地址，每行一个"));
        return;
    }
    results_->clear();
    for (const QString& address : addresses) results_->addItem(address);
    start_->setText(QStringLiteral("终止"));
    addresses_->setReadOnly(true);
    if (!batch_->Start(addresses, savePath_)) {
        current_->setText(QStringLiteral("正在获取相册或下载，请稍后再试"));
        start_->setText(QStringLiteral("开始下载"));
        addresses_->setReadOnly(false);
    }
}

void BatchDialog::ShowOwner(int owner) {
    if (owner < 0 || owner >= batch_->Owners().size() || owner >= results_->count()) return;
    const QString text = QStringLiteral("%1. %2").arg(owner + 1).arg(BatchOwnerText(batch_->Owners().at(owner)));
    results_->item(owner)->setText(text);
    results_->item(owner)->setToolTip(text);
    UpdateReportButton();
}

void BatchDialog::UpdateReportButton() {
    const int row = results_->currentRow();
    report_->setEnabled(!batch_->Running() && row >= 0 && row < batch_->Owners().size() &&
                        batch_->Owners().at(row).SomethingLeft());
}

void BatchDialog::OpenOwnerReport(int owner) {
    if (owner < 0 || owner >= batch_->Owners().size()) return;
    const BatchOwner& o = batch_->Owners().at(owner);
    if (!o.SomethingLeft()) return;
    FailureReportDialog dialog(o.failures, o.notTried, o.albumsLeft, this);
    dialog.setWindowTitle(dialog.windowTitle() + QStringLiteral(" - ") + o.address);
    // Each owner's pictures belong to its own listing, gone once the next owner was listed: the
    // report shows them, and the window's own report retries the last owner's.
    if (dialog.RetryButton()) dialog.RetryButton()->hide();
    dialog.exec();
}

bool BatchDialog::AddAddressFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QStringList lines = AddressLines(QString::fromUtf8(file.readAll()));
    if (lines.isEmpty()) return true;
    QString text = addresses_->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    addresses_->setPlainText(text + lines.join(QLatin1Char('\n')));
    return true;
}

void BatchDialog::dragEnterEvent(QDragEnterEvent* event) {
    if (!batch_->Running() && (event->mimeData()->hasUrls() || event->mimeData()->hasText()))
        event->acceptProposedAction();
}

void BatchDialog::dropEvent(QDropEvent* event) {
    if (batch_->Running()) return;
    const QMimeData* mime = event->mimeData();
    bool took = false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) took = AddAddressFile(url.toLocalFile()) || took;
    if (!took && mime->hasText()) {
        QString text = addresses_->toPlainText();
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
        addresses_->setPlainText(text + AddressLines(mime->text()).join(QLatin1Char('\n')));
        took = true;
    }
    if (took) event->acceptProposedAction();
}

void BatchDialog::reject() {
    // Closing stops the batch: the owner in hand ends after its step in hand, as a stop does.
    if (batch_->Running()) {
        batch_->Stop();
        while (batch_->Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QDialog::reject();
}
