#include "cli/CliView.h"

#include "app/ControlIds.h"
#include "cli/Console.h"

#include <QCoreApplication>

namespace {

// The low four bits of a style hold the button set, the icon flags lie above them: with the Win32
// values, MB_YESNO plus a question icon is 0x24 and masks to 4.
bool IsQuestion(unsigned style) {
    const unsigned buttons = style & 0x0F;
    return buttons == MB_YESNO || buttons == MB_OKCANCEL;
}

} // namespace

CliView::CliView(Console& console, CliAnswer answer, bool interactive)
    : console_(console), answer_(answer), interactive_(interactive) {
    SetSink([this](Output kind, const QString& text, const QString& caption) { Show(kind, text, caption); });
    // Status line 2 changes with every picture; the console shows it as it comes and nothing
    // reads it back (status line 1, a line per album, tells the run's end).
    KeepTextHistory(IDC_STATUS2, false);
    if (answer == CliAnswer::Yes) {
        SetAnswerPolicy(AnswerPolicy::AlwaysYes);
    } else if (answer == CliAnswer::Ask && interactive) {
        SetAnswerPolicy(AnswerPolicy::Scripted);
        // The reply has to be an id of the buttons offered: a typed yes becomes IDOK, not IDYES,
        // when the style is MB_OKCANCEL.
        SetAnswerCallback([this](const QString&, const QString&, unsigned style) {
            const bool yes = console_.AskYesNo(QStringLiteral("Answer"));
            if ((style & 0x0F) == MB_YESNO) return yes ? int(IDYES) : int(IDNO);
            return yes ? int(IDOK) : int(IDCANCEL);
        });
    } else {
        // Ask without a terminal lands here as well as No, so a run from a script never waits for
        // input.
        SetAnswerPolicy(AnswerPolicy::AlwaysNo);
    }
}

int CliView::MessageBox(const QString& text, const QString& caption, unsigned style) {
    const int answer = HeadlessView::MessageBox(text, caption, style);
    if (!IsQuestion(style) || (answer_ == CliAnswer::Ask && interactive_)) return answer;
    const bool yes = answer == IDYES || answer == IDOK;
    if (answer_ == CliAnswer::Ask)
        console_.Prompt(QCoreApplication::translate("corvane-cli", "  -> answered no: standard input is not a terminal "
                                                                  "(pass --yes to answer yes)."));
    else
        console_.Prompt(yes ? QCoreApplication::translate("corvane-cli", "  -> answered yes (--yes).")
                          : QCoreApplication::translate("corvane-cli", "  -> answered no (--no)."));
    return answer;
}

int CliView::AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                             unsigned style) {
    console_.Prompt(QCoreApplication::translate("corvane-cli", "About album \"%1\":").arg(Console::Printable(album, false)));
    return MessageBox(text, caption, style);
}

void CliView::SetProgress(int done, int total) {
    HeadlessView::SetProgress(done, total);
    console_.Progress(done, total);
}

void CliView::SetRunProgress(int done, int known) {
    HeadlessView::SetRunProgress(done, known);
    console_.RunProgress(done, known);
}

void CliView::Show(Output kind, const QString& text, const QString& caption) {
    switch (kind) {
    case Output::Status1:
        console_.Status1(text);
        break;
    case Output::Status2:
        console_.Status2(text);
        break;
    case Output::ListCaption:
        break; // status line 1 says the same
    case Output::Message:
        console_.Message(text, caption);
        break;
    case Output::Login:
        console_.Prompt(
            QCoreApplication::translate("corvane-cli",
                                        "Login needed at %1. There is no login window without a screen: open "
                                        "that page in a browser, log in (or enter the album's password there), "
                                        "export the site's cookies to a cookies.txt file and run again with "
                                        "--cookies FILE.")
                .arg(text.isEmpty() ? QCoreApplication::translate("corvane-cli", "the service's login page") : text));
        break;
    case Output::Folder:
        console_.Note(QStringLiteral("Folder: %1").arg(text));
        break;
    case Output::Url:
        console_.Note(QStringLiteral("Page: %1").arg(text));
        break;
    }
}
