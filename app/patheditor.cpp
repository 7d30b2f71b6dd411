/*
 * Edits a parameter's course over the forecast as a table of knots (month, year, value, transition
 * shape) with a chart of the path below. TPathEditor works on one parameter given by its constant
 * and optional path, or on a list of entries, one shown at a time through a combo box, each
 * keeping its own path. Every cell edit marks the rows touched and redraws. ReadKnotRows turns the
 * row texts into a TParamPath or the first fault with its row, and it runs on each redraw, on
 * adding a row, on switching entries and on OK. TLinearTransitionDialog builds a two-knot path
 * that replaces the rows.
 */
#include "app/patheditor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/paramentry.h"
#include "charts/pathchart.h"
#include "charts/qpaintercanvas.h"
#include "platform/seams.h"

// The chart of the path as the rows stand.
class TPathChartView : public QWidget {
public:
    explicit TPathChartView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("PathChart"));
        setMinimumSize(320, 130);
    }
    // The view keeps its own copy of the path, so the chart does not depend on the caller's object
    // staying alive.
    void Show(const TPathChartInput& input, std::optional<TParamPath> path)
    {
        input_ = input;
        path_ = std::move(path);
        // input_.Path must point into path_; copying input_ alone would keep whatever pointer the
        // caller passed in.
        input_.Path = path_ ? &*path_ : nullptr;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TQPainterCanvas canvas(painter);
        DrawPathChart(canvas, rect().adjusted(0, 0, -1, -1), input_);
    }

private:
    TPathChartInput input_;
    std::optional<TParamPath> path_;
};

namespace {

// The shapes in the order of TPathShape, as the shape boxes list them.
const std::array<const char*, 3> ShapeCaptions = {"линейно", "ступенька", "S-кривая"};
// The same order as ShapeCaptions, so a shape box's index i stands for Shapes[i].
constexpr std::array<TPathShape, 3> Shapes = {TPathShape::Linear, TPathShape::Step, TPathShape::SCurve};

int ShapeIndex(TPathShape shape)
{
    for (std::size_t i = 0; i < Shapes.size(); ++i)
        if (Shapes[i] == shape)
            return static_cast<int>(i);
    // A shape not in the list shows as the first caption, linear.
    return 0;
}

// For example, "x" becomes "!!! x !!!".
QString Stars(const QString& text) { return QStringLiteral("!!! ") + text + QStringLiteral(" !!!"); }

// A month box: the month names of the period boxes; a name or a number 1 ... 12 may be typed.
QComboBox* NewMonthBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    // With NoInsert and no completer, typed text is neither added to the list nor completed;
    // ReadMonth interprets it when the rows are read.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    for (const char* name : MonthNames)
        box->addItem(QString::fromLatin1(name));
    return box;
}

std::optional<int> ReadMonth(const QString& text)
{
    // Names compare after trimming and without case, so " march " gives 3. Otherwise the text must
    // be an integer from 1 to 12, so "13" gives nothing.
    const QString typed = text.trimmed();
    for (std::size_t i = 0; i < MonthNames.size(); ++i)
        if (typed.compare(QString::fromLatin1(MonthNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    bool ok = false;
    const int month = typed.toInt(&ok);
    if (ok && month >= 1 && month <= 12)
        return month;
    return std::nullopt;
}

std::optional<int> ReadYear(const QString& text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    if (ok && year >= 1 && year <= 9999)
        return year;
    return std::nullopt;
}

QString MonthText(std::int32_t calendarMonth)
{
    // The year is zero-padded to four digits and the month to two, so March 2002 reads "2002-03".
    return QStringLiteral("%1-%2")
        .arg(CalendarYearOf(calendarMonth), 4, 10, QLatin1Char('0'))
        .arg(CalendarMonthOf(calendarMonth), 2, 10, QLatin1Char('0'));
}

// Month and year of one calendar month from two boxes, or the message for the field that is wrong.
std::variant<std::int32_t, QString> ReadMonthBoxes(const QString& month, const QString& year, const QString& where)
{
    // The month is checked before the year, so a row with both wrong reports only the month.
    const std::optional<int> m = ReadMonth(month);
    if (!m)
        return Stars(where + QStringLiteral(", месяц: выберите месяц из списка или введите номер от 1 до 12"));
    const std::optional<int> y = ReadYear(year);
    if (!y)
        return Stars(where + QStringLiteral(", год: нужен год от 1 до 9999"));
    return CalendarMonth(*y, *m);
}

QPushButton* NewButton(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // In a dialog Qt makes push buttons auto-default; turning that off keeps Enter in a cell from
    // pressing this button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString PathSummary(const TParamPath& path)
{
    // An empty path gives an empty summary.
    if (path.Knots.empty())
        return {};
    const TPathKnot& first = path.Knots.front();
    const TPathKnot& last = path.Knots.back();
    if (path.Knots.size() == 1)
        return FormatNumber(first.Value) + QStringLiteral(", ") + MonthText(first.Month);
    // A segment's shape belongs to the knot that starts it, so the last knot's shape is left out.
    // Each name appears once, in the order first seen, so linear, step, linear gives the linear
    // and step names joined by '/'.
    QStringList shapes;
    for (std::size_t i = 0; i + 1 < path.Knots.size(); ++i) {
        const QString name = QString::fromLatin1(PathShapeName(path.Knots[i].Shape));
        if (!shapes.contains(name))
            shapes << name;
    }
    return FormatNumber(first.Value) + QStringLiteral(" → ") + FormatNumber(last.Value) + QStringLiteral(", ") +
           MonthText(first.Month) + QStringLiteral(" … ") + MonthText(last.Month) + QStringLiteral(", ") +
           shapes.join(QLatin1Char('/'));
}

// Reading stops at the first fault. Rows are numbered from 1, and 0 stands for the empty table.
// Months must rise strictly: rows 2003-05 and 2003-05 fail on row 2 with a message naming row 1,
// and an earlier month is refused the same way.
std::variant<TParamPath, TKnotCellFault> ReadKnotRows(const std::vector<TKnotRowText>& rows)
{
    if (rows.empty())
        return TKnotCellFault{0, Stars(QStringLiteral("В пути нет ни одного узла"))};
    TParamPath path;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        const QString where = QStringLiteral("Строка %1").arg(row);
        const auto month = ReadMonthBoxes(rows[i].Month, rows[i].Year, where);
        if (const auto* message = std::get_if<QString>(&month))
            return TKnotCellFault{row, *message};
        const std::optional<double> value = ParseNumber(rows[i].Value.trimmed());
        if (!value)
            return TKnotCellFault{row, Stars(where + QStringLiteral(", значение: можно вводить только числа"))};
        TPathKnot knot{std::get<std::int32_t>(month), *value,
                       Shapes[static_cast<std::size_t>(std::clamp(rows[i].Shape, 0, 2))]};
        if (!path.Knots.empty() && knot.Month <= path.Knots.back().Month)
            return TKnotCellFault{
                row, Stars(where + (knot.Month == path.Knots.back().Month
                                        ? QStringLiteral(", месяц: тот же, что в строке %1; месяц узла не повторяется")
                                        : QStringLiteral(", месяц: раньше, чем в строке %1; узлы идут по порядку "
                                                         "месяцев"))
                                       .arg(row - 1))};
        path.Knots.push_back(knot);
    }
    return path;
}

TPathEditor::TPathEditor(const QString& name, double constant, const TParamPath* path, std::int32_t firstMonth,
                         std::int32_t monthCount, QWidget* parent)
    : QDialog(parent), constant_(constant), firstMonth_(firstMonth), monthCount_(monthCount)
{
    // An empty entries_ marks the editor as working on this one parameter.
    Build(name, path);
}

TPathEditor::TPathEditor(std::vector<TPathEditorEntry> entries, std::size_t shown, std::int32_t firstMonth,
                         std::int32_t monthCount, QWidget* parent)
    : QDialog(parent),
      firstMonth_(firstMonth),
      monthCount_(monthCount),
      entries_(std::move(entries)),
      shown_(std::min(shown, entries_.empty() ? 0 : entries_.size() - 1))
{
    // shown is clamped to the last entry, and with no entries the constant is 0.0 and no path is
    // shown.
    constant_ = entries_.empty() ? 0.0 : entries_[shown_].Constant;
    Build(QString(), entries_.empty() || !entries_[shown_].Path ? nullptr : &*entries_[shown_].Path);
    // Set after Build, which gives every editor the one-parameter title.
    setWindowTitle(QStringLiteral("Политики во времени"));
}

void TPathEditor::Build(const QString& name, const TParamPath* path)
{
    setObjectName(QStringLiteral("PathEditor"));
    setWindowTitle(QStringLiteral("Путь во времени"));
    auto* layout = new QVBoxLayout(this);
    if (entries_.empty()) {
        auto* caption = new QLabel(name, this);
        caption->setObjectName(QStringLiteral("PathParameter"));
        layout->addWidget(caption);
    } else {
        // The whole set: the parameter shown, and its path taken away.
        auto* choice = new QHBoxLayout;
        parameterBox_ = new QComboBox(this);
        parameterBox_->setObjectName(QStringLiteral("PathParameterBox"));
        NameEntries();
        parameterBox_->setCurrentIndex(static_cast<int>(shown_));
        // activated fires only on the user's choice, not on setCurrentIndex. When the shown rows
        // cannot be read, the switch is refused and the box goes back to the entry still shown.
        connect(parameterBox_, &QComboBox::activated, this, [this](int i) {
            if (!ShowEntry(static_cast<std::size_t>(i)))
                parameterBox_->setCurrentIndex(static_cast<int>(shown_));
        });
        choice->addWidget(parameterBox_, 1);
        QPushButton* remove = NewButton(QStringLiteral("Убрать путь"), "RemovePathButton", this);
        connect(remove, &QPushButton::clicked, this, &TPathEditor::RemovePath);
        choice->addWidget(remove);
        layout->addLayout(choice);
    }
    period_ = new QLabel(this);
    period_->setObjectName(QStringLiteral("PathPeriod"));
    layout->addWidget(period_);
    // Needs constant_ and the period fields, which the constructors set before Build.
    ShowPeriod();

    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("KnotTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Месяц"), QStringLiteral("Год"), QStringLiteral("Значение"), QStringLiteral("Переход")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setMinimumHeight(140);
    layout->addWidget(table_);

    auto* buttons = new QHBoxLayout;
    QPushButton* add = NewButton(QStringLiteral("Добавить"), "AddKnotButton", this);
    QPushButton* remove = NewButton(QStringLiteral("Удалить"), "RemoveKnotButton", this);
    QPushButton* ramp = NewButton(QStringLiteral("Линейный переход..."), "LinearTransitionButton", this);
    connect(add, &QPushButton::clicked, this, &TPathEditor::AddRow);
    connect(remove, &QPushButton::clicked, this, &TPathEditor::RemoveRow);
    connect(ramp, &QPushButton::clicked, this, &TPathEditor::LinearTransition);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ramp);
    layout->addLayout(buttons);

    chart_ = new TPathChartView(this);
    layout->addWidget(chart_);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(box, &QDialogButtonBox::accepted, this, &TPathEditor::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TPathEditor::reject);
    layout->addWidget(box);

    // A parameter without a path starts from its constant in the first month.
    SetKnots(path ? *path : TParamPath{{{firstMonth_, constant_, TPathShape::Linear}}});
    resize(460, entries_.empty() ? 420 : 450);
}

void TPathEditor::ShowPeriod()
{
    // The last month is monthCount_ - 1 months after the first, and the constant is what the
    // parameter keeps when it has no path.
    period_->setText(
        QStringLiteral("Прогноз: %1 … %2; без пути: %3")
            .arg(MonthText(firstMonth_), MonthText(firstMonth_ + monthCount_ - 1), FormatNumber(constant_)));
}

void TPathEditor::NameEntries()
{
    // A parameter on a path is marked in the box.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Items that already exist are renamed in place, so the current index is kept; items are
        // added only on the first call, when the box is empty.
        const QString text = entries_[i].Name + (entries_[i].Path ? QStringLiteral(" — путь") : QString());
        if (static_cast<int>(i) < parameterBox_->count())
            parameterBox_->setItemText(static_cast<int>(i), text);
        else
            parameterBox_->addItem(text);
    }
}

// On a fault the warning is shown and path_ keeps its last value.
bool TPathEditor::ReadRows()
{
    const auto read = ReadKnotRows(RowTexts());
    if (const auto* fault = std::get_if<TKnotCellFault>(&read)) {
        Messages().ShowMessage(this, QString::fromLatin1(InputErrorCaption), fault->Message,
                               TMessageSeam::TKind::Warning);
        return false;
    }
    path_ = std::get<TParamPath>(read);
    return true;
}

bool TPathEditor::ShowEntry(std::size_t i)
{
    if (i >= entries_.size())
        return false;
    if (i == shown_)
        return true;
    // Rows only looked at are not written back, so an entry merely viewed keeps its stored path,
    // or stays without one. Touched rows must read cleanly before the editor moves on.
    if (touched_) {
        if (!ReadRows())
            return false;
        entries_[shown_].Path = path_;
    }
    shown_ = i;
    constant_ = entries_[i].Constant;
    ShowPeriod();
    SetKnots(entries_[i].Path ? *entries_[i].Path : TParamPath{{{firstMonth_, constant_, TPathShape::Linear}}});
    // The new rows are the entry's stored state, so they start untouched.
    touched_ = false;
    NameEntries();
    parameterBox_->setCurrentIndex(static_cast<int>(i));
    return true;
}

void TPathEditor::RemovePath()
{
    if (entries_.empty())
        return;
    // touched_ is cleared so that OK without further edits keeps the path removed rather than
    // storing the one-knot rows as a path.
    entries_[shown_].Path.reset();
    SetKnots(TParamPath{{{firstMonth_, constant_, TPathShape::Linear}}});
    touched_ = false;
    NameEntries();
}

void TPathEditor::Edited()
{
    touched_ = true;
    Redraw();
}

int TPathEditor::RowCount() const { return static_cast<int>(rows_.size()); }

void TPathEditor::SetKnots(const TParamPath& path)
{
    // The cells go now, not when the table gets round to it: no box of an
    // earlier row stays behind under a row's name.
    for (const TRowWidgets& row : rows_)
        for (QWidget* cell : std::initializer_list<QWidget*>{row.Month, row.Year, row.Value, row.Shape})
            delete cell;
    table_->setRowCount(0);
    rows_.clear();
    for (const TPathKnot& knot : path.Knots)
        InsertRow(RowCount(), knot);
    Redraw();
}

void TPathEditor::InsertRow(int row, const TPathKnot& knot)
{
    table_->insertRow(row);
    TRowWidgets widgets{NewMonthBox(table_), new QLineEdit(table_), new QLineEdit(table_), new QComboBox(table_)};
    // CalendarMonthOf gives 1 ... 12, and the box lists January to December, hence the - 1.
    widgets.Month->setCurrentIndex(CalendarMonthOf(knot.Month) - 1);
    widgets.Year->setText(QString::number(CalendarYearOf(knot.Month)));
    widgets.Value->setText(FormatNumber(knot.Value));
    for (const char* shape : ShapeCaptions)
        widgets.Shape->addItem(QString::fromUtf8(shape));
    widgets.Shape->setCurrentIndex(ShapeIndex(knot.Shape));
    table_->setCellWidget(row, 0, widgets.Month);
    table_->setCellWidget(row, 1, widgets.Year);
    table_->setCellWidget(row, 2, widgets.Value);
    table_->setCellWidget(row, 3, widgets.Shape);
    // The signals are connected only after the cells are filled, so building rows in SetKnots or
    // ShowEntry does not mark them touched.
    connect(widgets.Month, &QComboBox::currentTextChanged, this, &TPathEditor::Edited);
    connect(widgets.Year, &QLineEdit::textChanged, this, &TPathEditor::Edited);
    connect(widgets.Value, &QLineEdit::textChanged, this, &TPathEditor::Edited);
    connect(widgets.Shape, &QComboBox::currentIndexChanged, this, &TPathEditor::Edited);
    // rows_ keeps the table's row order; NameRows renames every row because the rows after the
    // insertion point have moved down.
    rows_.insert(rows_.begin() + row, widgets);
    NameRows();
}

void TPathEditor::NameRows()
{
    // Object names follow the rows, from 1.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const QString n = QString::number(i + 1);
        rows_[i].Month->setObjectName(QStringLiteral("KnotMonth") + n);
        rows_[i].Year->setObjectName(QStringLiteral("KnotYear") + n);
        rows_[i].Value->setObjectName(QStringLiteral("KnotValue") + n);
        rows_[i].Shape->setObjectName(QStringLiteral("KnotShape") + n);
    }
}

std::vector<TKnotRowText> TPathEditor::RowTexts() const
{
    std::vector<TKnotRowText> texts;
    for (const TRowWidgets& row : rows_)
        texts.push_back({row.Month->currentText(), row.Year->text(), row.Value->text(), row.Shape->currentIndex()});
    return texts;
}

void TPathEditor::AddRow()
{
    // A year after the last knot, with its value.
    TPathKnot knot{firstMonth_, constant_, TPathShape::Linear};
    const auto read = ReadKnotRows(RowTexts());
    if (const auto* path = std::get_if<TParamPath>(&read))
        knot = {path->Knots.back().Month + 12, path->Knots.back().Value, TPathShape::Linear};
    InsertRow(RowCount(), knot);
    Edited();
}

void TPathEditor::RemoveRow()
{
    if (rows_.empty())
        return;
    int row = table_->currentRow();
    // A cell that has focus, or holds the focus widget, decides the row over the table's current
    // row. When neither gives a row, the last row is removed. Removing the only row is allowed,
    // and OK then reports that there are no knots.
    for (int i = 0; i < RowCount(); ++i)
        for (QWidget* cell : {static_cast<QWidget*>(rows_[i].Month), static_cast<QWidget*>(rows_[i].Year),
                              static_cast<QWidget*>(rows_[i].Value), static_cast<QWidget*>(rows_[i].Shape)})
            if (cell->hasFocus() || cell->isAncestorOf(focusWidget()))
                row = i;
    if (row < 0 || row >= RowCount())
        row = RowCount() - 1;
    table_->removeRow(row);
    rows_.erase(rows_.begin() + row);
    NameRows();
    Edited();
}

void TPathEditor::LinearTransition()
{
    // The transition runs from the constant over the whole forecast.
    auto* dialog = new TLinearTransitionDialog(constant_, firstMonth_, firstMonth_ + monthCount_ - 1, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        SetKnots(dialog->Path());
        // SetKnots does not mark the rows as edited, so the replaced rows are marked touched here,
        // or a whole-set OK would ignore them.
        touched_ = true;
    });
    Modals().RunModal(*dialog);
}

void TPathEditor::Redraw()
{
    std::optional<TParamPath> path;
    const auto read = ReadKnotRows(RowTexts());
    // Rows that do not read give no path, and the chart is drawn from the constant alone.
    if (const auto* sound = std::get_if<TParamPath>(&read))
        path = *sound;
    chart_->Show({nullptr, constant_, firstMonth_, monthCount_, QString(QLatin1Char(LocaleDecimalSeparator()))},
                 std::move(path));
}

void TPathEditor::accept()
{
    // The whole set: rows not touched leave the parameter as it was.
    if (!entries_.empty() && !touched_) {
        // In whole-set mode, OK on untouched rows keeps every entry's stored path as it stands,
        // including one removed with "Убрать путь".
        QDialog::accept();
        return;
    }
    // In one-parameter mode the rows are always read, so even untouched rows come back as a path;
    // a fault keeps the dialog open.
    if (!ReadRows())
        return;
    if (!entries_.empty())
        entries_[shown_].Path = path_;
    QDialog::accept();
}

TLinearTransitionDialog::TLinearTransitionDialog(double from, std::int32_t firstMonth, std::int32_t lastMonth,
                                                 QWidget* parent)
    : QDialog(parent), from_(from)
{
    setObjectName(QStringLiteral("LinearTransition"));
    setWindowTitle(QStringLiteral("Линейный переход"));
    auto* grid = new QGridLayout(this);
    startMonth_ = NewMonthBox(this);
    startMonth_->setObjectName(QStringLiteral("StartMonth"));
    startMonth_->setCurrentIndex(CalendarMonthOf(firstMonth) - 1);
    startYear_ = new QLineEdit(QString::number(CalendarYearOf(firstMonth)), this);
    startYear_->setObjectName(QStringLiteral("StartYear"));
    // The target starts at the starting value, and the months at the first and last months of the
    // forecast.
    target_ = new QLineEdit(FormatNumber(from), this);
    target_->setObjectName(QStringLiteral("TargetValue"));
    endMonth_ = NewMonthBox(this);
    endMonth_->setObjectName(QStringLiteral("EndMonth"));
    endMonth_->setCurrentIndex(CalendarMonthOf(lastMonth) - 1);
    endYear_ = new QLineEdit(QString::number(CalendarYearOf(lastMonth)), this);
    endYear_->setObjectName(QStringLiteral("EndYear"));
    grid->addWidget(new QLabel(QStringLiteral("От %1 с месяца").arg(FormatNumber(from)), this), 0, 0);
    grid->addWidget(startMonth_, 0, 1);
    grid->addWidget(startYear_, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("до значения"), this), 1, 0);
    grid->addWidget(target_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("к месяцу"), this), 2, 0);
    grid->addWidget(endMonth_, 2, 1);
    grid->addWidget(endYear_, 2, 2);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(box, &QDialogButtonBox::accepted, this, &TLinearTransitionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TLinearTransitionDialog::reject);
    grid->addWidget(box, 3, 0, 1, 3);
}

void TLinearTransitionDialog::accept()
{
    const auto warn = [this](const QString& text) {
        Messages().ShowMessage(this, QString::fromLatin1(InputErrorCaption), text, TMessageSeam::TKind::Warning);
    };
    // Checks run start, target, end, then order; the first fault is shown and the dialog stays
    // open.
    const auto start = ReadMonthBoxes(startMonth_->currentText(), startYear_->text(), QStringLiteral("Начало"));
    if (const auto* message = std::get_if<QString>(&start))
        return warn(*message);
    const std::optional<double> target = ParseNumber(target_->text().trimmed());
    if (!target)
        return warn(Stars(QStringLiteral("Значение: можно вводить только числа")));
    const auto end = ReadMonthBoxes(endMonth_->currentText(), endYear_->text(), QStringLiteral("Конец"));
    if (const auto* message = std::get_if<QString>(&end))
        return warn(*message);
    // The end must be a later month; the same month as the start is refused.
    if (std::get<std::int32_t>(end) <= std::get<std::int32_t>(start))
        return warn(Stars(QStringLiteral("Конец: переход кончается позже, чем начинается")));
    // For example, from 5 at 2003-01 to 10 at 2005-01 gives two linear knots, (2003-01, 5) and
    // (2005-01, 10).
    path_ = {{{std::get<std::int32_t>(start), from_, TPathShape::Linear},
              {std::get<std::int32_t>(end), *target, TPathShape::Linear}}};
    QDialog::accept();
}
