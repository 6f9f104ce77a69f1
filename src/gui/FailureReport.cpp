#include "FailureReport.h"

#include "WindowTexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QString FailureLinkText(int failed) {
    return QStringLiteral("<a>失败%1张，查看</a>").arg(failed);
}

FailureReportDialog::FailureReportDialog(const QList<FailedPicture>& failures, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("下载失败的图片"));
    auto* intro = new QLabel(QStringLiteral("以下%1张图片没有保存：").arg(failures.size()), this);

    table_ = new QTableWidget(int(failures.size()), 3, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("图集"), QStringLiteral("地址"), QStringLiteral("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    for (int row = 0; row < failures.size(); ++row) {
        const FailedPicture& f = failures.at(row);
        // The engine's reasons are English (the command line shows them so); the window's are Chinese.
        const QString cells[] = {f.album, f.url, ChineseReason(f.reason)};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // The whole address and the file it was meant for, for the one who looks closer.
            if (column == 1) item->setToolTip(f.url + QLatin1Char('\n') + f.folder + f.path);
            if (column == 2) item->setToolTip(f.reason);
            table_->setItem(row, column, item);
        }
    }
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->resizeColumnToContents(0);
    table_->resizeColumnToContents(2);

    retry_ = new QPushButton(QStringLiteral("重试失败的图片"), this);
    retry_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    connect(retry_, &QPushButton::clicked, this, [this] {
        retryChosen_ = true;
        accept();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(720, 360);
}
