#include "FailureReport.h"

#include "WindowTexts.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

// Failed pictures win over the other two counts, and untried pictures win over albums. With 0
// failed, 3 untried and 2 albums the link speaks of the 3 pictures only; with all three at zero it
// reads as 0 failures.
QString FailureLinkText(int failed, int notTried, int albumsLeft) {
    if (failed == 0 && notTried > 0) return QStringLiteral("<a>未下载%1张，查看</a>").arg(notTried);
    if (failed == 0 && albumsLeft > 0) return QStringLiteral("<a>未下载相册%1个，查看</a>").arg(albumsLeft);
    return QStringLiteral("<a>失败%1张，查看</a>").arg(failed);
}

QString FailureReportDialog::ReportText() const {
    QStringList lines;
    QStringList header;
    for (int c = 0; c < table_->columnCount(); ++c)
        header << table_->horizontalHeaderItem(c)->text();
    lines << header.join(QLatin1Char('\t'));
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table_->columnCount(); ++c)
            cells << (table_->item(r, c) ? table_->item(r, c)->text() : QString());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool FailureReportDialog::SaveReportTo(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(ReportText().toUtf8());
    return file.commit();
}

QString FailureReportTitle(int failed, int notTried, int albumsLeft) {
    if (albumsLeft == 0 && notTried == 0) return QStringLiteral("下载失败的图片");
    if (albumsLeft == 0 && failed == 0) return QStringLiteral("未下载的图片");
    if (failed == 0 && notTried == 0) return QStringLiteral("未下载的图集");
    return QStringLiteral("未完成的下载");
}

QString FailureReportIntro(int pictures, int albums) {
    QStringList parts;
    if (pictures > 0) parts << QStringLiteral("%1张图片没有保存").arg(pictures);
    if (albums > 0) parts << QStringLiteral("%1个图集没有下载").arg(albums);
    return QStringLiteral("以下") + parts.join(QStringLiteral("，")) + QStringLiteral("：");
}

QList<int> SkippedAlbums(const QList<AlbumResult>& albumsLeft) {
    QList<int> albums;
    for (const AlbumResult& a : albumsLeft)
        if (a.outcome == AlbumOutcome::Skipped && a.albumIndex >= 0) albums.append(a.albumIndex);
    return albums;
}

QString AlbumLeftReason(const AlbumResult& album) {
    // The engine's reasons read "a password is needed[, declined]: <the service's text>" and
    // "host (HTTP 429)".
    const QString& r = album.reason;
    const QString said = r.section(QStringLiteral(": "), 1).trimmed();
    switch (album.outcome) {
    case AlbumOutcome::Skipped: {
        QString need = QStringLiteral("已跳过");
        if (r.startsWith(QStringLiteral("a password")))
            need = QStringLiteral("需要密码");
        else if (r.startsWith(QStringLiteral("a verification")))
            need = QStringLiteral("需要验证");
        else if (r.startsWith(QStringLiteral("a login")))
            need = QStringLiteral("需要登录");
        if (r.contains(QStringLiteral("declined"))) need += QStringLiteral("，已拒绝");
        // The service's question as the window's boxes showed it, in Chinese punctuation.
        return said.isEmpty() ? need : need + QStringLiteral("：") + ChinesePunctuation(said);
    }
    case AlbumOutcome::ListFailed: {
        const qsizetype open = r.indexOf(QStringLiteral(" ("));
        if (open > 0 && r.endsWith(QLatin1Char(')')))
            return QStringLiteral("图片列表获取失败：%1（%2）")
                .arg(r.left(open), ChineseReason(r.mid(open + 2, r.size() - open - 3)));
        return QStringLiteral("图片列表获取失败：") + ChineseReason(r);
    }
    case AlbumOutcome::Stopped:
        return QStringLiteral("下载已终止");
    default:
        return ChineseReason(r);
    }
}

FailureReportDialog::FailureReportDialog(const QList<FailedPicture>& failures,
                                         const QList<FailedPicture>& notTried,
                                         const QList<AlbumResult>& albumsLeft, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(FailureReportTitle(int(failures.size()), int(notTried.size()), int(albumsLeft.size())));
    auto* intro =
        new QLabel(FailureReportIntro(int(failures.size() + notTried.size()), int(albumsLeft.size())), this);

    table_ = new QTableWidget(int(failures.size() + notTried.size() + albumsLeft.size()), 3, this);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("图集"), QStringLiteral("地址"), QStringLiteral("原因")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    int row = 0;
    auto addRow = [this, &row](const QString& album, const QString& address, const QString& reason,
                               const QString& addressTip, const QString& reasonTip) {
        const QString cells[] = {album, address, reason};
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            if (column == 1 && !addressTip.isEmpty()) item->setToolTip(addressTip);
            if (column == 2 && !reasonTip.isEmpty()) item->setToolTip(reasonTip);
            table_->setItem(row, column, item);
        }
        ++row;
    };
    // The engine's reasons are English (the command line shows them so); the window's are
    // Chinese, with the engine's own text as the tip. The whole address and the file it was
    // meant for, for the one who looks closer.
    for (const FailedPicture& f : failures)
        addRow(f.album, f.url, ChineseReason(f.reason), f.url + QLatin1Char('\n') + f.folder + f.path,
               f.reason);
    for (const FailedPicture& f : notTried)
        addRow(f.album, f.url, QStringLiteral("未下载（下载已终止）"),
               f.url + QLatin1Char('\n') + f.folder + f.path, f.reason);
    for (const AlbumResult& a : albumsLeft)
        addRow(a.name, QStringLiteral("（整个图集）"), AlbumLeftReason(a), QString(),
               AlbumOutcomeName(a.outcome) +
                   (a.reason.isEmpty() ? QString() : QStringLiteral(": ") + a.reason));
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->resizeColumnToContents(0);
    table_->resizeColumnToContents(2);

    // The retry fetches the pictures and lists again the albums whose photo list failed, and
    // those a question was declined for (the question comes again).
    retry_ = new QPushButton(notTried.isEmpty() && albumsLeft.isEmpty() ? QStringLiteral("重试失败的图片")
                                                                        : QStringLiteral("重试未下载的部分"),
                             this);
    retry_->setDefault(true);
    close_ = new QPushButton(QStringLiteral("关闭"), this);
    connect(retry_, &QPushButton::clicked, this, [this] {
        retryChosen_ = true;
        accept();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // The list goes along to whoever looks into it: copied, or kept as a file.
    copy_ = new QPushButton(QStringLiteral("复制列表"), this);
    copy_->setAutoDefault(false);
    connect(copy_, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(ReportText()); });
    save_ = new QPushButton(QStringLiteral("另存为…"), this);
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存列表"),
                                                          windowTitle() + QStringLiteral(".txt"),
                                                          QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
        if (path.isEmpty() || SaveReportTo(path)) return;
        QMessageBox::warning(this, QStringLiteral("Corvane"), QStringLiteral("无法写入文件：%1").arg(path));
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(720, 360);
}
