#pragma once
// Runs the registered benchmarks, then prints each measured/baseline pair of
// items per second as a ratio ("ratio <name>: X.XX").

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace netbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// pairs: {label, measured benchmark name, baseline benchmark name}
inline int RunWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [label, names] : pairs) {
        auto m = reporter.rates.find(names.first), b = reporter.rates.find(names.second);
        if (m == reporter.rates.end() || b == reporter.rates.end() || b->second <= 0) continue;
        std::printf("ratio %s: %.2f (%.0f/s against %.0f/s)\n", label.c_str(), m->second / b->second, m->second,
                    b->second);
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace netbench
