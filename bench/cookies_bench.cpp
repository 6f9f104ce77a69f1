// Loading cookies.txt at start-up: how the time grows with the number of cookies, when they
// belong to one site and when they are spread over many sites (as a browser export is).
#include "web/CookieStore.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

namespace {

void WriteCookies(const QString& folder, int count, int sites) {
    const QByteArray later = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400);
    QByteArray file = "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < count; ++i) {
        file += ".site" + QByteArray::number(i % sites) + ".test\tTRUE\t/\tFALSE\t" + later + "\tname" +
                QByteArray::number(i) + "\tvalue" + QByteArray::number(i) + "\n";
    }
    QFile out(folder + QStringLiteral("/cookies.txt"));
    if (out.open(QIODevice::WriteOnly)) out.write(file);
}

void BM_LoadCookies(benchmark::State& state) {
    QTemporaryDir dir;
    const int count = int(state.range(0));
    const int sites = int(state.range(1));
    WriteCookies(dir.path(), count, sites);
    for (auto _ : state) {
        CookieStore::Instance().Load(dir.path());
    }
    state.SetComplexityN(count);
    state.counters["cookies"] = count;
    CookieStore::Instance().Clear();
}

} // namespace

// Second argument: the number of sites the cookies are spread over.
BENCHMARK(BM_LoadCookies)
    ->ArgsProduct({{1250, 2500, 5000, 10000, 20000}, {1, 1000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
