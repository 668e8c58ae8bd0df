#pragma once
// Console reporter that also keeps each benchmark's time per iteration, so a program can print
// its ratios against a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(bool cpuTime = false) : cpuTime_(cpuTime) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            // Kept under the full name ("BM_X/64/real_time") and the bare one ("BM_X").
            std::string full = r.benchmark_name();
            double t = (cpuTime_ ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime()) /
                       benchmark::GetTimeUnitMultiplier(r.time_unit);
            for (const std::string& name : {full, full.substr(0, full.find('/'))}) {
                times[name] = t;
                for (auto& [key, counter] : r.counters) counters[name][key] = counter.value;
            }
        }
    }

    bool Has(const std::string& name) const { return times.count(name) > 0; }
    // time(name) / time(base); 0 when either is missing.
    double Ratio(const std::string& name, const std::string& base) const {
        if (!Has(name) || !Has(base) || times.at(base) <= 0) return 0;
        return times.at(name) / times.at(base);
    }
    // Prints "<label>: <ratio>x" for time(name) / time(base), when both ran.
    void PrintRatio(const std::string& name, const std::string& base, const std::string& label) const {
        if (double r = Ratio(name, base); r > 0) std::printf("%s: %.2fx\n", label.c_str(), r);
    }

    std::map<std::string, double> times;  // seconds per iteration
    std::map<std::string, std::map<std::string, double>> counters;

private:
    bool cpuTime_;
};

// Runs the benchmarks named on the command line through the reporter, then starts a new
// line for the ratios.
inline void RunAll(int& argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
}

}  // namespace benchsupport
