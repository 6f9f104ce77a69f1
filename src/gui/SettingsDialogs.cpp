#include "SettingsDialogs.h"

#include "HelpDialogs.h"
#include "WindowTexts.h"
#include "app/CorvaneDlg.h"
#include "app/Settings.h"
#include "web/RateLimit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Being the default button, it is clicked when the user presses Enter in a line edit. The dialog
// owns it, but nothing is connected here: the caller has to connect clicked.
QPushButton* MakeOkButton(QDialog* dialog) {
    auto* ok = new QPushButton(QStringLiteral("确 定"), dialog);
    ok->setDefault(true);
    ok->setAutoDefault(true);
    return ok;
}

// The stretch pushes the button to the right edge whether or not there is a left widget, which may
// be null. The row has no parent yet; the caller must hand it to addLayout, which takes ownership.
QHBoxLayout* ButtonRow(QWidget* left, QPushButton* ok) {
    auto* row = new QHBoxLayout;
    if (left) row->addWidget(left);
    row->addStretch(1);
    row->addWidget(ok);
    return row;
}

// The first value of dialog 131 that its 确 定 refuses, as the field and the range it takes
// ("线程数须在1~15之间"); empty when the values pass. The numbers are read as the dialog's
// logic reads them: the low 16 bits of a signed number, text that is no number as 0.
struct DownProblem {
    int editId = 0;
    QString text;
    bool caFile = false; // the logic's own box names the file: no line under it
};

DownProblem FindDownProblem(const QHash<int, QLineEdit*>& edits) {
    auto number = [&edits](int id) {
        QLineEdit* edit = edits.value(id);
        return edit ? edit->text().trimmed().toInt() : 0;
    };
    auto limit = [&edits](int id, int highest) {
        QLineEdit* edit = edits.value(id);
        if (!edit || edit->text().trimmed().isEmpty()) return true;
        bool ok = false;
        const int n = edit->text().trimmed().toInt(&ok);
        return ok && n >= 0 && n <= highest;
    };
    const uint16_t threads = uint16_t(number(CDlgDownSet::EDIT_THREADS));
    if (threads < 1 || threads > 15)
        return {CDlgDownSet::EDIT_THREADS, QStringLiteral("线程数须在1~15之间。")};
    if (uint16_t(number(CDlgDownSet::EDIT_TIMEOUT)) < 10)
        return {CDlgDownSet::EDIT_TIMEOUT, QStringLiteral("超时须不少于10秒。")};
    if (!limit(CDlgDownSet::EDIT_MAX_PER_HOST, kMaxPerHostLimit))
        return {CDlgDownSet::EDIT_MAX_PER_HOST,
                QStringLiteral("每主机同时请求须在0~%1之间（0为不限）。").arg(kMaxPerHostLimit)};
    if (!limit(CDlgDownSet::EDIT_PAUSE_MS, kPauseMsLimit))
        return {CDlgDownSet::EDIT_PAUSE_MS,
                QStringLiteral("每主机请求间隔须在0~%1毫秒之间。").arg(kPauseMsLimit)};
    if (QLineEdit* rate = edits.value(CDlgDownSet::EDIT_LIMIT_RATE);
        rate && !rate->text().trimmed().isEmpty() && !RateLimit::ParseRate(rate->text()))
        return {CDlgDownSet::EDIT_LIMIT_RATE, QStringLiteral("限速须为字节数，如500k、2M，0为不限。")};
    if (QLineEdit* ca = edits.value(CDlgDownSet::EDIT_CA_FILE); ca && !ca->text().trimmed().isEmpty()) {
        const QString why = CaFileProblem(ca->text().trimmed());
        if (!why.isEmpty()) return {CDlgDownSet::EDIT_CA_FILE, why, true};
    }
    return {};
}

} // namespace

// --- DownSetDialog ---

DownSetDialog::DownSetDialog(CDlgDownSet& logic, IMainView* view, QWidget* parent)
    : QDialog(parent), logic_(logic), view_(view) {
    setWindowTitle(QStringLiteral("设置"));

    struct Row {
        int id;
        const char16_t* label;
    };
    static constexpr Row kRows[] = {
        {CDlgDownSet::EDIT_THREADS, u"线程数(1~15)："},
        {CDlgDownSet::EDIT_TIMEOUT, u"超时(S, >=10)："},
        {CDlgDownSet::EDIT_MIN_KB, u"图片最小值(K)："},
        {CDlgDownSet::EDIT_MAX_KB, u"图片最大值(K)："},
        // Kept beside soft.dat for the site: how politely its hosts are asked.
        {CDlgDownSet::EDIT_MAX_PER_HOST, u"每主机同时请求(0~64, 0不限)："},
        {CDlgDownSet::EDIT_PAUSE_MS, u"每主机请求间隔(毫秒, 0~60000)："},
        // Kept in corvane.ini for every site: a certificate authority trusted beside the system's.
        {CDlgDownSet::EDIT_CA_FILE, u"信任的证书颁发机构(PEM文件)："},
        // All downloads of a run together, in bytes per second (k, M: 1024-based).
        {CDlgDownSet::EDIT_LIMIT_RATE, u"限速(字节/秒, 如500k、2M, 0不限)："},
    };

    auto* group = new QGroupBox(QStringLiteral("下载参数设置"), this);
    auto* form = new QFormLayout(group);
    for (const Row& row : kRows) {
        auto* edit = new QLineEdit(logic_.Text(row.id), group);
        edit->setObjectName(QString::number(row.id));
        edit->setMinimumWidth(90);
        edits_.insert(row.id, edit);
        if (row.id != CDlgDownSet::EDIT_CA_FILE) {
            form->addRow(QString::fromUtf16(row.label), edit);
            continue;
        }
        // The certificate file is picked rather than typed.
        caBrowse_ = new QPushButton(QStringLiteral("浏览…"), group);
        auto* caRow = new QHBoxLayout;
        caRow->setContentsMargins(0, 0, 0, 0);
        caRow->addWidget(edit, 1);
        caRow->addWidget(caBrowse_);
        form->addRow(QString::fromUtf16(row.label), caRow);
        connect(caBrowse_, &QPushButton::clicked, this, [this, edit] {
            const QString typed = edit->text().trimmed();
            const QString start = typed.isEmpty() ? QString() : QFileInfo(typed).path();
            const QString file =
                QFileDialog::getOpenFileName(this, QStringLiteral("选择证书文件"), start,
                                             QStringLiteral("证书文件 (*.pem *.crt *.cer);;所有文件 (*)"));
            if (!file.isEmpty()) edit->setText(file);
        });
    }
    // Pictures an earlier run saved into the album folder are normally not fetched again.
    redownload_ = new QCheckBox(QStringLiteral("重新下载已有图片"), group);
    redownload_->setChecked(logic_.redownload);
    form->addRow(redownload_);

    ok_ = MakeOkButton(this);
    connect(ok_, &QPushButton::clicked, this, &DownSetDialog::OnOk);
    cancel_ = new QPushButton(QStringLiteral("取 消"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Which value was refused and what it takes, under the fields.
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet(QStringLiteral("color: #b00020;"));
    problem_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(problem_);
    QHBoxLayout* buttons = ButtonRow(nullptr, ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The line under the fields follows the values: once the refused one is corrected it goes
    // (or names the next value that would be refused).
    for (QLineEdit* edit : std::as_const(edits_))
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (problem_->isHidden()) return;
            const DownProblem now = FindDownProblem(edits_);
            problem_->setText(now.text);
            problem_->setVisible(!now.text.isEmpty());
        });
}

void DownSetDialog::OnOk() {
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it)
        logic_.SetText(it.key(), it.value()->text());
    logic_.redownload = redownload_->isChecked();
    // The box says "参数错误"; the window adds the field and its range under it.
    const DownProblem problem = FindDownProblem(edits_);
    SetMessageDetail(problem.caFile ? QString() : problem.text);
    const bool ok = logic_.OnOK(view_);
    TakeMessageDetail();
    // Refused values keep the dialog open so the user can correct them.
    if (ok) {
        accept();
        return;
    }
    problem_->setText(problem.text);
    problem_->setVisible(!problem.text.isEmpty());
    if (QLineEdit* edit = edits_.value(problem.editId)) {
        edit->setFocus();
        edit->selectAll();
    }
}

// --- SaveSetDialog ---

SaveSetDialog::SaveSetDialog(CDlgSaveSet& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    setWindowTitle(QStringLiteral("设置"));

    // Creates an edit filled from the logic and registers it in edits_, through which OnOk stores
    // it. setMaxLength also cuts a longer text that is already in the field.
    auto makeEdit = [this](int id, QWidget* owner) {
        auto* edit = new QLineEdit(logic_.Text(id), owner);
        edit->setObjectName(QString::number(id));
        edit->setMaxLength(kNamingTextMax);
        edit->setMinimumWidth(110);
        edits_.insert(id, edit);
        return edit;
    };
    // The button group makes its radios exclusive, and radios_ is how the code below and OnOk
    // reach them by id.
    auto makeRadio = [this](int id, const QString& text, QWidget* owner, QButtonGroup* buttons) {
        auto* radio = new QRadioButton(text, owner);
        radio->setObjectName(QString::number(id));
        buttons->addButton(radio, id);
        radios_.insert(id, radio);
        return radio;
    };

    // A name is built as prefix, core, suffix: the rows read in that order.
    auto* fileGroup = new QGroupBox(QStringLiteral("文件名"), this);
    auto* fileGrid = new QGridLayout(fileGroup);
    auto* fileButtons = new QButtonGroup(this);
    fileGrid->addWidget(new QLabel(QStringLiteral("前缀"), fileGroup), 0, 0);
    fileGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_FILE_PREFIX, fileGroup), 0, 1);
    auto* fileModes = new QHBoxLayout;
    fileModes->addWidget(
        makeRadio(CDlgSaveSet::RADIO_DESCRIPTION, QStringLiteral("描述"), fileGroup, fileButtons));
    fileModes->addWidget(
        makeRadio(CDlgSaveSet::RADIO_SERIAL, QStringLiteral("序号"), fileGroup, fileButtons));
    fileModes->addWidget(
        makeRadio(CDlgSaveSet::RADIO_ADDRESS, QStringLiteral("网址"), fileGroup, fileButtons));
    fileGrid->addLayout(fileModes, 0, 2);
    fileGrid->addWidget(new QLabel(QStringLiteral("后缀"), fileGroup), 0, 3);
    fileGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_FILE_SUFFIX, fileGroup), 0, 4);
    // The second row reuses the columns of the first: the text to replace sits under the prefix,
    // its replacement under the suffix, and the label between them under the radio buttons.
    fileGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_REPLACE_FROM, fileGroup), 1, 1);
    auto* replaceLabel = new QLabel(QStringLiteral("替换为"), fileGroup);
    replaceLabel->setAlignment(Qt::AlignCenter);
    fileGrid->addWidget(replaceLabel, 1, 2);
    fileGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_REPLACE_TO, fileGroup), 1, 4);

    auto* folderGroup = new QGroupBox(QStringLiteral("相册路径(相册名)"), this);
    auto* folderGrid = new QGridLayout(folderGroup);
    auto* folderButtons = new QButtonGroup(this);
    folderGrid->addWidget(new QLabel(QStringLiteral("前缀"), folderGroup), 0, 0);
    folderGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_FOLDER_PREFIX, folderGroup), 0, 1);
    auto* folderModes = new QHBoxLayout;
    folderModes->addWidget(
        makeRadio(CDlgSaveSet::RADIO_ALBUM, QStringLiteral("相册名"), folderGroup, folderButtons));
    folderModes->addWidget(
        makeRadio(CDlgSaveSet::RADIO_NONE, QStringLiteral("无"), folderGroup, folderButtons));
    folderGrid->addLayout(folderModes, 0, 2);
    folderGrid->addWidget(new QLabel(QStringLiteral("后缀"), folderGroup), 0, 3);
    folderGrid->addWidget(makeEdit(CDlgSaveSet::EDIT_FOLDER_SUFFIX, folderGroup), 0, 4);

    // The radios must exist by now: operator[] would insert a null pointer for an unknown id, and
    // the call on it would crash. A mode other than serial or address selects the description, so
    // pressing OK then stores FILE_MODE_DESCRIPTION.
    switch (logic_.fileMode) {
    case FILE_MODE_SERIAL:
        radios_[CDlgSaveSet::RADIO_SERIAL]->setChecked(true);
        break;
    case FILE_MODE_ADDRESS:
        radios_[CDlgSaveSet::RADIO_ADDRESS]->setChecked(true);
        break;
    default:
        radios_[CDlgSaveSet::RADIO_DESCRIPTION]->setChecked(true);
        break;
    }
    // Likewise, a folder mode other than FOLDER_MODE_NONE shows as the album name and is stored as
    // FOLDER_MODE_ALBUM on OK.
    radios_[logic_.folderMode == FOLDER_MODE_NONE ? CDlgSaveSet::RADIO_NONE : CDlgSaveSet::RADIO_ALBUM]
        ->setChecked(true);

    // The help opens beside the dialog, so the user can read it while typing.
    help_ = new QLabel(QStringLiteral("<a href=\"#\">前后缀说明</a>"), this);
    help_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The "#" link leads nowhere; with external links off, a click emits linkActivated instead of
    // going to the desktop's browser.
    help_->setOpenExternalLinks(false);
    connect(help_, &QLabel::linkActivated, this, [this] {
        // Closing the help deletes it, and the QPointer then turns null by itself, so the next
        // click builds a new window. While it is open, a click only brings the existing one to the
        // front.
        if (!helpWindow_) {
            helpWindow_ = new NamingHelpDialog(this);
            helpWindow_->setAttribute(Qt::WA_DeleteOnClose);
        }
        helpWindow_->show();
        helpWindow_->raise();
    });

    ok_ = MakeOkButton(this);
    connect(ok_, &QPushButton::clicked, this, &SaveSetDialog::OnOk);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addWidget(folderGroup);
    layout->addLayout(ButtonRow(help_, ok_));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Unlike the download dialog there is no refusal: modes and texts are written to the logic, OnOK
// is called and the dialog closes. The modes and texts must be set before OnOK so that it works on
// the new values.
void SaveSetDialog::OnOk() {
    if (radios_[CDlgSaveSet::RADIO_SERIAL]->isChecked())
        logic_.fileMode = FILE_MODE_SERIAL;
    else if (radios_[CDlgSaveSet::RADIO_ADDRESS]->isChecked())
        logic_.fileMode = FILE_MODE_ADDRESS;
    else
        logic_.fileMode = FILE_MODE_DESCRIPTION;
    logic_.folderMode = radios_[CDlgSaveSet::RADIO_NONE]->isChecked() ? FOLDER_MODE_NONE : FOLDER_MODE_ALBUM;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it)
        logic_.SetText(it.key(), it.value()->text().left(kNamingTextMax));
    logic_.OnOK();
    accept();
}

// --- AboutDialog ---

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("关于 Corvane"));

    auto* group = new QGroupBox(QStringLiteral("Corvane"), this);
    auto* icon = new QLabel(group);
    // A dialog shows the icon of the window it belongs to.
    QIcon appIcon = windowIcon();
    // windowIcon() is null when neither this dialog, its parent nor the application has an icon;
    // the style's desktop icon then fills the place.
    if (appIcon.isNull()) appIcon = style()->standardIcon(QStyle::SP_DesktopIcon);
    icon->setPixmap(appIcon.pixmap(32, 32));
    auto* version = new QLabel(AboutVersionText(), group);
    version->setObjectName(QStringLiteral("version"));
    auto* second = new QLabel(AboutSecondLine(), group);
    second->setObjectName(QStringLiteral("secondLine"));

    auto* lines = new QVBoxLayout;
    lines->addWidget(version);
    lines->addWidget(second);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(icon, 0, Qt::AlignTop);
    groupLayout->addLayout(lines, 1);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    // There is nothing to store, so the button goes straight to accept.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(ButtonRow(nullptr, ok));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
