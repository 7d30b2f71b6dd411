#pragma once
// The File menu's exports, as the main window's action table calls them: the
// results of the last runs to a CSV file, the chart panel to PNG or PDF.
class TMainForm;

void FileExportResults1Execute(TMainForm& form);
void FileExportCharts1Execute(TMainForm& form);
