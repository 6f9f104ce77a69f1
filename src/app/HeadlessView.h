#pragma once
// The window without a screen: control states live in a table, status texts and
// message boxes go to an optional sink (the command line prints them), questions
// are answered from a policy, and every call a caller may want to check later is
// recorded. Used by the command line and by the tests.

#include "app/View.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class HeadlessView : public IMainView {
public:
    enum class AnswerPolicy {
        AlwaysYes, // Yes / OK
        AlwaysNo,  // No / Cancel
        Scripted,  // the queue of PushAnswer, then the callback, then No / Cancel
    };

    enum class Output { Status1, Status2, ListCaption, Message, Login, Folder, Url };
    // Receives what a window would show: status texts, the list caption, message boxes
    // (text, caption) and the addresses the view was asked to open.
    using Sink = std::function<void(Output kind, const QString& text, const QString& caption)>;
    using AnswerCallback = std::function<int(const QString& text, const QString& caption, unsigned style)>;

    struct MessageRecord {
        QString text;
        QString caption;
        unsigned style = 0;
        int answer = 0;
    };

    HeadlessView();
    ~HeadlessView() override = default;

    // --- IMainView ---
    void SetControlText(int id, const QString& text) override;
    QString ControlText(int id) override;
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) override;
    void ShowControl(int id, bool show) override;
    bool IsControlVisible(int id) override;
    void SetControlChecked(int id, bool checked) override;
    bool IsControlChecked(int id) override;
    void FillSiteSelector(const QStringList& names) override;
    void SelectSite(int index) override;
    int SelectedSite() override;
    void SetMenuItemChecked(int commandId, bool checked) override;
    void SetMenuItemEnabled(int commandId, bool enabled) override;
    int MessageBox(const QString& text, const QString& caption, unsigned style) override;
    int OpenLogin(const QString& address) override;
    void DownloadDone(unsigned seconds, unsigned items) override;
    void SetProgress(int done, int total) override;
    void SetRunProgress(int done, int known) override;
    void ClearRunReport() override;
    void OpenFolder(const QString& path) override;
    void OpenUrl(const QString& url) override;
    QString BrowseForFolder(const QString& title) override;
    QString ClipboardText() override;
    int AddThumbnail(const QString& file) override;
    void ClearThumbnails() override;
    void GridChanged() override;
    bool RunDownSetDialog(CDlgDownSet& dlg) override;
    bool RunSaveSetDialog(CDlgSaveSet& dlg) override;
    void ShowAbout() override;

    // --- set-up ---
    void SetSink(Sink sink);
    void SetAnswerPolicy(AnswerPolicy policy);
    void PushAnswer(int answer); // for AnswerPolicy::Scripted
    void SetAnswerCallback(AnswerCallback callback);
    void SetClipboardText(const QString& text);
    void SetBrowseResult(const QString& folder); // what the folder browser "picks" (empty: cancel)
    void SetLoginResult(int result);             // what OpenLogin returns (default IDCANCEL)
    void SetLoginCallback(std::function<int(const QString& address)> callback);
    void SetDownSetHandler(std::function<bool(CDlgDownSet&)> handler);
    void SetSaveSetHandler(std::function<bool(CDlgSaveSet&)> handler);

    // --- what happened ---
    QList<MessageRecord> Messages() const;
    QStringList MessageTexts() const;
    QStringList LoginAddresses() const;
    QStringList OpenedFolders() const;
    QStringList OpenedUrls() const;
    QStringList BrowseTitles() const;
    QList<std::pair<unsigned, unsigned>> DownloadDoneReports() const;
    std::pair<int, int> Progress() const;
    // The whole run's last progress: pictures done, pictures known.
    std::pair<int, int> RunProgress() const;
    // How often the window was told to drop the last run's failure link.
    int RunReportsCleared() const;
    // Every text a control was given, in order (status lines show more than their last text).
    QStringList TextHistory(int id) const;
    // A control's history may grow with every picture of a run (status line 2): a view that
    // never reads it back turns it off.
    void KeepTextHistory(int id, bool keep);
    QStringList SiteEntries() const;
    bool IsMenuItemChecked(int commandId) const;
    bool IsMenuItemEnabled(int commandId) const;
    int ThumbnailCount() const;
    int GridChangeCount() const;
    int AboutCount() const;
    void ClearRecords();

private:
    struct ControlState {
        QString text;
        bool enabled = true;
        bool visible = true;
        bool checked = false;
    };
    ControlState& State(int id); // caller holds mutex_
    void Emit(Output kind, const QString& text, const QString& caption = QString());

    mutable std::recursive_mutex mutex_;
    QHash<int, ControlState> controls_;
    QHash<int, QStringList> history_;
    QSet<int> historyOff_;
    QStringList siteEntries_;
    int selectedSite_ = -1;
    QHash<int, bool> menuChecked_;
    QHash<int, bool> menuEnabled_;

    Sink sink_;
    AnswerPolicy policy_ = AnswerPolicy::AlwaysNo;
    std::deque<int> answers_;
    AnswerCallback answerCallback_;
    QString clipboard_;
    QString browseResult_;
    int loginResult_ = 2; // IDCANCEL: the user closed the login window
    std::function<int(const QString&)> loginCallback_;
    std::function<bool(CDlgDownSet&)> downSetHandler_;
    std::function<bool(CDlgSaveSet&)> saveSetHandler_;

    QList<MessageRecord> messages_;
    QStringList logins_;
    QStringList folders_;
    QStringList urls_;
    QStringList browseTitles_;
    QList<std::pair<unsigned, unsigned>> doneReports_;
    int progressDone_ = 0;
    int progressTotal_ = 0;
    int runDone_ = 0;
    int runKnown_ = 0;
    int runReportsCleared_ = 0;
    int thumbnails_ = 0;
    int gridChanges_ = 0;
    int abouts_ = 0;
};
