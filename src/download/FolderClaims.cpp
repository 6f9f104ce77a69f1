#include "download/FolderClaims.h"

#include "download/FileNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

FolderClaim::FolderClaim(const QString& folder, bool tidy) : m_folder(folder), m_nameLimit(PictureNameLimit(folder)) {
    // Half-written pictures and half-written records of runs that were killed would otherwise
    // stay for good.
    if (tidy) {
        RemoveLeftoverPartFiles(folder);
        SavedRecord::RemoveLeftoverTemporaries(folder);
    }
    m_record.Load(folder);
    // One pass over the folder, unsorted: a folder of an earlier run may hold thousands.
    QDirIterator present(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (present.hasNext())
        m_present.insert(present.nextFileInfo().fileName(), true);
}

QString FolderClaim::RecordedName(const QString& url) const {
    std::lock_guard lock(m_mutex);
    return m_record.NameOf(url);
}

bool FolderClaim::Taken(const QString& name, const QString& url) const {
    std::lock_guard lock(m_mutex);
    if (m_names.contains(name)) return true;
    const QString owner = m_record.OwnerOf(name);
    return !owner.isEmpty() && owner != url;
}

void FolderClaim::Take(const QString& name, int album) {
    std::lock_guard lock(m_mutex);
    m_names.insert(name, true);
    m_byAlbum[album].insert(name, true);
}

void FolderClaim::ReleaseAlbum(int album) {
    std::lock_guard lock(m_mutex);
    const auto it = m_byAlbum.find(album);
    if (it == m_byAlbum.end()) return;
    for (auto name = it->second.cbegin(); name != it->second.cend(); ++name)
        m_names.remove(name.key());
    m_byAlbum.erase(it);
}

void FolderClaim::Rename(const QString& from, const QString& to) {
    std::lock_guard lock(m_mutex);
    if (!m_names.remove(from)) return;
    m_names.insert(to, true);
    for (auto& entry : m_byAlbum)
        if (entry.second.remove(from)) {
            entry.second.insert(to, true);
            break;
        }
}

bool FolderClaim::Holds(const QString& url, const QString& name) const {
    std::lock_guard lock(m_mutex);
    return m_record.NameOf(url) == name;
}

bool FolderClaim::NoteArriving(const QString& url, const QString& name, qint64 sinceMs, QString* error) {
    std::lock_guard lock(m_mutex);
    // Known without a look at the disk: a look for a name that is not there waits for the
    // folder's lock, which the other workers hold while they create and rename their pictures.
    if (!m_present.contains(name) && m_record.OwnerOf(name).isEmpty()) {
        m_record.Append(url, name, error);
        return true;
    }
    m_record.AppendPending(url, name, sinceMs, error);
    return false;
}

bool FolderClaim::NoteSaved(const QString& url, const QString& name, QString* error) {
    std::lock_guard lock(m_mutex);
    return m_record.Append(url, name, error);
}

void FolderClaim::NoteNotSaved(const QString& url) {
    std::lock_guard lock(m_mutex);
    m_record.DropPending(url);
}

bool FolderClaim::EndAlbum(const std::vector<std::pair<QString, QString>>& there, QString* error) {
    std::lock_guard lock(m_mutex);
    for (const auto& [url, name] : there)
        m_record.Set(url, name);
    return m_record.Save(error);
}

// ---------------------------------------------------------------------------------------------

QString FolderClaims::AlbumFolderName(const QString& parent, const QString& name, const QString& tail) {
    std::lock_guard lock(m_mutex);
    const int limit = FolderNameLimit(parent);
    QString candidate = FitName(name, tail, limit);
    for (unsigned n = 1;; ++n) {
        const auto it = m_folderNames.constFind(parent + candidate);
        if (it == m_folderNames.cend() || *it == name) break;
        candidate = FitName(name, QStringLiteral(" (%1)").arg(n) + tail, limit);
    }
    m_folderNames.insert(parent + candidate, name);
    return candidate;
}

std::shared_ptr<FolderClaim> FolderClaims::Claim(const QString& folder, bool tidy) {
    std::lock_guard lock(m_mutex);
    // One folder under two spellings (a link, a doubled separator) is still one folder.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString key = canonical.isEmpty() ? folder : canonical;
    std::shared_ptr<FolderClaim>& claim = m_claims[key];
    if (!claim) claim = std::make_shared<FolderClaim>(folder, tidy);
    return claim;
}

void FolderClaims::Clear() {
    std::lock_guard lock(m_mutex);
    m_folderNames.clear();
    m_claims.clear();
}
