#pragma once
// The letters of a window's texts that its controls' own fonts do not have.
// A font without font merging draws such a letter as an empty box instead of
// taking it from another font, so a window whose font forgoes merging must
// give an empty list.
#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

inline QStringList LettersMissingFromTheirFonts(const QWidget& window)
{
    QStringList missing;
    auto check = [&](const QWidget& control, const QString& text) {
        const QFontMetrics metrics(control.font());
        for (const char32_t letter : text.toUcs4())
            if (letter != U'\n' && letter != U'&' && !metrics.inFontUcs4(letter))
                missing << QStringLiteral("%1: U+%2").arg(control.objectName()).arg(letter, 4, 16, QLatin1Char('0'));
    };
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(control))
            check(*label, label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            check(*button, button->text());
        else if (const auto* group = qobject_cast<const QGroupBox*>(control))
            check(*group, group->title());
        else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
            check(*memo, memo->toPlainText());
    }
    return missing;
}
