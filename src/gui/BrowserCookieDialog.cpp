#include "BrowserCookieDialog.h"

#include "FolderChooser.h"
#include "app/BrowserCookieImport.h"
#include "web/CookieStore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

struct Wording {
    const char* pattern; // the import's English reason
    const char16_t* chinese;
};

// Replaces %1, %2… of `chinese` with the captures of the first pattern that matches.
QString Reword(const QString& text, const Wording* table, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const QRegularExpression re(QString::fromUtf8(table[i].pattern));
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) continue;
        QString out = QString::fromUtf16(table[i].chinese);
        for (int c = 1; c <= m.lastCapturedIndex(); ++c)
            out.replace(QStringLiteral("%%1").arg(c), m.captured(c));
        return out;
    }
    return text;
}

} // namespace

QString ImportErrorInChinese(const QString& error) {
    static constexpr Wording kErrors[] = {
        {R"re(^Firefox has no profiles\.ini in "(.+)":)re",
         u"在“%1”中找不到Firefox的profiles.ini：请在“配置”一栏选择Firefox的配置文件夹。"},
        {R"re(^"(.+)" names no default profile)re",
         u"“%1”没有指定默认配置：请在“配置”一栏填写配置的名称，或选择配置文件夹。"},
        {R"re(^the Firefox profile "(.+)" holds no cookies\.sqlite)re",
         u"Firefox配置“%1”中没有cookies.sqlite：请在“配置”一栏选择正确的配置文件夹。"},
        {R"re(^the (\w+) profile "(.+)" holds no Cookies database)re",
         u"配置“%2”中没有Cookies数据库：请在“配置”一栏选择正确的配置文件夹。"},
        {R"re(^the cookies of \w+ cannot be copied: "(.+)" cannot be read)re",
         u"无法复制浏览器的Cookie数据库：“%1”无法读取。"},
        {R"re(^"(.+)" cannot be read: it is not a database SQLite can open \((.*)\)$)re",
         u"“%1”无法读取：它不是SQLite数据库（%2）。"},
        {R"re(^"(.+)" holds no (Firefox|Chromium) cookie table)re",
         u"“%1”中没有%2的Cookie表：请确认“浏览器”一栏选对了浏览器。"},
        {R"re(^the cookies of "(.+)" cannot be read \((.*)\)$)re", u"“%1”中的Cookie无法读取（%2）。"},
        {R"re(^no private temporary folder could be made)re", u"无法建立私有的临时文件夹。"},
        {R"re(^unknown browser)re", u"请在“浏览器”一栏选择Firefox、Chromium或Chrome。"},
    };
    return Reword(error, kErrors, std::size(kErrors));
}

QString ImportNoteInChinese(const QString& note) {
    // The note's parts may hold "; " themselves ("…; unlock it and try again"): each known part
    // is looked for anywhere in it.
    static constexpr Wording kNotes[] = {
        {R"re(the desktop's secret store is locked)re", u"桌面的密钥环已锁定，请解锁后再试"},
        {R"re(the desktop's secret store holds no "([^"]+)" password)re", u"桌面的密钥环中没有“%1”的密码"},
        {R"re(the desktop's secret store \(Secret Service over D-Bus\) could not be reached)re",
         u"无法连接桌面的密钥环（Secret Service）"},
        {R"re((\d+) cookies? could not be decrypted)re", u"%1个无法解密"},
    };
    QStringList parts;
    for (const Wording& w : kNotes) {
        const QString part = Reword(note, &w, 1);
        if (part != note) parts << part;
    }
    return parts.isEmpty() ? note : parts.join(QStringLiteral("；"));
}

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

    auto* hint =
        new QLabel(QStringLiteral("只导入本程序所支持网站的Cookie，写入本程序的cookies.txt。"), this);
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
    const QString folder = ChooseFolder(this, QStringLiteral("选择浏览器的配置文件夹"), profile_->text());
    if (!folder.isEmpty()) profile_->setText(folder);
}

void BrowserCookieDialog::OnOk() {
    BrowserSource source;
    QString error;
    const QString spec = browser_->currentData().toString() + QLatin1Char(':') + profile_->text().trimmed();
    // The import's own reason stays as the tip, for the one who looks closer.
    if (!ParseBrowserSource(spec, source, error)) {
        message_->setText(QStringLiteral("无法导入：%1").arg(ImportErrorInChinese(error)));
        message_->setToolTip(error);
        return;
    }
    const BrowserImportResult result = ImportBrowserCookies(source);
    if (!result.ok) {
        // Stays open: another browser or profile may be chosen.
        message_->setText(QStringLiteral("无法导入：%1").arg(ImportErrorInChinese(result.error)));
        message_->setToolTip(result.error);
        return;
    }
    // Kept as the login window keeps its cookies.
    CookieStore::Instance().Save();
    summary_ = QStringLiteral("已从%1导入%2个Cookie").arg(browser_->currentText()).arg(result.imported);
    if (result.notDecrypted > 0)
        summary_ += QStringLiteral("，%1个无法读取（%2）")
                        .arg(result.notDecrypted)
                        .arg(ImportNoteInChinese(result.note));
    accept();
}
