#include "download/SavedRecord.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kHeader("# corvane saved pictures 1: name<TAB>address");

// A name or address holding a line break or a tab cannot be kept in this format; such a
// picture is simply fetched again next time.
bool Storable(const QString& text) {
    return !text.isEmpty() && !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

} // namespace

QString SavedRecord::FileName() {
    return QStringLiteral(".corvane-saved.tsv");
}

SavedRecord::AppendFile::~AppendFile() {
    if (fd >= 0) ::close(fd);
}

void SavedRecord::Clear() {
    m_append.reset();
    m_folder.clear();
    m_byUrl.clear();
    m_byName.clear();
    m_changed = false;
    m_brokenTail = false;
    m_wholeLinesBytes = 0;
}

void SavedRecord::Load(const QString& folder) {
    Clear();
    m_folder = folder;
    QFile file(folder + FileName());
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray content = file.readAll();
    QList<QByteArray> lines = content.split('\n');
    // What follows the last line break is a line cut off while it was appended.
    m_brokenTail = !lines.isEmpty() && !lines.last().isEmpty();
    m_wholeLinesBytes = content.lastIndexOf('\n') + 1;
    if (!lines.isEmpty()) lines.removeLast();
    // Lines appended by a run that did not reach its album's end make the record unsorted (or
    // hold an address twice): the next Save writes it compact again.
    bool compact = !m_brokenTail;
    int kept = 0;
    QString previous;
    for (const QByteArray& raw : std::as_const(lines)) {
        if (raw.isEmpty() || raw.startsWith('#')) continue;
        const QString line = QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw);
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab <= 0) continue;
        const QString name = line.left(tab);
        const QString url = line.mid(tab + 1);
        // A name with a separator would point outside the folder: not from this program.
        if (url.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name == QStringLiteral(".") || name == QStringLiteral(".."))
            continue;
        if (kept > 0 && !(previous < name)) compact = false;
        previous = name;
        ++kept;
        Set(url, name);
    }
    m_changed = !compact || kept != Count();
}

QString SavedRecord::NameOf(const QString& url) const {
    return m_byUrl.value(url);
}

QString SavedRecord::OwnerOf(const QString& name) const {
    return m_byName.value(name);
}

void SavedRecord::Set(const QString& url, const QString& name) {
    if (!Storable(url) || !Storable(name)) return;
    if (m_byUrl.value(url) == name) return;
    const QString oldName = m_byUrl.value(url);
    if (!oldName.isEmpty()) m_byName.remove(oldName);
    const QString oldOwner = m_byName.value(name);
    if (!oldOwner.isEmpty()) m_byUrl.remove(oldOwner);
    m_byUrl.insert(url, name);
    m_byName.insert(name, url);
    m_changed = true;
}

bool SavedRecord::OpenForAppend(QString* error) {
    // Without O_CREAT while the record is there, so that appending does not take the folder's
    // lock that the workers creating their pictures wait for.
    const QByteArray path = QFile::encodeName(m_folder + FileName());
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        m_append.reset();
        return false;
    }
    m_append = std::make_shared<AppendFile>();
    m_append->fd = fd;
    return true;
}

bool SavedRecord::Append(const QString& url, const QString& name, QString* error) {
    if (!Storable(url) || !Storable(name) || m_folder.isEmpty()) return true;
    Set(url, name);
    // Plain system calls on a file kept open: this runs once per saved picture.
    auto fail = [&](int err) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(err));
        m_append.reset(); // the next line opens the record afresh
        return false;
    };
    if ((!m_append || m_append->fd < 0) && !OpenForAppend(error)) return false;
    struct stat st {};
    if (::fstat(m_append->fd, &st) != 0) return fail(errno);
    if (st.st_nlink == 0) {
        // The record was replaced (a whole save of another album sharing the folder) or
        // removed since it was opened: the line belongs in the one the folder has now.
        if (!OpenForAppend(error)) return false;
        if (::fstat(m_append->fd, &st) != 0) return fail(errno);
    }
    const int fd = m_append->fd;
    // A line cut off by a kill goes: completed by the next line, it would read as a wrong one.
    if (m_brokenTail) {
        if (::ftruncate(fd, m_wholeLinesBytes) != 0) return fail(errno);
        st.st_size = std::min<off_t>(st.st_size, m_wholeLinesBytes);
    }
    QByteArray bytes;
    if (st.st_size == 0) bytes = kHeader + '\n';
    bytes += (name + QLatin1Char('\t') + url).toUtf8() + '\n';
    // One write for the whole line: a kill leaves the line whole or cut, never mixed.
    ssize_t written;
    do {
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    if (written != bytes.size()) return fail(written < 0 ? errno : ENOSPC);
    m_brokenTail = false;
    return true;
}

bool SavedRecord::Save(QString* error) {
    if (!m_changed || m_folder.isEmpty()) return true;
    QStringList names = m_byName.keys();
    std::sort(names.begin(), names.end());
    // Line by line through the file's buffer: the record of a large album is not built twice
    // in memory once a second while its pictures arrive.
    QSaveFile file(m_folder + FileName());
    bool written = file.open(QIODevice::WriteOnly) && file.write(kHeader + '\n') == kHeader.size() + 1;
    for (qsizetype i = 0; written && i < names.size(); ++i) {
        const QByteArray line = (names[i] + QLatin1Char('\t') + m_byName.value(names[i])).toUtf8() + '\n';
        written = file.write(line) == line.size();
    }
    if (!written || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    // The file held open for appending is the one just replaced.
    m_append.reset();
    m_changed = false;
    return true;
}
