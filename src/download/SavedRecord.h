#pragma once
// The record an album folder keeps of which address was saved under which file name, so that
// a later download of the same album into the same folder fetches only what is missing and
// keeps the names the first run gave (also after the formats were fixed).
//
// The file is ".corvane-saved.tsv" in the album folder, UTF-8, one "name<TAB>address" line per
// picture after a header line, sorted by name. While an album downloads, each saved picture is
// appended as one more line at once (a later line wins over an earlier one of the same address
// or name), so a killed run loses nothing it saved; at the album's end the record is replaced
// whole and sorted again (temporary file and rename), so a crash leaves the old record or the
// new one, never half of one. A last line without its line break was cut off by a kill: it is
// ignored, and removed before the next line is appended.
//
// A picture's line is appended right before its file is renamed into place, when no file
// stands under its name yet: a kill between the two leaves a line whose file is missing, which
// only keeps the name for the address, and the next run fetches the picture again. When a file
// is there already (a picture fetched again, a file the record does not know), a line before
// the rename would vouch for that other file after a kill; so the worker first appends a
// pending line "#pending<TAB>ms<TAB>name<TAB>address" (when its transfer began, in ms since
// 1970), renames, and appends the picture's line after; the next Load takes the file for that
// picture when it was written after that moment and no later line gave the name or the
// address elsewhere. Versions that do not know pending lines skip them as comments. A line
// without a tab is a comment; a name may begin with '#'.
//
// Several albums, and several runs, may write one folder's record: every append and every
// rewrite holds an exclusive flock() on the record file, and a rewrite first reads the file
// again as it is now and puts this record's own changes onto it, so that no other album's or
// run's lines are dropped. The lock goes with the process, so a killed run never blocks the
// next one; a rewrite's temporary file ".corvane-saved.tsv.XXXXXX" only exists while its
// writer holds the lock, so one found under the lock is a killed run's and is removed.

#include "download/SmallHash.h"
#include <QHash>
#include <QString>
#include <vector>

class SavedRecord {
public:
    static QString FileName();

    // Reads the record of a folder (ending in the separator); a missing or unreadable record
    // is an empty one. Lines that are not "name<TAB>address" are dropped. Pending pictures
    // whose file is there are taken as saved, the others are forgotten (both at the next Save).
    void Load(const QString& folder);
    void Clear();
    const QString& Folder() const { return m_folder; }

    // The file name the address was saved under; empty when it was not.
    QString NameOf(const QString& url) const;
    // The address saved under a file name; empty when none.
    QString OwnerOf(const QString& name) const;
    // The address is now saved under this name (a former name of it, or a former owner of
    // the name, is forgotten). Written by the next Save.
    void Set(const QString& url, const QString& name);
    int Count() const { return int(m_state.byUrl.size()); }

    // Set, and the line appended to the record file at once (the file is created with its
    // header when there is none). False with the reason when it could not be written.
    bool Append(const QString& url, const QString& name, QString* error = nullptr);

    // Before a picture is renamed onto a file already there under `name`: its pending line
    // appended at once. `sinceMs` (ms since 1970) is when its transfer began: the picture's
    // file is younger, a file from before is older.
    bool AppendPending(const QString& url, const QString& name, qint64 sinceMs, QString* error = nullptr);
    // The pending picture was not saved: its pending line goes with the next Save.
    void DropPending(const QString& url);

    // Writes the record into its folder, whole and sorted, when it changed, over the lines
    // other albums and runs wrote meanwhile; false with the reason when it could not be
    // written (the pictures are there all the same).
    bool Save(QString* error = nullptr);

    // Removes the temporary files of rewrites that a killed run left in `folder`. Returns how
    // many were removed.
    static int RemoveLeftoverTemporaries(const QString& folder);

    // What the lines of a record file say, the later lines over the earlier ones.
    struct Pending {
        QString name;
        qint64 stampMs = 0;
    };
    struct State {
        SmallHash<QString, QString> byUrl;
        SmallHash<QString, QString> byName;
        SmallHash<QString, Pending> pending;       // by address
        SmallHash<QString, QString> pendingByName; // the address pending under a name
        void Set(const QString& url, const QString& name);
        void SetPending(const QString& url, const Pending& pending);
        bool DropPending(const QString& url);
    };

private:
    // A change made in memory only, put onto the file's lines by Save.
    struct Change {
        QString url;
        QString name; // empty: the address's pending line goes
    };
    bool AppendLine(const QByteArray& line, QString* error);

    // The record file lines are appended to, kept open from one line to the next until the
    // record is rewritten; `end` is where this record's last line ended (-1: unknown). A copy
    // of the record opens its own.
    struct AppendFile {
        int fd = -1;
        long long end = -1;
        AppendFile() = default;
        AppendFile(const AppendFile&) {}
        AppendFile& operator=(const AppendFile&) {
            Close();
            return *this;
        }
        ~AppendFile();
        void Close();
    };

    QString m_folder;
    State m_state;
    std::vector<Change> m_changes;
    bool m_changed = false;
    AppendFile m_appendFile;
};
