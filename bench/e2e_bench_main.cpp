// End-to-end download benchmark: the sample service plays a NetEase owner of A albums of P
// pictures of S bytes, answers every request after L ms and the first request of every new
// connection after H ms more (what TCP and TLS set-up cost against a distant server), and
// counts the connections it accepts. corvane-cli lists and downloads the owner through it as
// its proxy with T workers; then curl --parallel --parallel-max T (and aria2c -j T when
// installed) fetch the same picture addresses through the same service. Prints key=value
// lines: times, connections, user and system CPU seconds and peak memory of each program, and
// the ratios.
//
//   e2e_bench_driver --cli PATH [--albums A] [--pictures P] [--size BYTES] [--latency MS]
//                    [--connect-delay MS] [--threads T] [--dir FOLDER] [--no-peers] [--limit-rate RATE]
//                    [--fail-every N] [--repeat R] [--pin CPUS]
//
// With --fail-every N, every Nth picture of each album (the Nth, the 2Nth, ...) answers 404 with
// a short page: a share of failing pictures, which must cost neither a retry pause nor a
// connection.
//
// With --repeat R, each program runs R times, one after the other in turn (corvane-cli, curl,
// aria2c, then again), each time into a fresh folder, and every figure printed is the median of
// the R runs (the file count is the smallest). With --pin CPUS the programs measured run under
// `taskset -c CPUS`; the driver (and so the sample service) is pinned by whoever starts it.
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
#include <algorithm>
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
    double userS = 0; // CPU seconds in the program itself
    double systemS = 0; // CPU seconds in the kernel on its behalf
    double switches = 0; // context switches: the program waited (voluntary) or was preempted
};

// The CPUs the programs measured run on (taskset -c), empty for any.
QString g_pin;

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a program to its end with its output sent to /dev/null unless `keepOutput`, and
// measures its wall time, its CPU time and its own peak memory (not the driver's). taskset
// replaces itself with the program, so the figures are the program's alone.
ChildRun Run(QStringList command, bool keepOutput = false) {
    ChildRun result;
    if (!g_pin.isEmpty()) command = QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), g_pin} + command;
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
    result.userS = Seconds(usage.ru_utime);
    result.systemS = Seconds(usage.ru_stime);
    result.switches = double(usage.ru_nvcsw + usage.ru_nivcsw);
    return result;
}

// The middle value (the mean of the two middle ones for an even count).
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The runs of one program: each figure is their median.
struct Runs {
    std::vector<ChildRun> runs;
    int fewestFiles = -1;
    std::vector<double> connections;
    int worstExit = 0;

    void Add(const ChildRun& run, int files, int connectionsAccepted) {
        runs.push_back(run);
        fewestFiles = fewestFiles < 0 ? files : std::min(fewestFiles, files);
        connections.push_back(connectionsAccepted);
        if (run.exitCode != 0 && (worstExit == 0 || run.exitCode < 0)) worstExit = run.exitCode;
    }
    double Of(double ChildRun::* field) const {
        std::vector<double> v;
        for (const ChildRun& r : runs)
            v.push_back(r.*field);
        return Median(v);
    }
    double WallMs() const { return Of(&ChildRun::wallMs); }
    double UserS() const { return Of(&ChildRun::userS); }
    double SystemS() const { return Of(&ChildRun::systemS); }
    double CpuS() const {
        std::vector<double> v;
        for (const ChildRun& r : runs)
            v.push_back(r.userS + r.systemS);
        return Median(v);
    }
    double PeakKb() const {
        std::vector<double> v;
        for (const ChildRun& r : runs)
            v.push_back(double(r.peakKb));
        return Median(v);
    }
    int Connections() const { return int(std::lround(Median(connections))); }

    // Prints NAME_exit, NAME_files, NAME_ms, NAME_connections, the CPU figures and the peak memory.
    void Print(const char* name) const {
        std::printf("%s_exit=%d\n", name, worstExit);
        std::printf("%s_files=%d\n", name, fewestFiles);
        std::printf("%s_ms=%.0f\n", name, WallMs());
        std::printf("%s_connections=%d\n", name, Connections());
        std::printf("%s_user_s=%.3f\n", name, UserS());
        std::printf("%s_sys_s=%.3f\n", name, SystemS());
        std::printf("%s_cpu_s=%.3f\n", name, CpuS());
        std::printf("%s_peak_rss_kb=%.0f\n", name, PeakKb());
        std::printf("%s_switches=%.0f\n", name, Of(&ChildRun::switches));
    }
};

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
    int failEvery = 0, repeat = 1;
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
        else if (a == QLatin1String("--repeat"))
            repeat = number();
        else if (a == QLatin1String("--pin") && i + 1 < args.size())
            g_pin = args[++i];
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
        threads < 1 || threads > 15 || repeat < 1) {
        std::fprintf(stderr, "give --cli PATH; albums, pictures, repeat >= 1, threads 1..15\n");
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
    QDir().mkpath(config);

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

    // A fresh folder for every run (a second run into the same folder would find every picture
    // there), emptied once its pictures are counted so that the memory file system stays small.
    int folderSerial = 0;
    auto freshFolder = [&](const QString& name) {
        const QString folder = dir.path() + QStringLiteral("/%1-%2").arg(name).arg(++folderSerial);
        QDir().mkpath(folder);
        return folder;
    };
    auto countAndRemove = [&](const QString& folder) {
        const int files = FilesOfSize(folder, size);
        QDir(folder).removeRecursively();
        return files;
    };

    QStringList urls;
    int requests = 0;
    Runs corvane;
    auto runCorvane = [&] {
        const QString ours = freshFolder(QStringLiteral("ours"));
        service.ClearRequests();
        service.ResetConnectionCount();
        QStringList command{cli,
                            QStringLiteral("--config-dir"),
                            config,
                            QStringLiteral("--proxy"),
                            service.ProxyUrl(),
                            QStringLiteral("--yes"),
                            QStringLiteral("--save"),
                            ours,
                            QStringLiteral("download"),
                            QStringLiteral("http://photo.163.com/%1/").arg(kOwner)};
        if (!limitRate.isEmpty()) command << QStringLiteral("--limit-rate") << limitRate;
        const ChildRun run = Run(command);
        const int connections = service.ConnectionsAccepted();
        if (urls.isEmpty()) {
            for (const SampleRequest& r : service.Requests()) {
                ++requests;
                if (r.host == kPictureHost) urls << QStringLiteral("http://") + r.host + r.pathAndQuery;
            }
        }
        corvane.Add(run, countAndRemove(ours), connections);
    };

    // curl: every picture address into a config file, one output file each.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    Runs curlRuns;
    auto runCurl = [&] {
        const QString target = freshFolder(QStringLiteral("curl"));
        QFile config(dir.path() + QStringLiteral("/curl.cfg"));
        if (!config.open(QIODevice::WriteOnly)) return;
        for (int i = 0; i < urls.size(); ++i)
            config.write(QStringLiteral("url = \"%1\"\noutput = \"%2/%3.jpg\"\n").arg(urls[i], target).arg(i).toUtf8());
        config.close();
        service.ResetConnectionCount();
        const ChildRun run = Run({curl, QStringLiteral("--silent"), QStringLiteral("--parallel"),
                                  QStringLiteral("--parallel-max"), QString::number(threads), QStringLiteral("--proxy"),
                                  service.ProxyUrl(), QStringLiteral("--config"), config.fileName()});
        curlRuns.Add(run, countAndRemove(target), service.ConnectionsAccepted());
    };

    const QString aria = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
    Runs ariaRuns;
    auto runAria = [&] {
        const QString target = freshFolder(QStringLiteral("aria2c"));
        QStringList command{aria};
        command += Aria2cArguments(urls, dir.path() + QStringLiteral("/urls.txt"), target, threads,
                                   service.ProxyUrl());
        service.ResetConnectionCount();
        const ChildRun run = Run(command);
        ariaRuns.Add(run, countAndRemove(target), service.ConnectionsAccepted());
    };

    const bool withPeers = peers && limitRate.isEmpty();
    for (int r = 0; r < repeat; ++r) {
        runCorvane();
        if (!withPeers) continue;
        if (!curl.isEmpty()) runCurl();
        if (!aria.isEmpty()) runAria();
    }

    std::printf("repeat=%d pin=%s\n", repeat, g_pin.isEmpty() ? "none" : qPrintable(g_pin));
    corvane.Print("corvane");
    std::printf("corvane_requests=%d\n", requests);
    std::fflush(stdout);
    std::printf("expected_files=%d\n", total - failing);
    int rc = corvane.worstExit == (failing > 0 ? 1 : 0) && urls.size() == total ? 0 : 1;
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
        std::printf("corvane_over_wget=%.3f\n", corvane.WallMs() / w.wallMs);
        service.Stop();
        return rc;
    }

    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    if (curl.isEmpty()) {
        std::printf("curl=absent\n");
    } else {
        curlRuns.Print("curl");
        std::printf("curl_over_ideal=%.3f\n", ratio(curlRuns.WallMs(), idealMs));
        std::printf("corvane_over_curl=%.3f\n", ratio(corvane.WallMs(), curlRuns.WallMs()));
        std::printf("corvane_cpu_over_curl=%.3f\n", ratio(corvane.CpuS(), curlRuns.CpuS()));
        std::printf("corvane_rss_over_curl=%.3f\n", ratio(corvane.PeakKb(), curlRuns.PeakKb()));
    }
    if (aria.isEmpty()) {
        std::printf("aria2c=absent\n");
    } else {
        ariaRuns.Print("aria2c");
        std::printf("corvane_over_aria2c=%.3f\n", ratio(corvane.WallMs(), ariaRuns.WallMs()));
        std::printf("corvane_cpu_over_aria2c=%.3f\n", ratio(corvane.CpuS(), ariaRuns.CpuS()));
        std::printf("corvane_rss_over_aria2c=%.3f\n", ratio(corvane.PeakKb(), ariaRuns.PeakKb()));
    }
    service.Stop();
    return rc;
}
