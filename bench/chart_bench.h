#pragma once
// Shared by the chart and export benchmarks: their workload, a 600-month
// compare run (preset Pessimistic against the user-defined start) on the
// default data files, and their main, offscreen with the chart fonts.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <string>

#include "charts/chartpaint.h"

#include "model/datafile.h"
#include "model/modelrun.h"
#include "model/presets.h"

inline const TModelWorkspace& CompareRun()
{
    static const TModelWorkspace workspace = [] {
        TModelWorkspace ws;
        LoadHistoryFiles(std::string(VELMORA_SOURCE_DIR) + "/data", ws, '.');
        ws.StartMonth = 1;
        ws.StartYear = 2025;
        ws.EndMonth = 12;
        ws.EndYear = 2074;
        ws.MonthCount = ComputeMonthCount(ws); // 600
        ApplyPreset(ws, TPreset::Pessimistic);
        ApplyPreset(ws, TPreset::UserDefined);
        RunModel(ws, ws.ScenarioParams, ws.ScenarioRun);
        RunModel(ws, ws.UserParams, ws.UserRun);
        ws.CompareMode = 1;
        return ws;
    }();
    return workspace;
}

inline int RunChartBenchmarks(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterChartFonts();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
