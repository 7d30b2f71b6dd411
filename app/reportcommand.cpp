/*
 * Builds the PDF report of the active scenario window. It asks for the title page's words and the
 * target file, then copies the window's workspace and report content into a job input and runs
 * MakeReport on the window's job runner. The job's end callback tells any error, writes the bytes
 * through WriteExport and, when asked, opens the file with the desktop's viewer. Each step after a
 * modal dialog checks again that the palette form and the window still exist.
 */
#include "app/reportcommand.h"

#include <QDir>
#include <QPointer>

#include "app/comparisonwindow.h"
#include "app/export.h"
#include "app/jobrunner.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "app/reportdialog.h"
#include "app/savefile.h"
#include "charts/palette.h"
#include "charts/report.h"

namespace {

const QString ReportFilter = QStringLiteral("PDF document (*.pdf)");

// What the report reads: its own copy of the workspace the content points to.
struct TReportJobInput {
    // Held by value: the job reads this copy, not the window's workspace.
    TModelWorkspace Workspace;
    TReportContent Report;
};

TReportResult MakeReport(const TReportJobInput& input, const TParallelControl& control)
{
    TReportContent report = input.Report;
    // The copied content is repointed at the input's own workspace, which lives as long as the
    // input the job holds.
    report.Workspace = &input.Workspace;
    return MakeReportPdf(report, [&control](int done, int total) {
        return control.Progress(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
    });
}

} // namespace

void FileReport1Execute(TMainForm& form)
{
    const QPointer<TMDIChild> window = form.ActiveDocument();
    if (!form.PaletteForm() || !window) {
        Tell(&form,
             QStringLiteral("There is no scenario window to report. Open one with \"%1\" first.")
                 .arg(QString::fromUtf16(u"Новый")),
             TMessageSeam::TKind::Information);
        return;
    }
    // The title page's words first, then where the report goes.
    TReportDialog dialog(&form);
    Modals().RunModal(dialog);
    // Each dialog ran an event loop: the window may have gone meanwhile.
    if (dialog.result() != QDialog::Accepted || !form.PaletteForm() || !window)
        return;
    dialog.Remember();
    const QString fileName =
        AskSaveFile(&form, QStringLiteral("Report"), ReportFilter, QStringLiteral("pdf"), QStringLiteral("report.pdf"));
    if (fileName.isEmpty() || !form.PaletteForm() || !window)
        return;
    TReportJobInput input{window->Workspace(), ScenarioWindowReport(*window, *form.PaletteForm())};
    input.Report.Heading = dialog.Heading();
    // The comparison's cost-effectiveness analysis, as the batch runner's report
    // has it with --reference; else the window's own two runs under its definitions.
    input.Report.Cea = ComparisonReportCea(form, input.Workspace);
    if (!input.Report.Cea)
        input.Report.Cea = ScenarioWindowCea(*window, input.Report);
    // The form is held by QPointer because the end callback runs later and must not touch a
    // destroyed form.
    const QPointer<TMainForm> parent(&form);
    const bool open = dialog.OpenAfterWriting();
    const bool started =
        window->Jobs().Start(QString::fromUtf16(u"Составление отчёта..."), std::move(input), &MakeReport,
                             [parent, fileName, open](TJobEnd<TReportResult> end) {
                                 // A cancelled job, a report that stopped itself, or a form gone
                                 // since the start writes nothing and shows nothing.
                                 if (!parent || end.Cancelled || (end.Result && end.Result->Cancelled))
                                     return;
                                 // The report's own error when there is a result, else the
                                 // runner's failure text; an empty text means the PDF is ready.
                                 const QString error = end.Result ? end.Result->Error : end.Failure;
                                 if (!error.isEmpty()) {
                                     Tell(parent, CannotCreateMessage(fileName, error), TMessageSeam::TKind::Error);
                                     return;
                                 }
                                 if (WriteExport(parent, fileName, end.Result->Pdf) && open &&
                                     !Desktop().OpenFile(fileName))
                                     Tell(parent,
                                          QString::fromUtf16(u"Отчёт записан в файл %1, но программы для его "
                                                             u"просмотра на рабочем столе нет.")
                                              .arg(QDir::toNativeSeparators(fileName)),
                                          TMessageSeam::TKind::Information);
                             });
    // When the runner refuses the job, only its busy message is shown and nothing is written.
    if (!started)
        Tell(&form, TJobRunner::BusyMessage(), TMessageSeam::TKind::Information);
}
