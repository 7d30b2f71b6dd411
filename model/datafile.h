#pragma once
// Loading the registered HIV history: one monthly count per line.
#include <string>

#include "model/series.h"
#include "model/workspace.h"

// Maximum lines accepted in a data file (the model is built for 144).
inline constexpr std::uint32_t MaxDataFileLines = 144;

// Loads fileName into target: one element per line, parsed with the given
// decimal separator; the first line that is not a number ends the loading and
// it and every later element stay 0.0. Throws TDataFileError naming the file when
// it cannot be opened or holds more than MaxDataFileLines lines.
void LoadDataFile(const std::string& fileName, TSeries& target, char decimalSeparator);

// The two registered histories, by file name.
inline constexpr const char* NonDrugUsersFileName = "HIV_NonDrugUsers.txt";
inline constexpr const char* DrugUsersFileName = "HIV_DrugUsers.txt";

// Loads NonDrugUsersFileName into workspace.NonDrugUsersData, then
// DrugUsersFileName into workspace.DrugUsersData, both from folder (the file
// names alone when folder is empty; a '/' is put between otherwise), with
// LoadDataFile's rules. Throws the TDataFileError of the first file that fails,
// which names it; the files are read in this order whatever happens.
void LoadHistoryFiles(const std::string& folder, TModelWorkspace& workspace, char decimalSeparator);
