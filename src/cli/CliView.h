#pragma once
// The headless window of the command line: what a window would show goes to the
// console, questions are answered by --yes / --no or on the terminal, and whatever
// needs a screen (the login window, opening folders and pages) is told to the user.

#include "app/HeadlessView.h"
#include "cli/CliOptions.h"

class Console;

class CliView : public HeadlessView {
public:
    // interactive: standard input is a terminal, so questions without --yes / --no are asked.
    CliView(Console& console, CliAnswer answer, bool interactive);

    int MessageBox(const QString& text, const QString& caption, unsigned style) override;
    // Names the album before its lister's message.
    int AlbumMessageBox(const QString& album, const QString& text, const QString& caption,
                        unsigned style) override;
    void SetProgress(int done, int total) override;
    void SetRunProgress(int done, int known) override;

private:
    void Show(Output kind, const QString& text, const QString& caption);

    Console& console_;
    CliAnswer answer_;
    bool interactive_;
};
