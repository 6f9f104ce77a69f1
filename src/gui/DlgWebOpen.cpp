#include "DlgWebOpen.h"

#include "ExtraTrust.h"
#include "app/ControlIds.h"
#include "web/CookieStore.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>

namespace {

// The window's template, turned from dialog units into pixels (470 x 381 units).
constexpr QSize kClientSize(705, 620);
constexpr QRect kLabelRect(3, 3, 36, 20);
constexpr QRect kEditRect(40, 3, 615, 20);
constexpr QRect kButtonRect(657, 2, 48, 23);
constexpr QRect kBrowserRect(0, 28, 705, 592);
constexpr int kEditButtonGap = 5;

// The address a cookie belongs to, for a store that wants one with every cookie.
QUrl CookieOrigin(const StoredCookie& cookie) {
    QString host = cookie.domain;
    if (host.startsWith(QLatin1Char('.'))) host.remove(0, 1);
    QUrl origin;
    origin.setScheme(cookie.secure ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path);
    return origin;
}

} // namespace

// --- CExplorer1 ---

CExplorer1::CExplorer1(QWebEngineProfile* profile, QWidget* parent) : QWebEngineView(parent) {
    setPage(new QWebEnginePage(profile, this));
    // The browser engine knows only the system's authorities; the user's own ones are checked
    // here, so that a login works behind the same TLS-inspecting proxy the requests work behind.
    connect(page(), &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError& error) {
        if (error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid) return;
        if (!ChainTrustedByUserAuthorities(error.certificateChain(), error.url().host())) return;
        QWebEngineCertificateError accepted = error;
        accepted.acceptCertificate();
    });
}

void CExplorer1::Navigate(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty()) return;
    load(QUrl::fromUserInput(trimmed));
}

// --- CDlgWebOpen ---

CDlgWebOpen::CDlgWebOpen(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("登录成功后手动关闭对话框"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);

    // A profile of its own that keeps nothing on disk: the program's cookie store is
    // the one place logins are kept, and it is copied in when the window opens.
    profile_ = new QWebEngineProfile(this);
    QWebEngineCookieStore* cookies = profile_->cookieStore();
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this, [](const QNetworkCookie& cookie) {
        CookieStore::Instance().AddCookie(FromNetworkCookie(cookie));
    });
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, [](const QNetworkCookie& cookie) {
        const StoredCookie gone = FromNetworkCookie(cookie);
        CookieStore::Instance().RemoveCookie(gone.domain, gone.path, gone.name);
    });

    label_ = new QLabel(QStringLiteral("网址："), this);
    label_->setGeometry(kLabelRect);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QString::number(IDC_ADDRESS));
    edit_->setGeometry(kEditRect);
    open_ = new QPushButton(QStringLiteral("打开"), this);
    open_->setObjectName(QString::number(IDC_OPEN));
    open_->setGeometry(kButtonRect);
    open_->setDefault(true);
    open_->setAutoDefault(true);
    connect(open_, &QPushButton::clicked, this, &CDlgWebOpen::OnOpen);

    browser_ = new CExplorer1(profile_, this);
    browser_->setObjectName(QString::number(IDC_BROWSER));
    browser_->setGeometry(kBrowserRect);

    setMinimumSize(200, 120);
    resize(kClientSize);
}

CDlgWebOpen::~CDlgWebOpen() {
    // A profile must outlive every page that uses it.
    delete browser_;
    browser_ = nullptr;
    delete profile_;
    profile_ = nullptr;
}

void CDlgWebOpen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        OnInitDialog();
    }
}

void CDlgWebOpen::OnInitDialog() {
    SeedCookies();
    if (!address.isEmpty()) {
        edit_->setText(address);
        OnOpen();
    } else {
        // An adapter may ask for a login without a page: the address the user
        // copied last is the likeliest one, but it is only offered, not opened.
        edit_->setText(QGuiApplication::clipboard()->text());
    }
}

void CDlgWebOpen::OnOpen() {
    browser_->Navigate(edit_->text());
}

void CDlgWebOpen::SeedCookies() {
    QWebEngineCookieStore* store = profile_->cookieStore();
    for (const StoredCookie& cookie : CookieStore::Instance().AllCookies())
        store->setCookie(ToNetworkCookie(cookie), CookieOrigin(cookie));
}

void CDlgWebOpen::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayoutControls(event->size().width(), event->size().height());
}

void CDlgWebOpen::LayoutControls(int width, int height) {
    if (!browser_) return;
    const QRect browser = browser_->geometry();
    browser_->setGeometry(browser.x(), browser.y(), std::max(0, width - browser.x()),
                          std::max(0, height - browser.y()));
    const QRect button = open_->geometry();
    open_->move(width - button.width(), button.y());
    const QRect edit = edit_->geometry();
    edit_->setGeometry(edit.x(), edit.y(), std::max(0, open_->x() - kEditButtonGap - edit.x()),
                       edit.height());
}

QNetworkCookie CDlgWebOpen::ToNetworkCookie(const StoredCookie& stored) {
    QNetworkCookie cookie(stored.name.toUtf8(), stored.value.toUtf8());
    // A domain without the leading dot names one host only; that cookie carries no
    // domain attribute and gets its host from the origin it is set for.
    if (stored.domain.startsWith(QLatin1Char('.'))) cookie.setDomain(stored.domain);
    cookie.setPath(stored.path.isEmpty() ? QStringLiteral("/") : stored.path);
    cookie.setSecure(stored.secure);
    cookie.setHttpOnly(stored.httpOnly);
    if (stored.expires > 0) cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(stored.expires));
    return cookie;
}

StoredCookie CDlgWebOpen::FromNetworkCookie(const QNetworkCookie& cookie) {
    StoredCookie stored;
    stored.domain = cookie.domain();
    stored.path = cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path();
    stored.name = QString::fromUtf8(cookie.name());
    stored.value = QString::fromUtf8(cookie.value());
    stored.secure = cookie.isSecure();
    stored.httpOnly = cookie.isHttpOnly();
    stored.expires = cookie.isSessionCookie() ? 0 : cookie.expirationDate().toSecsSinceEpoch();
    return stored;
}

QString LoginTitleAfterQuestion(const QString& question) {
    if (question.contains(QStringLiteral("验证"))) return QStringLiteral("验证成功后手动关闭验证框");
    return {};
}

int OpenLoginWindow(QWidget* parent, const QString& address, const QString& title) {
    CDlgWebOpen dlg(parent);
    if (!address.isEmpty()) dlg.address = address;
    if (!title.isEmpty()) dlg.setWindowTitle(title);
    const int result = dlg.exec();
    // The login is what the rest of the program needs: keep it even if the program
    // is ended before it closes normally.
    CookieStore::Instance().Save();
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}
