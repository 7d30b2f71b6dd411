#pragma once
// A chart window built on two small data files in a scratch folder, shown
// offscreen and active, with read-outs of its selection state.
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "charts/paintbox.h"
#include "charts/palette.h"
#include "support/tempdir.h"

// 144 lines of value, first line first (distinct per file to tell them apart).
inline std::string DataFileText(const std::string& first, const std::string& rest)
{
    std::string text = first + "\n";
    for (int i = 1; i < 144; ++i)
        text += rest + "\n";
    return text;
}

inline void WriteDataFiles(const TTempDir& dir)
{
    dir.Write("HIV_NonDrugUsers.txt", DataFileText("1.5", "3"));
    dir.Write("HIV_DrugUsers.txt", DataFileText("2.25", "4"));
}

inline QString DirOf(const TTempDir& dir) { return QString::fromStdString(dir.Path().string()); }

class TPaletteWindow {
public:
    TPaletteWindow()
    {
        WriteDataFiles(dir_);
        form_ = std::make_unique<TPaletteForm>(DirOf(dir_));
    }

    TPaletteForm& Form() { return *form_; }
    const TTempDir& Dir() const { return dir_; }

    // Shows the window and waits until it is active, so focus moves really happen.
    bool Show()
    {
        form_->show();
        QApplication::setActiveWindow(form_.get());
        form_->activateWindow();
        return QTest::qWaitForWindowActive(form_.get());
    }

    template <class T>
    T* Child(const QString& name) const
    {
        return form_->findChild<T*>(name);
    }
    QCheckBox* Box(int n) const { return Child<QCheckBox>(QStringLiteral("CheckBox%1").arg(n)); }
    QRadioButton* Radio(int r) const { return Child<QRadioButton>(QStringLiteral("RadioButton%1").arg(r)); }
    TPaintBox* Chart(int n) const { return Child<TPaintBox>(QStringLiteral("PaintBox%1").arg(n)); }
    QFrame* Panel(int p) const { return Child<QFrame>(QStringLiteral("Panel%1").arg(p)); }

    std::set<int> Checked() const
    {
        std::set<int> checked;
        for (int n = 1; n <= 10; ++n)
            if (Box(n)->isChecked())
                checked.insert(n);
        return checked;
    }
    int SelectedRadio() const
    {
        int selected = 0;
        for (int r = 1; r <= 4; ++r)
            if (Radio(r)->isChecked())
                selected = selected == 0 ? r : -1; // -1: more than one
        return selected;
    }
    // The visible charts row by row, left to right: the slot order.
    std::vector<int> Shown() const
    {
        std::vector<int> shown;
        for (int n = 1; n <= 10; ++n)
            if (Chart(n)->isVisibleTo(Panel(1)))
                shown.push_back(n);
        std::sort(shown.begin(), shown.end(), [this](int a, int b) {
            const QPoint pa = Chart(a)->pos(), pb = Chart(b)->pos();
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        return shown;
    }

    // A user's mouse click on the check mark's square of a box or radio button.
    void ClickButton(QAbstractButton* button) const
    {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(7, button->height() / 2));
    }
    void ClickChart(int n) const
    {
        QTest::mouseClick(Chart(n), Qt::LeftButton, Qt::NoModifier, Chart(n)->rect().center());
    }
    void Tab() const
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form_.get(), Qt::Key_Tab);
    }
    // Presses Tab until the focus is on target (at most a full round).
    bool TabTo(QWidget* target) const
    {
        for (int i = 0; i < 20 && QApplication::focusWidget() != target; ++i)
            Tab();
        return QApplication::focusWidget() == target;
    }

private:
    TTempDir dir_;
    std::unique_ptr<TPaletteForm> form_;
};
