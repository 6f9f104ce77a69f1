// The client's parts on their own: the picture sink, the stream inflater, addresses on this
// machine, the connection pool, the proxy as a failure shows it.
#include "web/Address.h"
#include "web/ClientSettings.h"
#include "web/ConnectionPool.h"
#include "web/Inflater.h"
#include "web/PictureSink.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

namespace {

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(PictureSinkPart, TheFileAppearsUnderItsNameOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("p.jpg"));
    {
        PictureSink sink(target);
        ASSERT_TRUE(sink.Open());
        ASSERT_TRUE(sink.Write("abc", 3));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(FilesIn(dir.path()).size(), 1);
        ASSERT_TRUE(sink.Commit());
    }
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "abc");
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("p.jpg")});

    const QString dropped = dir.filePath(QStringLiteral("q.jpg"));
    {
        PictureSink sink(dropped);
        ASSERT_TRUE(sink.Open());
        ASSERT_TRUE(sink.Write("half", 4));
    } // not committed: nothing stays
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("p.jpg")});

    PictureSink nowhere(dir.filePath(QStringLiteral("no/such/folder/x.jpg")));
    EXPECT_FALSE(nowhere.Open());
    EXPECT_FALSE(nowhere.Error().isEmpty());
}

QByteArray Gzip(const QByteArray& data) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))) + 32, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

TEST(InflaterPart, PiecesOfAnyCutGiveTheWholeAndTheSinkCanStopIt) {
    const QByteArray original = QByteArray("picture bytes ").repeated(5000);
    const QByteArray packed = Gzip(original) + "trailing junk";
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), packed.size()}) {
        SCOPED_TRACE(piece);
        StreamInflater inflater;
        QByteArray out;
        for (qsizetype at = 0; at < packed.size(); at += piece)
            ASSERT_TRUE(inflater.Feed(packed.constData() + at, size_t(std::min(piece, packed.size() - at)),
                                      [&out](const char* p, qsizetype n) {
                                          out.append(p, n);
                                          return true;
                                      }));
        EXPECT_TRUE(inflater.Ended());
        EXPECT_EQ(out, original);
    }
    StreamInflater refused;
    EXPECT_FALSE(refused.Feed(packed.constData(), size_t(packed.size()), [](const char*, qsizetype) { return false; }));
    StreamInflater corrupt;
    EXPECT_FALSE(corrupt.Feed("not gzip at all", 15, [](const char*, qsizetype) { return true; }));

    QByteArray whole;
    EXPECT_FALSE(InflateBody(whole, packed.constData(), packed.size(), 1000)) << "cut at its limit";
    EXPECT_EQ(whole.size(), 1000);
}

TEST(AddressPart, AddressesOnThisMachineOrItsNetwork) {
    struct Case {
        const char* host;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true},       {"127.1", true},          {"2130706433", true},   {"0x7f000001", true},
        {"0.0.0.0", true},         {"10.1.2.3", true},       {"172.16.0.1", true},   {"172.32.0.1", false},
        {"192.168.1.1", true},     {"169.254.169.254", true}, {"::1", true},         {"[::1]", true},
        {"fe80::1", true},         {"fd00::5", true},        {"::ffff:127.0.0.1", true}, {"localhost", true},
        {"LocalHost.", true},      {"a.localhost", true},    {"8.8.8.8", false},     {"2001:db8::1", false},
        {"photo.163.com", false},  {"127.0.0.1.example.com", false}, {"cafe", false}, {"10.example", false},
        {"LOCAL", true},           {" printer.Local.. ", true}, {"home.ARPA", true}, {"nas.home.arpa", true},
        {"notlocalhost", false},   {"local.example", false}, {"xhome.arpa", false}, {"0X7F000001", true},
        {"FE80::1", true},         {"", false},              {"...", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLocalHostLiteral(QString::fromLatin1(c.host)), c.local) << c.host;
}

TEST(AddressPart, TheWireFormKeepsEachAddressOwnOriginAndEncodesOnlyWhatMustBe) {
    struct Case {
        QString text;
        QByteArray wire;
    };
    // In this order on one thread: each origin differs from the one before only slightly, so an
    // origin kept from the previous address would show.
    const Case cases[] = {
        {QStringLiteral("http://img.example/a b.jpg?q=1|2#frag"), "http://img.example/a%20b.jpg?q=1|2"},
        {QStringLiteral("http://img.example:8080/a.jpg"), "http://img.example:8080/a.jpg"},
        {QStringLiteral("http://u@img.example:8080/a.jpg"), "http://u@img.example:8080/a.jpg"},
        {QStringLiteral("https://img.example/a.jpg"), "https://img.example/a.jpg"},
        {QStringLiteral("https://IMG.example/%E4%B8%AD/中.jpg"), "https://img.example/%E4%B8%AD/%E4%B8%AD.jpg"},
        {QStringLiteral("https://例子.example?x=中"), "https://xn--fsqu00a.example?x=%E4%B8%AD"},
        {QStringLiteral("https://img.example"), "https://img.example"},
        {QStringLiteral("http://img.example/a b.jpg"), "http://img.example/a%20b.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QUrl parsed(c.text, QUrl::TolerantMode);
        const RequestAddress read = ReadRequestAddress(c.text);
        EXPECT_TRUE(read.usable);
        EXPECT_EQ(read.wire, c.wire);
        EXPECT_EQ(read.host, parsed.host());
        EXPECT_EQ(read.scheme, parsed.scheme());
    }
}

TEST(AddressPart, AnAddressIsReadWhateverTheOneBeforeItWas) {
    struct Case {
        QString text;
        bool usable;
        QString host;
        QByteArray wire;
    };
    const QString host = QStringLiteral("img.example");
    const Case cases[] = {
        {QStringLiteral("http://img.example/1.jpg"), true, host, "http://img.example/1.jpg"},
        {QStringLiteral("http://img.example/2.jpg?a=%zz&b=[]"), true, host, "http://img.example/2.jpg?a=%zz&b=[]"},
        {QStringLiteral("ftp://img.example/3.jpg"), false, host, {}},
        {QStringLiteral("http:///4.jpg"), false, QString(), {}},
        {QStringLiteral("http://img.example/5.jpg"), true, host, "http://img.example/5.jpg"},
        {QStringLiteral("http://img.example:99999/6.jpg"), false, QString(), {}},
        {QStringLiteral("http://img.example/7.jpg"), true, host, "http://img.example/7.jpg"},
        {QStringLiteral("http://IMG.Example./8.jpg"), true, QStringLiteral("img.example."), "http://img.example./8.jpg"},
        {QStringLiteral("not an address"), false, QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const RequestAddress read = ReadRequestAddress(c.text);
        EXPECT_EQ(read.usable, c.usable);
        EXPECT_EQ(read.usable, IsUsableAddress(QUrl(c.text, QUrl::TolerantMode)));
        if (c.usable) {
            EXPECT_EQ(read.host, c.host);
            EXPECT_EQ(read.wire, c.wire);
        }
    }
}

TEST(AddressPart, FailuresShowNoQueryNoPassword) {
    EXPECT_EQ(ShownAddress(QStringLiteral("http://u:pw@img.example/a/b.jpg?token=1#x")),
              QStringLiteral("http://img.example/a/b.jpg"));
    EXPECT_EQ(ShownProxy(QStringLiteral("http://someone:secret@proxy.lan:3128")), QStringLiteral("proxy.lan:3128"));
    EXPECT_EQ(ShownProxy(QStringLiteral("proxy.lan")), QStringLiteral("proxy.lan:1080"));
}

TEST(ConnectionPoolPart, TheHandleGivenBackLastIsLentFirst) {
    ConnectionPool& pool = ConnectionPool::Instance();
    pool.Drop();
    CURLM* a = pool.Take();
    CURLM* b = pool.Take();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    pool.Give(a);
    pool.Give(b);
    EXPECT_EQ(pool.IdleCount(), 2u);
    EXPECT_EQ(pool.Take(), b);
    pool.Give(b);
    pool.Drop();
    EXPECT_EQ(pool.IdleCount(), 0u);
}

} // namespace
