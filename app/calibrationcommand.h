#pragma once
// "Анализ" -> "Калибровка...": the calibration dialog for the active scenario window.
class TMainForm;

void AnalysisCalibration1Execute(TMainForm& form);
