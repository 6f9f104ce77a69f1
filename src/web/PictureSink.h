#pragma once
// The file a picture streams into: a temporary name beside the target, renamed when complete,
// so that a failed, refused or stopped download never leaves half a picture under the real name.

#include <QByteArray>
#include <QString>

class PictureSink {
public:
    explicit PictureSink(const QString& target) : m_target(target) {}
    ~PictureSink() { Discard(); }
    PictureSink(const PictureSink&) = delete;
    PictureSink& operator=(const PictureSink&) = delete;

    // Creates "<target>.<pid>-<n>.part"; false (see Error) when it cannot be made.
    bool Open();
    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of it; false (see Error) on a short or failed write.
    bool Write(const char* data, qsizetype size);
    // Closes the temporary file and renames it to the target (opening an empty one first when
    // nothing was written). False when that fails; the temporary file is gone then.
    bool Commit();
    // Removes the temporary file unless it was committed.
    void Discard();
    // Why the file could not be created, written or put in place.
    const QString& Error() const { return m_error; }
    // errno of the failure Error() names (0 when unknown).
    int SystemError() const { return m_errno; }
    QString TemporaryName() const;

private:
    void Failed(const char* what, int error);

    QString m_target;
    QByteArray m_encodedTarget; // the target as the file system names it
    QByteArray m_temporary;     // the temporary file's name, empty when there is none
    int m_fd = -1;
    QString m_error;
    int m_errno = 0;
};
