/*
 * Builds a form from the Rows table, one line edit per entry showing the stored value times its
 * Scale, plus a spin box for the WTP step count. OK goes through accept to Take, which parses
 * every edit, divides by Scale, sets the steps and runs CheckHealthEconomicsSettings over the
 * whole set. settings_ changes only when all of this succeeds, and only then does the dialog
 * close. The edits are stored in edits_ in Rows order, so Take's index i reads the box of the same
 * row.
 */
#include "app/healtheconomicsdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/paramentry.h"
#include "app/scenariocommands.h"
#include "platform/caption.h"
#include "platform/seams.h"

namespace {

struct THealthEconomicsRow {
    const char* Name; // the box's object name
    const char* Caption;
    const char* Unit;
    // A pointer to member, so one loop can read and write any of the settings fields.
    double THealthEconomicsSettings::*Member;
    // For example, 0.035 is shown as 3.5, and a typed 5 is stored as 0.05.
    double Scale; // the box shows the value times this (rates in %)
};

// Nine entries, matching the nine slots of edits_; their order is the order of the form.
constexpr std::array<THealthEconomicsRow, 9> Rows = {{
    {"CostDiscountRateEdit", "Ставка дисконтирования затрат", "% в год", &THealthEconomicsSettings::CostDiscountRate,
     100},
    {"HealthDiscountRateEdit", "Ставка дисконтирования здоровья", "% в год",
     &THealthEconomicsSettings::HealthDiscountRate, 100},
    {"LifeExpectancyIduEdit", "Потерянные годы жизни на смерть: потребители наркотиков", "лет",
     &THealthEconomicsSettings::LifeExpectancyIdu, 1},
    {"LifeExpectancyOtherEdit", "Потерянные годы жизни на смерть: остальные", "лет",
     &THealthEconomicsSettings::LifeExpectancyOther, 1},
    {"DisabilityUntreatedEdit", "Вес нетрудоспособности без лечения", "",
     &THealthEconomicsSettings::DisabilityUntreated, 1},
    {"DisabilityTreatedEdit", "Вес нетрудоспособности на антиретровирусной терапии", "",
     &THealthEconomicsSettings::DisabilityTreated, 1},
    {"WtpEdit", "Готовность платить (WTP)", "руб. на DALY", &THealthEconomicsSettings::Wtp, 1},
    {"WtpFromEdit", "Сетка WTP для кривых: от", "руб. на DALY", &THealthEconomicsSettings::WtpFrom, 1},
    {"WtpToEdit", "Сетка WTP для кривых: до", "руб. на DALY", &THealthEconomicsSettings::WtpTo, 1},
}};

} // namespace

THealthEconomicsDialog::THealthEconomicsDialog(const THealthEconomicsSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings)
{
    setObjectName(QStringLiteral("HealthEconomicsDialog"));
    setWindowTitle(QString::fromUtf8("Затраты и эффективность"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const THealthEconomicsRow& row = Rows[i];
        auto* edit = new QLineEdit(ParameterBoxText(settings.*row.Member * row.Scale), this);
        edit->setObjectName(QLatin1String(row.Name));
        QString caption = QString::fromUtf8(row.Caption);
        // Rows with an empty unit get no ", unit" suffix on their caption.
        if (*row.Unit)
            caption += QStringLiteral(", ") + QString::fromUtf8(row.Unit);
        form->addRow(caption, edit);
        edits_[i] = edit;
    }
    steps_ = new QSpinBox(this);
    steps_->setObjectName(QStringLiteral("WtpStepsBox"));
    // The spin box clamps to 1..1000, so a stored WtpSteps outside that range is shown clamped.
    steps_->setRange(1, 1000);
    steps_->setValue(settings.WtpSteps);
    form->addRow(QString::fromUtf8("Сетка WTP для кривых: точек"), steps_);
    auto* source = new QLabel(QString::fromUtf8("Веса нетрудоспособности по умолчанию — Global Burden of Disease 2013 "
                                                "(Salomon et al., Lancet Global Health, 2015): ВИЧ с симптомами до "
                                                "СПИДа 0,274; ВИЧ/СПИД на антиретровирусной терапии 0,078."),
                              this);
    source->setWordWrap(true);
    layout->addWidget(source);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("HealthEconomicsButtons"));
    layout->addWidget(buttons);
    // accepted reaches the overridden accept, which validates before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &THealthEconomicsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &THealthEconomicsDialog::reject);
}

bool THealthEconomicsDialog::Take()
{
    // Works on a copy, so a bad box leaves settings_ as it was.
    THealthEconomicsSettings taken = settings_;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const std::optional<double> value = ParseNumber(edits_[i]->text());
        // The first box that does not parse stops the loop and gets the focus; later boxes are not
        // checked.
        if (!value) {
            Messages().ShowMessage(this, ProgramCaption(),
                                   QString::fromUtf8("«%1»: \"%2\" is not a number.")
                                       .arg(QString::fromUtf8(Rows[i].Caption), edits_[i]->text()),
                                   TMessageSeam::TKind::Error);
            edits_[i]->setFocus();
            return false;
        }
        taken.*Rows[i].Member = *value / Rows[i].Scale;
    }
    taken.WtpSteps = steps_->value();
    // The whole set is range-checked at once, and an empty problem string means it passed.
    if (const std::string problem = CheckHealthEconomicsSettings(taken); !problem.empty()) {
        Messages().ShowMessage(this, ProgramCaption(), QString::fromStdString(problem), TMessageSeam::TKind::Error);
        return false;
    }
    settings_ = taken;
    return true;
}

void THealthEconomicsDialog::accept()
{
    // When Take fails the dialog stays open with what the user typed.
    if (Take())
        QDialog::accept();
}
