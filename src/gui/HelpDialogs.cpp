/*
 * Builds three small dialogs in code and the build report that one of them shows. Each constructor
 * lays out its content and ends with CloseRow, which supplies the closing button and, where
 * wanted, a copy button beside it. The two text dialogs keep their source string in text_, so
 * Text() returns exactly what was set rather than what a widget made of it. Nothing here blocks:
 * the caller decides how the dialog is run.
 */
#include "HelpDialogs.h"

#include "app/CorvaneDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <zlib.h>

namespace {

// The row is created without a parent; the caller's addLayout takes ownership, so each result must
// be added to a layout.
QHBoxLayout* CloseRow(QDialog* dialog, QPushButton* extra = nullptr) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (extra) row->addWidget(extra);
    auto* close = new QPushButton(QStringLiteral("关闭"), dialog);
    // With an extra button, Close gives up the default role so that CopyBox can hand it to copy_.
    close->setDefault(!extra);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(close);
    return row;
}

} // namespace

NamingHelpDialog::NamingHelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("前后缀说明"));
    // The last example traced: name 1 between IMG_ and _?3, where ?3 becomes 2, gives IMG_1_2 and
    // then .jpg.
    text_ = QStringLiteral(
        "<h3>图片文件名</h3>"
        "<p>文件名 = 前缀 + 名称 + 后缀，再加上“.jpg”。名称按所选方式取：<b>描述</b>取图片的原始描述，"
        "<b>序号</b>取图片在相册中的序号，<b>网址</b>取图片网址最后一个“/”之后的部分。</p>"
        "<p>前缀和后缀里可以写以下占位符，下载时替换为：</p>"
        "<table cellspacing=\"4\">"
        "<tr><td><b>?1</b></td><td>相册名</td></tr>"
        "<tr><td><b>?2</b></td><td>图片序号（从1起）</td></tr>"
        "<tr><td><b>?3</b></td><td>相册在列表中的序号</td></tr>"
        "<tr><td><b>?4</b></td><td>相册的好评数（网站提供时）</td></tr>"
        "<tr><td><b>?5</b></td><td>相册的编号数值（网站提供时）</td></tr>"
        "<tr><td><b>?6</b></td><td>本次选中下载的相册个数</td></tr>"
        "<tr><td><b>?7</b></td><td>列表中的相册总数</td></tr>"
        "<tr><td><b>?8</b></td><td>用户文件夹名</td></tr>"
        "</table>"
        "<p>替换：左框填要替换的文字，右框填替换成的文字，多项用“|”分隔且一一对应"
        "（例如 a|b 替换为 1|2）；右框项数不够时，整段左框文字替换为右框文字。</p>"
        "<p>例：序号方式，前缀 IMG_，后缀 _?3，第2个相册的第1张图片保存为 IMG_1_2.jpg。</p>"
        "<h3>相册文件夹</h3>"
        "<p>文件夹名 = 前缀 + 相册名（选“无”时为空）+ 后缀，其中 <b>?1</b> 为相册名，"
        "<b>?2</b> 为相册在列表中的序号。结果为空时，图片直接存入保存路径下的用户文件夹。</p>"
        "<p>文件名和文件夹名中不能用的字符会被去掉；每项最多38个字。</p>");
    auto* browser = new QTextBrowser(this);
    browser->setHtml(text_);
    browser->setOpenLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser, 1);
    layout->addLayout(CloseRow(this));
    resize(520, 520);
}

QString BuildInfoText() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    QStringList lines;
    lines << AboutVersionText();
    // qVersion() reports the library loaded at run time, QT_VERSION_STR the headers compiled
    // against; the two can differ.
    lines << QStringLiteral("Qt %1（构建时 %2）")
                 .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
    // ssl_version is null when libcurl has no TLS support, and the bracketed part is then left
    // out.
    lines << QStringLiteral("libcurl %1%2")
                 .arg(QString::fromLatin1(curl ? curl->version : "?"),
                      curl && curl->ssl_version
                          ? QStringLiteral("（%1）").arg(QString::fromLatin1(curl->ssl_version))
                          : QString());
    lines << QStringLiteral("zlib %1").arg(QString::fromLatin1(zlibVersion()));
    // The date and time are those of compiling this source file, not of linking the program. Clang
    // is tested first because it defines __GNUC__ too.
    lines << QStringLiteral("构建：%1 %2，%3")
                 .arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__),
#if defined(__clang__)
                      QStringLiteral("clang %1").arg(QStringLiteral(__clang_version__))
#elif defined(__GNUC__)
                      QStringLiteral("GCC %1").arg(QStringLiteral(__VERSION__))
#else
                      QStringLiteral("C++")
#endif
                 );
    return lines.join(QLatin1Char('\n'));
}

VersionDialog::VersionDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("版本信息"));
    text_ = BuildInfoText();
    auto* title = new QLabel(QStringLiteral("<b>Corvane</b> %1").arg(AboutSecondLine()), this);
    auto* lines = new QLabel(text_, this);
    lines->setObjectName(QStringLiteral("buildInfo"));
    // Plain text keeps the line breaks and shows any < or & literally.
    lines->setTextFormat(Qt::PlainText);
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* copy = new QPushButton(QStringLiteral("复制"), this);
    // Copies the whole report, whatever part of the label is selected.
    connect(copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(text_); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(lines);
    layout->addLayout(CloseRow(this, copy));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CopyBox::CopyBox(const QString& what, const QString& target, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Corvane"));
    auto* intro = new QLabel(QStringLiteral("没有可以打开%1的程序，请复制后自行打开：").arg(what), this);
    intro->setWordWrap(true);
    field_ = new QLineEdit(target, this);
    field_->setReadOnly(true);
    field_->setMinimumWidth(420);
    field_->selectAll();
    copy_ = new QPushButton(QStringLiteral("复制"), this);
    // Enter copies instead of closing the box.
    copy_->setDefault(true);
    connect(copy_, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(field_->text());
        // Selects everything again, so the field shows what was copied even if the user had marked
        // only a part.
        field_->selectAll();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(field_);
    layout->addLayout(CloseRow(this, copy_));
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
