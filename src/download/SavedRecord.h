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

#include <QHash>
#include <QString>
#include <memory>

class SavedRecord {
public:
    static QString FileName();

    // Reads the record of a folder (ending in the separator); a missing or unreadable record
    // is an empty one. Lines that are not "name<TAB>address" are dropped.
    void Load(const QString& folder);
    void Clear();
    const QString& Folder() const { return m_folder; }

    // The file name the address was saved under; empty when it was not.
    QString NameOf(const QString& url) const;
    // The address saved under a file name; empty when none.
    QString OwnerOf(const QString& name) const;
    // The address is now saved under this name (a former name of it, or a former owner of
    // the name, is forgotten).
    void Set(const QString& url, const QString& name);
    int Count() const { return int(m_byUrl.size()); }

    // Set, and the line appended to the record file at once (the file is created with its
    // header when there is none). False with the reason when it could not be written.
    bool Append(const QString& url, const QString& name, QString* error = nullptr);

    // Writes the record into its folder, whole and sorted, when it changed; false with the
    // reason when it could not be written (the pictures are there all the same).
    bool Save(QString* error = nullptr);

private:
    // The record file held open for appending while an album downloads: each saved picture then
    // costs a stat and a write instead of an open and a close besides. Shared by copies.
    struct AppendFile {
        int fd = -1;
        ~AppendFile();
    };
    bool OpenForAppend(QString* error);

    std::shared_ptr<AppendFile> m_append;
    QString m_folder;
    QHash<QString, QString> m_byUrl;
    QHash<QString, QString> m_byName;
    bool m_changed = false;
    bool m_brokenTail = false;     // the file ends in a cut-off line: the next append removes it
    qint64 m_wholeLinesBytes = 0; // the file's bytes up to its last line break
};
