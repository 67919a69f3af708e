// Programs timed with Google Benchmark join the bench table: each run is reported as usual and
// then printed as a row, its time per iteration; a row may be set beside another run's time.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench_table.h"

namespace bench_table {

class TableReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_.emplace_back(run.benchmark_name(),
                                    run.GetAdjustedRealTime() /
                                        benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
    // Seconds per iteration of the run of that name, or 0.
    double seconds(const std::string& name) const {
        for (const auto& [kept, time] : times_)
            if (kept == name) return time;
        return 0;
    }
    const std::vector<std::pair<std::string, double>>& times() const { return times_; }

  private:
    std::vector<std::pair<std::string, double>> times_;
};

// A row of a run compared with another: its name in the table, the run's and the other's name.
struct Comparison {
    std::string what, ours, other, goal;
};

// Runs the program's benchmarks and prints the table's heading and one row per run (its name
// after `prefix`), then the comparisons.
inline int run_benchmarks_as_rows(int argc, char** argv, const std::string& prefix,
                                  const std::vector<Comparison>& comparisons = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_heading();
    for (const auto& [name, seconds] : reporter.times())
        print_row(prefix + name, time_text(seconds), "-", -1, -1, "-");
    for (const Comparison& c : comparisons) {
        const double ours = reporter.seconds(c.ours), other = reporter.seconds(c.other);
        if (ours > 0 && other > 0)
            print_row(c.what, time_text(ours), c.other + ": " + time_text(other), other / ours, -1,
                      c.goal);
    }
    return 0;
}

} // namespace bench_table
