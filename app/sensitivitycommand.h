#pragma once
// "Анализ" -> "Чувствительность...": the sensitivity dialog for the active
// scenario window, the runs as a job of that window, and the tornado chart in
// a window of its own.
class TMainForm;

void AnalysisSensitivity1Execute(TMainForm& form);
