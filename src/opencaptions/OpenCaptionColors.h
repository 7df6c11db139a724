#pragma once

#include <QString>
#include <QVariant>
#include <optional>

#include "model/QBColor.h"

// Colours of open-caption styles and their stored text form: eight upper-case hexadecimal digits,
// two each for red, green, blue and opacity ("00000099" is black at opacity 0.6).
namespace opencaptions {

QBColor opaqueWhite();
QBColor opaqueBlack();
// Black at opacity 0.6, the default caption background.
QBColor defaultBackgroundColor();

// The colour text of `color`. Each channel is limited to 0...1 (a value that is not a number
// counts as 0), scaled to 0...255 and rounded half away from zero.
QString colorText(const QBColor& color);

// The colour that `value` names, when it is a text of exactly eight hexadecimal digits (either
// case); nothing for any other value ("linked", a number, a text of another length, ...).
std::optional<QBColor> colorFromText(const QVariant& value);

}  // namespace opencaptions
