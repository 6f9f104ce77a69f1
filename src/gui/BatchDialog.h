#pragma once
// 批量下载: addresses one per line (typed, pasted or a dropped text file), run in turn with a
// bar over all of them; each owner's line says what became of it, and its failure report
// opens from there.

#include <QDialog>

class AlbumStates;
class BatchDownload;
class CCorvaneDlg;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class BatchDialog : public QDialog {
    Q_OBJECT
public:
    BatchDialog(CCorvaneDlg& dlg, AlbumStates* states, QString savePath, QWidget* parent = nullptr);

    QPlainTextEdit* Addresses() const { return addresses_; }
    QPushButton* StartButton() const { return start_; }
    QPushButton* ReportButton() const { return report_; }
    QProgressBar* Bar() const { return bar_; }
    QListWidget* Results() const { return results_; }
    BatchDownload& Batch() const { return *batch_; }
    // Adds the addresses of a text file (a dropped one); false when it cannot be read.
    bool AddAddressFile(const QString& path);
    // Opens the failure report of the owner of that line (tests answer it with a hook).
    void OpenOwnerReport(int owner);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // Closing stops a batch under way first.
    void reject() override;

private:
    void OnStart();
    void ShowOwner(int owner);
    void UpdateReportButton();

    BatchDownload* batch_;
    QString savePath_;
    QPlainTextEdit* addresses_;
    QLabel* current_;
    QProgressBar* bar_;
    QListWidget* results_;
    QPushButton* start_;
    QPushButton* report_;
    QPushButton* close_;
};
