#pragma once
// Files left for other tools (the download-manager list, the picture-names file) and the
// tidying of an album's files after its download.

#include <QString>
#include <cstdint>

class Engine;
struct DownloadJob;

// Writes every address of the job, one per line, as UTF-16LE with a byte-order mark;
// an existing file is replaced. False when the file cannot be written.
bool WriteManagerList(const DownloadJob& job, const QString& fileName);

// Appends one description to "<baseFolder><album name>.txt". The first item of an album
// (itemCount 1) starts the file afresh. Failures are silent.
void AppendOriginalName(Engine* engine, const QString& description, int itemCount, int albumIndex);

// Gives the album's files times that sort in list order: item i gets now - 60 x i seconds.
void FixOrder(DownloadJob& job);
void FixOrder(DownloadJob& job, int64_t nowSeconds);

// Gives each downloaded file the extension its first bytes call for, on disk and in paths.
void FixFormats(DownloadJob& job);

// The path with the extension the file's signature calls for (unchanged when the file is no
// known picture). False when the file is missing or unreadable.
bool DetectPictureType(const QString& path, QString* typedPath);

// Sets the access and modification times (seconds since 1970 UTC). Does nothing and returns
// false when seconds is not above 0 or the file cannot be opened for reading and writing.
bool SetFileTimesTo(const QString& path, int64_t seconds);

// UTF-16LE bytes of a text as the program's text files hold them (no byte-order mark).
QByteArray Utf16LeBytes(const QString& text);
