#pragma once
// What a download left undone: the pictures it could not save, those a stop left untried and
// the albums it did not download (skipped, photo list failed, stopped), each with its album,
// address and reason; and a button that fetches just those pictures again and lists those
// albums again. Opened from the link beside the status line.

#include "app/RunEvents.h"
#include "download/RunReport.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class FailureReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit FailureReportDialog(const QList<FailedPicture>& failures,
                                 const QList<FailedPicture>& notTried = {},
                                 const QList<AlbumResult>& albumsLeft = {}, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    QPushButton* RetryButton() const { return retry_; }
    QPushButton* CloseButton() const { return close_; }
    QPushButton* CopyButton() const { return copy_; }
    QPushButton* SaveButton() const { return save_; }
    // The list as text: a line of column names, then a line per row, the cells split by tabs
    // (a spreadsheet takes it as it is).
    QString ReportText() const;
    // Writes ReportText to the file as UTF-8; false when it cannot be written.
    bool SaveReportTo(const QString& path) const;
    // True when the dialog was closed with the retry button.
    bool RetryChosen() const { return retryChosen_; }

private:
    QTableWidget* table_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* save_ = nullptr;
    bool retryChosen_ = false;
};

// The text of the link beside the status line: "<a>失败%d张，查看</a>"; without failed
// pictures "<a>未下载%d张，查看</a>" for pictures a stop left, else "<a>未下载相册%d个，查看</a>".
QString FailureLinkText(int failed, int notTried = 0, int albumsLeft = 0);
// The dialog's title after what it lists: "下载失败的图片", "未下载的图片", "未下载的图集", or
// "未完成的下载" for a mix.
QString FailureReportTitle(int failed, int notTried, int albumsLeft);
// "以下2张图片没有保存，1个图集没有下载：", each part only when it counts something.
QString FailureReportIntro(int pictures, int albums);
// The albums a service skipped (a question declined, perhaps by mistake, or a login missing): a
// retry lists them again, and the service asks again.
QList<int> SkippedAlbums(const QList<AlbumResult>& albumsLeft);
// An album the run left out, in the window's words: why, with the service's own text.
QString AlbumLeftReason(const AlbumResult& album);
