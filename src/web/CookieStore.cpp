#include "web/CookieStore.h"

#include "web/URLSource2.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

// Never log a cookie's value or a whole cookie line: they carry the user's logins.
Q_LOGGING_CATEGORY(lcCookies, "corvane.web.cookies", QtWarningMsg)

namespace {

const char kFileName[] = "cookies.txt";

bool HasLineBreakOrTab(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            return true;
    }
    return false;
}

// One Netscape cookies.txt line, as libcurl reads and writes them.
QByteArray NetscapeLine(const StoredCookie& c) {
    QByteArray line;
    if (c.httpOnly) line += "#HttpOnly_";
    line += c.domain.toUtf8();
    line += c.domain.startsWith(QLatin1Char('.')) ? "\tTRUE\t" : "\tFALSE\t";
    line += (c.path.isEmpty() ? QStringLiteral("/") : c.path).toUtf8();
    line += c.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += QByteArray::number(c.expires);
    line += '\t';
    line += c.name.toUtf8();
    line += '\t';
    line += c.value.toUtf8();
    return line;
}

bool ParseNetscapeLine(QByteArray line, StoredCookie& c) {
    while (line.endsWith('\r') || line.endsWith('\n'))
        line.chop(1);
    c = StoredCookie();
    if (line.startsWith("#HttpOnly_")) {
        c.httpOnly = true;
        line.remove(0, 10);
    }
    if (line.isEmpty() || line.startsWith('#')) return false;
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6) return false;
    QString domain = QString::fromUtf8(f[0]);
    const bool subdomains = f[1].toUpper() == "TRUE";
    if (domain.startsWith(QLatin1Char('.'))) domain.remove(0, 1);
    // The cookie engine drops one leading dot and writes the domain back its own way: one that
    // still starts with '#' would come back as a comment line, one with a second dot as another
    // domain at the next start. No host name starts so.
    if (domain.isEmpty() || domain.startsWith(QLatin1Char('#')) || domain.startsWith(QLatin1Char('.')))
        return false;
    c.domain = subdomains ? QLatin1Char('.') + domain : domain;
    c.path = QString::fromUtf8(f[2]);
    c.secure = f[3].toUpper() == "TRUE";
    c.expires = f[4].toLongLong();
    c.name = QString::fromUtf8(f[5]);
    c.value = f.size() > 6 ? QString::fromUtf8(f[6]) : QString();
    return !c.name.isEmpty();
}

bool DomainMatches(const QString& host, const QString& cookieDomain) {
    if (cookieDomain.startsWith(QLatin1Char('.'))) {
        const QString base = cookieDomain.mid(1);
        return host.compare(base, Qt::CaseInsensitive) == 0 ||
               host.endsWith(cookieDomain, Qt::CaseInsensitive);
    }
    return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
}

bool PathMatches(const QString& requestPath, const QString& cookiePath) {
    if (cookiePath.isEmpty() || cookiePath == QLatin1String("/")) return true;
    if (!requestPath.startsWith(cookiePath)) return false;
    return requestPath.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
           requestPath.at(cookiePath.size()) == QLatin1Char('/');
}

bool Expired(const StoredCookie& c, qint64 now) {
    return c.expires != 0 && c.expires <= now;
}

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

// The cookie engine compares domains without one leading dot and without regard to ASCII case:
// cookies that can replace or shadow each other always share this key.
QByteArray DomainKey(const QByteArray& line) {
    QByteArray domain = line.startsWith("#HttpOnly_") ? line.mid(10) : line;
    const qsizetype tab = domain.indexOf('\t');
    if (tab >= 0) domain.truncate(tab);
    if (domain.startsWith('.')) domain.remove(0, 1);
    return domain.toLower();
}

// Every key whose cookies a request to the host may carry or set: the host and each parent domain.
QList<QByteArray> HostKeys(const QString& host) {
    QList<QByteArray> keys;
    for (QByteArray name : {host.toUtf8(), QUrl::toAce(host)}) {
        name = name.toLower();
        while (name.endsWith('.'))
            name.chop(1);
        if (name.startsWith('[') && name.endsWith(']')) name = name.mid(1, name.size() - 2);
        for (qsizetype from = 0; from >= 0 && from < name.size();) {
            const QByteArray key = name.mid(from);
            if (!keys.contains(key)) keys.append(key);
            const qsizetype dot = name.indexOf('.', from);
            from = dot < 0 ? -1 : dot + 1;
        }
    }
    return keys;
}

// The name the cookie engine gave a line it wrote itself.
QByteArray EngineName(const QByteArray& engineLine) {
    const QList<QByteArray> f = engineLine.split('\t');
    return f.size() > 5 ? f[5] : QByteArray();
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
        std::lock_guard lock(indexMutex);
        for (const QByteArray& key : HostKeys(host))
            HandOverLocked(key);
    }

    // Lines of a file: kept waiting unless libcurl already holds cookies of their domain.
    void Take(const QList<QByteArray>& lines) {
        std::lock_guard lock(indexMutex);
        QList<QByteArray> now;
        for (const QByteArray& line : lines) {
            const QByteArray key = DomainKey(line);
            if (handed.contains(key)) {
                now.append(line);
            } else {
                Waiting& w = waiting[key];
                w.lines.append(line);
                w.resolvedValid = false;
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

// Fields of a Netscape line without decoding them: whether it is kept in cookies.txt.
// Domain, path and name as the file holds them: what identifies a cookie when it is read back.
static QByteArray FileKey(QByteArray line) {
    if (line.startsWith("#HttpOnly_")) line.remove(0, 10);
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6) return line;
    return f[0].toLower() + '\t' + f[2] + '\t' + f[5];
}

static bool KeepInFile(QByteArray line, qint64 now) {
    if (line.startsWith("#HttpOnly_")) line.remove(0, 10);
    const QList<QByteArray> f = line.split('\t');
    if (f.size() < 6 || f[0].isEmpty() || f[5].isEmpty()) return false;
    const qint64 expires = f[4].toLongLong();
    // Session cookies end with the program, as they end with a browser.
    return expires != 0 && expires > now;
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

void CookieStore::PrepareRequests(void* easy) {
    // Called by libcurl before each request of a transfer, once the connection stands: the
    // address is then the one this request goes to, after any redirect.
    auto beforeRequest = [](void* handle, char*, char*, int, int) -> int {
        char* url = nullptr;
        if (curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            Instance().d->HandOverForHost(QUrl(QString::fromUtf8(url)).host());
        return CURL_PREREQFUNC_OK;
    };
    curl_prereq_callback callback = beforeRequest;
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_PREREQFUNCTION, callback);
    curl_easy_setopt(static_cast<CURL*>(easy), CURLOPT_PREREQDATA, easy);
}

bool CookieStore::Load(const QString& folder) {
    std::lock_guard lock(d->fileMutex);
    d->folder = folder;
    Clear();
    QFile file(QDir(folder).filePath(QLatin1String(kFileName)));
    if (!file.exists()) return true; // a first start: nobody has logged in yet
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCookies) << "cannot read" << file.fileName() << file.errorString();
        return false;
    }
    d->Take(Impl::CookieLines(file.readAll(), file.fileName()));
    return true;
}

bool CookieStore::Save() {
    std::lock_guard lock(d->fileMutex);
    if (d->folder.isEmpty()) return false;
    QByteArray content = "# Netscape HTTP Cookie File\n"
                         "# Written by Corvane. Holds your logins: keep it private.\n\n";
    // Written as libcurl holds them, so every byte of a name or value survives load and save.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The engine may hold two cookies the file cannot tell apart ("..x" and ".x" both become
    // ".x"): read back, the later line replaces the earlier, so only that one is written.
    const QList<QByteArray> lines = d->AllLines();
    QHash<QByteArray, qsizetype> lastOfKey;
    for (qsizetype i = 0; i < lines.size(); ++i)
        lastOfKey.insert(FileKey(lines[i]), i);
    // In the order of domain, path and name: the same cookies make the same file, whichever of
    // them libcurl has taken by now.
    QList<std::pair<QByteArray, QByteArray>> kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (!KeepInFile(line, now) || lastOfKey.value(FileKey(line)) != i) continue;
        kept.append({FileKey(line), line});
    }
    std::sort(kept.begin(), kept.end());
    for (const auto& [key, line] : kept) {
        content += line;
        content += '\n';
    }
    QSaveFile file(QDir(d->folder).filePath(QLatin1String(kFileName)));
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcCookies) << "cannot write" << file.fileName() << file.errorString();
        return false;
    }
    // Owner only, before a byte of a login is in the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcCookies) << "cannot complete" << file.fileName() << file.errorString();
        return false;
    }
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
    d->waiting.clear();
    d->handed.clear();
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
