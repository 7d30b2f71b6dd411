#pragma once
// Loading given bytes as a data file: what the series holds afterwards. The
// target starts as 200 ones, so values a load leaves alone would show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/datafile.h"
#include "model/errors.h"
#include "support/tempdir.h"

inline std::vector<double> LoadBytes(const TTempDir& dir, const std::string& bytes, char separator = '.')
{
    TSeries target(1.0, 200);
    LoadDataFile(dir.Write("HIV_DrugUsers.txt", bytes), target, separator);
    return target.Values();
}

// Loading the file at path is refused with a message that names the file and
// holds fragment; the series loaded into keeps its values.
inline void ExpectLoadRefused(const std::string& path, const std::string& fragment, char separator = '.')
{
    TSeries target(1.0, 3);
    try {
        LoadDataFile(path, target, separator);
        ADD_FAILURE() << "no error for " << path;
    } catch (const TDataFileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find('"' + path + '"'), std::string::npos) << message;
        EXPECT_NE(message.find(fragment), std::string::npos) << message;
        EXPECT_EQ(error.FileName(), path);
    }
    EXPECT_EQ(target.Values(), std::vector<double>(3, 1.0)) << "a failed load leaves the series alone";
}
