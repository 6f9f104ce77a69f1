#include "download/FileNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileNames, "corvane.download.names", QtWarningMsg)

namespace {

constexpr int kDefaultNameLimit = 255;

// When this process started, near enough: a temporary file older than that which carries this
// process's pid was left by an earlier process that had the same pid.
const QDateTime g_processStart = QDateTime::currentDateTimeUtc();

int EncodedSize(const QString& text) {
    return int(QFile::encodeName(text).size());
}

// Stems are only cut between characters: a surrogate pair stays whole, and so does a base
// character with the combining marks that follow it.
bool IsBoundary(const QString& text, qsizetype at) {
    if (at <= 0 || at >= text.size()) return true;
    const QChar c = text.at(at);
    if (c.isLowSurrogate()) return false;
    const char32_t code = c.isHighSurrogate() && at + 1 < text.size()
                              ? QChar::surrogateToUcs4(c, text.at(at + 1))
                              : char32_t(c.unicode());
    const QChar::Category category = QChar::category(code);
    return category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
           category != QChar::Mark_Enclosing;
}

} // namespace

int FolderNameLimit(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    errno = 0;
    const long limit = ::pathconf(path.constData(), _PC_NAME_MAX);
    if (limit <= 0) return kDefaultNameLimit;
    return limit > 4096 ? 4096 : int(limit);
}

int PictureNameLimit(const QString& folder) {
    return FolderNameLimit(folder) - kTemporaryNameReserve;
}

QString FitName(const QString& stem, const QString& tail, int limitBytes) {
    const int tailBytes = EncodedSize(tail);
    if (EncodedSize(stem) + tailBytes <= limitBytes) return stem + tail;
    const int budget = limitBytes - tailBytes;
    // Characters are added while they fit; with a stateless encoding such as UTF-8 the sizes
    // of the pieces add up, and the check of the whole below guards any other.
    qsizetype end = 0;
    int used = 0;
    for (qsizetype at = 0; at < stem.size();) {
        qsizetype next = at + 1;
        while (next < stem.size() && !IsBoundary(stem, next))
            ++next;
        const int bytes = EncodedSize(stem.mid(at, next - at));
        if (used + bytes > budget) break;
        used += bytes;
        end = next;
        at = next;
    }
    QString cut = stem.left(end);
    while (!cut.isEmpty() && EncodedSize(cut) + tailBytes > limitBytes) {
        qsizetype back = cut.size() - 1;
        while (back > 0 && !IsBoundary(cut, back))
            --back;
        cut.truncate(back);
    }
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut + tail;
}

QString FitNameIn(const QString& folder, const QString& stem, const QString& tail) {
    return FitName(stem, tail, FolderNameLimit(folder));
}

bool IsNameError(int systemError) {
    switch (systemError) {
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
    case EISDIR:
        return true;
    default:
        return false;
    }
}

int RemoveLeftoverPartFiles(const QString& folder) {
    static const QRegularExpression pattern(QStringLiteral("^.+\\.([0-9]{1,10})-([0-9]{1,10})\\.part$"));
    const qint64 self = QCoreApplication::applicationPid();
    QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch()) continue;
        const QFileInfo info(dir.filePath(name));
        if (info.isSymLink() || !info.isFile()) continue;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > qint64(INT32_MAX)) continue;
        bool stale;
        if (pid == self) {
            // This process may be writing it right now (another album sharing the folder);
            // only a file from before this process started is an earlier process's. File
            // times run up to a clock tick behind: a little margin.
            stale = info.lastModified().toUTC() < g_processStart.addMSecs(-100);
        } else {
            // A process that exists, whoever's it is (EPERM), may still be writing.
            stale = ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        }
        if (!stale) continue;
        if (QFile::remove(info.filePath()))
            ++removed;
        else
            qCDebug(lcFileNames) << "cannot remove" << info.filePath();
    }
    return removed;
}
