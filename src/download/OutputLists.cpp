#include "download/OutputLists.h"

#include "download/Engine.h"
#include "download/DownProc.h"
#include "download/DownloadJob.h"
#include "download/FileNames.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Utf16LeBytes adds no mark, so the code that starts a file puts this in front.
const QByteArray kByteOrderMark("\xFF\xFE", 2);

// Where the last "." of the file name itself stands (not one of a folder); -1 when none.
qsizetype ExtensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "/a.b/pic" the dot is at 2 and the slash at 4, so the result is -1; for "/a.b/pic.jpg"
    // the dot at 8 wins. Without a slash, any dot counts.
    return dot > slash ? dot : -1;
}

// The signature table: the extension a file's first bytes call for, or empty.
QString ExtensionFor(const unsigned char b[7]) {
    if (b[0] == 0xFF && b[1] == 0xD8) return QStringLiteral(".jpg");
    if (b[0] == 0x89 && b[1] == 0x50) return QStringLiteral(".png");
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46) return QStringLiteral(".gif");
    if (b[0] == 0x42 && b[1] == 0x4D) return QStringLiteral(".bmp");
    // These formats share two leading zero bytes, so the later ones decide: 0 0 2 0 0 gives .tga,
    // while 0 0 2 0 1 gives .cur.
    if (b[0] == 0 && b[1] == 0) {
        if (b[3] == 0 && b[4] == 0 && (b[2] == 2 || b[2] == 16)) return QStringLiteral(".tga");
        if (b[2] == 1 && b[3] == 0 && b[4] == 1) return QStringLiteral(".ico");
        if (b[2] == 2 && b[3] == 0 && b[4] == 1) return QStringLiteral(".cur");
    }
    if ((b[0] == 0x4D && b[1] == 0x4D) || (b[0] == 0x49 && b[1] == 0x49)) return QStringLiteral(".tiff");
    return {};
}

// "name (n).ext" with the first n that names no existing file, nor one the folder gave another
// picture of the run or of its record (that picture may yet arrive).
QString FreeName(const QString& wanted, const FolderClaim* claim, const QString& url) {
    auto free = [claim, &url](const QString& path) {
        return !QFileInfo::exists(path) && !(claim && claim->Taken(QFileInfo(path).fileName(), url));
    };
    if (free(wanted)) return wanted;
    const qsizetype dot = ExtensionDot(wanted);
    const QString stem = dot >= 0 ? wanted.left(dot) : wanted;
    const QString extension = dot >= 0 ? wanted.mid(dot) : QString();
    for (unsigned n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (free(candidate)) return candidate;
    }
}

} // namespace

QByteArray Utf16LeBytes(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

bool WriteManagerList(const DownloadJob& job, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray bytes = kByteOrderMark;
    for (const AlbumItem& item : job.items)
        bytes += Utf16LeBytes(item.url + QStringLiteral("\r\n"));
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

void AppendOriginalName(Engine* engine, const QString& description, int itemCount, int albumIndex) {
    const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex);
    QString albumName = album ? album->strName : QString();
    CleanName(albumName, 0xffff, true);
    QFile file(engine->job.baseFolder +
               engine->job.Run().folders.AlbumFolderName(engine->job.baseFolder, albumName, QStringLiteral(".txt")));

    QByteArray bytes;
    if (itemCount == 1) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        bytes = kByteOrderMark;
    } else {
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return;
        file.seek(file.size());
    }
    // One line per picture: a description that brings its own line breaks would shift
    // every later line against the pictures.
    QString line = description;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    bytes += Utf16LeBytes(line + QStringLiteral("\r\n"));
    file.write(bytes);
}

bool SetFileTimesTo(const QString& path, int64_t seconds) {
    if (seconds <= 0) return false;
    QFile file(path);
    // Without ExistingOnly, a picture that was never saved would appear here as an empty file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    const bool modified = file.setFileTime(when, QFileDevice::FileModificationTime);
    const bool accessed = file.setFileTime(when, QFileDevice::FileAccessTime);
    return modified && accessed;
}

void FixOrder(DownloadJob& job) {
    FixOrder(job, QDateTime::currentSecsSinceEpoch());
}

void FixOrder(DownloadJob& job, int64_t nowSeconds) {
    // With nowSeconds 1000000, items 0, 1 and 2 get 1000000, 999940 and 999880, so the first
    // picture is the newest. A missing file leaves its minute unused and does not shift the
    // others.
    for (int i = 0; i < job.ItemCount(); ++i) {
        const QString path = ItemFilePath(job, i);
        if (!path.isEmpty()) SetFileTimesTo(path, nowSeconds - 60 * int64_t(i));
    }
}

bool DetectPictureType(const QString& path, QString* typedPath) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Zero-filled because a short file fills only part of it. An empty file leaves all zeros,
    // which match no signature, so its path stays as it is.
    unsigned char head[7] = {};
    const QByteArray bytes = file.read(sizeof head);
    std::copy(bytes.begin(), bytes.end(), head);
    if (typedPath) {
        const QString extension = ExtensionFor(head);
        if (extension.isEmpty()) {
            *typedPath = path;
        } else {
            // PNG bytes in photo.jpg give photo.png, and JPEG bytes in photo.jpeg give photo.jpg.
            // A name without an extension gets one appended.
            const qsizetype dot = ExtensionDot(path);
            *typedPath = (dot >= 0 ? path.left(dot) : path) + extension;
        }
    }
    return true;
}

void FixFormats(DownloadJob& job) {
    for (int i = 0; i < job.ItemCount(); ++i) {
        const QString path = ItemFilePath(job, i);
        if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        QString typed;
        if (!DetectPictureType(path, &typed) || typed == path) continue;
        // Never replace another picture of the album that already carries the new name.
        const QString target = FreeName(typed, job.folder.get(), job.items.at(i).url);
        if (!QFile::rename(path, target)) continue;
        const QString name = QFileInfo(target).fileName();
        job.usedPaths.remove(job.items.at(i).path);
        job.usedPaths.insert(name);
        if (job.folder) job.folder->Rename(job.items.at(i).path, name);
        job.items[i].path = name;
    }
}
