#pragma once
// 登录 → 从浏览器导入Cookie…: the services' cookies of a browser the user is logged in with,
// taken into the program's cookies.txt as the login window's cookies are.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class BrowserCookieDialog : public QDialog {
    Q_OBJECT
public:
    explicit BrowserCookieDialog(QWidget* parent = nullptr);

    QComboBox* BrowserBox() const { return browser_; }
    QLineEdit* ProfileEdit() const { return profile_; }
    QPushButton* OkButton() const { return ok_; }
    QLabel* MessageLabel() const { return message_; }
    // After an import: what was taken, for the window's status line.
    const QString& Summary() const { return summary_; }

private:
    void OnBrowse();
    void OnOk();

    QComboBox* browser_ = nullptr;
    QLineEdit* profile_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    QString summary_;
};

// Why an import read nothing, in the dialog's words: Chinese, pointing at its own fields (浏览器,
// 配置) instead of the command line's syntax. A reason it does not know stays as it is.
QString ImportErrorInChinese(const QString& error);
// Why some cookies could not be read (the import's note, "; "-separated), in Chinese.
QString ImportNoteInChinese(const QString& note);
