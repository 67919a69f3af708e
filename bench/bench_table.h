// The one table `./run bench` prints. Every benchmark prints its heading and its rows here, on
// standard output, each line beginning with "| "; `./run bench` gathers them, the heading once.
// The columns: what is measured, our time, the time of what it is compared with, the ratio of
// the two (above 1: ours is faster), the ratio to the ceiling where there is one (a plain write
// of the same bytes, above 0.9 meets its goal), and the goal.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench_table {

inline void print_heading() {
    std::printf("| %-32s | %-12s | %-30s | %-7s | %-13s | %-14s |\n", "what", "ours",
                "compared with", "ratio", "ceiling ratio", "goal");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(14, '-').c_str(),
                std::string(32, '-').c_str(), std::string(9, '-').c_str(),
                std::string(15, '-').c_str(), std::string(16, '-').c_str());
    std::fflush(stdout);
}

// A ratio or ceiling ratio below 0 leaves its cell empty.
inline void print_row(const std::string& what, const std::string& ours, const std::string& other,
                      double ratio, double ceiling_ratio, const std::string& goal) {
    char ratio_text[32], ceiling_text[32];
    if (ratio >= 0)
        std::snprintf(ratio_text, sizeof ratio_text, "%.2fx", ratio);
    else
        std::snprintf(ratio_text, sizeof ratio_text, "-");
    if (ceiling_ratio >= 0)
        std::snprintf(ceiling_text, sizeof ceiling_text, "%.2f", ceiling_ratio);
    else
        std::snprintf(ceiling_text, sizeof ceiling_text, "-");
    std::printf("| %-32s | %-12s | %-30s | %-7s | %-13s | %-14s |\n", what.c_str(), ours.c_str(),
                other.c_str(), ratio_text, ceiling_text, goal.c_str());
    std::fflush(stdout);
}

// A time in the unit that reads best: "21.4 ns", "3.52 ms".
inline std::string time_text(double seconds) {
    char text[32];
    if (seconds < 1e-6)
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    else if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double seconds_of(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs every piece of work once per round, in turn, for `rounds` rounds, so that a change in
// the machine's load falls on all of them alike; the median seconds of each, in order.
inline std::vector<double> interleaved_medians(const std::vector<std::function<void()>>& work,
                                               int rounds) {
    std::vector<std::vector<double>> times(work.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < work.size(); ++i)
            times[i].push_back(seconds_of(work[i]));
    std::vector<double> medians;
    for (const std::vector<double>& t : times)
        medians.push_back(median(t));
    return medians;
}

} // namespace bench_table
