#pragma once
// Observations as an Excel workbook (.xlsx), made with libxlsxwriter: the long
// layout on a sheet "Наблюдения", numbers as numbers, everything else as text;
// and the template a planner fills in: one example row per indicator and a
// sheet "Инструкция" that says what each column takes.
#include <string>
#include <vector>

#include "model/observations.h"

inline constexpr const char* ObservationSheetName = "Наблюдения";
inline constexpr const char* InstructionSheetName = "Инструкция";

// False with error set when the library could not make the workbook. With
// rowsPerSheet above 0 the observations are spread over sheets "Наблюдения 1",
// "Наблюдения 2", ... of that many rows each.
bool ObservationsWorkbook(const std::vector<TObservation>& observations, std::string& bytes, std::string& error,
                          std::size_t rowsPerSheet = 0);

// The example rows of the template, one per indicator.
std::vector<TObservation> TemplateObservations();
bool ObservationTemplateWorkbook(std::string& bytes, std::string& error);
