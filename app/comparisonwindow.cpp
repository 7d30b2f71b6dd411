#include "app/mainform.h"

void TMainForm::AnalysisCompare1Execute() { }
