/*
 * Installs keyboard shortcuts on a widget: close keys for free-standing windows and cyclic tab
 * stepping for a tab bar, each sequence becoming its own QShortcut.
 */
#include "app/windowkeys.h"

#include <QKeySequence>
#include <QList>
#include <QShortcut>
#include <QTabBar>
#include <QWidget>
#include <functional>

namespace {

// Each QShortcut is parented to owner and connected with owner as context, so it dies with owner.
void AddKeys(QWidget& owner, const QList<QKeySequence>& keys, Qt::ShortcutContext context,
             const std::function<void()>& handler)
{
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &owner);
        shortcut->setContext(context);
        QObject::connect(shortcut, &QShortcut::activated, &owner, handler);
    }
}

void StepTab(QTabBar& tabs, int step)
{
    const int count = tabs.count();
    // Adding count before the modulo keeps the index non-negative: with 3 tabs at index 0, step -1
    // gives (0 - 1 + 3) % 3 = 2.
    if (count > 0)
        tabs.setCurrentIndex((tabs.currentIndex() + step + count) % count);
}

} // namespace

void AddCloseKeys(QWidget& window)
{
    QList<QKeySequence> keys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    // Platform bindings are appended only when not already listed, since two shortcuts on one
    // sequence would be ambiguous and neither would fire.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close))
        if (!keys.contains(key))
            keys.append(key);
    AddKeys(window, keys, Qt::WindowShortcut, [&window] { window.close(); });
}

void AddTabKeys(QWidget& owner, QTabBar& tabs)
{
    AddKeys(owner, {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
            Qt::WidgetWithChildrenShortcut, [&tabs] { StepTab(tabs, 1); });
    AddKeys(owner,
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            Qt::WidgetWithChildrenShortcut, [&tabs] { StepTab(tabs, -1); });
}
