#pragma once
// Dialog 131 (download parameters), dialog 130 (file and folder naming) and the
// About dialog 100. The rules live in CDlgDownSet and CDlgSaveSet; these windows
// only show them.

#include <QDialog>
#include <QHash>
#include <QPointer>

class CDlgDownSet;
class CDlgSaveSet;
class IMainView;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QLabel;

class DownSetDialog : public QDialog {
    Q_OBJECT
public:
    // view shows "参数错误" when the values are refused.
    DownSetDialog(CDlgDownSet& logic, IMainView* view, QWidget* parent = nullptr);

    QLineEdit* Edit(int editId) const { return edits_.value(editId); }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    // Picks the certificate file of EDIT_CA_FILE.
    QPushButton* CaBrowseButton() const { return caBrowse_; }
    QCheckBox* RedownloadBox() const { return redownload_; }
    // The line that names a refused field and its range (hidden while nothing was refused).
    QLabel* ProblemLine() const { return problem_; }

private:
    void OnOk();

    CDlgDownSet& logic_;
    IMainView* view_;
    QLabel* problem_ = nullptr;
    QCheckBox* redownload_ = nullptr;
    QHash<int, QLineEdit*> edits_;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* caBrowse_ = nullptr;
};

class SaveSetDialog : public QDialog {
    Q_OBJECT
public:
    SaveSetDialog(CDlgSaveSet& logic, QWidget* parent = nullptr);

    QLineEdit* Edit(int editId) const { return edits_.value(editId); }
    QRadioButton* Radio(int radioId) const { return radios_.value(radioId); }
    QLabel* HelpLink() const { return help_; }
    QPushButton* OkButton() const { return ok_; }
    // The window of 前后缀说明 while it is open.
    QDialog* HelpWindow() const { return helpWindow_; }

private:
    void OnOk();

    CDlgSaveSet& logic_;
    QPointer<QDialog> helpWindow_;
    QHash<int, QLineEdit*> edits_;
    QHash<int, QRadioButton*> radios_;
    QLabel* help_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};
