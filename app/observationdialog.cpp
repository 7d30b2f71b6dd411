/*
 * Imports observations into a scenario window: a preview dialog reads a file or pasted clipboard
 * text through a user-editable column mapping, and three File actions open it or save an empty
 * template. The dialog's Read parses the source with mapping_, fills set_, import_ and the preview
 * table, and on a refused read still pulls out a header row so columns can be mapped. Each mapping
 * box change writes that sheet's roles into mapping_ and calls Read again. Import copies set_ into
 * the window and closes the dialog. Both import actions first need an active scenario window.
 */
#include "app/observationdialog.h"

#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/savefile.h"
#include "app/mainform.h"
#include "app/mdichild.h"
#include "model/observationmodel.h"
#include "model/numtext.h"
#include "platform/observationfile.h"
#include "platform/seams.h"
#include "scenario/observationworkbook.h"

namespace {

const QString Caption = QStringLiteral("Импорт наблюдений");
const QString ObservationFilter = QStringLiteral("Наблюдения (*.csv *.xlsx);;CSV (*.csv);;Excel (*.xlsx)");

// The roles a column may be given, in the order of the mapping boxes.
constexpr TColumnRole MappedRoles[] = {TColumnRole::Ignored, TColumnRole::Period,      TColumnRole::Start,
                                       TColumnRole::End,     TColumnRole::Group,       TColumnRole::Indicator,
                                       TColumnRole::Value,   TColumnRole::Low,         TColumnRole::High,
                                       TColumnRole::Source,  TColumnRole::PeriodValues};

// Returns the Russian label shown in a mapping box; PeriodValues, and any role not listed in the
// switch, falls through to the final return.
QString RoleText(TColumnRole role)
{
    switch (role) {
    case TColumnRole::Ignored:
        return QStringLiteral("не читать");
    case TColumnRole::Period:
        return QStringLiteral("период");
    case TColumnRole::Start:
        return QStringLiteral("начало");
    case TColumnRole::End:
        return QStringLiteral("конец");
    case TColumnRole::Group:
        return QStringLiteral("группа");
    case TColumnRole::Indicator:
        return QStringLiteral("показатель");
    case TColumnRole::Value:
        return QStringLiteral("значение");
    case TColumnRole::Low:
        return QStringLiteral("нижняя граница");
    case TColumnRole::High:
        return QStringLiteral("верхняя граница");
    case TColumnRole::Source:
        return QStringLiteral("источник");
    case TColumnRole::PeriodValues:
        break;
    }
    return QStringLiteral("значения периода");
}

// Formats a value for the preview with FormatGeneral, using '.' as the decimal separator.
QString Number(double value) { return QString::fromStdString(FormatGeneral(value, '.')); }

} // namespace

// Used both as the file name of a pasted set and as the File field of each pasted observation, so
// they show where the data came from.
const char* const PastedObservationsName = "буфер обмена";

// Builds the widgets, then calls Read and ShowMapping. The seven table columns match the seven
// cells Read writes per observation.
TObservationImportDialog::TObservationImportDialog(TObservationSource source, TMDIChild& document, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), document_(&document)
{
    setObjectName(QStringLiteral("ObservationImportDialog"));
    setWindowTitle(Caption);
    layout_ = new QLabel(this);
    layout_->setObjectName(QStringLiteral("LayoutLabel"));
    layout_->setWordWrap(true);
    mappingRow_ = new QWidget(this);
    mappingRow_->setObjectName(QStringLiteral("MappingRow"));
    new QHBoxLayout(mappingRow_);
    table_ = new QTableWidget(0, 7, this);
    table_->setObjectName(QStringLiteral("PreviewTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Период"), QStringLiteral("Группа"),
                                       QStringLiteral("Показатель"), QStringLiteral("Значение"),
                                       QStringLiteral("Диапазон"), QStringLiteral("Отметки")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("MessageLabel"));
    message_->setWordWrap(true);
    importButton_ = new QPushButton(QStringLiteral("Импорт"), this);
    importButton_->setObjectName(QStringLiteral("ImportButton"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(importButton_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(layout_);
    layout->addWidget(mappingRow_);
    layout->addWidget(table_, 1);
    layout->addWidget(message_);
    layout->addLayout(buttons);
    connect(importButton_, &QPushButton::clicked, this, &TObservationImportDialog::ImportClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 480);
    // Read must come first: ShowMapping builds its boxes from the sheet layouts that Read puts in
    // import_.
    Read();
    ShowMapping();
}

QString TObservationImportDialog::Message() const { return message_->text(); }

// Resets set_, import_ and the table on every call, so a re-read after a mapping change never
// keeps rows from the previous read.
void TObservationImportDialog::Read()
{
    set_ = TObservationSet();
    import_ = TObservationImport();
    table_->setRowCount(0);
    QString error;
    const std::string pastedName = PastedObservationsName;
    try {
        if (source_.IsPasted()) {
            // Pasted bytes are parsed with mapping_. The set's Sha256 is the hex SHA-256 of
            // exactly those bytes.
            import_ = ParseObservationBytes(source_.Pasted, pastedName, mapping_);
            for (TObservation& o : import_.Observations)
                o.File = pastedName;
            set_.FileName = pastedName;
            set_.Sha256 = QCryptographicHash::hash(source_.Pasted, QCryptographicHash::Sha256).toHex().toStdString();
            set_.Observations = import_.Observations;
        } else {
            // For a file, ReadObservationFile fills set_ itself, including its file name.
            import_ = ReadObservationFile(source_.FileName, set_, mapping_);
        }
    } catch (const TObservationImportError& refusal) {
        // A refused read keeps the error for the message line, empties set_, and later disables
        // Import.
        error = QString::fromStdString(refusal.what());
        set_ = TObservationSet();
        // The header of the first sheet with cells, for the user to map.
        try {
            // Falls back to the raw cells so the user still gets mapping boxes. Only the first
            // non-empty row of the first sheet that has one becomes the header, because the outer
            // loop stops once import_.Sheets holds a layout.
            const std::vector<TCellGrid> grids =
                source_.IsPasted() ? std::vector<TCellGrid>{ReadCsvCells(std::string_view(source_.Pasted.constData(),
                                                                                          static_cast<std::size_t>(
                                                                                              source_.Pasted.size())),
                                                                         pastedName)}
                                   : ReadObservationCells(source_.FileName);
            for (std::size_t g = 0; g < grids.size() && import_.Sheets.empty(); ++g)
                for (const std::vector<std::string>& row : grids[g].Rows) {
                    TSheetLayout layout;
                    layout.Sheet = grids[g].Sheet;
                    for (const std::string& cell : row) {
                        // Header cells are trimmed for display, but RecogniseColumn sees the
                        // untrimmed cell.
                        layout.Header.push_back(QString::fromStdString(cell).trimmed().toStdString());
                        layout.Roles.push_back(RecogniseColumn(cell));
                    }
                    // Trailing empty header cells are dropped together with their roles. For
                    // example, cells "Период", "Значение", "", " " leave two columns.
                    while (!layout.Header.empty() && layout.Header.back().empty()) {
                        layout.Header.pop_back();
                        layout.Roles.pop_back();
                    }
                    if (layout.Header.empty())
                        continue;
                    // Set only while no sheet is chosen, so a re-read after the user maps columns
                    // keeps the index MappingChanged stored.
                    if (mappedSheet_ < 0)
                        mappedSheet_ = static_cast<int>(g);
                    import_.Sheets.push_back(std::move(layout));
                    break;
                }
        } catch (const TObservationImportError&) { }
    }
    importButton_->setEnabled(error.isEmpty());
    QStringList sheets;
    // One summary per sheet: its name if it has one, then either "skipped" or wide/long layout
    // with the header row number.
    for (const TSheetLayout& sheet : import_.Sheets)
        sheets << (sheet.Sheet.empty() ? QString()
                                       : QStringLiteral("«%1»: ").arg(QString::fromStdString(sheet.Sheet))) +
                      (sheet.Skipped ? QStringLiteral("не таблица наблюдений, пропущен")
                                     : (sheet.Wide ? QStringLiteral("по столбцу на период")
                                                   : QStringLiteral("по строке на наблюдение")) +
                                           QStringLiteral(", заголовок в строке %1").arg(sheet.HeaderRow));
    layout_->setText((source_.IsPasted() ? QStringLiteral("Таблица из буфера обмена. %1")
                                         : QStringLiteral("Файл %1. %2").arg(source_.FileName))
                         .arg(sheets.join(QStringLiteral("; "))));
    // After a refusal the table stays empty and the observation count is not shown.
    if (!error.isEmpty()) {
        message_->setText(error);
        return;
    }

    // With no window a default workspace supplies the forecast period; the const reference keeps
    // that temporary alive for the whole function.
    const TModelWorkspace& ws = document_ ? document_->Workspace() : TModelWorkspace();
    const TRunTimeline forecast{CalendarMonth(ws.StartYear, ws.StartMonth), ws.MonthCount};
    std::vector<QStringList> flags(set_.Observations.size());
    // Flags from comparing groups with totals are filed under each observation's index in set_.
    for (const TObservationFlag& flag : CheckGroupsAgainstTotals(set_.Observations))
        flags[flag.Index] << QString::fromStdString(flag.Text);
    int outside = 0;
    table_->setRowCount(static_cast<int>(set_.Observations.size()));
    for (std::size_t i = 0; i < set_.Observations.size(); ++i) {
        const TObservation& o = set_.Observations[i];
        const std::string place = PeriodPlaceFlag(PlaceOfPeriod(o.Period, forecast, 0));
        // A non-empty place flag marks a period outside the forecast. It goes first in the Flags
        // cell and is counted in the message.
        if (!place.empty()) {
            flags[i].prepend(QString::fromStdString(place));
            ++outside;
        }
        // Missing values show as "н/д", upper bounds with a leading "<", and the rest as plain
        // numbers.
        QString value = o.Kind == TObservedKind::Missing      ? QStringLiteral("н/д")
                        : o.Kind == TObservedKind::UpperBound ? QStringLiteral("<") + Number(o.Value)
                                                              : Number(o.Value);
        const QStringList cells = {
            (o.Sheet.empty() ? QString() : QString::fromStdString(o.Sheet) + QStringLiteral(", ")) +
                QString::number(o.Row),
            QString::fromStdString(ObservedPeriodLabel(o.Period)),
            QLatin1String(ObservedGroupName(o.Group)),
            QLatin1String(ObservedIndicatorName(o.Indicator)),
            value,
            o.Low ? Number(*o.Low) + QStringLiteral(" – ") + Number(*o.High) : QString(),
            flags[i].join(QStringLiteral("; ")),
        };
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    message_->setText(QStringLiteral("%1 наблюдений; вне периода прогноза (%2 – %3): %4.")
                          .arg(set_.Observations.size())
                          .arg(QString::fromStdString(CalendarMonthLabel(forecast.FirstMonth)),
                               QString::fromStdString(CalendarMonthLabel(forecast.LastMonth())))
                          .arg(outside));
}

// One box per header cell of the first sheet read as a table.
void TObservationImportDialog::ShowMapping()
{
    // Old boxes are removed with deleteLater, which defers deletion until control returns to the
    // event loop.
    for (QComboBox* box : mappingBoxes_)
        box->deleteLater();
    mappingBoxes_.clear();
    std::size_t sheet = 0;
    // Boxes go to the first sheet not marked Skipped; when every sheet is skipped, no boxes are
    // made.
    while (sheet < import_.Sheets.size() && import_.Sheets[sheet].Skipped)
        ++sheet;
    if (sheet == import_.Sheets.size())
        return;
    const TSheetLayout& layout = import_.Sheets[sheet];
    for (std::size_t c = 0; c < layout.Header.size(); ++c) {
        auto* box = new QComboBox(mappingRow_);
        box->setObjectName(QStringLiteral("MappingBox%1").arg(c + 1));
        box->setToolTip(QString::fromStdString(layout.Header[c]));
        for (const TColumnRole role : MappedRoles)
            box->addItem(QString::fromStdString(layout.Header[c]) + QStringLiteral(": ") + RoleText(role),
                         static_cast<int>(role));
        // A column with no recognised role starts as Ignored; findData selects the item with that
        // role.
        const TColumnRole role = c < layout.Roles.size() ? layout.Roles[c] : TColumnRole::Ignored;
        box->setCurrentIndex(box->findData(static_cast<int>(role)));
        mappingRow_->layout()->addWidget(box);
        // Connected only after the initial selection, so building the boxes does not set off a
        // re-read for each box.
        connect(box, &QComboBox::currentIndexChanged, this, &TObservationImportDialog::MappingChanged);
        mappingBoxes_.push_back(box);
    }
}

void TObservationImportDialog::MappingChanged()
{
    // The sheet is the one chosen before or, failing that, the first sheet not skipped. It is
    // stored so later re-reads map the same sheet.
    std::size_t sheet = 0;
    if (mappedSheet_ >= 0)
        sheet = static_cast<std::size_t>(mappedSheet_);
    else
        while (sheet < import_.Sheets.size() && import_.Sheets[sheet].Skipped)
            ++sheet;
    mappedSheet_ = static_cast<int>(sheet);
    // assign replaces every entry with an empty list, so only this sheet keeps roles. For example,
    // with three entries and sheet 1, max(2, 3) gives three empty lists, and then sheet 1 is
    // refilled.
    mapping_.Roles.assign(std::max(sheet + 1, mapping_.Roles.size()), {});
    std::vector<TColumnRole>& roles = mapping_.Roles[sheet];
    roles.clear();
    // One role per box, in box order, so role i belongs to header cell i.
    for (QComboBox* box : mappingBoxes_)
        roles.push_back(static_cast<TColumnRole>(box->currentData().toInt()));
    // Re-parses with the new roles. The boxes are not rebuilt, so the user's choices stay as
    // selected.
    Read();
}

void TObservationImportDialog::ImportClick()
{
    // With no window or nothing read, the click does nothing and the dialog stays open.
    if (!document_ || set_.Observations.empty())
        return;
    document_->SetObservations(set_);
    accept();
}

// Converts the template workbook into bytes. On failure only error is set and bytes is left
// unchanged.
bool ObservationTemplateBytes(QByteArray& bytes, QString& error)
{
    std::string data, why;
    if (!ObservationTemplateWorkbook(data, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    bytes = QByteArray::fromStdString(data);
    return true;
}

namespace {

// The scenario window in front, which the observations go into; none (and
// the user told so) when there is no window.
TMDIChild* ImportTarget(TMainForm& form)
{
    // Returns null after telling the user when no scenario window is active, so callers just
    // return.
    TMDIChild* document = form.ActiveDocument();
    if (!document)
        Messages().ShowMessage(&form, Caption,
                               QStringLiteral("Open a scenario window first: the observations go into it."),
                               TMessageSeam::TKind::Information);
    return document;
}

void ShowPreview(TMainForm& form, TObservationSource source, TMDIChild& document)
{
    // Parented to the form and kept by it, then run modally.
    auto* dialog = new TObservationImportDialog(std::move(source), document, &form);
    form.KeepDialog(*dialog);
    Modals().RunModal(*dialog);
}

} // namespace

void FileImportObservations1Execute(TMainForm& form)
{
    TMDIChild* document = ImportTarget(form);
    if (!document)
        return;
    TFileDialogSeam::TRequest request;
    request.Title = Caption;
    request.Filter = ObservationFilter;
    // If the scenario window is destroyed during the file dialog, this pointer becomes null and
    // the import stops there.
    QPointer<TMDIChild> target = document;
    const QString chosen = FileDialogs().OpenFileName(&form, request);
    if (chosen.isEmpty() || !target) // the dialog ran an event loop
        return;
    ShowPreview(form, {chosen, {}}, *target);
}

void FilePasteObservations1Execute(TMainForm& form)
{
    TMDIChild* document = ImportTarget(form);
    if (!document)
        return;
    // Whitespace-only clipboard text counts as empty and gets the hint instead of a preview.
    const QString text = QGuiApplication::clipboard()->text();
    if (text.trimmed().isEmpty()) {
        Messages().ShowMessage(&form, Caption,
                               QString::fromUtf8("В буфере обмена нет текста. Скопируйте таблицу наблюдений в "
                                                 "электронной таблице (с заголовком: период, группа, показатель, "
                                                 "значение) и выберите этот пункт снова."),
                               TMessageSeam::TKind::Information);
        return;
    }
    // The text goes in as UTF-8 bytes with an empty file name, which makes the source count as
    // pasted.
    ShowPreview(form, {{}, text.toUtf8()}, *document);
}

void FileSaveObservationTemplate1Execute(TMainForm& form)
{
    // An empty name means the user cancelled the save dialog.
    const QString fileName =
        AskSaveFile(&form, QStringLiteral("Сохранить шаблон наблюдений"), QStringLiteral("Excel (*.xlsx)"),
                    QStringLiteral("xlsx"), QStringLiteral("observations-template.xlsx"));
    if (fileName.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    if (!ObservationTemplateBytes(bytes, error)) {
        // The template is built only after a file name is chosen, so a failure is reported against
        // that request and nothing is written.
        Tell(&form, QStringLiteral("The template cannot be made: %1").arg(error), TMessageSeam::TKind::Error);
        return;
    }
    WriteExport(&form, fileName, bytes);
}
