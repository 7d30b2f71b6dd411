// Typed values no one means to type: not-a-number words, numbers beyond the
// double range, separators of other locales, signs, enormous texts; and
// values that are numbers but make the run fail. A text that is not a number
// is refused with the input message and the box falls back; a run that fails
// shows one error box naming what failed, and the next sound run works.
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "app/paramentry.h"
#include "scenario_window_fixture.h"
#include "support/find_child.h"
#include "support/number_texts.h"

namespace {

const QString NumberMessage = "!!! You can use only numbers. Please re-enter!!!";

class HostileTyped : public TScenarioWindowTest {
protected:
    // The user clicks into the box, the text arrives whole (pasted), and the
    // user leaves the box with Tab.
    void Paste(QComboBox& box, const QString& text)
    {
        TypeInto(box, QString());
        box.lineEdit()->setText(text);
        Leave();
    }
    double Stored(int box) { return Workspace().UserParams.*RowOfUserBox(box)->Field; }
};

// Every number text typed into a box under a locale of its separator: a
// number is stored and listed as typed, anything else refused with the input
// message, the box falling back to the preset value. A box holds one line,
// and Tab leaves it, so texts with line breaks or tabs are left out.
TEST_F(HostileTyped, NumberTextsAreStoredOrRefused)
{
    for (const char separator : {'.', ','}) {
        const TLocaleGuard locale{
            QLocale(separator == ',' ? QLocale::German : QLocale::English, QLocale::AnyTerritory)};
        TMDIChild& window = NewUserTabWindow();
        for (const TNumberText& c : NumberTexts()) {
            if (c.Separator != separator || !c.FitsOneLine())
                continue;
            const QString text = QString::fromStdString(c.Text);
            SCOPED_TRACE("\"" + c.Text + "\" sep '" + separator + "'");
            messages.Shown.clear();
            // Key clicks exist for ASCII only; other texts arrive pasted.
            if (c.Ascii()) {
                TypeInto(*window.ComboBox(5), text);
                Leave();
            } else {
                Paste(*window.ComboBox(5), text);
            }
            if (c.Value) {
                EXPECT_TRUE(messages.Shown.empty());
                EXPECT_EQ(Stored(5), *c.Value);
                EXPECT_EQ(window.ComboBox(5)->itemText(0), text);
            } else {
                ASSERT_EQ(messages.Shown.size(), 1u);
                EXPECT_EQ(messages.Shown[0].Text, NumberMessage);
                EXPECT_EQ(Stored(5), 9) << "the preset value";
                EXPECT_EQ(window.ComboBox(5)->currentText(), "9");
                EXPECT_EQ(window.ComboBox(5)->findText(text), -1) << "listed";
            }
        }
    }
}

TEST_F(HostileTyped, VeryLongTexts)
{
    TMDIChild& window = NewUserTabWindow();
    const int limit = window.ComboBox(7)->lineEdit()->maxLength(); // what an edit box holds
    ASSERT_GE(limit, 30001);
    const struct {
        const char* Name;
        QString Text;
        std::optional<double> Stored;
    } cases[] = {
        {"thirty thousand digits", QString(30000, QLatin1Char('1')), {}},
        {"thirty thousand zeros before a 5", QString(29999, QLatin1Char('0')) + "5", 5.0},
        {"thirty thousand decimals", "0." + QString(30000, QLatin1Char('5')), 0.5555555555555556},
        {"thirty thousand letters", QString(30000, QLatin1Char('x')), {}},
        {"thirty thousand blanks", QString(30000, QLatin1Char(' ')), {}},
        // The box keeps the first characters it can hold, and the value is what it shows.
        {"longer than the box holds", QString(limit, QLatin1Char('0')) + "5", 0.0},
    };
    for (const auto& c : cases) {
        messages.Shown.clear();
        Paste(*window.ComboBox(7), c.Text);
        if (c.Stored) {
            EXPECT_TRUE(messages.Shown.empty()) << c.Name;
            EXPECT_EQ(Stored(7), *c.Stored) << c.Name;
            EXPECT_EQ(window.ComboBox(7)->itemText(0), c.Text.left(limit)) << c.Name;
        } else {
            ASSERT_EQ(messages.Shown.size(), 1u) << c.Name;
            EXPECT_EQ(messages.Shown[0].Text, NumberMessage) << c.Name;
            EXPECT_EQ(Stored(7), 7.5) << c.Name;
            EXPECT_EQ(window.ComboBox(7)->currentText(), "7.5") << c.Name;
        }
    }
}

TEST_F(HostileTyped, NumbersThatMakeTheRunFail)
{
    const struct {
        int Box;
        const char* Text;
        const char* WhatFailed; // a part of the error box's text
        QString Sound;          // a value with which the run works again
    } cases[] = {
        {18, "1e300", "population growth", "-0.2"},
        {7, "1e308", "care cost", "7.5"},
        {17, "1e300", "new infections", "4"},
        {9, "1e300", "production", "47.2"},
        {12, "0", "month", "49.6"},
    };
    TMDIChild& window = NewUserTabWindow();
    for (const auto& c : cases) {
        palette->hide();
        Activate(window);
        messages.Shown.clear();
        TypeInto(*window.ComboBox(c.Box), c.Text);
        Leave();
        ASSERT_TRUE(messages.Shown.empty()) << c.Text << " is a number";
        QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
        ASSERT_EQ(messages.Shown.size(), 1u) << c.Box << " " << c.Text;
        EXPECT_EQ(messages.Shown[0].Kind, TMessageSeam::TKind::Error);
        EXPECT_TRUE(messages.Shown[0].Text.contains(c.WhatFailed)) << messages.Shown[0].Text.toStdString();
        EXPECT_TRUE(messages.Shown[0].Text.contains("month")) << messages.Shown[0].Text.toStdString();
        EXPECT_FALSE(palette->isVisible());

        // The program goes on: with a sound value the charts come up.
        Activate(window);
        messages.Shown.clear();
        TypeInto(*window.ComboBox(c.Box), c.Sound);
        Leave();
        QTest::mouseClick(Child<QPushButton>(window, "Button1"), Qt::LeftButton);
        EXPECT_TRUE(messages.Shown.empty())
            << c.Box << ": " << (messages.Shown.empty() ? "" : messages.Shown[0].Text.toStdString());
        EXPECT_TRUE(palette->isVisible());
        EXPECT_TRUE(std::isfinite(Workspace().UserRun.GdpPresentValue));
    }
}

} // namespace
