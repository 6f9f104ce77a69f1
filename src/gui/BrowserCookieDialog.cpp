#include "BrowserCookieDialog.h"

#include "app/BrowserCookieImport.h"
#include "web/CookieStore.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BrowserCookieDialog::BrowserCookieDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("从浏览器导入Cookie"));

    browser_ = new QComboBox(this);
    for (const Browser b : {Browser::Firefox, Browser::Chromium, Browser::Chrome}) {
        static const char* const kLabels[] = {"Firefox", "Chromium", "Chrome"};
        browser_->addItem(QLatin1String(kLabels[int(b)]), BrowserOptionName(b));
    }
    profile_ = new QLineEdit(this);
    profile_->setPlaceholderText(QStringLiteral("默认配置"));
    profile_->setMinimumWidth(260);
    auto* browse = new QPushButton(QStringLiteral("浏览…"), this);
    connect(browse, &QPushButton::clicked, this, &BrowserCookieDialog::OnBrowse);
    auto* profileRow = new QHBoxLayout;
    profileRow->addWidget(profile_, 1);
    profileRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("浏览器："), browser_);
    form->addRow(QStringLiteral("配置(名称或文件夹，可不填)："), profileRow);

    auto* hint = new QLabel(QStringLiteral("只导入本程序所支持网站的Cookie，写入本程序的cookies.txt。"), this);
    hint->setWordWrap(true);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    message_->setStyleSheet(QStringLiteral("color: #b00020"));

    ok_ = new QPushButton(QStringLiteral("导 入"), this);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &BrowserCookieDialog::OnOk);
    auto* cancel = new QPushButton(QStringLiteral("取 消"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addWidget(message_);
    layout->addLayout(buttons);
}

void BrowserCookieDialog::OnBrowse() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择浏览器的配置文件夹"));
    if (!folder.isEmpty()) profile_->setText(folder);
}

void BrowserCookieDialog::OnOk() {
    BrowserSource source;
    QString error;
    const QString spec = browser_->currentData().toString() + QLatin1Char(':') + profile_->text().trimmed();
    if (!ParseBrowserSource(spec, source, error)) {
        message_->setText(error);
        return;
    }
    const BrowserImportResult result = ImportBrowserCookies(source);
    if (!result.ok) {
        // Stays open: another browser or profile may be chosen.
        message_->setText(QStringLiteral("无法导入：%1").arg(result.error));
        return;
    }
    // Kept as the login window keeps its cookies.
    CookieStore::Instance().Save();
    summary_ = QStringLiteral("已从%1导入%2个Cookie").arg(browser_->currentText()).arg(result.imported);
    if (result.notDecrypted > 0)
        summary_ += QStringLiteral("，%1个无法读取（%2）").arg(result.notDecrypted).arg(result.note);
    accept();
}
