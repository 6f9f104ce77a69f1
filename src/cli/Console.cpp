#include "cli/Console.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 30;

// Control characters and the bidirectional overrides and isolates, which reorder what follows.
bool IsControl(char16_t c) {
    // Covers the C0 controls, DEL, the C1 range (0x9B alone can open a terminal sequence) and the
    // bidirectional marks. Tab and line feed count too, so callers that keep them must test for
    // them first.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// The flush brings out text that has no line end yet, such as the prompt or the live line, and
// keeps the two streams in order.
void WriteTo(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

} // namespace

Console::Console(bool errIsTerminal, Level level) : errTerminal_(errIsTerminal), level_(level) {}

// The order of the tests matters, since IsControl would also catch the tab and the kept line
// break. Surrogates lie outside its ranges, so characters made of two units pass whole.
QString Console::Printable(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (keepLineBreaks && c == u'\n')
            out += ch;
        else if (c == u'\t')
            out += QLatin1Char(' ');
        else if (IsControl(c))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += ch;
    }
    return out;
}

void Console::WriteErr(const QString& text) {
    WriteTo(stderr, text);
}

void Console::ClearLiveLine() {
    // The flag is set only in DrawLiveLine, which runs only on a terminal, so a log never receives
    // these escape codes.
    if (liveLineShown_) {
        WriteErr(QStringLiteral("\r\x1b[K"));
        liveLineShown_ = false;
    }
}

void Console::DrawLiveLine() {
    QString line;
    if (barActive_) {
        const int filled = total_ > 0 ? int(qint64(kBarWidth) * qBound(0, done_, total_) / total_) : 0;
        line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
               QString(kBarWidth - filled, QLatin1Char('-')) +
               QStringLiteral("] %1/%2").arg(done_).arg(total_);
        // Several albums in the run: how far the whole run is, of what is known so far.
        if (runKnown_ > total_) line += QStringLiteral("  (run %1/%2)").arg(runDone_).arg(runKnown_);
        if (runClock_.isValid()) line += SpeedText(runDone_, runKnown_, runClock_.elapsed());
    }
    WriteErr(QStringLiteral("\r\x1b[K") + line);
    liveLineShown_ = !line.isEmpty();
}

void Console::Status1(const QString& text) {
    std::lock_guard lock(mutex_);
    if (text == status1_) return;
    status1_ = text;
    if (level_ == Level::Verbose && !text.isEmpty()) WriteLine(Printable(text, false));
}

void Console::Status2(const QString& text) {
    std::lock_guard lock(mutex_);
    if (text == status2_) return;
    status2_ = text;
    // The pool's count texts come with a progress report; any other text starts a new
    // phase of the album, which has no bar yet.
    if (!text.startsWith(QStringLiteral("已下载"))) barActive_ = false;
    if (level_ == Level::Verbose && !text.isEmpty()) WriteLine(Printable(text, false));
}

void Console::Progress(int done, int total) {
    std::lock_guard lock(mutex_);
    done_ = done;
    total_ = total;
    barActive_ = total > 0;
    // The bar would break the verbose status lines apart; they say the same.
    if (level_ == Level::Normal && errTerminal_ && barActive_) DrawLiveLine();
}

// With 25 of 55 done after 10000 ms the speed is 2.5/s; the 30 left take 12 s, giving ", 2.5/s,
// about 12 s left". The first check also keeps perSecond above zero for the division below.
QString Console::SpeedText(int done, int known, qint64 elapsedMs) {
    if (elapsedMs < 1000 || done <= 0) return QString();
    const double perSecond = done * 1000.0 / double(elapsedMs);
    QString text = QStringLiteral(", %1/s").arg(perSecond, 0, 'f', perSecond < 10 ? 1 : 0);
    const int left = std::max(0, known - done);
    if (left == 0) return text;
    const qint64 seconds = qint64(left / perSecond + 0.5);
    // Rounding can give 0, as with one picture left at 10/s, so at least 1 s is shown.
    if (seconds < 60) return text + QStringLiteral(", about %1 s left").arg(std::max<qint64>(1, seconds));
    if (seconds < 3600)
        return text + QStringLiteral(", about %1 min %2 s left").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text + QStringLiteral(", about %1 h %2 min left").arg(seconds / 3600).arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'));
}

void Console::RunProgress(int done, int known) {
    std::lock_guard lock(mutex_);
    // A new run (its count starts again) restarts the clock of its speed.
    if (!runClock_.isValid() || done < runDone_) runClock_.start();
    runDone_ = done;
    runKnown_ = known;
    if (level_ == Level::Normal && errTerminal_ && barActive_) DrawLiveLine();
}

void Console::WriteLine(const QString& text) {
    const bool redraw = liveLineShown_;
    ClearLiveLine();
    WriteErr(text + QLatin1Char('\n'));
    if (redraw) DrawLiveLine();
}

void Console::Message(const QString& text, const QString& caption) {
    std::lock_guard lock(mutex_);
    WriteLine(Printable(caption, false) + QStringLiteral(": ") + Printable(text, true));
}

void Console::Note(const QString& text) {
    if (level_ == Level::Quiet) return;
    Prompt(text);
}

void Console::Prompt(const QString& text) {
    std::lock_guard lock(mutex_);
    WriteLine(Printable(text, true));
}

void Console::Error(const QString& text) {
    Prompt(QStringLiteral("corvane-cli: ") + text);
}

void Console::Out(const QString& text) {
    // Line breaks and tabs are the output's own (lists, columns); nothing else from a page
    // reaches the terminal raw.
    QString shown;
    shown.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        shown += (c == u'\n' || c == u'\t' || !IsControl(c)) ? ch : QChar(QChar::ReplacementCharacter);
    }
    std::lock_guard lock(mutex_);
    WriteTo(stdout, shown);
}

// Moves below the live line and leaves its text visible, where ClearLiveLine would erase it.
void Console::EndLiveLine() {
    std::lock_guard lock(mutex_);
    if (liveLineShown_) {
        WriteErr(QStringLiteral("\n"));
        liveLineShown_ = false;
    }
}

// The lock is held until an answer is typed, so worker threads that report a status wait and
// cannot write over the prompt.
bool Console::AskYesNo(const QString& prompt) {
    std::lock_guard lock(mutex_);
    ClearLiveLine();
    for (;;) {
        WriteErr(Printable(prompt, true) + QStringLiteral(" [y/n] "));
        char buffer[256];
        if (!fgets(buffer, sizeof buffer, stdin)) {
            // End of input or Ctrl-C during the question: the safe answer.
            clearerr(stdin);
            WriteErr(QStringLiteral("\n"));
            return false;
        }
        // Trimming removes the line end that fgets keeps. An empty line or any other word asks
        // again.
        const QString answer = QString::fromLocal8Bit(buffer).trimmed().toLower();
        if (answer == QLatin1String("y") || answer == QLatin1String("yes")) return true;
        if (answer == QLatin1String("n") || answer == QLatin1String("no")) return false;
    }
}
