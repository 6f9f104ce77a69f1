#pragma once
// The folders one run writes into. Albums of a run can meet in one folder (folder mode none, a
// folder prefix without the album's name, album names that differ only beyond what the disk
// keeps of a name): they then share the folder's record and the names handed out in it, so that
// no picture is given another picture's file and the record keeps the lines of every album.
//
// Names are handed out on the job thread; workers and the pool's closing of albums use the
// record at the same time: every call takes the folder's lock.

#include "download/SavedRecord.h"
#include "download/SmallHash.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class FolderClaim {
public:
    // Clears away what killed runs left in the folder and reads its record.
    // tidy: removes what killed runs left in the folder (not on a dry run, which touches nothing).
    explicit FolderClaim(const QString& folder, bool tidy = true);

    const QString& Folder() const { return m_folder; }
    // The longest name a picture of the folder may take (see PictureNameLimit).
    int NameLimit() const { return m_nameLimit; }

    // Naming. The name the record gives the address; empty when none.
    QString RecordedName(const QString& url) const;
    // True when the name is the record's for another address, or was handed out in this run.
    bool Taken(const QString& name, const QString& url) const;
    // The name is handed to a picture of the album (its index in the album list).
    void Take(const QString& name, int album);
    // The album is named afresh: the names it had are free again.
    void ReleaseAlbum(int album);
    // A picture's file was renamed (its type was fixed).
    void Rename(const QString& from, const QString& to);

    // The pictures. True when the record holds the address under this very name.
    bool Holds(const QString& url, const QString& name) const;
    // The picture is complete and about to be renamed into place. Into a name no file may hold
    // (none was in the folder when it was claimed, and the record knows no picture of it), its
    // saved line is appended now and the result is true; else its pending line (`sinceMs`: when
    // its transfer began), false, and NoteSaved follows the rename.
    bool NoteArriving(const QString& url, const QString& name, qint64 sinceMs, QString* error);
    // The picture is saved under the name.
    bool NoteSaved(const QString& url, const QString& name, QString* error);
    // The picture was not saved.
    void NoteNotSaved(const QString& url);
    // An album's end: these pictures are there under these names; the record is written.
    bool EndAlbum(const std::vector<std::pair<QString, QString>>& there, QString* error);

private:
    mutable std::mutex m_mutex;
    const QString m_folder;
    int m_nameLimit = 0;
    SavedRecord m_record;
    // What the folder held when it was claimed: a picture's rename may replace one of these.
    SmallHash<QString, bool> m_present;
    // Handed out in this run, and the same by album (SmallHash: a run keeps these for every
    // folder it writes into until it ends).
    SmallHash<QString, bool> m_names;
    std::unordered_map<int, SmallHash<QString, bool>> m_byAlbum;
};

class FolderClaims {
public:
    // The name of an album's folder below `parent` (ending in the separator), or of an album's
    // own file there (`tail` its extension: the list file, the names file): `name` cut to what
    // the disk takes, with " (n)" before the tail when another album of this run got the same
    // cut name from a different name. Albums of one name share it.
    QString AlbumFolderName(const QString& parent, const QString& name, const QString& tail = QString());
    // The folder's claim, the same for every album of the run that writes there.
    std::shared_ptr<FolderClaim> Claim(const QString& folder, bool tidy = true);
    // A new run.
    void Clear();

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_folderNames; // parent and cut name with its tail -> the album's name
    QHash<QString, std::shared_ptr<FolderClaim>> m_claims;
};
