#include "web/CookieStore.h"

#include "support/KilledLockHolder.h"
#include "web/ConfigFileLock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

qint64 InAnHour() {
    return QDateTime::currentSecsSinceEpoch() + 3600;
}

StoredCookie Cookie(const QString& domain, const QString& path, const QString& name, const QString& value,
                    qint64 expires = 0, bool secure = false, bool httpOnly = false) {
    StoredCookie c;
    c.domain = domain;
    c.path = path;
    c.name = name;
    c.value = value;
    c.expires = expires;
    c.secure = secure;
    c.httpOnly = httpOnly;
    return c;
}

const StoredCookie* Find(const QList<StoredCookie>& cookies, const QString& name) {
    for (const StoredCookie& c : cookies) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

int FileMode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 0777);
}

class CookieStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.Clear(); }
    void TearDown() override { store.Clear(); }
    CookieStore& store = CookieStore::Instance();
};

TEST_F(CookieStoreTest, HeaderForAnAddressFollowsDomainPathExpiryAndScheme) {
    const qint64 later = InAnHour();
    store.AddCookie(Cookie(".example.test", "/", "wide", "1", later));
    store.AddCookie(Cookie("www.example.test", "/", "host", "2"));
    store.AddCookie(Cookie(".example.test", "/album", "deep", "3", later));
    store.AddCookie(Cookie(".example.test", "/", "old", "4", QDateTime::currentSecsSinceEpoch() - 100));
    store.AddCookie(Cookie(".example.test", "/", "safe", "5", later, true));

    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http://www.example.test/", "wide=1; host=2"},
        {"http://example.test/", "wide=1"},
        {"http://a.b.example.test/album/7", "deep=3; wide=1"},
        {"http://example.test/album", "deep=3; wide=1"},
        {"http://example.test/albums", "wide=1"},
        {"https://example.test/", "wide=1; safe=5"},
        {"http://notexample.test/", ""},
        {"http://www.example.test.evil/", ""},
        {"not an address", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QStringList got = store.CookieHeaderFor(c.url).split("; ", Qt::SkipEmptyParts);
        const QStringList expected = QString(c.expected).split("; ", Qt::SkipEmptyParts);
        // The order among cookies of equal path is the store's; the longer path comes first.
        QStringList gotSorted = got, expectedSorted = expected;
        gotSorted.sort();
        expectedSorted.sort();
        EXPECT_EQ(gotSorted, expectedSorted) << store.CookieHeaderFor(c.url).toStdString();
        if (expected.value(0) == "deep=3") {
            EXPECT_EQ(got.value(0), "deep=3");
        }
    }
}

TEST_F(CookieStoreTest, SaveAndLoadRoundTripWithOwnerOnlyFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("cookies.txt");
    // A file left readable by everyone must not stay so once cookies are written into it.
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("# Netscape HTTP Cookie File\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);

    ASSERT_TRUE(store.Load(dir.path()));
    EXPECT_TRUE(store.AllCookies().isEmpty());
    const qint64 later = InAnHour();
    store.AddCookie(Cookie(".photo.test", "/", "login", "user=5&k=ab", later, false, true));
    store.AddCookie(Cookie("www.photo.test", "/album", "secret", "s3", later, true, false));
    store.AddCookie(Cookie(".photo.test", "/", "session", "gone-at-exit"));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(FileMode(file), 0600);

    store.Clear();
    EXPECT_TRUE(store.AllCookies().isEmpty());
    ASSERT_TRUE(store.Load(dir.path()));
    const QList<StoredCookie> loaded = store.AllCookies();
    EXPECT_EQ(loaded.size(), 2);
    const StoredCookie* login = Find(loaded, "login");
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->domain, ".photo.test");
    EXPECT_EQ(login->path, "/");
    EXPECT_EQ(login->value, "user=5&k=ab");
    EXPECT_EQ(login->expires, later);
    EXPECT_TRUE(login->httpOnly);
    EXPECT_FALSE(login->secure);
    const StoredCookie* secret = Find(loaded, "secret");
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->domain, "www.photo.test");
    EXPECT_EQ(secret->path, "/album");
    EXPECT_TRUE(secret->secure);
    EXPECT_FALSE(secret->httpOnly);
    EXPECT_EQ(Find(loaded, "session"), nullptr) << "session cookies end with the program";
}

TEST_F(CookieStoreTest, LoadReplacesWhatIsHeldAndAFirstStartHasNoFile) {
    QTemporaryDir dir;
    store.AddCookie(Cookie(".photo.test", "/", "stale", "1", InAnHour()));
    EXPECT_TRUE(store.Load(dir.path()));
    EXPECT_TRUE(store.AllCookies().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("cookies.txt")));
}

TEST_F(CookieStoreTest, ImportsANetscapeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("export.txt");
    const QByteArray later = QByteArray::number(InAnHour());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Netscape HTTP Cookie File\n"
            "# exported by a browser\n"
            "\n"
            "#HttpOnly_.blog.test\tTRUE\t/\tFALSE\t" +
            later +
            "\tuid\t42\r\n"
            "www.blog.test\tFALSE\t/p\tTRUE\t" +
            later +
            "\tpref\tdark\n"
            "this line is not a cookie\n");
    f.close();

    ASSERT_TRUE(store.ImportNetscapeFile(path));
    const QList<StoredCookie> all = store.AllCookies();
    EXPECT_EQ(all.size(), 2);
    const StoredCookie* uid = Find(all, "uid");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid->domain, ".blog.test");
    EXPECT_EQ(uid->value, "42");
    EXPECT_TRUE(uid->httpOnly);
    const StoredCookie* pref = Find(all, "pref");
    ASSERT_NE(pref, nullptr);
    EXPECT_EQ(pref->domain, "www.blog.test");
    EXPECT_EQ(pref->path, "/p");
    EXPECT_TRUE(pref->secure);
    EXPECT_EQ(store.CookieHeaderFor("https://www.blog.test/p/1"), "pref=dark; uid=42");

    EXPECT_FALSE(store.ImportNetscapeFile(dir.filePath("absent.txt")));
}

TEST_F(CookieStoreTest, RemoveCookieTakesOnlyThatOne) {
    const qint64 later = InAnHour();
    store.AddCookie(Cookie(".photo.test", "/", "keep", "1", later));
    store.AddCookie(Cookie(".photo.test", "/", "drop", "2", later));
    store.AddCookie(Cookie(".photo.test", "/other", "drop", "3", later));
    store.RemoveCookie(".photo.test", "/", "drop");
    const QList<StoredCookie> all = store.AllCookies();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(store.CookieHeaderFor("http://photo.test/"), "keep=1");
    EXPECT_EQ(store.CookieHeaderFor("http://photo.test/other"), "drop=3; keep=1");
}

TEST_F(CookieStoreTest, ReplacingACookieKeepsOneValue) {
    store.AddCookie(Cookie(".photo.test", "/", "sid", "first", InAnHour()));
    store.AddCookie(Cookie(".photo.test", "/", "sid", "second", InAnHour()));
    EXPECT_EQ(store.CookieHeaderFor("http://photo.test/"), "sid=second");
}

TEST_F(CookieStoreTest, CookieThatWouldBreakTheFileIsRefused) {
    store.AddCookie(Cookie(".photo.test", "/", "bad", "a\tb", InAnHour()));
    store.AddCookie(
        Cookie(".photo.test", "/", "worse", "a\nwww.bank.test\tFALSE\t/\tFALSE\t0\tx\ty", InAnHour()));
    EXPECT_TRUE(store.AllCookies().isEmpty());
}

} // namespace

namespace {

QStringList g_warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) g_warnings.append(text);
}

QByteArray CookieLines(const QByteArray& file) {
    QByteArray lines;
    for (const QByteArray& line : file.split('\n')) {
        if (!line.isEmpty() && (!line.startsWith('#') || line.startsWith("#HttpOnly_"))) lines += line + '\n';
    }
    return lines;
}

} // namespace

TEST_F(CookieStoreTest, EveryByteOfACookieSurvivesLoadAndSaveAndANulLineIsNamed) {
    QTemporaryDir dir;
    const QByteArray later = QByteArray::number(InAnHour());
    // Latin-1 and raw bytes that are no UTF-8, as old sites set them; a NUL that no line can keep.
    const QByteArray kept = ".photo.test\tTRUE\t/\tFALSE\t" + later + "\tnick\tJos\xe9 M\xfcller\xff\n" +
                            "#HttpOnly_www.photo.test\tFALSE\t/caf\xe9\tFALSE\t" + later +
                            "\tk\xe4y\tv=\x80\x81\n";
    const QByteArray withNul =
        "shop.test\tFALSE\t/\tFALSE\t" + later + "\tcart\tab" + QByteArray(1, '\0') + "cd\n";
    {
        QFile file(dir.filePath("cookies.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Netscape HTTP Cookie File\n" + kept.left(kept.indexOf('\n') + 1) + withNul +
                   kept.mid(kept.indexOf('\n') + 1));
    }
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
    const bool loaded = store.Load(dir.path());
    qInstallMessageHandler(previous);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains("line 3")) << g_warnings[0].toStdString();
    EXPECT_FALSE(g_warnings[0].contains("cart")) << "a cookie is never logged";
    EXPECT_EQ(store.AllCookies().size(), 2);

    ASSERT_TRUE(store.Save());
    QFile saved(dir.filePath("cookies.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray first = saved.readAll();
    saved.close();
    QList<QByteArray> want = CookieLines(kept).split('\n');
    QList<QByteArray> got = CookieLines(first).split('\n');
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // And again: a second round changes nothing.
    ASSERT_TRUE(store.Load(dir.path()));
    ASSERT_TRUE(store.Save());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), first);
}

TEST_F(CookieStoreTest, ADomainTheFileCannotHoldIsNotTaken) {
    // Written back without its dot, ".#x.test" would read as a comment at the next start: the
    // store would hold a cookie that silently disappears.
    QTemporaryDir dir;
    const QByteArray later = QByteArray::number(InAnHour());
    {
        QFile f(dir.filePath("cookies.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(".#x.test\tTRUE\t/\tFALSE\t" + later + "\tlost\t1\n.x.test\tTRUE\t/\tFALSE\t" + later +
                "\tkept\t2\n");
    }
    ASSERT_TRUE(store.Load(dir.path()));
    store.AddCookie(Cookie(".#y.test", "/", "lost2", "3", InAnHour()));
    const QList<StoredCookie> held = store.AllCookies();
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].name, "kept");
    ASSERT_TRUE(store.Save());
    QFile saved(dir.filePath("cookies.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    EXPECT_FALSE(content.contains("lost")) << content.toStdString();
    EXPECT_TRUE(content.contains("kept"));
}

TEST_F(CookieStoreTest, TwentyThousandCookiesOfOneSiteAllLoad) {
    // The load time is shown by bench/cookies_bench; this shows that nothing is lost on the way.
    QTemporaryDir dir;
    const QByteArray later = QByteArray::number(InAnHour());
    QByteArray file = "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < 20000; ++i)
        file += ".big.test\tTRUE\t/\tFALSE\t" + later + "\tc" + QByteArray::number(i) + "\tv" +
                QByteArray::number(i) + "\n";
    {
        QFile f(dir.filePath("cookies.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    ASSERT_TRUE(store.Load(dir.path()));
    const QList<StoredCookie> all = store.AllCookies();
    ASSERT_EQ(all.size(), 20000);
    EXPECT_NE(Find(all, "c19999"), nullptr);
    EXPECT_EQ(Find(all, "c7")->value, "v7");
}

namespace {

QByteArray ReadWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Described(QList<StoredCookie> cookies) {
    QStringList out;
    for (const StoredCookie& c : cookies)
        out.append(QStringList{c.domain, c.path, c.name, c.value, c.secure ? "s" : "-",
                               c.httpOnly ? "h" : "-", QString::number(c.expires)}
                       .join('|'));
    out.sort();
    return out;
}

} // namespace

TEST_F(CookieStoreTest, CookiesNotYetTakenByLibcurlLookAndSaveAsOnceTaken) {
    // Before a request to their site, a file's cookies wait outside libcurl; what the store shows
    // and saves of them must be what libcurl holds once it has taken them.
    const QByteArray later = QByteArray::number(InAnHour());
    const QByteArray past = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 60);
    struct Case {
        const char* what;
        QByteArray lines;
        QStringList expected; // domain|path|name|value|secure|httpOnly|expires
    };
    const QString t = QString::fromLatin1(later);
    const Case cases[] = {
        {"a later line replaces an earlier one",
         ".dup.test\tTRUE\t/\tFALSE\t" + later + "\tsid\tfirst\n.dup.test\tTRUE\t/\tFALSE\t" + later +
             "\tsid\tsecond\n",
         {".dup.test|/|sid|second|-|-|" + t}},
        {"the domain's case does not make another cookie",
         "Case.test\tFALSE\t/\tFALSE\t" + later + "\tk\tupper\ncase.test\tFALSE\t/\tFALSE\t" + later +
             "\tk\tlower\n",
         {"case.test|/|k|lower|-|-|" + t}},
        {"an expired line takes the cookie away",
         "gone.test\tFALSE\t/\tFALSE\t" + later + "\tk\tv\ngone.test\tFALSE\t/\tFALSE\t" + past + "\tk\tv\n",
         {}},
        {"a plain cookie below a secure one of the same name stays beside it",
         "sec.test\tFALSE\t/a\tTRUE\t" + later + "\tk\tsafe\nsec.test\tFALSE\t/a/b\tFALSE\t" + later +
             "\tk\tplain\n",
         {"sec.test|/a/b|k|plain|-|-|" + t, "sec.test|/a|k|safe|s|-|" + t}},
        {"written back the way libcurl writes it",
         "#HttpOnly_.norm.test\ttrue\t/p\tfalse\t" + later + "\tk\tv\n",
         {".norm.test|/p|k|v|-|h|" + t}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("cookies.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.lines);
        }
        ASSERT_TRUE(store.Load(dir.path()));
        const QStringList waiting = Described(store.AllCookies());
        EXPECT_EQ(waiting, c.expected);
        ASSERT_TRUE(store.Save());
        const QByteArray savedWaiting = ReadWhole(dir.filePath("cookies.txt"));

        // A header for every site of the file makes libcurl take them all.
        for (const char* host : {"dup.test", "case.test", "gone.test", "sec.test", "norm.test"})
            store.CookieHeaderFor(QString("https://") + host + "/a/b");
        EXPECT_EQ(Described(store.AllCookies()), waiting);
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ReadWhole(dir.filePath("cookies.txt")), savedWaiting);
    }
}

TEST_F(CookieStoreTest, AHostAskedAgainGetsTheCookiesTakenSinceItsLastRequest) {
    // A thread asks for the same host picture after picture; the cookies a later load or import
    // puts aside for it must still reach libcurl before its next request.
    const QByteArray later = QByteArray::number(InAnHour());
    auto fileWith = [&](const QTemporaryDir& dir, const QByteArray& value) {
        QFile f(dir.filePath("cookies.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("again.test\tFALSE\t/\tFALSE\t" + later + "\tsid\t" + value + "\n");
    };
    QTemporaryDir first, second;
    fileWith(first, "first");
    fileWith(second, "second");
    const QString address = QStringLiteral("http://again.test/p.jpg");

    ASSERT_TRUE(store.Load(first.path()));
    EXPECT_EQ(store.CookieHeaderFor(address), QStringLiteral("sid=first"));
    EXPECT_EQ(store.CookieHeaderFor(address), QStringLiteral("sid=first"));
    ASSERT_TRUE(store.Load(second.path()));
    EXPECT_EQ(store.CookieHeaderFor(address), QStringLiteral("sid=second"));

    store.Clear();
    EXPECT_EQ(store.CookieHeaderFor(address), QString());
    store.ImportNetscapeLines({"again.test\tFALSE\t/\tFALSE\t" + later + "\tsid\tthird"}, QStringLiteral("test"));
    EXPECT_EQ(store.CookieHeaderFor(address), QStringLiteral("sid=third"));
}

TEST_F(CookieStoreTest, ACookieAddedForAWaitingDomainReplacesTheFilesOne) {
    QTemporaryDir dir;
    const QByteArray later = QByteArray::number(InAnHour());
    {
        QFile f(dir.filePath("cookies.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(".photo.test\tTRUE\t/\tFALSE\t" + later + "\tsid\tfromfile\n.photo.test\tTRUE\t/\tFALSE\t" +
                later + "\tkeep\tk\n");
    }
    ASSERT_TRUE(store.Load(dir.path()));
    store.AddCookie(Cookie(".photo.test", "/", "sid", "fromlogin", InAnHour()));
    EXPECT_EQ(store.CookieHeaderFor("http://www.photo.test/"), "sid=fromlogin; keep=k");
    store.RemoveCookie(".photo.test", "/", "keep");
    EXPECT_EQ(store.CookieHeaderFor("http://www.photo.test/"), "sid=fromlogin");
}

// --- a config folder that several runs share ---

namespace {

void WriteCookieFile(const QString& path, const QByteArray& lines) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("# Netscape HTTP Cookie File\n" + lines);
}

// name=value of every cookie of a cookies.txt, in the file's order.
QStringList CookiesInFile(const QString& path) {
    QStringList out;
    for (const QByteArray& line : ReadWhole(path).split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (line.startsWith('#') && !line.startsWith("#HttpOnly_")) continue;
        if (f.size() >= 7) out.append(QString::fromUtf8(f[5] + '=' + f[6]));
    }
    return out;
}

QStringList NameValues(const QList<StoredCookie>& cookies) {
    QStringList out;
    for (const StoredCookie& c : cookies)
        out.append(c.name + '=' + c.value);
    out.sort();
    return out;
}

} // namespace

TEST_F(CookieStoreTest, ASaveWritesOnlyThisRunsChangesOverWhatAnotherRunWroteMeanwhile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    const QByteArray later = QByteArray::number(InAnHour());
    auto line = [&](const char* domain, const char* name, const char* value) {
        return QByteArray(domain) + "\tTRUE\t/\tFALSE\t" + later + '\t' + name + '\t' + value + '\n';
    };
    WriteCookieFile(path, line(".keep.test", "keep", "k1") + line(".gone.test", "gone", "g") +
                              line(".mine.test", "sid", "old") + line(".drop.test", "drop", "d"));
    ASSERT_TRUE(store.Load(dir.path()));

    // This run: a login changes one cookie, removes one, adds one and one for the session only,
    // and imports a file.
    store.AddCookie(Cookie(".mine.test", "/", "sid", "new", InAnHour()));
    store.RemoveCookie(".drop.test", "/", "drop");
    store.AddCookie(Cookie(".added.test", "/", "added", "a", InAnHour()));
    store.AddCookie(Cookie(".added.test", "/", "session", "s"));
    WriteCookieFile(dir.filePath("import.txt"), line(".imp.test", "imp", "i"));
    ASSERT_TRUE(store.ImportNetscapeFile(dir.filePath("import.txt")));

    // Meanwhile another run saved: it changed one cookie this run did not touch, removed another,
    // added its own, and changed the one this run changed too.
    WriteCookieFile(path, line(".keep.test", "keep", "k2") + line(".mine.test", "sid", "theirs") +
                              line(".drop.test", "drop", "d") + line(".their.test", "their", "t"));

    ASSERT_TRUE(store.Save());
    const QStringList inFile = CookiesInFile(path);
    EXPECT_EQ(inFile.filter("drop"), QStringList()) << "removed by this run";
    EXPECT_EQ(inFile.filter("gone"), QStringList()) << "removed by the other run";
    EXPECT_EQ(inFile.filter("session"), QStringList()) << "session cookies are not written";
    EXPECT_EQ(inFile, (QStringList{"added=a", "imp=i", "keep=k2", "sid=new", "their=t"}))
        << "sorted by domain: .added .imp .keep .mine .their";
    EXPECT_EQ(FileMode(path), 0600);

    // The other run's changes are this run's now, and the session cookie is still there.
    EXPECT_EQ(NameValues(store.AllCookies()),
              (QStringList{"added=a", "imp=i", "keep=k2", "session=s", "sid=new", "their=t"}));
    EXPECT_EQ(store.CookieHeaderFor("http://www.gone.test/"), "");

    // Saved again with nothing new, the file stays as it is; a change of another run after
    // that is kept as well.
    const QByteArray first = ReadWhole(path);
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadWhole(path), first);
    WriteCookieFile(path, ReadWhole(path).mid(ReadWhole(path).indexOf("\n\n") + 2) + line(".late.test", "late", "l"));
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(CookiesInFile(path).filter("late="), QStringList{"late=l"});
}

TEST_F(CookieStoreTest, ASaveWaitsForTheLockOfAnotherRunAndReadsTheFileItLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    ASSERT_TRUE(store.Load(dir.path()));
    store.AddCookie(Cookie(".mine.test", "/", "mine", "m", InAnHour()));

    // Another run holds the lock and writes the file only a while later: a save that did not
    // wait for it would be overwritten.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        ConfigFileLock lock(path);
        ASSERT_TRUE(lock.Held());
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        WriteCookieFile(path, ".their.test\tTRUE\t/\tFALSE\t" + QByteArray::number(InAnHour()) + "\ttheirs\tt\n");
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool saved = store.Save();
    other.join();
    ASSERT_TRUE(saved);
    EXPECT_EQ(CookiesInFile(path), (QStringList{"mine=m", "theirs=t"}));
    EXPECT_FALSE(QFile::exists(path + ".lock")) << "the lock goes with the save";
}

TEST_F(CookieStoreTest, TheLockOfARunThatWasKilledDoesNotBlockTheSave) {
    if (HoldLockIfAsked()) return;
    QTemporaryDir dir;
    const QString path = dir.filePath("cookies.txt");
    ASSERT_TRUE(store.Load(dir.path()));
    store.AddCookie(Cookie(".mine.test", "/", "mine", "m", InAnHour()));
    ASSERT_TRUE(LeaveLockOfAKilledRun(path));

    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(store.Save());
    // The lock names a process that is gone: it is taken over at once, not only once it is old.
    EXPECT_LT(waited.elapsed(), kConfigLockStaleMs);
    EXPECT_EQ(CookiesInFile(path), QStringList{"mine=m"});
    EXPECT_FALSE(QFile::exists(path + ".lock"));
}
