/*
 * Gathers the shared steps of saving. AskSaveFile and AskSaveCsv ask through the file-dialog seam
 * and return absolute names, with empty meaning cancelled. SaveFileTellingFailure writes
 * atomically and reports a failure with CannotCreateMessage. WriteExport adds the refusal of empty
 * bytes and the status-bar note of ShowWritten, and WriteWidgetExport picks PNG or PDF by the file
 * name and passes the rendered bytes to WriteExport. Every message goes through Tell with the
 * program's caption.
 */
#include "app/savefile.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QStatusBar>
#include <QFileInfo>
#include <QWidget>

#include "app/export.h"
#include "platform/atomicfile.h"
#include "platform/caption.h"

namespace {

QString Shown(const QString& fileName) { return QDir::toNativeSeparators(fileName); }

} // namespace

const QString ResultsFilter = QStringLiteral("CSV files (*.csv)");
const QString CsvExcelRussianFilter = QString::fromUtf16(u"CSV (Excel, русский) (*.csv)");
const QString ChartsFilter = QStringLiteral("PNG image (*.png);;PDF document (*.pdf)");

void Tell(QWidget* parent, const QString& text, TMessageSeam::TKind kind)
{
    Messages().ShowMessage(parent, ProgramCaption(), text, kind);
}

QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                    const QString& proposed)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = filter;
    request.DefaultSuffix = suffix;
    request.FileName = proposed;
    const QString chosen = AskSaveFileName(parent, request);
    // An empty answer stays empty so callers can test it for a cancel; any other becomes absolute.
    return chosen.isEmpty() ? chosen : QFileInfo(chosen).absoluteFilePath();
}

TCsvTarget AskSaveCsv(QWidget* parent, const QString& title, const QString& proposed)
{
    TFileDialogSeam::TRequest request;
    request.Title = title;
    request.Filter = ResultsFilter + QStringLiteral(";;") + CsvExcelRussianFilter;
    request.DefaultSuffix = QStringLiteral("csv");
    request.FileName = proposed;
    QString filter;
    // The dialog writes the chosen filter into filter; only an exact match with the Russian Excel
    // filter's text selects that dialect, and any other filter, or none, gives plain CSV.
    request.ChosenFilter = &filter;
    const QString chosen = AskSaveFileName(parent, request);
    if (chosen.isEmpty())
        return {};
    return {QFileInfo(chosen).absoluteFilePath(),
            filter == CsvExcelRussianFilter ? TCsvDialect::ExcelRussian : TCsvDialect::Plain};
}

QByteArray CsvBytes(const TCsvTarget& target, const QByteArray& plain)
{
    // The dialect conversion works on std::string, so the bytes go through one and back.
    return QByteArray::fromStdString(CsvInDialect(plain.toStdString(), target.Dialect));
}

QString CannotCreateMessage(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(Shown(fileName), reason);
}

bool SaveFileTellingFailure(QWidget* parent, const QString& fileName, const QByteArray& bytes)
{
    QString error;
    if (SaveFileAtomically(fileName, bytes, error))
        return true;
    Tell(parent, CannotCreateMessage(fileName, error), TMessageSeam::TKind::Error);
    return false;
}

bool WriteExport(QWidget* parent, const QString& fileName, const QByteArray& bytes)
{
    // Empty bytes count as a failure: the maker produced nothing, and no empty file is written.
    if (bytes.isEmpty()) {
        Tell(parent, CannotCreateMessage(fileName, QStringLiteral("Nothing could be produced to write.")),
             TMessageSeam::TKind::Error);
        return false;
    }
    if (!SaveFileTellingFailure(parent, fileName, bytes))
        return false;
    ShowWritten(parent, fileName);
    return true;
}

QString WrittenMessage(const QString& fileName) { return QStringLiteral("Записан файл %1").arg(Shown(fileName)); }

void ShowWritten(QWidget* parent, const QString& fileName)
{
    QMainWindow* main = nullptr;
    // First the main window among the parent's ancestors; failing that, the first main window
    // among the top-level widgets; with neither, no message is shown.
    for (QWidget* w = parent; w && !main; w = w->parentWidget())
        main = qobject_cast<QMainWindow*>(w);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!main)
            main = qobject_cast<QMainWindow*>(top);
    if (main)
        main->statusBar()->showMessage(WrittenMessage(fileName));
}

void WriteWidgetExport(QWidget* parent, const QString& fileName, QWidget& widget, const QString& title,
                       const QString& what)
{
    // The widget is rendered only once the extension is known, so a bad name costs no rendering.
    switch (ChartFileKind(fileName)) {
    case TChartFileKind::Png:
        WriteExport(parent, fileName, WidgetPng(widget));
        return;
    case TChartFileKind::Pdf:
        WriteExport(parent, fileName, WidgetPdf(widget, title));
        return;
    case TChartFileKind::Unknown:
        Tell(parent,
             QStringLiteral("Cannot export %1 to \"%2\": the file name must end in .png (an image) or "
                            ".pdf (a document).")
                 .arg(what, Shown(fileName)),
             TMessageSeam::TKind::Warning);
        return;
    }
}
