/*
 * Builds the report dialog: three line edits for the title page's title, organisation and author,
 * a note, a check box for opening the written report, and OK and Cancel. The edits start with the
 * values kept in the user's settings under the Report keys, and an empty kept title gives way to
 * DefaultReportTitle. Remember writes the trimmed values back and Remembered reads them, so the
 * caller decides when the values are kept.
 */
#include "app/reportdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include "platform/caption.h"

namespace {

// Where the values are kept: the user's settings of the program.
QSettings Settings() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("Velmora")); }

const QString TitleKey = QStringLiteral("Report/Title");
const QString OrganisationKey = QStringLiteral("Report/Organisation");
const QString AuthorKey = QStringLiteral("Report/Author");

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(360);
    return edit;
}

} // namespace

TReportDialog::TReportDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(QString::fromUtf16(u"Отчёт"));
    const TReportTitle remembered = Remembered();
    // A title kept empty, or never kept, is replaced by the default title, so the box never opens
    // empty; organisation and author may open empty.
    title_ = NewEdit(this, "ReportTitleEdit", remembered.Title.isEmpty() ? DefaultReportTitle() : remembered.Title);
    organisation_ = NewEdit(this, "ReportOrganisationEdit", remembered.Organisation);
    author_ = NewEdit(this, "ReportAuthorEdit", remembered.Author);
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf16(u"&Заголовок:"), title_);
    form->addRow(QString::fromUtf16(u"&Организация:"), organisation_);
    form->addRow(QString::fromUtf16(u"&Автор:"), author_);
    auto* note = new QLabel(QString::fromUtf16(u"Титульный лист отчёта называет также сценарий, дату и период "
                                               u"прогноза. Пустые поля не печатаются."),
                            this);
    note->setWordWrap(true);
    openAfter_ = new QCheckBox(QString::fromUtf16(u"О&ткрыть отчёт после записи"), this);
    openAfter_->setObjectName(QStringLiteral("OpenReportCB"));
    openAfter_->setToolTip(QString::fromUtf16(u"Записанный отчёт откроется в программе просмотра PDF рабочего стола"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("ReportButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(openAfter_);
    layout->addWidget(buttons);
}

bool TReportDialog::OpenAfterWriting() const { return openAfter_->isChecked(); }

TReportTitle TReportDialog::Heading() const
{
    // Trimmed, so a box holding only spaces counts as empty, and the title page leaves it
    // unprinted.
    return {title_->text().trimmed(), organisation_->text().trimmed(), author_->text().trimmed()};
}

void TReportDialog::Remember() const
{
    // The trimmed values are stored as they are, empty ones included, so an emptied box reads back
    // empty next time.
    const TReportTitle heading = Heading();
    QSettings settings = Settings();
    settings.setValue(TitleKey, heading.Title);
    settings.setValue(OrganisationKey, heading.Organisation);
    settings.setValue(AuthorKey, heading.Author);
}

TReportTitle TReportDialog::Remembered()
{
    const QSettings settings = Settings();
    return {settings.value(TitleKey).toString(), settings.value(OrganisationKey).toString(),
            settings.value(AuthorKey).toString()};
}
