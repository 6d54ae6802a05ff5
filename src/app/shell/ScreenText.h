#pragma once

// The words of the first-run and onboarding cards: labels that show their text as it is (never
// markup), centred, in one font and colour; and the plain buttons that are only a line of text.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace plinket::ScreenText {

// A centred plain-text label; `wraps` lets it break its lines.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, bool wraps = false);
// Fixes a wrapping label's width and makes it at least as tall as its lines at that width, so a
// centring layout above it cannot squeeze them; its lines wrap tidily (TogetherText::wrapTidily).
// Call again after its text changes.
void fitToWidth(QLabel *label, int width);
// A button without chrome: text (and an optional icon) in `font` and `colour`, a pointing hand.
QPushButton *plainButton(const QString &text, const QFont &font, const QColor &colour, QWidget *parent,
                         const QIcon &icon = {});
// A small chevron pointing to the leading side, drawn in `colour`.
QIcon chevronLeft(const QColor &colour);

} // namespace plinket::ScreenText
