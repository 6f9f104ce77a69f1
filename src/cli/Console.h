#pragma once
// Standard output and standard error for a program whose status texts arrive on
// worker threads. Everything is written under one lock, so lines never interleave.
// Three levels of talk: quiet (errors and the service's messages and questions only), normal
// (the command line's own lines, and on a terminal a progress bar redrawn in place while
// pictures download), verbose (also the window's status lines, each on a line of its own as it
// changes, exactly as the window shows them: scripts compare them).

#include <QElapsedTimer>
#include <QString>
#include <cstdio>
#include <mutex>

class Console {
public:
    enum class Level { Quiet, Normal, Verbose };
    // errIsTerminal: standard error is a terminal (the progress bar is drawn in place).
    Console(bool errIsTerminal, Level level);

    void Status1(const QString& text);
    void Status2(const QString& text);
    void Progress(int done, int total);
    // The whole run: pictures done of the pictures known so far (shown beside the album's bar).
    void RunProgress(int done, int known);
    // A message box of the program (caption and text).
    void Message(const QString& text, const QString& caption);
    // One line of the command line's own on standard error (not when quiet).
    void Note(const QString& text);
    // A line that belongs to a question or message of a service (which album it is about, how
    // it was answered): shown even when quiet.
    void Prompt(const QString& text);
    // An error of the command line's own: "corvane-cli: " + text.
    void Error(const QString& text);
    // Standard output, written as given (callers add the line ends).
    void Out(const QString& text);
    // Asks a yes/no question on the terminal and reads the answer from standard input;
    // end of input or an interrupted read count as no.
    bool AskYesNo(const QString& prompt);
    // Ends the line being redrawn, so that what follows starts on a line of its own.
    void EndLiveLine();

    // Web texts may carry terminal control sequences; they are shown as U+FFFD.
    static QString Printable(const QString& text, bool keepLineBreaks);
    // The run's speed and time left for the live line: ", 2.5/s, about 12 s left" from the
    // pictures done of those known and the run's time so far; empty while nothing can be said
    // (under a second, no picture done yet).
    static QString SpeedText(int done, int known, qint64 elapsedMs);

private:
    void WriteErr(const QString& text); // caller holds mutex_
    void ClearLiveLine();               // caller holds mutex_
    void DrawLiveLine();                // caller holds mutex_

    void WriteLine(const QString& text); // caller holds mutex_

    std::recursive_mutex mutex_;
    const bool errTerminal_;
    const Level level_;
    bool liveLineShown_ = false;
    QString status1_;
    QString status2_;
    int done_ = 0;
    int total_ = 0;
    bool barActive_ = false;
    int runDone_ = 0;
    int runKnown_ = 0;
    QElapsedTimer runClock_; // started by the first progress of a run
};
