#pragma once
// Loading given bytes as a data file: what the series holds afterwards. The
// target starts as 200 ones, so values a load leaves alone would show.
#include <string>
#include <vector>

#include "model/datafile.h"
#include "support/tempdir.h"

inline std::vector<double> LoadBytes(const TTempDir& dir, const std::string& bytes, char separator = '.')
{
    TSeries target(1.0, 200);
    LoadDataFile(dir.Write("HIV_DrugUsers.txt", bytes), target, separator);
    return target.Values();
}
