#pragma once
// What the analysis benchmarks share: the pessimistic preset's workspace of
// 600 months over the program's data files, and a reporter that keeps each
// benchmark's real time for the ratios printed at the end.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "model/datafile.h"
#include "model/presets.h"

inline const TModelWorkspace& PessimisticWorkspace()
{
    static const TModelWorkspace workspace = [] {
        TModelWorkspace w;
        ApplyPreset(w, TPreset::Pessimistic);
        const std::filesystem::path data = std::filesystem::path(VELMORA_SOURCE_DIR) / "data";
        LoadHistoryFiles(data.string(), w, '.');
        w.MonthCount = MaxMonthCount;
        return w;
    }();
    return workspace;
}

// The optimistic preset's workspace over the program's data files with the
// period of a default hindcast: what the calibration benchmarks fit.
inline const TModelWorkspace& HindcastWorkspace()
{
    static const TModelWorkspace workspace = [] {
        TModelWorkspace w;
        ApplyPreset(w, TPreset::Optimistic);
        ApplyPreset(w, TPreset::UserDefined);
        LoadHistoryFiles((std::filesystem::path(VELMORA_SOURCE_DIR) / "data").string(), w, '.');
        w.MonthCount = DefaultHindcastMonths;
        return w;
    }();
    return workspace;
}

// Remembers the real time and the CPU time of each benchmark for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    struct TTimes {
        double Wall = 0; // in the benchmark's unit
        double Cpu = 0;  // the same; the whole process's with MeasureProcessCPUTime
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                Times[run.benchmark_name()] = run.GetAdjustedRealTime();
                CpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
                for (const auto& [name, counter] : run.counters)
                    Counters[run.benchmark_name()][name] = counter.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The times of the first benchmark whose name starts with prefix
    // ("BM_Ensemble/threads:1/"); zeros when none ran.
    TTimes Find(const std::string& prefix) const
    {
        for (const auto& [name, time] : Times)
            if (name.rfind(prefix, 0) == 0)
                return {time, CpuTimes.at(name)};
        return {};
    }
    // The real time of the benchmark called name, in its unit; 0 when it did not run.
    double Time(const std::string& name) const
    {
        const auto it = Times.find(name);
        return it != Times.end() ? it->second : 0.0;
    }
    std::map<std::string, double> Times;
    std::map<std::string, double> CpuTimes;
    std::map<std::string, std::map<std::string, double>> Counters; // each benchmark's counters by name
};
