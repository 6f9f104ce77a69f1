#include "web/CookieStore.h"

#include "web/ConfigFileLock.h"
#include "web/CookieLines.h"
#include "web/CurlGlobal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>

// Never log a cookie's value or a whole cookie line: they carry the user's logins.
Q_LOGGING_CATEGORY(lcCookies, "corvane.web.cookies", QtWarningMsg)

using namespace CookieLines;

namespace {

const char kFileName[] = "cookies.txt";

// libcurl takes these around every use of the shared cookies, from any thread.
struct ShareLocks {
    std::mutex byData[CURL_LOCK_DATA_LAST];
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<ShareLocks*>(user)->byData[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<ShareLocks*>(user)->byData[data].unlock();
}

} // namespace

struct CookieStore::Impl {
    CURLSH* share = nullptr;
    ShareLocks locks;
    std::mutex fileMutex; // Load, Save and the remembered folder
    QString folder;

    // Lines read from a file wait here, by domain key, until a request to one of their hosts (or
    // a change to their domain) needs them: the engine files each cookie by scanning those it
    // holds for the same site, so taking a whole file at once costs the square of its size.
    // A key is either waiting or handed over, never both: libcurl holds no cookie of a waiting
    // key, and a line for a key already handed over goes straight to libcurl.
    struct Waiting {
        QList<QByteArray> lines;    // as the file holds them, in its order
        QList<QByteArray> resolved; // what libcurl would hold after taking them, as it writes them
        bool resolvedValid = false;
    };
    std::mutex indexMutex; // taken before any lock of the share, never after
    QHash<QByteArray, Waiting> waiting;
    QSet<QByteArray> handed;
    // Changes whenever a key may wait again (lines put aside, the handed keys forgotten).
    std::atomic<uint64_t> generation{0};

    // What Save merges against, so that a save writes this run's changes and nothing else over
    // what other runs sharing the folder wrote meanwhile: the file's cookies as last read or
    // written, by domain key (indexMutex), and a digest of the file then (fileMutex).
    QHash<QByteArray, QList<QByteArray>> base;
    QByteArray baseDigest;
    // Keys whose cookies this run changed outside libcurl since then (imported, cleared); the
    // keys handed over may have been changed by libcurl itself (a server's Set-Cookie).
    QSet<QByteArray> touched;

    // A short-lived handle on the share: libcurl's cookie list is reached only through one.
    CURL* Handle() {
        CURL* easy = curl_easy_init();
        if (easy) {
            curl_easy_setopt(easy, CURLOPT_SHARE, share);
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        }
        return easy;
    }

    void Feed(const QList<QByteArray>& lines) {
        CURL* easy = Handle();
        if (!easy) return;
        for (const QByteArray& line : lines)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.constData());
        curl_easy_cleanup(easy);
    }

    // Must hold indexMutex.
    void HandOverLocked(const QByteArray& key) {
        const auto it = waiting.find(key);
        if (it != waiting.end()) {
            Feed(it->lines);
            waiting.erase(it);
        }
        handed.insert(key);
    }

    void HandOverForHost(const QString& host) {
        if (host.isEmpty()) return;
        // Every picture of a host asks again. Until a Take puts lines aside or a Clear forgets what
        // was handed, a thread that handed this host over has nothing to do: no queue for the lock.
        struct Handed {
            const void* store = nullptr;
            QString host;
            uint64_t generation = 0;
        };
        thread_local Handed last;
        if (last.store == this && last.generation == generation.load(std::memory_order_acquire) &&
            last.host == host)
            return;
        std::lock_guard lock(indexMutex);
        for (const QByteArray& key : HostKeys(host))
            HandOverLocked(key);
        last = {this, host, generation.load(std::memory_order_relaxed)};
    }

    // Lines of a file: kept waiting unless libcurl already holds cookies of their domain. Lines
    // that do not come from the config folder's own file are this run's changes.
    void Take(const QList<QByteArray>& lines, bool thisRunsChange = true) {
        std::lock_guard lock(indexMutex);
        TakeLocked(lines, thisRunsChange);
    }

    // Must hold indexMutex.
    void TakeLocked(const QList<QByteArray>& lines, bool thisRunsChange) {
        QList<QByteArray> now;
        for (const QByteArray& line : lines) {
            const QByteArray key = DomainKey(line);
            if (thisRunsChange) touched.insert(key);
            if (handed.contains(key)) {
                now.append(line);
            } else {
                Waiting& w = waiting[key];
                w.lines.append(line);
                w.resolvedValid = false;
                generation.fetch_add(1, std::memory_order_release);
            }
        }
        Feed(now);
    }

    // What libcurl would hold after taking these lines, worked out in a jar of its own. Cookies of
    // different names never touch each other in the engine, so each name is resolved alone and
    // the whole stays linear.
    static QList<QByteArray> Resolve(const QList<QByteArray>& lines) {
        QList<QByteArray> out;
        CURL* scratch = curl_easy_init();
        if (!scratch) return out;
        auto take = [scratch](const QList<QByteArray>& some) {
            for (const QByteArray& line : some)
                curl_easy_setopt(scratch, CURLOPT_COOKIELIST, line.constData());
            QList<QByteArray> held;
            curl_slist* list = nullptr;
            curl_easy_getinfo(scratch, CURLINFO_COOKIELIST, &list);
            for (curl_slist* item = list; item; item = item->next)
                held.append(QByteArray(item->data));
            curl_slist_free_all(list);
            curl_easy_setopt(scratch, CURLOPT_COOKIELIST, "ALL");
            return held;
        };
        QHash<QByteArray, qsizetype> groupOfName;
        QList<QList<QByteArray>> groups;
        QList<QByteArray> alone; // the line as libcurl writes it, for a group of one
        for (const QByteArray& line : lines) {
            const QList<QByteArray> single = take({line});
            if (single.isEmpty()) continue; // refused by the engine: it changes nothing
            const QByteArray name = EngineName(single.first()).toLower();
            const auto it = groupOfName.constFind(name);
            if (it == groupOfName.constEnd()) {
                groupOfName.insert(name, groups.size());
                groups.append({line});
                alone.append(single.first());
            } else {
                groups[*it].append(line);
            }
        }
        for (qsizetype i = 0; i < groups.size(); ++i) {
            if (groups[i].size() == 1)
                out.append(alone[i]);
            else
                out += take(groups[i]);
        }
        curl_easy_cleanup(scratch);
        return out;
    }

    // Every cookie held, libcurl's and the waiting ones, as libcurl writes them.
    QList<QByteArray> AllLines() {
        std::lock_guard lock(indexMutex);
        return AllLinesLocked();
    }

    // Must hold indexMutex.
    QList<QByteArray> AllLinesLocked() {
        QList<QByteArray> out = RawLines();
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (!it->resolvedValid) {
                it->resolved = Resolve(it->lines);
                it->resolvedValid = true;
            }
            out += it->resolved;
        }
        return out;
    }

    static QList<StoredCookie> Parse(const QList<QByteArray>& lines) {
        QList<StoredCookie> out;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (const QByteArray& line : lines) {
            StoredCookie c;
            if (ParseNetscapeLine(line, c) && !Expired(c, now)) out.append(c);
        }
        return out;
    }

    // Every cookie held, as the Netscape lines libcurl keeps them: the bytes exactly as they
    // arrived, whatever their encoding.
    QList<QByteArray> RawLines() {
        QList<QByteArray> out;
        CURL* easy = Handle();
        if (!easy) return out;
        curl_slist* list = nullptr;
        curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
        for (curl_slist* item = list; item; item = item->next)
            out.append(QByteArray(item->data));
        curl_slist_free_all(list);
        curl_easy_cleanup(easy);
        return out;
    }

    // The cookie lines of a cookies.txt. A line libcurl cannot take whole (a NUL inside would
    // cut it short and store another cookie than the file holds) is left out and named.
    static QList<QByteArray> CookieLines(const QByteArray& fileContent, const QString& fileName) {
        QList<QByteArray> lines;
        int number = 0;
        for (QByteArray line : fileContent.split('\n')) {
            ++number;
            while (line.endsWith('\r'))
                line.chop(1);
            StoredCookie probe;
            if (!ParseNetscapeLine(line, probe)) continue;
            if (line.contains('\0')) {
                qCWarning(lcCookies).noquote()
                    << QStringLiteral("%1 line %2 holds a NUL byte and cannot be kept: skipped")
                           .arg(fileName)
                           .arg(number);
                continue;
            }
            lines.append(line);
        }
        return lines;
    }
};

// Fields of a Netscape line without decoding them.
// Domain, path and name as the file holds them: what identifies a cookie when it is read back.
static QByteArray FileKey(QByteArray line) {
    if (line.startsWith("#HttpOnly_")) line.remove(0, 10);
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6) return line;
    return f[0].toLower() + '\t' + f[2] + '\t' + f[5];
}

static bool WellFormed(QByteArray line) {
    if (line.startsWith("#HttpOnly_")) line.remove(0, 10);
    const QList<QByteArray> f = line.split('\t');
    return f.size() >= 6 && !f[0].isEmpty() && !f[5].isEmpty();
}

static qint64 ExpiresOf(QByteArray line) {
    if (line.startsWith("#HttpOnly_")) line.remove(0, 10);
    return line.split('\t').value(4).toLongLong();
}

// The same cookie with another expiry time: an expired one takes the cookie away in libcurl.
static QByteArray WithExpiry(const QByteArray& line, qint64 expires) {
    const bool httpOnly = line.startsWith("#HttpOnly_");
    QList<QByteArray> f = (httpOnly ? line.mid(10) : line).split('\t');
    if (f.size() > 4) f[4] = QByteArray::number(expires);
    return (httpOnly ? QByteArrayLiteral("#HttpOnly_") : QByteArray()) + f.join('\t');
}

// The cookies as the file would hold them, by domain, path and name (the file's order). The
// engine may hold two cookies the file cannot tell apart ("..x" and ".x" both become ".x"):
// read back, the later line replaces the earlier, so only that one counts. Session cookies end
// with the program, as they end with a browser; expired ones are gone.
using CookiesByKey = QMap<QByteArray, QByteArray>;

static CookiesByKey LastOfKey(const QList<QByteArray>& lines) {
    CookiesByKey out;
    for (const QByteArray& line : lines) {
        if (WellFormed(line)) out.insert(FileKey(line), line);
    }
    return out;
}

static CookiesByKey InFile(const CookiesByKey& all, qint64 now) {
    CookiesByKey out;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const qint64 expires = ExpiresOf(*it);
        if (expires != 0 && expires > now) out.insert(it.key(), *it);
    }
    return out;
}

// What the file held when the store last read or wrote it, to tell whether another run wrote
// it since.
static QByteArray FileDigest(bool present, const QByteArray& content) {
    if (!present) return QByteArrayLiteral("none");
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

static QHash<QByteArray, QList<QByteArray>> ByDomainKey(const QList<QByteArray>& lines) {
    QHash<QByteArray, QList<QByteArray>> out;
    for (const QByteArray& line : lines)
        out[DomainKey(line)].append(line);
    return out;
}

CookieStore& CookieStore::Instance() {
    static CookieStore store;
    return store;
}

CookieStore::CookieStore() : d(new Impl) {
    EnsureCurlInitialised();
    d->share = curl_share_init();
    curl_share_setopt(d->share, CURLSHOPT_LOCKFUNC, LockShare);
    curl_share_setopt(d->share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    curl_share_setopt(d->share, CURLSHOPT_USERDATA, &d->locks);
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Names looked up and TLS sessions agreed by one transfer serve every later one, on any thread.
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CookieStore::~CookieStore() {
    curl_share_cleanup(d->share);
    delete d;
}

void* CookieStore::ShareHandle() {
    return d->share;
}

void CookieStore::BeforeRequestTo(const QString& host) {
    d->HandOverForHost(host);
}

bool CookieStore::Load(const QString& folder) {
    std::lock_guard lock(d->fileMutex);
    d->folder = folder;
    Clear();
    QFile file(QDir(folder).filePath(QLatin1String(kFileName)));
    const bool present = file.exists();
    QByteArray content;
    if (present) {
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcCookies) << "cannot read" << file.fileName() << file.errorString();
            std::lock_guard index(d->indexMutex);
            d->base.clear();
            d->touched.clear();
            d->baseDigest.clear(); // unknown: the next save reads the file again
            return false;
        }
        content = file.readAll();
    }
    // A missing file is a first start: nobody has logged in yet.
    const QList<QByteArray> lines = Impl::CookieLines(content, file.fileName());
    {
        std::lock_guard index(d->indexMutex);
        d->base = ByDomainKey(lines);
        d->touched.clear();
        d->baseDigest = FileDigest(present, content);
        d->TakeLocked(lines, false);
    }
    return true;
}

bool CookieStore::Save(int lockWaitMs, CookieSaveFailure* failure) {
    CookieSaveFailure ignored;
    CookieSaveFailure& why = failure ? *failure : ignored;
    why = CookieSaveFailure::None;
    std::lock_guard lock(d->fileMutex);
    if (d->folder.isEmpty()) {
        why = CookieSaveFailure::NoFolder;
        return false;
    }
    const QString path = QDir(d->folder).filePath(QLatin1String(kFileName));
    // Other runs may share the folder: the file is read again and written under its lock, and
    // only what this run changed since it last read or wrote the file goes over what it holds.
    const ConfigFileLock fileLock(path, lockWaitMs);
    if (!fileLock.Held()) {
        qCWarning(lcCookies).noquote() << "cannot write" << path << "now:" << fileLock.Error();
        why = fileLock.HeldByAnother() ? CookieSaveFailure::LockHeld : CookieSaveFailure::CannotWrite;
        return false;
    }
    QFile onDisk(path);
    const bool present = onDisk.exists();
    QByteArray diskContent;
    if (present) {
        if (!onDisk.open(QIODevice::ReadOnly)) {
            qCWarning(lcCookies) << "cannot read" << path << onDisk.errorString();
            why = CookieSaveFailure::CannotRead;
            return false;
        }
        diskContent = onDisk.readAll();
        onDisk.close();
    }
    const QByteArray diskDigest = FileDigest(present, diskContent);
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    CookiesByKey merged;
    QSet<QByteArray> touchedNow;
    {
        std::lock_guard index(d->indexMutex);
        touchedNow = d->touched;
        // Written as libcurl holds them, so every byte of a name or value survives load and save.
        const CookiesByKey held = LastOfKey(d->AllLinesLocked());
        if (diskDigest == d->baseDigest) {
            // Nobody wrote the file since: it becomes what this run holds.
            merged = InFile(held, now);
        } else {
            // This run's changes: the cookies of every domain it changed or sent requests to,
            // against the file as it last read or wrote them.
            const QSet<QByteArray> changedKeys = d->touched + d->handed;
            QList<QByteArray> before, after;
            for (const QByteArray& key : changedKeys)
                before += d->base.value(key);
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (changedKeys.contains(DomainKey(*it))) after.append(*it);
            }
            const CookiesByKey was = InFile(LastOfKey(Impl::Resolve(before)), now);
            const CookiesByKey is = InFile(LastOfKey(after), now);
            QSet<QByteArray> changed;
            merged = InFile(LastOfKey(Impl::Resolve(Impl::CookieLines(diskContent, path))), now);
            for (auto it = is.begin(); it != is.end(); ++it) {
                if (was.value(it.key()) != *it) {
                    merged.insert(it.key(), *it);
                    changed.insert(it.key());
                }
            }
            for (auto it = was.begin(); it != was.end(); ++it) {
                if (!is.contains(it.key())) {
                    merged.remove(it.key());
                    changed.insert(it.key());
                }
            }
            // What other runs changed meanwhile comes into this run too. A cookie this run holds
            // for the session only stays as it is: it is this run's own.
            const CookiesByKey heldInFile = InFile(held, now);
            QList<QByteArray> theirs;
            for (auto it = merged.begin(); it != merged.end(); ++it) {
                if (changed.contains(it.key()) || heldInFile.value(it.key()) == *it) continue;
                const auto mine = held.constFind(it.key());
                if (mine != held.constEnd() && ExpiresOf(*mine) == 0) continue;
                theirs.append(*it);
            }
            for (auto it = heldInFile.begin(); it != heldInFile.end(); ++it) {
                if (!changed.contains(it.key()) && !merged.contains(it.key())) theirs.append(WithExpiry(*it, 1));
            }
            d->TakeLocked(theirs, false);
        }
    }

    QByteArray content = "# Netscape HTTP Cookie File\n"
                         "# Written by Corvane. Holds your logins: keep it private.\n\n";
    // In the order of domain, path and name: the same cookies make the same file, whichever of
    // them libcurl has taken by now.
    for (const QByteArray& line : merged) {
        content += line;
        content += '\n';
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCookies) << "cannot write" << file.fileName() << file.errorString();
        why = CookieSaveFailure::CannotWrite;
        return false;
    }
    // Owner only, before a byte of a login is in the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        why = CookieSaveFailure::CannotWrite;
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcCookies) << "cannot complete" << file.fileName() << file.errorString();
        why = CookieSaveFailure::CannotWrite;
        return false;
    }
    std::lock_guard index(d->indexMutex);
    d->base = ByDomainKey(merged.values());
    d->baseDigest = FileDigest(true, content);
    d->touched -= touchedNow;
    return true;
}

bool CookieStore::ImportNetscapeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCookies) << "cannot read" << path << file.errorString();
        return false;
    }
    d->Take(Impl::CookieLines(file.readAll(), path));
    return true;
}

int CookieStore::ImportNetscapeLines(const QList<QByteArray>& lines, const QString& origin) {
    const QList<QByteArray> taken = Impl::CookieLines(lines.join('\n'), origin);
    d->Take(taken);
    return int(taken.size());
}

void CookieStore::AddCookie(const StoredCookie& cookie) {
    if (cookie.name.isEmpty() || cookie.domain.isEmpty() || cookie.domain == QLatin1String(".") ||
        cookie.domain.startsWith(QLatin1Char('#')) || cookie.domain.startsWith(QLatin1String(".#")) ||
        cookie.domain.startsWith(QLatin1String("..")) || HasLineBreakOrTab(cookie.domain) ||
        HasLineBreakOrTab(cookie.path) || HasLineBreakOrTab(cookie.name) || HasLineBreakOrTab(cookie.value))
        return;
    const QByteArray line = NetscapeLine(cookie);
    std::lock_guard lock(d->indexMutex);
    // The file's cookies of this domain first, so that this one replaces them as it would have.
    d->HandOverLocked(DomainKey(line));
    d->Feed({line});
}

void CookieStore::RemoveCookie(const QString& domain, const QString& path, const QString& name) {
    // libcurl removes one cookie only by replacing it with an expired one.
    StoredCookie gone;
    gone.domain = domain;
    gone.path = path.isEmpty() ? QStringLiteral("/") : path;
    gone.name = name;
    gone.expires = 1;
    AddCookie(gone);
}

QList<StoredCookie> CookieStore::AllCookies() {
    return Impl::Parse(d->AllLines());
}

void CookieStore::Clear() {
    std::lock_guard lock(d->indexMutex);
    // Every cookie the file held is gone from this run: a save takes them out of the file.
    for (auto it = d->base.cbegin(); it != d->base.cend(); ++it)
        d->touched.insert(it.key());
    d->waiting.clear();
    d->handed.clear();
    d->generation.fetch_add(1, std::memory_order_release);
    d->Feed({QByteArrayLiteral("ALL")});
}

QString CookieStore::CookieHeaderFor(const QString& url) {
    const QUrl parsed(url.trimmed());
    const QString host = parsed.host();
    if (host.isEmpty()) return QString();
    QString path = parsed.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    const bool https = parsed.scheme() == QLatin1String("https");

    // Every cookie this address can carry is libcurl's once its host's are handed over.
    d->HandOverForHost(host);
    QList<StoredCookie> sent;
    for (const StoredCookie& c : Impl::Parse(d->RawLines())) {
        if (DomainMatches(host, c.domain) && PathMatches(path, c.path) && (!c.secure || https))
            sent.append(c);
    }
    // The more specific path first, as browsers send them.
    std::stable_sort(sent.begin(), sent.end(), [](const StoredCookie& a, const StoredCookie& b) {
        return a.path.size() > b.path.size();
    });
    QStringList pairs;
    for (const StoredCookie& c : sent)
        pairs.append(c.name + QLatin1Char('=') + c.value);
    return pairs.join(QStringLiteral("; "));
}
