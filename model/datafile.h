#pragma once
// Loading the registered HIV history: one monthly count per line.
#include <string>

#include "model/series.h"

// Maximum lines accepted in a data file (the model is built for 144).
inline constexpr std::uint32_t MaxDataFileLines = 144;

// Loads fileName into target: one element per line, parsed with the given
// decimal separator; the first line that is not a number ends the loading and
// it and every later element stay 0.0. Throws TDataFileError naming the file when
// it cannot be opened or holds more than MaxDataFileLines lines.
void LoadDataFile(const std::string& fileName, TSeries& target, char decimalSeparator);
