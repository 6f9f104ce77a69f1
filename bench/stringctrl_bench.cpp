// Walking a page must cost time linear in its items.
//
// Two workloads, each on a page of 1,000 and of 10,000 items:
//   GetBetweenWalk - one consuming GetBetween call per item over the whole page;
//   SplitAndExtract - SplitToArray at the item marker, then consuming extraction
//                     of three values from every piece, as the photo listers do.
// After the runs the program prints, per workload, the time of both pages and
// their ratio; linear cost means a ratio near 10, and the limit is 12.
// Each benchmark runs 5 times, interleaved in random order, unless the command
// line says otherwise; the printed time of a page is the best (lowest) real time
// per walk over those runs, the figure least disturbed by other work on the machine.
// The exit status is 1 when a ratio exceeds the limit.

#include "web/StringCtrl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kSmallPage = 1000;
constexpr int kLargePage = 10000;
constexpr double kRatioLimit = 12.0;

// A photo list page: a head, k items of 117 units each, a tail. Item numbers
// have a fixed width so that both pages have items of the same length and the
// large page is ten times the small one.
QString MakePage(int items) {
    QString page;
    page.reserve(items * 120 + 200);
    page += QStringLiteral("<html><head><title>\u76f8\u518c</title></head><body><ul class=\"list\">");
    for (int i = 0; i < items; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        page += QStringLiteral("<li class=\"pic\"><a href=\"/photo/") + n +
                QStringLiteral("\"><img src=\"http://img.example/s/") + n +
                QStringLiteral(".jpg\" title=\"\u7167\u7247 ") + n +
                QStringLiteral("\" width=\"120\"></a></li>\n");
    }
    page += QStringLiteral("</ul></body></html>");
    return page;
}

void BM_GetBetweenWalk(benchmark::State& state) {
    const int items = int(state.range(0));
    const QString page = MakePage(items);
    const QString start = QStringLiteral("src=\"");
    const QString end = QStringLiteral("\"");
    for (auto _ : state) {
        QString text = page; // shares the page: the first consuming call detaches it
        int found = 0;
        for (;;) {
            QString value = GetBetween(text, start, end, GB_CONSUME);
            if (value.isEmpty()) break;
            benchmark::DoNotOptimize(value);
            ++found;
        }
        if (found != items) state.SkipWithError("wrong item count");
    }
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_SplitAndExtract(benchmark::State& state) {
    const int items = int(state.range(0));
    const QString page = MakePage(items);
    const QString separator = QStringLiteral("<li class=\"pic\">");
    const QString href = QStringLiteral("href=\"");
    const QString src = QStringLiteral("src=\"");
    const QString title = QStringLiteral("title=\"");
    const QString quote = QStringLiteral("\"");
    QStringList pieces;
    for (auto _ : state) {
        const qsizetype n = SplitToArray(pieces, page, separator);
        if (n != items) state.SkipWithError("wrong item count");
        for (qsizetype i = 1; i <= n; ++i) {
            QString piece = pieces[i];
            QString link = GetBetween(piece, href, quote, GB_CONSUME);
            QString picture = GetBetween(piece, src, quote, GB_CONSUME);
            QString name = GetBetween(piece, title, quote, GB_CONSUME);
            benchmark::DoNotOptimize(link);
            benchmark::DoNotOptimize(picture);
            benchmark::DoNotOptimize(name);
        }
    }
    state.SetItemsProcessed(state.iterations() * items);
}

double Lowest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

BENCHMARK(BM_GetBetweenWalk)
    ->ArgName("items")
    ->Arg(kSmallPage)
    ->Arg(kLargePage)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Lowest);
BENCHMARK(BM_SplitAndExtract)
    ->ArgName("items")
    ->Arg(kSmallPage)
    ->Arg(kLargePage)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Lowest);

// Shows the runs (only their statistics when a benchmark was repeated) and
// keeps the time per iteration of every single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
                Keep(run);
            else
                shown.push_back(run);
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
        for (const Run& run : shown) {
            if (run.run_type == Run::RT_Iteration) Keep(run);
        }
    }

    // Prints both page times and their ratio per workload; false when a ratio is too high.
    bool PrintRatios() const {
        const std::string small = "items:" + std::to_string(kSmallPage);
        const std::string large = "items:" + std::to_string(kLargePage);
        bool withinLimit = true;
        std::printf("\nScaling from %d to %d items: best real time per walk, limit ratio <= %.0f\n",
                    kSmallPage, kLargePage, kRatioLimit);
        for (const char* workload : {"BM_GetBetweenWalk", "BM_SplitAndExtract"}) {
            const auto found = m_times.find(workload);
            if (found == m_times.end() || !found->second.count(small) || !found->second.count(large)) {
                std::printf("  %-20s not run\n", workload);
                continue;
            }
            const Times& tSmall = found->second.at(small);
            const Times& tLarge = found->second.at(large);
            const double realSmall = Lowest(tSmall.real);
            const double realLarge = Lowest(tLarge.real);
            const double ratio = realLarge / realSmall;
            const double cpuRatio = Lowest(tLarge.cpu) / Lowest(tSmall.cpu);
            const bool ok = ratio <= kRatioLimit;
            withinLimit = withinLimit && ok;
            std::printf("  %-20s %5d items: %8.1f us   %5d items: %8.1f us   ratio %5.2f  %s"
                        "   (CPU time ratio %5.2f)\n",
                        workload, kSmallPage, realSmall * 1e6, kLargePage, realLarge * 1e6, ratio,
                        ok ? "ok" : "TOO SLOW", cpuRatio);
        }
        std::fflush(stdout);
        return withinLimit;
    }

private:
    struct Times {
        std::vector<double> real; // seconds per iteration
        std::vector<double> cpu;
    };

    void Keep(const Run& run) {
        if (run.error_occurred || run.iterations == 0) return;
        Times& times = m_times[run.run_name.function_name][run.run_name.args];
        times.real.push_back(run.real_accumulated_time / double(run.iterations));
        times.cpu.push_back(run.cpu_accumulated_time / double(run.iterations));
    }

    std::map<std::string, std::map<std::string, Times>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    // Defaults that the command line may override (later flags win).
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions, interleave});
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool withinLimit = reporter.PrintRatios();
    benchmark::Shutdown();
    return withinLimit ? 0 : 1;
}
