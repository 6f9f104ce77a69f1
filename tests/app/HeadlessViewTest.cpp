// The headless view: the answers it gives, the thumbnails it accepts, and what
// it hands to its sink.

#include "app/HeadlessView.h"
#include "app/ControlIds.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A policy names an attitude, not a button code: the button set in the style decides what yes or
// no turns into. AlwaysNo answers IDNO to a yes/no box and IDCANCEL to an OK/Cancel box, and icon
// bits in the same style must not disturb the choice.
TEST(HeadlessView, AnswersFollowThePolicy) {
    const struct {
        HeadlessView::AnswerPolicy policy;
        unsigned style;
        int answer;
    } cases[] = {
        {HeadlessView::AnswerPolicy::AlwaysYes, MB_YESNO | MB_ICONQUESTION, IDYES},
        {HeadlessView::AnswerPolicy::AlwaysYes, MB_OKCANCEL, IDOK},
        {HeadlessView::AnswerPolicy::AlwaysNo, MB_YESNO, IDNO},
        {HeadlessView::AnswerPolicy::AlwaysNo, MB_OKCANCEL, IDCANCEL},
        {HeadlessView::AnswerPolicy::AlwaysNo, MB_OK | MB_ICONWARNING, IDOK}, // nothing to decide
        {HeadlessView::AnswerPolicy::Scripted, MB_YESNO, IDNO},               // empty script
    };
    for (const auto& c : cases) {
        // A fresh view per row, so no policy carries over, and the Scripted row really starts with
        // nothing pushed.
        HeadlessView view;
        view.SetAnswerPolicy(c.policy);
        EXPECT_EQ(view.MessageBox(QStringLiteral("q"), QStringLiteral("Corvane"), c.style), c.answer)
            << c.style;
    }
}

// Questions 1 and 2 use up the pushed answers, first in, first out. Question 3 finds the script
// empty and goes to the callback, so the callback's list must hold "3" and nothing else.
TEST(HeadlessView, ScriptedAnswersComeInOrderThenFromTheCallback) {
    HeadlessView view;
    view.SetAnswerPolicy(HeadlessView::AnswerPolicy::Scripted);
    view.PushAnswer(IDYES);
    view.PushAnswer(IDNO);
    QStringList asked;
    view.SetAnswerCallback([&](const QString& text, const QString&, unsigned) {
        asked.append(text);
        return int(IDYES);
    });
    EXPECT_EQ(view.MessageBox(QStringLiteral("1"), QStringLiteral("c"), MB_YESNO), IDYES);
    EXPECT_EQ(view.MessageBox(QStringLiteral("2"), QStringLiteral("c"), MB_YESNO), IDNO);
    EXPECT_EQ(view.MessageBox(QStringLiteral("3"), QStringLiteral("c"), MB_YESNO), IDYES);
    EXPECT_EQ(asked, QStringList{QStringLiteral("3")});

    // Scripted and callback answers land in the same record, oldest first, so index 1 is the
    // second question together with the answer it got.
    const auto messages = view.Messages();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[1].text, QStringLiteral("2"));
    EXPECT_EQ(messages[1].caption, QStringLiteral("c"));
    EXPECT_EQ(messages[1].answer, IDNO);
}

// The first bytes of the file decide, not its extension: e.jpg has a picture's name but holds HTML
// and is refused. An empty file and a lone 0xFF byte are too short to be recognised and are
// refused as well.
TEST(HeadlessView, ThumbnailsArePicturesOnly) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        bool picture;
    } cases[] = {
        {"a.jpg", QByteArray("\xFF\xD8\xFF\xE0rest", 8), true},
        {"b.png", QByteArray("\x89PNG\r\n\x1a\n", 8), true},
        {"c.gif", QByteArray("GIF89a..."), true},
        {"d.bmp", QByteArray("BM......"), true},
        {"e.jpg", QByteArray("<html>not found</html>"), false},
        {"f.jpg", QByteArray(), false},
        {"g.jpg", QByteArray("\xFF", 1), false},
    };
    // One view serves all rows because the returned index counts accepted thumbnails. The first
    // four rows get 0 to 3, and a refused file gets -1 without using up an index.
    HeadlessView view;
    int next = 0;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes QFile's buffer; without it the view could read a file that is still
        // empty.
        f.close();
        EXPECT_EQ(view.AddThumbnail(path), c.picture ? next++ : -1) << c.name;
    }
    EXPECT_EQ(view.AddThumbnail(dir.filePath(QStringLiteral("missing.jpg"))), -1);
    // Clearing restarts the numbering: a.jpg, accepted earlier as 0, is taken again and gets 0,
    // not 4.
    view.ClearThumbnails();
    EXPECT_EQ(view.AddThumbnail(dir.filePath(QStringLiteral("a.jpg"))), 0);
}

TEST(HeadlessView, TheSinkSeesStatusTextsMessagesAndOpenedAddresses) {
    HeadlessView view;
    QStringList seen;
    view.SetSink([&](HeadlessView::Output kind, const QString& text, const QString& caption) {
        // The number fills %1 first, then text and caption go in together, so a percent sequence
        // inside the text is not taken for a placeholder.
        seen.append(QStringLiteral("%1:%2:%3").arg(int(kind)).arg(text, caption));
    });
    view.SetControlText(IDC_STATUS1, QStringLiteral("s1"));
    view.SetControlText(IDC_STATUS2, QStringLiteral("s2"));
    view.SetControlText(IDC_LISTGROUP, QStringLiteral("cap"));
    view.SetControlText(IDC_INPUT, QStringLiteral("typed")); // not a status text
    view.MessageBox(QStringLiteral("m"), QStringLiteral("Corvane"), MB_OK);
    view.OpenLogin(QStringLiteral("http://login"));
    view.OpenFolder(QStringLiteral("/f/"));
    view.OpenUrl(QStringLiteral("http://u"));
    // Comparing the whole list checks kinds, order and count at once. An event without a caption
    // ends in a bare colon, and "typed" must not appear at all.
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("%1:s1:").arg(int(HeadlessView::Output::Status1)),
                        QStringLiteral("%1:s2:").arg(int(HeadlessView::Output::Status2)),
                        QStringLiteral("%1:cap:").arg(int(HeadlessView::Output::ListCaption)),
                        QStringLiteral("%1:m:Corvane").arg(int(HeadlessView::Output::Message)),
                        QStringLiteral("%1:http://login:").arg(int(HeadlessView::Output::Login)),
                        QStringLiteral("%1:/f/:").arg(int(HeadlessView::Output::Folder)),
                        QStringLiteral("%1:http://u:").arg(int(HeadlessView::Output::Url)),
                    }));
}

TEST(HeadlessView, AControlWithoutHistoryKeepsItsTextAndStillReachesTheSink) {
    HeadlessView view;
    int status2Seen = 0;
    view.SetSink([&](HeadlessView::Output kind, const QString&, const QString&) {
        if (kind == HeadlessView::Output::Status2) ++status2Seen;
    });
    view.SetControlText(IDC_STATUS2, QStringLiteral("before"));
    // Switching the history off also drops what was recorded before, which is why "before" is gone
    // from the empty history checked below.
    view.KeepTextHistory(IDC_STATUS2, false);
    for (int i = 1; i <= 3; ++i)
        view.SetControlText(IDC_STATUS2, QStringLiteral("已下载%1/3......").arg(i));
    view.SetControlText(IDC_STATUS1, QStringLiteral("下载完毕"));
    EXPECT_TRUE(view.TextHistory(IDC_STATUS2).isEmpty());
    EXPECT_EQ(view.ControlText(IDC_STATUS2), QStringLiteral("已下载3/3......"));
    // Four is "before" plus the three progress texts: the sink is told whether or not a history is
    // kept.
    EXPECT_EQ(status2Seen, 4);
    EXPECT_EQ(view.TextHistory(IDC_STATUS1), QStringList{QStringLiteral("下载完毕")})
        << "other controls keep theirs";
    view.KeepTextHistory(IDC_STATUS2, true);
    view.SetControlText(IDC_STATUS2, QStringLiteral("again"));
    // Recording starts afresh when it is switched on again; the texts set in between do not come
    // back.
    EXPECT_EQ(view.TextHistory(IDC_STATUS2), QStringList{QStringLiteral("again")});
}

TEST(HeadlessView, StartsWithTheWindowTemplateStates) {
    HeadlessView view;
    EXPECT_EQ(view.ControlText(IDC_GETALBUMS), QStringLiteral("获取相册"));
    EXPECT_EQ(view.ControlText(IDC_DOWNLOAD), QStringLiteral("下载"));
    EXPECT_FALSE(view.IsControlEnabled(IDC_DOWNLOAD));
    EXPECT_TRUE(view.IsControlEnabled(IDC_INPUT));
    for (int id : {IDC_SORT_SCORE, IDC_SORT_UNUSED, IDC_SORT_ORDER, IDC_UPDATE})
        EXPECT_FALSE(view.IsControlVisible(id)) << id;
    EXPECT_FALSE(view.IsMenuItemEnabled(ID_FLAG_FIX_FORMATS));
    EXPECT_TRUE(view.IsMenuItemEnabled(ID_FLAG_LIST_ONLY));
    EXPECT_EQ(view.SelectedSite(), -1);
    view.FillSiteSelector({QStringLiteral("a"), QStringLiteral("b")});
    view.SelectSite(1);
    EXPECT_EQ(view.SelectedSite(), 1);
    // An index past the two entries clears the selection; it does not leave entry 1 selected.
    view.SelectSite(5); // no such entry
    EXPECT_EQ(view.SelectedSite(), -1);
}

} // namespace
