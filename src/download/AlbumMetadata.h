#pragma once
// album.json: what an album folder holds, for people and scripts that archive albums. The
// service, the owner, the album as listed (name, key, count), and for every saved picture its
// file name, source address, description as the service gave it, size and the time it was saved.
// A later run of the same album adds its pictures and keeps the earlier ones whose files are
// still there. The file is replaced whole (temporary file and rename).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class Engine;
struct DownloadJob;

struct PictureMetadata {
    QString file;        // name inside the album folder
    QString url;         // where it was downloaded from
    QString description; // as the service's pages handed it over (before any cleaning)
    qint64 size = 0;     // bytes on disk
    QDateTime saved;     // UTC

    bool operator==(const PictureMetadata&) const = default;
};

struct AlbumMetadata {
    QString service; // the service's display name
    int site = -1;   // its entry in the site selector
    QString owner;
    QString album;                   // the album's name as listed
    QString key;                     // the lister's key of the album (an id or an address)
    int count = -1;                  // pictures as listed; -1 when the service does not say
    QList<PictureMetadata> pictures; // sorted by file name

    bool operator==(const AlbumMetadata&) const = default;
};

QString AlbumMetadataFileName(); // "album.json"

QByteArray AlbumMetadataToJson(const AlbumMetadata& metadata);
// False (and `out` untouched) when the text is not an album.json.
bool AlbumMetadataFromJson(const QByteArray& json, AlbumMetadata& out);

// The album's fields of `now`; the pictures of both, where a file name or address of `now`
// replaces the earlier entry. An `earlier` of another album (a folder that several albums
// share) contributes nothing. Pictures come out sorted by file name.
AlbumMetadata MergeAlbumMetadata(const AlbumMetadata& earlier, const AlbumMetadata& now);

// Reads the folder's album.json (when there is a readable one), drops its pictures whose files
// are gone, merges `now` in and writes it by temporary file and rename. False with the reason
// when it could not be written.
bool WriteAlbumMetadata(const QString& folder, const AlbumMetadata& now, QString* error = nullptr);

// At the end of an album of a download run, when album.json is switched on: the saved and
// present pictures of the job (sizes and times from the files on disk) into the album folder.
void WriteAlbumMetadataFor(Engine* engine, const DownloadJob& job, int albumIndex);
