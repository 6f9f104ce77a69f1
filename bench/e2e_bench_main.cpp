// End-to-end download benchmark: the sample service plays a NetEase owner of A albums of P
// pictures of S bytes, answers every request after L ms and the first request of every new
// connection after H ms more (what TCP and TLS set-up cost against a distant server), and
// counts the connections it accepts. corvane-cli lists and downloads the owner through it as
// its proxy with T workers; then curl --parallel --parallel-max T (and aria2c -j T when
// installed) fetch the same picture addresses through the same service. Prints key=value
// lines: times, connections, peak memory of corvane-cli, and the ratios.
//
//   e2e_bench_driver --cli PATH [--albums A] [--pictures P] [--size BYTES] [--latency MS]
//                    [--connect-delay MS] [--threads T] [--dir FOLDER] [--no-peers] [--limit-rate RATE]
//                    [--fail-every N]
//
// With --fail-every N, every Nth picture of each album (the Nth, the 2Nth, ...) answers 404 with
// a short page: a share of failing pictures, which must cost neither a retry pause nor a
// connection.
//
// With --limit-rate, corvane-cli runs with that cap on the whole run, and wget (when installed)
// fetches the pictures one after another with the same cap (its cap holds per transfer), so both
// should take the pictures' bytes divided by the rate. curl is no peer here: the cap of curl 7.88
// lets a fast loopback transfer through at full speed.

#include "BenchSupport.h"
#include "samplesites/SampleService.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

const QString kOwner = QStringLiteral("benchowner");
const QString kPictureHost = QStringLiteral("img5.ph.126.net");

struct ChildRun {
    int exitCode = -1;
    double wallMs = 0;
    long peakKb = 0;
};

// Runs a program to its end with its output sent to /dev/null unless `keepOutput`, and
// measures its wall time and its own peak memory (not the driver's).
ChildRun Run(const QStringList& command, bool keepOutput = false) {
    ChildRun result;
    std::vector<QByteArray> storage;
    for (const QString& a : command)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!keepOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKb = usage.ru_maxrss;
    return result;
}

// The owner as the NetEase pages tell it: the album page names the album-list script, which
// names each album's photo-list script, which names the pictures.
void ServeOwner(SampleService& service, int albums, int pictures, const QByteArray& picture, int latency,
                int failEvery) {
    const QString listScript = QStringLiteral("/%1/albums.js").arg(kOwner);
    service.SetResponse(QStringLiteral("photo.163.com"), QStringLiteral("/%1/").arg(kOwner),
                        QStringLiteral("<html><head><script>window.UD = { photo163HostName:'%1', "
                                       "hostId:'1', albumUrl : 'http://s1.ph.126.net%2', visitorName:'' };"
                                       "</script></head><body></body></html>")
                            .arg(kOwner, listScript)
                            .toLatin1(),
                        "text/html; charset=GBK");
    QByteArray list = "var g_a$1d=[";
    for (int a = 1; a <= albums; ++a) {
        list += QStringLiteral("{id:%1,name:'album %1',s:0,desc:'',st:1,au:0,count:%2,t:1369440000000,"
                               "curl:'5/%3/%1/cover.jpg',purl:'s1.ph.126.net/%3/photos/%1.js',"
                               "dmt:1369526400000,alc:0}")
                    .arg(a)
                    .arg(pictures)
                    .arg(kOwner)
                    .toLatin1();
        list += a < albums ? ",\n" : "";
        QByteArray photos = "var g_p$=[";
        for (int k = 1; k <= pictures; ++k) {
            photos += QStringLiteral("{id:%1%2,s:0,ourl:'5/%3/%1/%2.jpg',ow:800,oh:600,desc:'p%1_%2',"
                                     "t:1369440001000}")
                          .arg(a)
                          .arg(k)
                          .arg(kOwner)
                          .toLatin1();
            photos += k < pictures ? ",\n" : "";
        }
        photos += "];\n";
        service.SetResponse(QStringLiteral("s1.ph.126.net"),
                            QStringLiteral("/%1/photos/%2.js").arg(kOwner).arg(a), photos,
                            "application/x-javascript; charset=GBK");
    }
    list += "];\n";
    service.SetResponse(QStringLiteral("s1.ph.126.net"), listScript, list,
                        "application/x-javascript; charset=GBK");
    // One answer for every picture: the service's tables stay small whatever A x P is.
    service.SetResponse(kPictureHost, QStringLiteral("/%1/*").arg(kOwner), picture, "image/jpeg");

    SampleBehaviour slow;
    slow.delayMs = latency;
    for (const QString& host :
         {QStringLiteral("photo.163.com"), QStringLiteral("s1.ph.126.net"), kPictureHost})
        service.SetBehaviour(host, QStringLiteral("/*"), slow);

    if (failEvery <= 0) return;
    SampleBehaviour missing = slow;
    missing.status = 404;
    for (int a = 1; a <= albums; ++a)
        for (int k = failEvery; k <= pictures; k += failEvery) {
            const QString path = QStringLiteral("/%1/%2/%3.jpg").arg(kOwner).arg(a).arg(k);
            service.SetResponse(kPictureHost, path, "<html><body>404 Not Found</body></html>", "text/html");
            service.SetBehaviour(kPictureHost, path, missing);
        }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int albums = 1, pictures = 1000, size = 100 * 1024, latency = 20, connectDelay = 40, threads = 15;
    int failEvery = 0;
    bool peers = true;
    QString cli, parent, limitRate;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto number = [&] { return i + 1 < args.size() ? args[++i].toInt() : -1; };
        if (a == QLatin1String("--albums"))
            albums = number();
        else if (a == QLatin1String("--pictures"))
            pictures = number();
        else if (a == QLatin1String("--size"))
            size = number();
        else if (a == QLatin1String("--latency"))
            latency = number();
        else if (a == QLatin1String("--connect-delay"))
            connectDelay = number();
        else if (a == QLatin1String("--threads"))
            threads = number();
        else if (a == QLatin1String("--fail-every"))
            failEvery = number();
        else if (a == QLatin1String("--no-peers"))
            peers = false;
        else if (a == QLatin1String("--cli") && i + 1 < args.size())
            cli = args[++i];
        else if (a == QLatin1String("--dir") && i + 1 < args.size())
            parent = args[++i];
        else if (a == QLatin1String("--limit-rate") && i + 1 < args.size())
            limitRate = args[++i];
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(a));
            return 2;
        }
    }
    if (cli.isEmpty() || albums < 1 || pictures < 1 || size < 2 || latency < 0 || connectDelay < 0 || failEvery < 0 ||
        threads < 1 || threads > 15) {
        std::fprintf(stderr, "give --cli PATH; albums, pictures >= 1, threads 1..15\n");
        return 2;
    }
    const int total = albums * pictures;
    // Pictures answering 404: the run saves the others and ends incomplete (exit 1).
    const int failing = failEvery > 0 ? albums * (pictures / failEvery) : 0;

    SampleService service;
    if (!service.Start()) {
        std::fprintf(stderr, "the sample service did not start\n");
        return 1;
    }
    QByteArray picture(size, 'b');
    picture[0] = char(0xFF);
    picture[1] = char(0xD8);
    ServeOwner(service, albums, pictures, picture, latency, failEvery);
    service.SetConnectionDelay(connectDelay);

    QTemporaryDir dir(parent.isEmpty() ? QString() : parent + QStringLiteral("/corvane-e2e-XXXXXX"));
    if (!dir.isValid()) return 1;
    const QString config = dir.path() + QStringLiteral("/config");
    const QString ours = dir.path() + QStringLiteral("/ours");
    QDir().mkpath(config);
    QDir().mkpath(ours);

    // The worker count is one of the site's settings, kept in soft.dat.
    if (Run({cli, QStringLiteral("--config-dir"), config, QStringLiteral("--site"), QStringLiteral("netease"),
             QStringLiteral("--threads"), QString::number(threads), QStringLiteral("settings")})
            .exitCode != 0) {
        std::fprintf(stderr, "corvane-cli settings failed\n");
        return 1;
    }

    const double idealMs = std::ceil(double(total) / threads) * latency + connectDelay;
    std::printf(
        "albums=%d pictures_per_album=%d pictures=%d size=%d latency_ms=%d connect_delay_ms=%d threads=%d\n",
        albums, pictures, total, size, latency, connectDelay, threads);
    std::printf("ideal_ms=%.0f\n", idealMs);

    service.ClearRequests();
    service.ResetConnectionCount();
    QStringList corvaneCommand{cli,     QStringLiteral("--config-dir"), config, QStringLiteral("--proxy"),
                               service.ProxyUrl(), QStringLiteral("--yes"),        QStringLiteral("--save"),
                               ours,    QStringLiteral("download"), QStringLiteral("http://photo.163.com/%1/").arg(kOwner)};
    if (!limitRate.isEmpty()) corvaneCommand << QStringLiteral("--limit-rate") << limitRate;
    const ChildRun corvane = Run(corvaneCommand);
    const int corvaneConnections = service.ConnectionsAccepted();
    QStringList urls;
    int requests = 0;
    for (const SampleRequest& r : service.Requests()) {
        ++requests;
        if (r.host == kPictureHost) urls << QStringLiteral("http://") + r.host + r.pathAndQuery;
    }
    std::printf("corvane_exit=%d\n", corvane.exitCode);
    std::printf("corvane_files=%d\n", FilesOfSize(ours, size));
    std::printf("corvane_requests=%d\n", requests);
    std::printf("corvane_ms=%.0f\n", corvane.wallMs);
    std::printf("corvane_connections=%d\n", corvaneConnections);
    std::printf("corvane_peak_rss_kb=%ld\n", corvane.peakKb);
    std::fflush(stdout);
    std::printf("expected_files=%d\n", total - failing);
    int rc = corvane.exitCode == (failing > 0 ? 1 : 0) && urls.size() == total ? 0 : 1;
    if (!peers) return rc;

    if (!limitRate.isEmpty()) {
        const QString wget = QStandardPaths::findExecutable(QStringLiteral("wget"));
        if (wget.isEmpty()) {
            std::printf("wget=absent\n");
            return rc;
        }
        QFile list(dir.path() + QStringLiteral("/wget-urls.txt"));
        if (!list.open(QIODevice::WriteOnly)) return 1;
        list.write(urls.join(QLatin1Char('\n')).toUtf8() + '\n');
        list.close();
        const QString target = dir.path() + QStringLiteral("/wget");
        const ChildRun w = Run({wget, QStringLiteral("--quiet"), QStringLiteral("--limit-rate=") + limitRate,
                                QStringLiteral("--execute=use_proxy=on"),
                                QStringLiteral("--execute=http_proxy=") + service.ProxyUrl(),
                                QStringLiteral("--directory-prefix=") + target,
                                QStringLiteral("--input-file=") + list.fileName()});
        std::printf("wget_exit=%d\n", w.exitCode);
        std::printf("wget_files=%d\n", FilesOfSize(target, size));
        std::printf("wget_ms=%.0f\n", w.wallMs);
        std::printf("corvane_over_wget=%.3f\n", corvane.wallMs / w.wallMs);
        service.Stop();
        return rc;
    }

    // curl: every picture address into a config file, one output file each.
    const QString curlDir = dir.path() + QStringLiteral("/curl");
    QDir().mkpath(curlDir);
    QFile curlConfig(dir.path() + QStringLiteral("/curl.cfg"));
    if (!curlConfig.open(QIODevice::WriteOnly)) return 1;
    for (int i = 0; i < urls.size(); ++i)
        curlConfig.write(
            QStringLiteral("url = \"%1\"\noutput = \"%2/%3.jpg\"\n").arg(urls[i], curlDir).arg(i).toUtf8());
    curlConfig.close();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("curl=absent\n");
    } else {
        service.ResetConnectionCount();
        QStringList curlCommand{curl, QStringLiteral("--silent")};
        if (limitRate.isEmpty())
            curlCommand << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QString::number(threads);
        else
            curlCommand << QStringLiteral("--limit-rate") << limitRate;
        curlCommand << QStringLiteral("--proxy") << service.ProxyUrl() << QStringLiteral("--config")
                    << curlConfig.fileName();
        const ChildRun c = Run(curlCommand);
        std::printf("curl_exit=%d\n", c.exitCode);
        std::printf("curl_files=%d\n", FilesOfSize(curlDir, size));
        std::printf("curl_ms=%.0f\n", c.wallMs);
        std::printf("curl_connections=%d\n", service.ConnectionsAccepted());
        std::printf("curl_over_ideal=%.3f\n", c.wallMs / idealMs);
        std::printf("corvane_over_curl=%.3f\n", corvane.wallMs / c.wallMs);
    }

    const QString aria = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    if (aria.isEmpty()) {
        std::printf("aria2c=absent\n");
    } else {
        const QString target = dir.path() + QStringLiteral("/aria2c");
        QStringList command{aria};
        command += Aria2cArguments(urls, dir.path() + QStringLiteral("/urls.txt"), target, threads,
                                   service.ProxyUrl());
        service.ResetConnectionCount();
        const ChildRun a = Run(command);
        std::printf("aria2c_exit=%d\n", a.exitCode);
        std::printf("aria2c_files=%d\n", FilesOfSize(target, size));
        std::printf("aria2c_ms=%.0f\n", a.wallMs);
        std::printf("aria2c_connections=%d\n", service.ConnectionsAccepted());
        std::printf("corvane_over_aria2c=%.3f\n", corvane.wallMs / a.wallMs);
    }
    service.Stop();
    return rc;
}
