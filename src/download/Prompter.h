#pragma once
// What a run asks of whoever drives it: the services' messages and questions, and the login
// pages some services send the user to. The front-end answers (the window with its boxes and
// login window, the command line on its terminal); the asking thread waits for the answer.

#include <QString>

// Styles and answers of a question, with the values the dialog platform used.
enum PromptStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNO = 0x4,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum PromptAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class Prompter {
public:
    virtual ~Prompter() = default;
    // A modal question or message; style from PromptStyle, answer from PromptAnswer. Blocks the
    // calling thread until answered.
    virtual int Ask(const QString& text, const QString& caption, unsigned style) = 0;
    // The same for a message or question of a photo lister about one album, so that the user
    // knows which album it is about; the service's own text stays as it is.
    virtual int AskAboutAlbum(const QString& album, const QString& text, const QString& caption,
                              unsigned style) {
        (void)album;
        return Ask(text, caption, style);
    }
    // Opens the login window at the address (empty: the window's own rule) and blocks until the
    // user has closed it; returns the window's result.
    virtual int OpenLogin(const QString& address) = 0;

    // A plain message with the program's caption.
    int Tell(const QString& text) { return Ask(text, QStringLiteral("Corvane"), MB_OK); }
};
