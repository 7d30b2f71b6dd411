// Qt's own texts (standard buttons) in the language of the locale, through
// the translation the program installs at start-up.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include "app/startup.h"

namespace {

// Looks for Qt's own catalogue file qtbase_<language>.qm in the folder where Qt keeps its
// translations. The Russian test skips when the file is missing rather than failing on a machine
// without it.
bool HasQtCatalogue(const char* language)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return QFileInfo::exists(folder + QStringLiteral("/qtbase_%1.qm").arg(QString::fromLatin1(language)));
}

// Removes the translator again, so that the other tests read English.
struct TInstalled {
    // Null when InstallQtTranslation installed nothing. The struct owns the object and deletes it
    // when the test ends.
    QTranslator* Translator;
    ~TInstalled()
    {
        // The translator is taken off the application before it is deleted, so Qt no longer reads
        // from a freed object. Deleting a null pointer does nothing.
        if (Translator)
            QCoreApplication::removeTranslator(Translator);
        delete Translator;
    }
};

TEST(QtTranslation, StandardButtonsSpeakRussianUnderARussianLocale)
{
    if (!HasQtCatalogue("ru"))
        GTEST_SKIP() << "Qt's Russian translation (qt6-translations-l10n) is not installed";
    // The result is held in TInstalled at once, so the translator is removed even when a later
    // ASSERT ends the test early.
    const TInstalled installed{InstallQtTranslation(*qApp, QLocale(QLocale::Russian, QLocale::Russia))};
    ASSERT_NE(installed.Translator, nullptr);

    const struct {
        QDialogButtonBox::StandardButton Button;
        const char* Text;
    } cases[] = {
        {QDialogButtonBox::Cancel, "Отмена"},
        {QDialogButtonBox::Yes, "Да"},
        {QDialogButtonBox::No, "Нет"},
    };
    QDialogButtonBox box;
    for (const auto& c : cases) {
        const QPushButton* button = box.addButton(c.Button);
        // The '&' is Qt's mnemonic marker. It is stripped so the comparison holds wherever the
        // translation puts the accelerator.
        EXPECT_EQ(button->text().remove(u'&'), QString::fromUtf8(c.Text));
    }
    // QMessageBox builds its standard buttons itself, so its Cancel is checked as well as the
    // button box's.
    QMessageBox message;
    message.setStandardButtons(QMessageBox::Cancel);
    EXPECT_EQ(message.button(QMessageBox::Cancel)->text().remove(u'&'), QString::fromUtf8("Отмена"));
}

TEST(QtTranslation, ALanguageWithoutACatalogueKeepsTheEnglishTexts)
{
    // The test expects no qtbase catalogue to be found for Esperanto. InstallQtTranslation then
    // returns null, and Qt's texts stay in English.
    const TInstalled installed{InstallQtTranslation(*qApp, QLocale(QLocale::Esperanto))};
    EXPECT_EQ(installed.Translator, nullptr);
    QDialogButtonBox box;
    EXPECT_EQ(box.addButton(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Cancel"));
}

} // namespace
