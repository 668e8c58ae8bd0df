#pragma once
// Runs the registered benchmarks, then prints each measured/baseline pair of
// items per second as a ratio ("ratio <name>: X.XX").

#include <benchmark/benchmark.h>

#include "support/RatioReporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace netbench {

// pairs: {label, measured benchmark name, baseline benchmark name}
inline int RunWithRatios(int argc, char** argv,
                         const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) {
    benchsupport::RatioReporter reporter;
    benchsupport::RunAll(argc, argv, reporter);
    auto rate = [&](const std::string& name) {
        auto it = reporter.counters.find(name);
        if (it == reporter.counters.end() || !it->second.count("items_per_second")) return 0.0;
        return it->second.at("items_per_second");
    };
    for (const auto& [label, names] : pairs) {
        double m = rate(names.first), b = rate(names.second);
        if (m <= 0 || b <= 0) continue;
        std::printf("ratio %s: %.2f (%.0f/s against %.0f/s; %.1f ns against %.1f ns a packet)\n", label.c_str(), m / b,
                    m, b, 1e9 / m, 1e9 / b);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace netbench
