// Drives the download engine's worker pool against the sample service: N pictures of S bytes,
// each answered after L ms, downloaded with T threads. Prints the wall time, its ratio to the
// ideal ceil(N/T) x L, and the peak memory of the process. With --aria2c it then lets aria2c
// fetch the same addresses through the same proxy with -j T and prints the time ratio.
//
//   download_bench_driver [--count N] [--size BYTES] [--latency MS] [--threads T] [--aria2c]
//                         [--dir FOLDER]   (where the pictures go; default: a temporary folder)

#include "BenchSupport.h"
#include "app/CorvaneDlg.h"
#include "app/HeadlessView.h"
#include "download/DownProc.h"
#include "samplesites/SampleService.h"
#include "web/URLSource2.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

const QString kHost = QStringLiteral("bench.corvane.test");

long StatusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 1000;
    int size = 100 * 1024;
    int latency = 20;
    int threads = 15;
    bool compareAria = false;
    QString parent;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&] { return i + 1 < args.size() ? args[++i].toInt() : 0; };
        if (a == QLatin1String("--count"))
            count = value();
        else if (a == QLatin1String("--size"))
            size = value();
        else if (a == QLatin1String("--latency"))
            latency = value();
        else if (a == QLatin1String("--threads"))
            threads = value();
        else if (a == QLatin1String("--aria2c"))
            compareAria = true;
        else if (a == QLatin1String("--dir") && i + 1 < args.size())
            parent = args[++i];
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    if (count <= 0 || size <= 0 || latency < 0 || threads < 1 || threads > 15) {
        std::fprintf(stderr, "bad parameters (threads must be 1..15)\n");
        return 2;
    }

    SampleService service;
    if (!service.Start()) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    // One answer and one behaviour for every address of the run: the service's own tables then
    // stay the same size whatever N is, so the peak memory measures the engine.
    QByteArray body(size, 'b');
    body[0] = char(0xFF);
    body[1] = char(0xD8);
    service.SetResponse(kHost, QStringLiteral("/b/*"), body, "image/jpeg");
    SampleBehaviour behaviour;
    behaviour.delayMs = latency;
    service.SetBehaviour(kHost, QStringLiteral("/b/*"), behaviour);
    SetProxy(service.ProxyUrl());

    // The service records every request for tests; a benchmark has no use for the log.
    std::atomic<bool> running{true};
    std::thread logTrimmer([&] {
        while (running) {
            service.ClearRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    QTemporaryDir dir(parent.isEmpty() ? QString() : parent + QStringLiteral("/corvane-bench-XXXXXX"));
    if (!dir.isValid()) return 1;
    // The pool alone, below any front-end: nobody is asked anything.
    Engine engine(nullptr);
    DownloadJob& job = engine.job;
    job.baseFolder = dir.path() + QStringLiteral("/ours/");
    QDir().mkpath(job.baseFolder);
    job.Run().threadCount = uint16_t(threads);
    job.Run().timeoutSeconds = 30;
    for (int i = 0; i < count; ++i) {
        job.items.append({QStringLiteral("http://%1/b/%2.jpg").arg(kHost).arg(i),
                          QStringLiteral("%1.jpg").arg(i), QString(), QString()});
    }

    const long baselineKb = StatusKb("VmHWM:");
    const auto start = std::chrono::steady_clock::now();
    RunWorkerPool(&engine);
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peakKb = StatusKb("VmHWM:");

    const int complete = FilesOfSize(job.baseFolder, size);
    const double idealMs = std::ceil(double(count) / threads) * latency;
    std::printf("pictures=%d size=%d latency_ms=%d threads=%d\n", count, size, latency, threads);
    std::printf("complete_files=%d\n", complete);
    std::printf("wall_ms=%.0f\n", wallMs);
    std::printf("ideal_ms=%.0f\n", idealMs);
    std::printf("ratio=%.3f\n", idealMs > 0 ? wallMs / idealMs : 0.0);
    std::printf("peak_rss_kb=%ld\n", peakKb);
    std::printf("rss_before_run_kb=%ld\n", baselineKb);
    std::fflush(stdout);

    int rc = complete == count ? 0 : 1;
    if (compareAria) {
        const QString aria = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        if (aria.isEmpty()) {
            std::printf("aria2c=absent\n");
        } else {
            const QString target = dir.path() + QStringLiteral("/aria2c");
            const QStringList ariaArgs = Aria2cArguments(job.Urls(), dir.path() + QStringLiteral("/urls.txt"),
                                                         target, threads, service.ProxyUrl());
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const auto ariaStart = std::chrono::steady_clock::now();
            p.start(aria, ariaArgs);
            p.waitForFinished(-1);
            const double ariaMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ariaStart)
                    .count();
            std::printf("aria2c_exit=%d\n", p.exitCode());
            std::printf("aria2c_complete_files=%d\n", FilesOfSize(target, size));
            std::printf("aria2c_wall_ms=%.0f\n", ariaMs);
            std::printf("ours_over_aria2c=%.3f\n", ariaMs > 0 ? wallMs / ariaMs : 0.0);
        }
    }

    running = false;
    logTrimmer.join();
    SetProxy(QString());
    service.Stop();
    return rc;
}
