#pragma once
// "Анализ" -> "Неопределенность...": the uncertainty dialog for the active
// scenario window; "Убрать полосы неопределенности": the bands off the charts.
class TMainForm;

void AnalysisUncertainty1Execute(TMainForm& form);
void AnalysisClearBands1Execute(TMainForm& form);
