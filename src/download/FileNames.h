#pragma once
// File names in an album folder as the disk sees them: a name fits the folder's limit, counted
// in bytes of the file system's encoding (QFile::encodeName); a write error that belongs to one
// name is told from one of the disk or the folder; and the temporary files of runs that were
// killed are cleared away.

#include <QString>

// Bytes a worker's temporary name adds to a picture's name while it is written:
// ".<pid>-<n>.part", with a pid and a serial of up to 10 digits each. Reserved in full, so that
// a description gets the same name whichever process names it.
inline constexpr int kTemporaryNameReserve = 1 + 10 + 1 + 10 + 5;

// The longest name, in bytes, that the folder takes (pathconf _PC_NAME_MAX); 255 when the
// system does not say.
int FolderNameLimit(const QString& folder);

// `stem` followed by `tail` (an extension, a duplicate suffix " (n).jpg"), with the stem cut
// at a character boundary so that the whole name takes at most `limitBytes` bytes in the file
// system's encoding. The tail is always kept whole; spaces the cut leaves at the stem's end go.
// A name that fits is returned unchanged.
QString FitName(const QString& stem, const QString& tail, int limitBytes);

// The same for a file in `folder` without a temporary name of its own (a folder, a list file).
QString FitNameIn(const QString& folder, const QString& stem, const QString& tail);

// The longest name a picture of `folder` may take, so that its temporary name fits too.
int PictureNameLimit(const QString& folder);

// True for an errno that says the name is at fault (too long, not a valid name on this file
// system, a folder in its place) rather than the disk or the folder (full, read-only, quota,
// no permission), which would stop the next picture just the same.
bool IsNameError(int systemError);

// Removes "<name>.<pid>-<n>.part" files of `folder` (not below it) that no live process is
// writing: their pid is no running process, or it is this process's but the file is older than
// this process. Returns how many were removed.
int RemoveLeftoverPartFiles(const QString& folder);
