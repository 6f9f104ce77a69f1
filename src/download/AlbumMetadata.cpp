#include "download/AlbumMetadata.h"

#include "download/Engine.h"
#include "download/DownProc.h"
#include "download/ItemAccounting.h"
#include "sites/SiteCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <algorithm>

Q_LOGGING_CATEGORY(lcAlbumMetadata, "corvane.download.metadata", QtWarningMsg)

namespace {

// An invalid time becomes an empty text, which reads back as invalid. ISODate has whole seconds,
// so milliseconds are lost on the way.
QString TimeText(const QDateTime& when) {
    return when.isValid() ? when.toUTC().toString(Qt::ISODate) : QString();
}

// Names compare by character code, not by number: "10.jpg" comes before "2.jpg".
void SortByFile(QList<PictureMetadata>& pictures) {
    std::sort(pictures.begin(), pictures.end(),
              [](const PictureMetadata& a, const PictureMetadata& b) { return a.file < b.file; });
}

// When both sides have a key it alone decides, so a renamed album is still recognised and two
// albums of the same name stay apart. The name counts only if a key is missing. Keys are compared
// within one site only.
bool SameAlbum(const AlbumMetadata& a, const AlbumMetadata& b) {
    if (a.site != b.site) return false;
    if (!a.key.isEmpty() && !b.key.isEmpty()) return a.key == b.key;
    return a.album == b.album;
}

} // namespace

QString AlbumMetadataFileName() {
    return QStringLiteral("album.json");
}

QByteArray AlbumMetadataToJson(const AlbumMetadata& m) {
    QJsonObject o;
    o.insert(QStringLiteral("service"), m.service);
    o.insert(QStringLiteral("site"), m.site);
    o.insert(QStringLiteral("owner"), m.owner);
    o.insert(QStringLiteral("album"), m.album);
    o.insert(QStringLiteral("key"), m.key);
    // An unknown count is written as null, which toInt(-1) turns back into -1; a listed count of 0
    // stays 0.
    o.insert(QStringLiteral("count"), m.count < 0 ? QJsonValue() : QJsonValue(m.count));
    QJsonArray pictures;
    for (const PictureMetadata& p : m.pictures) {
        QJsonObject item;
        item.insert(QStringLiteral("file"), p.file);
        item.insert(QStringLiteral("url"), p.url);
        item.insert(QStringLiteral("description"), p.description);
        item.insert(QStringLiteral("size"), p.size);
        item.insert(QStringLiteral("saved"), TimeText(p.saved));
        pictures.append(item);
    }
    o.insert(QStringLiteral("pictures"), pictures);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

bool AlbumMetadataFromJson(const QByteArray& json, AlbumMetadata& out) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    // The pictures array is what marks the text as usable; other missing fields merely get their
    // defaults.
    if (!o.value(QStringLiteral("pictures")).isArray()) return false;
    AlbumMetadata m;
    m.service = o.value(QStringLiteral("service")).toString();
    m.site = o.value(QStringLiteral("site")).toInt(-1);
    m.owner = o.value(QStringLiteral("owner")).toString();
    m.album = o.value(QStringLiteral("album")).toString();
    m.key = o.value(QStringLiteral("key")).toString();
    m.count = o.value(QStringLiteral("count")).toInt(-1);
    for (const QJsonValue& v : o.value(QStringLiteral("pictures")).toArray()) {
        // An entry that is no object gives an empty one here and is then skipped for lack of a
        // file name.
        const QJsonObject item = v.toObject();
        PictureMetadata p;
        p.file = item.value(QStringLiteral("file")).toString();
        if (p.file.isEmpty()) continue; // an entry without its file describes nothing
        p.url = item.value(QStringLiteral("url")).toString();
        p.description = item.value(QStringLiteral("description")).toString();
        // Read as a double because toInt would give 0 for sizes beyond 32 bits; whole numbers are
        // exact up to 2^53.
        p.size = qint64(item.value(QStringLiteral("size")).toDouble());
        p.saved = QDateTime::fromString(item.value(QStringLiteral("saved")).toString(), Qt::ISODate);
        m.pictures.append(p);
    }
    out = m;
    return true;
}

AlbumMetadata MergeAlbumMetadata(const AlbumMetadata& earlier, const AlbumMetadata& now) {
    AlbumMetadata merged = now;
    // Say now holds b.png from address U, and earlier holds b.jpg from U and a.jpg from V. b.jpg
    // is dropped by its address, a.jpg is appended, and sorting yields a.jpg, b.png. Pictures
    // without an address are matched by file name alone.
    if (SameAlbum(earlier, now)) {
        QHash<QString, bool> fileTaken, urlTaken;
        for (const PictureMetadata& p : now.pictures) {
            fileTaken.insert(p.file, true);
            if (!p.url.isEmpty()) urlTaken.insert(p.url, true);
        }
        // A picture now under another name (its format was fixed) is the same picture.
        for (const PictureMetadata& p : earlier.pictures)
            if (!fileTaken.contains(p.file) && !(urlTaken.contains(p.url) && !p.url.isEmpty()))
                merged.pictures.append(p);
    }
    // Sorted even when nothing was merged, as the pictures of now arrive in the order of the job.
    SortByFile(merged.pictures);
    return merged;
}

bool WriteAlbumMetadata(const QString& folder, const AlbumMetadata& now, QString* error) {
    const QDir dir(folder);
    const QString path = dir.filePath(AlbumMetadataFileName());
    AlbumMetadata earlier;
    {
        // The inner block closes this file before the new one is renamed onto the same path, which
        // Windows refuses while it is open.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && AlbumMetadataFromJson(file.readAll(), earlier)) {
            // Only what the folder still holds is described.
            earlier.pictures.erase(std::remove_if(earlier.pictures.begin(), earlier.pictures.end(),
                                                  [&dir](const PictureMetadata& p) {
                                                      // An entry names a file directly in the folder; one
                                                      // with a slash is dropped before the disk is asked.
                                                      return p.file.contains(QLatin1Char('/')) ||
                                                             !QFileInfo(dir.filePath(p.file)).isFile();
                                                  }),
                                   earlier.pictures.end());
        } else {
            // A missing or unreadable file counts as no earlier run, so the merge returns just the
            // pictures of now.
            earlier = AlbumMetadata();
        }
    }
    const QByteArray bytes = AlbumMetadataToJson(MergeAlbumMetadata(earlier, now));
    // The bytes go to a temporary file, and the old album.json stays in place until commit
    // succeeds. A short write counts as a failure too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        if (error) *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

void WriteAlbumMetadataFor(Engine* engine, const DownloadJob& job, int albumIndex) {
    if (!engine || !engine->writeMetadataThisRun || job.ItemCount() == 0) return;
    AlbumMetadata m;
    m.site = engine->siteIndex;
    const QStringList services = SiteDisplayNames();
    m.service = services.value(m.site);
    m.owner = Sites::OwnerFromUserFolder(engine->memo.userFolder);
    if (const ST_PERLISTRECORD* album = engine->albums.GetAlbum(albumIndex)) {
        m.album = album->strName;
        m.key = album->strKey;
        m.count = album->nCount;
    }
    for (int i = 0; i < job.ItemCount(); ++i) {
        const uint8_t result =
            size_t(i) < job.itemResults.size() ? job.itemResults[size_t(i)] : uint8_t(ITEM_PENDING);
        if (result != ITEM_SAVED && result != ITEM_PRESENT) continue;
        const QString path = ItemFilePath(job, i);
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isFile()) continue;
        PictureMetadata p;
        const AlbumItem& item = job.items.at(i);
        p.file = item.path;
        p.url = item.url;
        p.description = item.description;
        p.size = info.size();
        p.saved = info.lastModified().toUTC();
        m.pictures.append(p);
    }
    QString error;
    if (!WriteAlbumMetadata(job.baseFolder, m, &error))
        qCWarning(lcAlbumMetadata) << "cannot write the album.json of" << job.baseFolder << error;
}
