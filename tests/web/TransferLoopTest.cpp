// Many fetches on one thread: each is answered once, as Fetch would answer it alone.
#include "web/TransferLoop.h"

#include "samplesites/SampleService.h"
#include "web/ClientSettings.h"
#include "web/CookieStore.h"
#include "web/HostGate.h"
#include "web/TransferStop.h"
#include "web/URLSource2.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("loop.sample.test");

QByteArray Picture(int k) {
    QByteArray bytes(20000 + k, char('a' + k % 26));
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    return bytes;
}

QString Path(int k) {
    return QStringLiteral("/p/%1.jpg").arg(k);
}

class TransferLoopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = new SampleService();
        ASSERT_TRUE(service->Start());
        SetProxy(service->ProxyUrl());
        for (int k = 0; k < 16; ++k)
            service->SetResponse(kHost, Path(k), Picture(k), "image/jpeg");
    }
    static void TearDownTestSuite() {
        SetProxy(QString());
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        service->ClearRequests();
        service->ClearBehaviours();
        CookieStore::Instance().Clear();
        HostGate::ResetForTests();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { HostGate::ResetForTests(); }

    // Fetches pictures 0..count-1 on a loop of this thread; their answers by picture.
    std::map<int, WebResponse> FetchAll(int count, uint32_t timeoutMs = 10000,
                                        std::chrono::milliseconds limit = 20s) {
        std::vector<std::unique_ptr<ST_URLREQUEST>> requests;
        std::map<int, WebResponse> answers;
        std::map<int, int> calls;
        TransferLoop loop;
        for (int k = 0; k < count; ++k) {
            requests.push_back(std::make_unique<ST_URLREQUEST>(QStringLiteral("http://") + kHost + Path(k),
                                                               Target(k), timeoutMs));
            requests.back()->nRetryDelay = 0;
            loop.Start(*requests.back(), FETCH_CACHED, [&, k](WebResponse& answer) {
                EXPECT_EQ(std::this_thread::get_id(), thread) << "answered on the loop's thread";
                ++calls[k];
                answers[k] = answer;
            });
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (loop.Count() > 0 && std::chrono::steady_clock::now() < deadline)
            loop.Run(100ms);
        EXPECT_EQ(loop.Count(), 0u) << "every fetch was answered";
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(calls[k], 1) << k;
        return answers;
    }
    QString Target(int k) const { return dir.filePath(QStringLiteral("%1.jpg").arg(k)); }
    QByteArray Saved(int k) const {
        QFile f(Target(k));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    static inline SampleService* service = nullptr;
    QTemporaryDir dir;
    const std::thread::id thread = std::this_thread::get_id();
};

TEST_F(TransferLoopTest, ManyFetchesRunSideBySideAndEachIsSavedAndAnsweredOnce) {
    SampleBehaviour slow;
    slow.delayMs = 150;
    service->SetBehaviour(kHost, QStringLiteral("/p/*"), slow);
    const std::map<int, WebResponse> answers = FetchAll(12);
    EXPECT_GE(service->MaxOpenRequests(kHost), 6) << "the transfers ran side by side";
    for (int k = 0; k < 12; ++k) {
        ASSERT_TRUE(answers.count(k)) << k;
        EXPECT_TRUE(answers.at(k).ok) << k << " " << answers.at(k).failure.reason.toStdString();
        EXPECT_EQ(answers.at(k).savedBytes, quint64(Picture(k).size())) << k;
        EXPECT_EQ(Saved(k), Picture(k)) << k;
    }
    EXPECT_EQ(Files().size(), 12);
}

TEST_F(TransferLoopTest, TheHostsLimitHoldsForTheLoopsTransfers) {
    HostGate::SetLimits(HostLimits{2, 0});
    SampleBehaviour slow;
    slow.delayMs = 60;
    service->SetBehaviour(kHost, QStringLiteral("/p/*"), slow);
    const std::map<int, WebResponse> answers = FetchAll(8);
    EXPECT_EQ(service->MaxOpenRequests(kHost), 2);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(answers.at(k).ok) << k;
}

TEST_F(TransferLoopTest, AThrottledPictureIsAskedAgainOnceItsHostsPauseIsOver) {
    HostGate::SetWaitScaleForTests(0.01);
    SampleBehaviour throttled;
    throttled.throttleTimes = 2;
    throttled.retryAfter = "3";
    service->SetBehaviour(kHost, Path(1), throttled);
    const std::map<int, WebResponse> answers = FetchAll(3);
    EXPECT_EQ(service->RequestCount(kHost, Path(1)), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(answers.at(k).ok) << k;
        EXPECT_EQ(Saved(k), Picture(k)) << k;
    }
}

TEST_F(TransferLoopTest, AStalledTransferFailsOnItsOwnTimeoutAndHoldsNoOther) {
    SampleBehaviour stall;
    stall.stall = true;
    stall.closeAfterBytes = 100;
    service->SetBehaviour(kHost, Path(0), stall);
    const std::map<int, WebResponse> answers = FetchAll(4, 700);
    EXPECT_FALSE(answers.at(0).ok);
    EXPECT_EQ(answers.at(0).failure.kind, FailureKind::Timeout) << answers.at(0).failure.reason.toStdString();
    for (int k = 1; k < 4; ++k)
        EXPECT_TRUE(answers.at(k).ok) << k;
    EXPECT_EQ(Files(), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
}

TEST_F(TransferLoopTest, AStopEndsTheTransfersAfterTheirGraceAndTheWaitingOnesAtOnce) {
    // Picture 0 sends a little and then nothing; the others wait for the host's only slot.
    HostGate::SetLimits(HostLimits{1, 0});
    SampleBehaviour stall;
    stall.stall = true;
    stall.closeAfterBytes = 100;
    service->SetBehaviour(kHost, Path(0), stall);
    std::atomic<bool> stop{false};
    TransferStopScope scope([&stop] { return stop.load(); });
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    const std::map<int, WebResponse> answers = FetchAll(3, 10000, 5s);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FALSE(answers.at(k).ok) << k;
        EXPECT_EQ(answers.at(k).failure.kind, FailureKind::Stopped) << k;
    }
    EXPECT_EQ(service->RequestCount(kHost, Path(1)), 0) << "nothing new starts after a stop";
    EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
}

} // namespace
