#pragma once
// The command line's own words for what the engine reports, in the language of the run:
// English, or Chinese when the locale asks for it (LC_ALL, else LC_MESSAGES, else LANG starting
// with "zh"), from the translations compiled into the program. The window's status lines are a
// different thing: they stay as the window shows them, and only --verbose prints them.

#include "app/RunEvents.h"

#include <QString>

class CCorvaneDlg;
class Console;

// Installs the translation of the command line's words when the locale asks for Chinese;
// returns the language chosen ("zh" or "en"). Call once, after the application object exists.
QString InstallCliLanguage();
// The locale's language as POSIX reads it: LC_ALL, else LC_MESSAGES, else LANG.
QString LocaleOfMessages();

// Every text of the command line's translation files is in the context "corvane-cli":
// QCoreApplication::translate("corvane-cli", ...), where lupdate finds it.

// An album's outcome ("skipped", as AlbumOutcomeName and the JSON name it) in the run's language.
QString OutcomeWords(const QString& outcomeName);

// Tells the user, in the run's language, how the listing and the download go: the number of
// albums listed and each album as it starts. Nothing when the console is quiet.
class RunNarrator : public RunObserver {
public:
    RunNarrator(CCorvaneDlg& dlg, Console& console);
    ~RunNarrator() override;
    RunNarrator(const RunNarrator&) = delete;
    RunNarrator& operator=(const RunNarrator&) = delete;

    void ListingEnded(const ListingResult& result) override;
    void AlbumStarted(int albumIndex, int number, int total) override;

private:
    CCorvaneDlg& dlg_;
    Console& console_;
};
