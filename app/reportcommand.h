#pragma once
// "Отчёт (PDF)...": the PDF report of the active scenario window, made as a
// job of the window's runner and written atomically to the file chosen.
class TMainForm;

void FileReport1Execute(TMainForm& form);
