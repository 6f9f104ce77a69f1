#include "app/HeadlessView.h"

#include "app/ControlIds.h"

#include <QFile>
#include <cstring>
#include <optional>

namespace {

// Judges a file by its first bytes, not by its extension. The longest signature tested has 6
// bytes, so the 8 that AddThumbnail reads are enough.
bool LooksLikePicture(const QByteArray& head) {
    auto starts = [&head](const char* sig, int n) {
        // The size test has to come first: memcmp on a shorter head would read past its end. A
        // 3-byte file can still match the 2-byte signatures.
        return head.size() >= n && memcmp(head.constData(), sig, size_t(n)) == 0;
    };
    return starts("\xFF\xD8", 2) || starts("\x89PNG", 4) || starts("GIF87a", 6) || starts("GIF89a", 6) ||
           starts("BM", 2);
}

// The low four bits of a message box style hold the button set and the higher bits the icon and
// other options. MB_YESNO with MB_ICONQUESTION is 0x24, and 0x24 & 0x0F gives 4, which is
// MB_YESNO.
bool IsYesNo(unsigned style) {
    return (style & 0x0F) == MB_YESNO;
}

bool IsOkCancel(unsigned style) {
    return (style & 0x0F) == MB_OKCANCEL;
}

} // namespace

HeadlessView::HeadlessView() {
    std::lock_guard lock(mutex_);
    // The window template's own texts and states.
    State(IDC_GETALBUMS).text = QStringLiteral("获取相册");
    State(IDC_DOWNLOAD).text = QStringLiteral("下载");
    State(IDC_DOWNLOAD).enabled = false;
    State(IDC_PAUSE).text = QStringLiteral("暂停");
    State(IDC_PAUSE).enabled = false;
    State(IDC_CHOOSEFOLDER).text = QStringLiteral("设置");
    State(IDC_OPENFOLDER).text = QStringLiteral("打开");
    State(IDC_LISTGROUP).text = QStringLiteral("相册列表");
    State(IDC_SELECTALL).text = QStringLiteral("全选");
    State(IDC_PREVIEW).text = QStringLiteral("预览图");
    State(IDC_STATUS1).text = QStringLiteral("state1");
    State(IDC_STATUS2).text = QStringLiteral("state2");
    for (int id : {IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER}) {
        State(id).text = QStringLiteral("<a>好评</a>");
        State(id).visible = false;
    }
    State(IDC_UPDATE).text = QStringLiteral("<a>程序有更新</a>");
    State(IDC_UPDATE).visible = false;
    // Grayed in the menu template: 修正图片格式 and the 导入/导出 entries.
    for (int id : {ID_FLAG_FIX_FORMATS, ID_IMPORT_AND_DOWNLOAD, ID_EXPORT_DOWNLOAD, ID_EXPORT_MANAGER_LIST})
        menuEnabled_[id] = false;
}

// Adds a default entry for an id not seen before, which is why the getters use value() instead.
// The reference points into the hash and is good only while the lock is held and no other id is
// added.
HeadlessView::ControlState& HeadlessView::State(int id) {
    return controls_[id];
}

// The sink is copied under the lock and called without it, so it may take its time or call back
// into the view. Callers must not hold mutex_ here: it is recursive, and leaving the inner block
// would not free their own level.
void HeadlessView::Emit(Output kind, const QString& text, const QString& caption) {
    Sink sink;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink) sink(kind, text, caption);
}

void HeadlessView::SetControlText(int id, const QString& text) {
    {
        std::lock_guard lock(mutex_);
        State(id).text = text;
        // Repeated texts are appended too, so the history counts calls, not changes.
        if (!historyOff_.contains(id)) history_[id].append(text);
    }
    if (id == IDC_STATUS1)
        Emit(Output::Status1, text);
    else if (id == IDC_STATUS2)
        Emit(Output::Status2, text);
    else if (id == IDC_LISTGROUP)
        Emit(Output::ListCaption, text);
}

QString HeadlessView::ControlText(int id) {
    std::lock_guard lock(mutex_);
    // An unknown id yields a default ControlState, here an empty text, without adding an entry to
    // the table.
    return controls_.value(id).text;
}

void HeadlessView::EnableControl(int id, bool enable) {
    std::lock_guard lock(mutex_);
    State(id).enabled = enable;
}

bool HeadlessView::IsControlEnabled(int id) {
    std::lock_guard lock(mutex_);
    return controls_.value(id).enabled;
}

void HeadlessView::ShowControl(int id, bool show) {
    std::lock_guard lock(mutex_);
    State(id).visible = show;
}

bool HeadlessView::IsControlVisible(int id) {
    std::lock_guard lock(mutex_);
    return controls_.value(id).visible;
}

void HeadlessView::SetControlChecked(int id, bool checked) {
    std::lock_guard lock(mutex_);
    State(id).checked = checked;
}

bool HeadlessView::IsControlChecked(int id) {
    std::lock_guard lock(mutex_);
    return controls_.value(id).checked;
}

// Drops the selection, because an old index could mean another site in the new list. SelectSite
// therefore has to be called after this.
void HeadlessView::FillSiteSelector(const QStringList& names) {
    std::lock_guard lock(mutex_);
    siteEntries_ = names;
    selectedSite_ = -1;
}

void HeadlessView::SelectSite(int index) {
    std::lock_guard lock(mutex_);
    // With three entries 0 to 2 are accepted; 3 or -5 leaves nothing selected, stored as -1.
    selectedSite_ = (index >= 0 && index < siteEntries_.size()) ? index : -1;
}

int HeadlessView::SelectedSite() {
    std::lock_guard lock(mutex_);
    return selectedSite_;
}

void HeadlessView::SetMenuItemChecked(int commandId, bool checked) {
    std::lock_guard lock(mutex_);
    menuChecked_[commandId] = checked;
}

void HeadlessView::SetMenuItemEnabled(int commandId, bool enabled) {
    std::lock_guard lock(mutex_);
    menuEnabled_[commandId] = enabled;
}

// Shows the text first, then finds the answer, and records both at the end. An answer callback
// that reads Messages() therefore does not find the question it is answering. Boxes that are
// neither Yes/No nor OK/Cancel give IDOK without asking the policy or using up a scripted answer.
int HeadlessView::MessageBox(const QString& text, const QString& caption, unsigned style) {
    Emit(Output::Message, text, caption);
    const bool yesNo = IsYesNo(style);
    const bool okCancel = IsOkCancel(style);
    int answer = IDOK;
    if (yesNo || okCancel) {
        const int yes = yesNo ? IDYES : IDOK;
        const int no = yesNo ? IDNO : IDCANCEL;
        AnswerPolicy policy;
        AnswerCallback callback;
        // Empty means that no queued answer was taken, which a plain int could not tell apart from
        // a queued value.
        std::optional<int> scripted;
        {
            std::lock_guard lock(mutex_);
            policy = policy_;
            callback = answerCallback_;
            // The front answer is taken and removed under one lock, so two threads asking at once
            // cannot get the same one. Under the other policies the queue stays as it is.
            if (policy == AnswerPolicy::Scripted && !answers_.empty()) {
                scripted = answers_.front();
                answers_.pop_front();
            }
        }
        // The fixed policies come before the callback, so a callback has no effect until the
        // policy is Scripted. With answers IDYES, IDNO queued and no callback, three Yes/No
        // questions give IDYES, IDNO and then IDNO. The callback runs without the lock.
        if (policy == AnswerPolicy::AlwaysYes)
            answer = yes;
        else if (policy == AnswerPolicy::AlwaysNo)
            answer = no;
        else if (scripted)
            answer = *scripted;
        else if (callback)
            answer = callback(text, caption, style);
        else
            answer = no;
    }
    std::lock_guard lock(mutex_);
    messages_.append({text, caption, style, answer});
    return answer;
}

// Unlike MessageBox, records the address before anything is called, so the login callback already
// finds it in LoginAddresses(). If a callback is set, its return value replaces the fixed result.
int HeadlessView::OpenLogin(const QString& address) {
    std::function<int(const QString&)> callback;
    int result;
    {
        std::lock_guard lock(mutex_);
        logins_.append(address);
        callback = loginCallback_;
        result = loginResult_;
    }
    Emit(Output::Login, address);
    return callback ? callback(address) : result;
}

// Each report is kept in a list, while SetProgress and SetRunProgress overwrite their last pair.
// None of the three reaches the sink.
void HeadlessView::DownloadDone(unsigned seconds, unsigned items) {
    std::lock_guard lock(mutex_);
    doneReports_.append({seconds, items});
}

void HeadlessView::SetProgress(int done, int total) {
    std::lock_guard lock(mutex_);
    progressDone_ = done;
    progressTotal_ = total;
}

void HeadlessView::SetRunProgress(int done, int known) {
    std::lock_guard lock(mutex_);
    runDone_ = done;
    runKnown_ = known;
}

void HeadlessView::ClearRunReport() {
    std::lock_guard lock(mutex_);
    ++runReportsCleared_;
}

void HeadlessView::OpenFolder(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        folders_.append(path);
    }
    Emit(Output::Folder, path);
}

void HeadlessView::OpenUrl(const QString& url) {
    {
        std::lock_guard lock(mutex_);
        urls_.append(url);
    }
    Emit(Output::Url, url);
}

// The preset folder is not used up: it is returned again on each call until SetBrowseResult
// changes it.
QString HeadlessView::BrowseForFolder(const QString& title) {
    std::lock_guard lock(mutex_);
    browseTitles_.append(title);
    return browseResult_;
}

QString HeadlessView::ClipboardText() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

// Returns the number of thumbnails accepted so far as the new index: the first two pictures get 0
// and 1. A file that cannot be opened, is empty or has no known signature gives -1 and uses up no
// index. The picture itself is not kept, and the file is read before the lock is taken.
int HeadlessView::AddThumbnail(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = f.read(8);
    if (head.isEmpty() || !LooksLikePicture(head)) return -1;
    std::lock_guard lock(mutex_);
    return thumbnails_++;
}

// Numbering starts again at 0, so indexes handed out earlier will be given to other pictures.
void HeadlessView::ClearThumbnails() {
    std::lock_guard lock(mutex_);
    thumbnails_ = 0;
}

void HeadlessView::GridChanged() {
    std::lock_guard lock(mutex_);
    ++gridChanges_;
}

// The handler plays the user: it gets the dialog object by reference, and its result is returned
// as the dialog's. Without a handler the result is false. The handler runs outside the lock, as
// does the one in RunSaveSetDialog.
bool HeadlessView::RunDownSetDialog(CDlgDownSet& dlg) {
    std::function<bool(CDlgDownSet&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = downSetHandler_;
    }
    return handler ? handler(dlg) : false;
}

bool HeadlessView::RunSaveSetDialog(CDlgSaveSet& dlg) {
    std::function<bool(CDlgSaveSet&)> handler;
    {
        std::lock_guard lock(mutex_);
        handler = saveSetHandler_;
    }
    return handler ? handler(dlg) : false;
}

void HeadlessView::ShowAbout() {
    std::lock_guard lock(mutex_);
    ++abouts_;
}

void HeadlessView::SetSink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void HeadlessView::SetAnswerPolicy(AnswerPolicy policy) {
    std::lock_guard lock(mutex_);
    policy_ = policy;
}

// Answers are used in the order they were pushed and returned unchecked, so push the button id
// that suits the question, such as IDYES for Yes/No but IDOK for OK/Cancel.
void HeadlessView::PushAnswer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

void HeadlessView::SetAnswerCallback(AnswerCallback callback) {
    std::lock_guard lock(mutex_);
    answerCallback_ = std::move(callback);
}

void HeadlessView::SetClipboardText(const QString& text) {
    std::lock_guard lock(mutex_);
    clipboard_ = text;
}

void HeadlessView::SetBrowseResult(const QString& folder) {
    std::lock_guard lock(mutex_);
    browseResult_ = folder;
}

void HeadlessView::SetLoginResult(int result) {
    std::lock_guard lock(mutex_);
    loginResult_ = result;
}

void HeadlessView::SetLoginCallback(std::function<int(const QString&)> callback) {
    std::lock_guard lock(mutex_);
    loginCallback_ = std::move(callback);
}

void HeadlessView::SetDownSetHandler(std::function<bool(CDlgDownSet&)> handler) {
    std::lock_guard lock(mutex_);
    downSetHandler_ = std::move(handler);
}

void HeadlessView::SetSaveSetHandler(std::function<bool(CDlgSaveSet&)> handler) {
    std::lock_guard lock(mutex_);
    saveSetHandler_ = std::move(handler);
}

QList<HeadlessView::MessageRecord> HeadlessView::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

QStringList HeadlessView::MessageTexts() const {
    std::lock_guard lock(mutex_);
    QStringList texts;
    for (const MessageRecord& m : messages_)
        texts.append(m.text);
    return texts;
}

QStringList HeadlessView::LoginAddresses() const {
    std::lock_guard lock(mutex_);
    return logins_;
}

QStringList HeadlessView::OpenedFolders() const {
    std::lock_guard lock(mutex_);
    return folders_;
}

QStringList HeadlessView::OpenedUrls() const {
    std::lock_guard lock(mutex_);
    return urls_;
}

QStringList HeadlessView::BrowseTitles() const {
    std::lock_guard lock(mutex_);
    return browseTitles_;
}

QList<std::pair<unsigned, unsigned>> HeadlessView::DownloadDoneReports() const {
    std::lock_guard lock(mutex_);
    return doneReports_;
}

std::pair<int, int> HeadlessView::RunProgress() const {
    std::lock_guard lock(mutex_);
    return {runDone_, runKnown_};
}

int HeadlessView::RunReportsCleared() const {
    std::lock_guard lock(mutex_);
    return runReportsCleared_;
}

std::pair<int, int> HeadlessView::Progress() const {
    std::lock_guard lock(mutex_);
    return {progressDone_, progressTotal_};
}

// Turning the history off also discards what was collected, so turning it on again starts from an
// empty list.
void HeadlessView::KeepTextHistory(int id, bool keep) {
    std::lock_guard lock(mutex_);
    if (keep) {
        historyOff_.remove(id);
    } else {
        historyOff_.insert(id);
        history_.remove(id);
    }
}

QStringList HeadlessView::TextHistory(int id) const {
    std::lock_guard lock(mutex_);
    return history_.value(id);
}

QStringList HeadlessView::SiteEntries() const {
    std::lock_guard lock(mutex_);
    return siteEntries_;
}

bool HeadlessView::IsMenuItemChecked(int commandId) const {
    std::lock_guard lock(mutex_);
    return menuChecked_.value(commandId, false);
}

bool HeadlessView::IsMenuItemEnabled(int commandId) const {
    std::lock_guard lock(mutex_);
    // Menu items that were never set count as enabled, while IsMenuItemChecked takes them as
    // unchecked.
    return menuEnabled_.value(commandId, true);
}

int HeadlessView::ThumbnailCount() const {
    std::lock_guard lock(mutex_);
    return thumbnails_;
}

int HeadlessView::GridChangeCount() const {
    std::lock_guard lock(mutex_);
    return gridChanges_;
}

int HeadlessView::AboutCount() const {
    std::lock_guard lock(mutex_);
    return abouts_;
}

// Empties the lists of recorded calls and the text histories only. Control and menu states,
// progress values, queued answers and the thumbnail, grid change and about counters stay, so a
// caller counting grid changes has to compare with an earlier count.
void HeadlessView::ClearRecords() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    logins_.clear();
    folders_.clear();
    urls_.clear();
    browseTitles_.clear();
    doneReports_.clear();
    history_.clear();
}
