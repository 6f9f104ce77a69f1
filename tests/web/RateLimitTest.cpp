// The run-wide cap on received bytes: its RATE texts, and transfers through the sample service
// held to it together. Only lower bounds on time are asserted: a busy machine is slower, never faster.
#include "samplesites/SampleService.h"
#include "support/KeptAnswerClient.h"
#include "web/RateLimit.h"
#include "web/URLSource2.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RateText, ParsesWholeAndDecimalNumbersWith1024BasedSuffixes) {
    struct Case {
        const char* text;
        std::optional<int64_t> bytes;
    };
    const Case cases[] = {
        {"0", 0},
        {"500", 500},
        {"100k", 100 * 1024},
        {"100K", 100 * 1024},
        {"1M", 1024 * 1024},
        {"2m", 2 * 1024 * 1024},
        {"1.5M", 1536 * 1024},
        {" 64k ", 64 * 1024},
        {"1024M", int64_t(1024) * 1024 * 1024},
        {"1025M", std::nullopt},
        {"", std::nullopt},
        {"k", std::nullopt},
        {"-1", std::nullopt},
        {"10G", std::nullopt},
        {"10kb", std::nullopt},
        {"1e3", std::nullopt},
        {"0.1", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RateLimit::ParseRate(QLatin1String(c.text)), c.bytes) << '"' << c.text << '"';
}

TEST(RateText, ReadsBackAsTheSameRate) {
    for (const int64_t rate : {int64_t(0), int64_t(1), int64_t(1000), int64_t(1024), int64_t(1536), int64_t(102400),
                               int64_t(3) * 1024 * 1024, RateLimit::kHighestRate}) {
        EXPECT_EQ(RateLimit::ParseRate(RateLimit::RateText(rate)), rate) << RateLimit::RateText(rate).toStdString();
    }
    EXPECT_EQ(RateLimit::RateText(100 * 1024), QStringLiteral("100k"));
    EXPECT_EQ(RateLimit::RateText(2 * 1024 * 1024), QStringLiteral("2M"));
}

class RateLimitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new SampleService();
        ASSERT_TRUE(service->Start());
        SetProxy(service->ProxyUrl());
        service->SetResponse("rate.sample.test", "/300k", QByteArray(300 * 1024, 'r'), "application/octet-stream");
        for (int i = 0; i < 3; ++i)
            service->SetResponse("rate.sample.test", QStringLiteral("/100k-%1").arg(i), QByteArray(100 * 1024, 'r'),
                                 "application/octet-stream");
    }
    static void TearDownTestSuite() {
        SetProxy(QString());
        delete service;
        service = nullptr;
    }
    void TearDown() override { RateLimit::SetBytesPerSecond(0); }

    static bool Fetch(const QString& url, const QString& savePath = QString()) {
        ST_URLREQUEST req(url, savePath, 30000);
        KeptAnswerClient src;
        return src.Fetch(req);
    }
    static inline SampleService* service = nullptr;
};

TEST_F(RateLimitTest, OneTransferIsHeldToTheCap) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("300k.bin"));
    RateLimit::SetBytesPerSecond(100 * 1024);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(Fetch(QStringLiteral("http://rate.sample.test/300k"), file));
    // 300 KB at 100 KB/s: about 3 s; the bucket may hold a tenth of a second at the start.
    EXPECT_GE(timer.elapsed(), 2000);
    EXPECT_EQ(QFile(file).size(), 300 * 1024) << "the cap slows a picture down, it does not cut it";
}

TEST_F(RateLimitTest, TheCapIsSharedByEveryWorkerNotGivenToEach) {
    RateLimit::SetBytesPerSecond(100 * 1024);
    std::atomic<int> ok{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back([&ok, i] {
            if (Fetch(QStringLiteral("http://rate.sample.test/100k-%1").arg(i))) ++ok;
        });
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(ok.load(), 3);
    // Three workers of 100 KB each at 100 KB/s together: about 3 s, not the 1 s of a cap per transfer.
    EXPECT_GE(timer.elapsed(), 2000);
}

TEST_F(RateLimitTest, ZeroMeansNoCap) {
    RateLimit::SetBytesPerSecond(0);
    EXPECT_EQ(RateLimit::BytesPerSecond(), 0);
    QElapsedTimer timer;
    timer.start();
    // A gigabyte would take hours at any cap a test could name.
    RateLimit::Take(int64_t(1) << 30);
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(Fetch(QStringLiteral("http://rate.sample.test/300k")));
}

TEST_F(RateLimitTest, AStopEndsTheWaitForTheCap) {
    RateLimit::SetBytesPerSecond(1024); // 300 KB would take five minutes
    std::atomic<bool> stop{false};
    QTemporaryDir dir;
    bool fetched = true;
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        TransferStopScope scope([&stop] { return stop.load(); });
        fetched = Fetch(QStringLiteral("http://rate.sample.test/300k"), dir.filePath(QStringLiteral("x.bin")));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    worker.join();
    EXPECT_LT(timer.elapsed(), 20000) << "the stop, not the cap, ended the transfer";
    // A picture about to arrive may still be finished after a stop; never half of one.
    const QString file = dir.filePath(QStringLiteral("x.bin"));
    if (fetched)
        EXPECT_EQ(QFile(file).size(), 300 * 1024);
    else
        EXPECT_FALSE(QFile::exists(file));
}

TEST_F(RateLimitTest, TheCapHoldsWhileARunStops) {
    // 300 KB at 100 KB/s: 3 s. A stop after 0.3 s ends the transfer at the end of its grace; the
    // rest must not rush in uncapped meanwhile (which would complete the picture at once).
    RateLimit::SetBytesPerSecond(100 * 1024);
    std::atomic<bool> stop{false};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("capped.bin"));
    bool fetched = true;
    QElapsedTimer timer;
    timer.start();
    std::thread worker([&] {
        TransferStopScope scope([&stop] { return stop.load(); });
        fetched = Fetch(QStringLiteral("http://rate.sample.test/300k"), file);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    worker.join();
    EXPECT_FALSE(fetched) << "the picture did not arrive in full";
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_GE(timer.elapsed(), 900) << "the grace after the stop was kept";
    EXPECT_LT(timer.elapsed(), 2000) << "and the stop ended the transfer";
}

} // namespace
