// A cookies.txt as a browser export or a damaged file may hold it: importing never breaks the
// store, and what the store saves reads back to the very same file.
#include "FuzzCheck.h"
#include "web/CookieStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString imported = dir.filePath(QStringLiteral("import.txt"));
    {
        QFile file(imported);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CookieStore& store = CookieStore::Instance();
    QFile::remove(dir.filePath(QStringLiteral("cookies.txt")));
    Require(store.Load(dir.path())); // no file: forgets the last input's cookies
    Require(store.ImportNetscapeFile(imported));
    for (const StoredCookie& c : store.AllCookies()) {
        Require(!c.name.isEmpty());
        store.CookieHeaderFor(QStringLiteral("http://") + c.domain.mid(c.domain.startsWith(u'.') ? 1 : 0) +
                              c.path);
    }
    Require(store.Save());
    const QByteArray saved = ReadAll(dir.filePath(QStringLiteral("cookies.txt")));
    Require(store.Load(dir.path()));
    Require(store.Save());
    Require(ReadAll(dir.filePath(QStringLiteral("cookies.txt"))) == saved);
    return 0;
}
