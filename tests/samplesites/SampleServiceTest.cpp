// The sample service spoken to with raw sockets, so that every request line is exactly the test's.
#include "samplesites/SampleService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <zlib.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Speaks HTTP to a SampleService over plain loopback sockets, so headers, compressed bytes and cut
// bodies are seen as they arrive. Get writes a request in proxy form; Exchange opens a connection,
// sends it, collects bytes with ReadAnswer and splits them into a RawAnswer. Most tests share one
// service: they register responses and behaviours, talk to it and then read its records. SetUp
// clears the records and behaviours between them. Tests that need a kept connection or a stalled
// answer use Connect and send directly, and the stop test has a service of its own.
struct RawAnswer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The first match wins and case is ignored. A missing header and an empty one both give an
    // empty array, so the checks against "" below mean that no value was sent.
    QByteArray Header(const QByteArray& name) const {
        for (const auto& h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        }
        return QByteArray();
    }
};

int Connect(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `raw` holds a whole answer with a Content-Length (a kept connection is not closed
// after it).
bool CompleteByLength(const QByteArray& raw) {
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    // Lines end in "\r\n", so splitting at "\n" leaves a "\r" that trimmed() removes. The body
    // counts from after the blank line, 4 bytes past headEnd; 15 is the length of
    // "content-length:". Without that header the result is false and reading goes on until the
    // connection closes.
    for (const QByteArray& line : raw.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            return raw.size() - headEnd - 4 >= l.mid(15).trimmed().toLongLong();
    }
    return false;
}

// Reads one answer: until its Content-Length has arrived, the server closes or `maxBytes`
// have arrived.
QByteArray ReadAnswer(int fd, qsizetype maxBytes = 16 * 1024 * 1024) {
    QByteArray raw;
    char buffer[16384];
    // The limit is tested before each read, so up to one buffer more than maxBytes may come back.
    // An endless answer needs it, as nothing else would end the loop.
    while (raw.size() < maxBytes && !CompleteByLength(raw)) {
        pollfd p{fd, POLLIN, 0};
        // Five seconds without data end the wait, so a silent service gives a short answer and a
        // failed check instead of a hanging test.
        if (::poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        raw.append(buffer, n);
    }
    return raw;
}

// Sends the request on a new connection and reads its answer.
RawAnswer Exchange(quint16 port, const QByteArray& request, qsizetype maxBytes = 16 * 1024 * 1024) {
    RawAnswer answer;
    const int fd = Connect(port);
    // status stays 0 when there is no connection or no complete head, which matches no status a
    // test expects.
    if (fd < 0) return answer;
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    const QByteArray raw = ReadAnswer(fd, maxBytes);
    ::close(fd);

    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) return answer;
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) answer.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

QByteArray Get(const QString& host, const QString& pathAndQuery) {
    // The request line carries the whole address, the form a client sends to a proxy, and the Host
    // line repeats the host.
    return "GET http://" + host.toLatin1() + pathAndQuery.toLatin1() +
           " HTTP/1.1\r\nHost: " + host.toLatin1() + "\r\n\r\n";
}

QByteArray Inflate(const QByteArray& data, bool* complete) {
    z_stream stream;
    // Zeroed so that zalloc, zfree and opaque are null, which makes zlib use its own allocator.
    std::memset(&stream, 0, sizeof stream);
    // 47 is 15 + 32: the largest window, and detection of a gzip or zlib header from the data.
    inflateInit2(&stream, 47);
    // One inflate call with Z_FINISH has to fit here. The largest body tested is 512 KiB of zeros,
    // half of this 1 MiB; a stream that needs more would report complete as false.
    QByteArray out(1 << 20, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    *complete = inflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}

class SampleServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new SampleService();
        ASSERT_TRUE(service->Start());
        ASSERT_NE(service->Port(), 0);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    // Request counts and behaviours would otherwise carry over and spoil checks such as the 100
    // recorded requests of the parallel test.
    void SetUp() override {
        service->ClearRequests();
        service->ClearBehaviours();
    }
    static inline SampleService* service = nullptr;
};

TEST_F(SampleServiceTest, AnswersFromTheRouteFiles) {
    struct Case {
        const char* host;
        const char* pathAndQuery;
        int status;
        QByteArray body;
        QByteArray header; // "Name: value" expected among the answer's headers, or empty
    };
    // An exact route goes before a prefix, and the longer prefix before the shorter:
    // /any/longer/deep gets its own text although it starts with /any/ too. /any without the slash
    // matches neither. The two 404 texts tell an address with no route from a route whose file is
    // absent. In the token rows "*" may stand for nothing, and num=150 fails because the pattern
    // must end at num=15.
    const Case cases[] = {
        {"files.sample.test", "/any/exact", 200, "exact answer\n", "Content-Type: text/plain"},
        {"files.sample.test", "/any/other?x=1", 200, "prefix answer\n", "X-Sample: prefix"},
        {"files.sample.test", "/any/other?x=1", 200, "prefix answer\n", "X-Second: two"},
        {"files.sample.test", "/any/longer/deep", 200, "longer prefix answer\n", ""},
        {"FILES.sample.test", "/any/exact", 200, "exact answer\n", ""},
        {"files.sample.test", "/any", 404, "No sample for this address.\n", ""},
        {"files.sample.test", "/missing", 404, "Sample file missing.\n", ""},
        // A '*' inside the pattern stands for a random token; the rest must match exactly.
        {"files.sample.test", "/token?t=0.1234%0A&start=15&num=15", 200, "exact answer\n", ""},
        {"files.sample.test", "/token?t=&start=15&num=15", 200, "exact answer\n", ""},
        {"files.sample.test", "/token?t=0.1234%0A&start=30&num=15", 404, "No sample for this address.\n", ""},
        {"files.sample.test", "/token?t=0.1234%0A&start=15&num=150", 404, "No sample for this address.\n",
         ""},
        {"unknown.sample.test", "/", 404, "No sample for this address.\n", "Connection: keep-alive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + c.pathAndQuery);
        const RawAnswer a = Exchange(service->Port(), Get(c.host, c.pathAndQuery));
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
        EXPECT_EQ(a.Header("Content-Length").toLongLong(), c.body.size());
        if (!c.header.isEmpty()) {
            const qsizetype colon = c.header.indexOf(':');
            // Skips the colon and the blank: "Content-Type: text/plain" has its colon at 12, and
            // the value starts at 14.
            EXPECT_EQ(a.Header(c.header.left(colon)), c.header.mid(colon + 2));
        }
    }

    QFile picture(QDir(SampleService::DefaultDataDir()).filePath("_test/tiny.png"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const RawAnswer png = Exchange(service->Port(), Get("pics.sample.test", "/img/tiny.png"));
    EXPECT_EQ(png.status, 200);
    EXPECT_EQ(png.Header("Content-Type"), "image/png");
    EXPECT_EQ(png.body, picture.readAll());
}

TEST_F(SampleServiceTest, RecordsRequestsInBothForms) {
    service->SetResponse("form.sample.test", "/p?q=1", "ok");
    // The same address in two forms: a whole URL with port 80, and a bare path whose host stands
    // in the Host line, in mixed case and with port 8080. Both must be recorded with the host in
    // small letters and without a port. The body "a=1&b=2" has the 7 bytes that its Content-Length
    // announces.
    const QByteArray absolute =
        "GET http://form.sample.test:80/p?q=1 HTTP/1.1\r\n"
        "Host: form.sample.test\r\nUser-Agent: test agent\r\nX-Extra:  spaced \r\n\r\n";
    const QByteArray origin = "POST /p?q=1 HTTP/1.1\r\nHost: Form.Sample.Test:8080\r\n"
                              "Content-Length: 7\r\n\r\na=1&b=2";
    EXPECT_EQ(Exchange(service->Port(), absolute).body, "ok");
    EXPECT_EQ(Exchange(service->Port(), origin).body, "ok");

    const QList<SampleRequest> seen = service->Requests();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].host, "form.sample.test");
    EXPECT_EQ(seen[0].pathAndQuery, "/p?q=1");
    EXPECT_EQ(seen[0].Header("user-agent"), "test agent");
    EXPECT_EQ(seen[0].Header("X-Extra"), "spaced");
    EXPECT_EQ(seen[0].Header("Cookie"), "");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].host, "form.sample.test");
    EXPECT_EQ(seen[1].pathAndQuery, "/p?q=1");
    EXPECT_EQ(seen[1].body, "a=1&b=2");
}

TEST_F(SampleServiceTest, ConnectIsRecordedAndRefused) {
    const RawAnswer a = Exchange(
        service->Port(), "CONNECT secure.sample.test:443 HTTP/1.1\r\nHost: secure.sample.test:443\r\n\r\n");
    // No tunnel is opened. The record still holds the host without its port, and the full target,
    // port included, as pathAndQuery.
    EXPECT_EQ(a.status, 502);
    const QList<SampleRequest> seen = service->Requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "CONNECT");
    EXPECT_EQ(seen[0].host, "secure.sample.test");
    EXPECT_EQ(seen[0].pathAndQuery, "secure.sample.test:443");
}

// A login-only route answers its file only when the needed header carries the text; the
// header may come twice (a client's own cookie line beside its cookie engine's).
TEST_F(SampleServiceTest, LoginOnlyRoutesCheckTheNeededRequestHeader) {
    struct Case {
        const char* label;
        const char* path;
        QByteArray headers;
        int status;
        QByteArray body;
    };
    // The needed text must stand in a Cookie line; in X-Note it does not count, and two Cookie
    // lines are both looked at. Without it /login-only gives the other file with status 200, while
    // the strict route gives 403.
    const Case cases[] = {
        {"carried", "/login-only", "Cookie: a=1; SUB=xyz\r\n", 200, "exact answer\n"},
        {"name in other case", "/login-only", "cookie: SUB=xyz\r\n", 200, "exact answer\n"},
        {"in the second line", "/login-only", "Cookie: a=1\r\ncookie: SUB=xyz\r\n", 200, "exact answer\n"},
        {"other cookie only", "/login-only", "Cookie: a=1\r\n", 200, "prefix answer\n"},
        {"text in another header", "/login-only", "X-Note: SUB=xyz\r\n", 200, "prefix answer\n"},
        {"none", "/login-only", "", 200, "prefix answer\n"},
        {"strict carried", "/login-only/strict", "Cookie: SUB=1\r\n", 200, "exact answer\n"},
        {"strict none", "/login-only/strict", "", 403, "This sample needs a login.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray request = "GET http://files.sample.test" + QByteArray(c.path) +
                                   " HTTP/1.1\r\nHost: files.sample.test\r\n" + c.headers + "\r\n";
        const RawAnswer a = Exchange(service->Port(), request);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.body);
    }
}

TEST_F(SampleServiceTest, BehavioursChangeTheAnswer) {
    const QByteArray text =
        QByteArray("sample text that is long enough to be worth compressing. ").repeated(40);
    service->SetResponse("behave.sample.test", "/*", text);
    const quint16 port = service->Port();

    {
        SampleBehaviour b;
        b.status = 503;
        service->SetBehaviour("behave.sample.test", "/status", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/status"));
        EXPECT_EQ(a.status, 503);
        EXPECT_EQ(a.body, text);
    }
    {
        SampleBehaviour b;
        b.gzip = true;
        service->SetBehaviour("behave.sample.test", "/gzip", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/gzip"));
        EXPECT_EQ(a.Header("Content-Encoding"), "gzip");
        EXPECT_LT(a.body.size(), text.size());
        bool complete = false;
        EXPECT_EQ(Inflate(a.body, &complete), text);
        EXPECT_TRUE(complete);
    }
    {
        SampleBehaviour b;
        b.brokenGzip = true;
        service->SetBehaviour("behave.sample.test", "/broken", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/broken"));
        EXPECT_EQ(a.Header("Content-Encoding"), "gzip");
        bool complete = true;
        // The decoded bytes are not compared: part of them may be right, and what matters is that
        // the stream does not reach its end.
        Inflate(a.body, &complete);
        EXPECT_FALSE(complete);
    }
    {
        SampleBehaviour b;
        // The full length is announced and 100 bytes arrive before the connection closes.
        // ReadAnswer then stops because recv returns 0, and not because the body is complete.
        b.closeAfterBytes = 100;
        service->SetBehaviour("behave.sample.test", "/cut", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/cut"));
        EXPECT_EQ(a.Header("Content-Length").toLongLong(), text.size());
        EXPECT_EQ(a.body, text.left(100));
    }
    {
        SampleBehaviour b;
        b.noContentLength = true;
        service->SetBehaviour("behave.sample.test", "/nolength", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/nolength"));
        EXPECT_EQ(a.Header("Content-Length"), "");
        EXPECT_EQ(a.body, text);
    }
    {
        SampleBehaviour b;
        b.endless = true;
        service->SetBehaviour("behave.sample.test", "/endless", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/endless"), 3 * 1024 * 1024);
        EXPECT_EQ(a.Header("Content-Length"), "");
        // The 3 MiB limit counts the head as well, so the body may fall short by the head's size;
        // 1024 bytes are allowed for it.
        EXPECT_GE(a.body.size(), 3 * 1024 * 1024 - 1024);
        EXPECT_TRUE(a.body.startsWith(text));
    }
    {
        SampleBehaviour b;
        b.announcedLength = text.size() + 200000;
        service->SetBehaviour("behave.sample.test", "/announced", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/announced"));
        EXPECT_EQ(a.Header("Content-Length").toLongLong(), text.size() + 200000);
        EXPECT_EQ(a.body.size(), text.size() + 200000);
        EXPECT_TRUE(a.body.startsWith(text));
    }
    {
        SampleBehaviour b;
        // 512 KiB of zeros shrink to under 8 KiB, and no length is announced, so a client learns
        // the real size only by inflating.
        b.gzipZeros = 512 * 1024;
        service->SetBehaviour("behave.sample.test", "/bomb", b);
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/bomb"));
        EXPECT_EQ(a.Header("Content-Encoding"), "gzip");
        EXPECT_EQ(a.Header("Content-Length"), "");
        EXPECT_LT(a.body.size(), 8 * 1024) << "a bomb is small on the wire";
        bool complete = false;
        EXPECT_EQ(Inflate(a.body, &complete), QByteArray(512 * 1024, '\0'));
        EXPECT_TRUE(complete);
    }
    {
        SampleBehaviour b;
        b.delayMs = 300;
        b.chunkBytes = 1000;
        b.chunkDelayMs = 100; // the text is 2320 bytes: three pieces, two pauses
        service->SetBehaviour("behave.sample.test", "/slow", b);
        QElapsedTimer timer;
        timer.start();
        const RawAnswer a = Exchange(port, Get("behave.sample.test", "/slow"));
        // 300 ms before the answer and two pauses of 100 ms make 500; 480 leaves room for timer
        // rounding.
        EXPECT_GE(timer.elapsed(), 480);
        EXPECT_EQ(a.body, text);
    }
}

TEST_F(SampleServiceTest, ServesManyClientsAtOnce) {
    service->SetResponse("many.sample.test", "/*", "parallel answer");
    constexpr int kClients = 100;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // i is captured by value, as the loop changes it while threads run. The threads only count
        // successes, and the checks are made on the test's thread after the joins.
        clients.emplace_back([&, i] {
            const RawAnswer a =
                Exchange(service->Port(), Get("many.sample.test", QStringLiteral("/item/%1").arg(i)));
            if (a.status == 200 && a.body == "parallel answer") ++good;
        });
    }
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(good.load(), kClients);
    EXPECT_EQ(service->Requests().size(), kClients);
}

TEST_F(SampleServiceTest, KeepsConnectionsOpenBetweenWholeAnswers) {
    service->SetResponse("keep.sample.test", "/a", "first");
    service->SetResponse("keep.sample.test", "/b", "second");
    SampleBehaviour cut;
    cut.noContentLength = true;
    service->SetBehaviour("keep.sample.test", "/b", cut);
    service->ResetConnectionCount();
    service->SetConnectionDelay(300);

    const int fd = Connect(service->Port());
    ASSERT_GE(fd, 0);
    // Two requests one after the other, then one whose answer does not tell its length.
    const QByteArray first = Get("keep.sample.test", "/a");
    auto started = std::chrono::steady_clock::now();
    ::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL);
    // Returns as soon as the announced length has arrived, which leaves the connection open for
    // the next request on fd.
    QByteArray raw = ReadAnswer(fd);
    const auto firstMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_TRUE(raw.endsWith("\r\n\r\nfirst")) << raw.constData();
    EXPECT_GE(firstMs, 280) << "the first answer of a connection waits the connection delay";
    started = std::chrono::steady_clock::now();
    ::send(fd, first.constData(), size_t(first.size()), MSG_NOSIGNAL);
    raw = ReadAnswer(fd);
    const auto secondMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_TRUE(raw.endsWith("\r\n\r\nfirst")) << raw.constData();
    EXPECT_TRUE(raw.contains("Connection: keep-alive"));
    // 250 lies below the delay of 300, so a delay applied to this answer too would fail the check.
    EXPECT_LT(secondMs, 250) << "later answers on the same connection do not";

    const QByteArray third = Get("keep.sample.test", "/b");
    ::send(fd, third.constData(), size_t(third.size()), MSG_NOSIGNAL);
    raw = ReadAnswer(fd);
    EXPECT_TRUE(raw.endsWith("\r\n\r\nsecond")) << raw.constData();
    EXPECT_TRUE(raw.contains("Connection: close"));
    char byte;
    // recv gives 0 when the other side has closed in order; a negative result would mean an error.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0) << "an answer without a length ends its connection";
    ::close(fd);
    EXPECT_EQ(service->ConnectionsAccepted(), 1);
    // SetUp does not reset the delay, and the service is shared, so later tests would be slowed
    // without this line.
    service->SetConnectionDelay(0);
}

TEST(SampleServiceLifetime, StopEndsStalledAnswersPromptly) {
    // A service of its own, because Stop would end the one the other tests share.
    SampleService own;
    ASSERT_TRUE(own.Start());
    own.SetResponse("stall.sample.test", "/", "never sent");
    SampleBehaviour stall;
    stall.stall = true;
    own.SetBehaviour("stall.sample.test", "/", stall);

    const int fd = Connect(own.Port());
    ASSERT_GE(fd, 0);
    const QByteArray request = Get("stall.sample.test", "/");
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    // Wait for the headers, so the connection is surely held in the stall.
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);

    QElapsedTimer timer;
    timer.start();
    // fd is still open here, so it is Stop that has to end the held answer and not the client
    // leaving.
    own.Stop();
    EXPECT_LT(timer.elapsed(), 1000);
    ::close(fd);
}

} // namespace

namespace {

TEST_F(SampleServiceTest, ThrottlingAnswersTheFirstRequestsOfAnAddressThenServesIt) {
    service->SetResponse("throttle.sample.test", "/*", "the picture");
    SampleBehaviour b;
    // The first two requests get 429, the status used when throttleStatus is not set, and the
    // third is served. The count is kept per address.
    b.throttleTimes = 2;
    b.retryAfter = "7";
    service->SetBehaviour("throttle.sample.test", "/busy", b);
    const quint16 port = service->Port();

    for (int k = 0; k < 2; ++k) {
        const RawAnswer a = Exchange(port, Get("throttle.sample.test", "/busy"));
        EXPECT_EQ(a.status, 429) << k;
        EXPECT_EQ(a.Header("Retry-After"), "7") << k;
        EXPECT_NE(a.body, "the picture");
    }
    // Another address of the host is not held back by the count of this one.
    EXPECT_EQ(Exchange(port, Get("throttle.sample.test", "/other")).status, 200);
    const RawAnswer third = Exchange(port, Get("throttle.sample.test", "/busy"));
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, "the picture");
    EXPECT_TRUE(third.Header("Retry-After").isEmpty());

    // Throttled requests are counted as well: two refused and one served make 3. The host is
    // matched without regard to case.
    EXPECT_EQ(service->RequestCount("throttle.sample.test", "/busy"), 3);
    EXPECT_EQ(service->RequestCount("THROTTLE.sample.test", "/other"), 1);
    EXPECT_EQ(service->RequestCount("throttle.sample.test", "/never"), 0);

    // 503 and no Retry-After line when none is given.
    b.throttleStatus = 503;
    b.retryAfter.clear();
    service->SetBehaviour("throttle.sample.test", "/down", b);
    const RawAnswer down = Exchange(port, Get("throttle.sample.test", "/down"));
    EXPECT_EQ(down.status, 503);
    EXPECT_TRUE(down.Header("Retry-After").isEmpty());
}

TEST_F(SampleServiceTest, CountsTheMostRequestsOpenAtOnceToEachHost) {
    service->SetResponse("open.sample.test", "/*", "x");
    service->SetResponse("calm.sample.test", "/*", "y");
    SampleBehaviour slow;
    // The delay keeps the three requests open together; without it one could be finished before
    // the next arrives, and the peak would be below 3.
    slow.delayMs = 300;
    service->SetBehaviour("open.sample.test", "/*", slow);
    const quint16 port = service->Port();

    std::vector<std::thread> clients;
    for (int k = 0; k < 3; ++k)
        clients.emplace_back(
            [port, k] { Exchange(port, Get("open.sample.test", QStringLiteral("/%1").arg(k))); });
    for (std::thread& t : clients)
        t.join();
    // One after the other: never more than one open.
    for (int k = 0; k < 3; ++k)
        Exchange(port, Get("calm.sample.test", QStringLiteral("/%1").arg(k)));

    EXPECT_EQ(service->MaxOpenRequests("open.sample.test"), 3);
    EXPECT_EQ(service->MaxOpenRequests("calm.sample.test"), 1);
    EXPECT_EQ(service->MaxOpenRequests("nobody.sample.test"), 0);
    // Clearing the records also resets the peak of open requests, which the last check shows.
    service->ClearRequests();
    EXPECT_EQ(service->MaxOpenRequests("open.sample.test"), 0);
}

} // namespace
