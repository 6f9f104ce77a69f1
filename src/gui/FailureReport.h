#pragma once
// The pictures a download could not save, listed with their album, address and reason, and
// a button that fetches just those again. Opened from the link beside the status line.

#include "download/RunReport.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class FailureReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit FailureReportDialog(const QList<FailedPicture>& failures, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    QPushButton* RetryButton() const { return retry_; }
    QPushButton* CloseButton() const { return close_; }
    // True when the dialog was closed with the retry button.
    bool RetryChosen() const { return retryChosen_; }

private:
    QTableWidget* table_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* close_ = nullptr;
    bool retryChosen_ = false;
};

// The text of the link beside the status line: "<a>失败%d张，查看</a>".
QString FailureLinkText(int failed);
