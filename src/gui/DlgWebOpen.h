#pragma once
// The login window: a small browser in which the user logs in to a service in
// the service's own pages. Its cookies go both ways with the program's cookie
// store, so the requests after a login run as the logged-in user.

#include <QDialog>
#include <QWebEngineView>

class QLabel;
class QLineEdit;
class QNetworkCookie;
class QPushButton;
class QWebEngineProfile;
struct StoredCookie;

// The browser of the login window.
class CExplorer1 : public QWebEngineView {
    Q_OBJECT
public:
    explicit CExplorer1(QWebEngineProfile* profile, QWidget* parent = nullptr);
    // Loads the address as typed ("www.example.com" works as well as a full address).
    void Navigate(const QString& address);
};

class CDlgWebOpen : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IDC_ADDRESS = 1001, IDC_BROWSER = 1025, IDC_OPEN = 1026 };

    explicit CDlgWebOpen(QWidget* parent = nullptr);
    ~CDlgWebOpen() override;

    // The page to open when the window starts; empty: the clipboard's text goes
    // into the address line and nothing is opened.
    QString address;

    QLineEdit* AddressEdit() const { return edit_; }
    QPushButton* OpenButton() const { return open_; }
    CExplorer1* Browser() const { return browser_; }
    QWebEngineProfile* Profile() const { return profile_; }

    static QNetworkCookie ToNetworkCookie(const StoredCookie& cookie);
    static StoredCookie FromNetworkCookie(const QNetworkCookie& cookie);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void OnOpen();
    void SeedCookies();
    void LayoutControls(int width, int height);

    QWebEngineProfile* profile_ = nullptr;
    CExplorer1* browser_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* open_ = nullptr;
    bool started_ = false;
};

// Builds a login window, sets its address when one is given, runs it modally and
// returns the dialog's result (1 OK, 2 closed). The cookie store is saved afterwards.
// `title` replaces the window's caption when given (a verification page is no login).
int OpenLoginWindow(QWidget* parent, const QString& address, const QString& title = QString());

// The caption of a login window opened right after the question `question` was answered: a
// question about a verification ("…验证成功后请手动关闭验证框") gets "验证成功后手动关闭验证框", so
// the window is called what the question called it; empty for the window's own caption.
QString LoginTitleAfterQuestion(const QString& question);
