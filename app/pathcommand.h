#pragma once
// "Анализ" -> "Политики во времени...": the path editor of the whole set of
// user-defined parameters of the scenario window in front.
class TMainForm;

void AnalysisPolicies1Execute(TMainForm& form);
