/*
 * Turns open-caption colours into text of eight hexadecimal digits and back, one byte per channel,
 * so a colour that makes the round trip comes back to the nearest 1/255.
 */
#include "OpenCaptionColors.h"

#include <cmath>

namespace opencaptions {

QBColor opaqueWhite() { return QBColor{1, 1, 1, 1}; }

QBColor opaqueBlack() { return QBColor{0, 0, 0, 1}; }

QBColor defaultBackgroundColor() { return QBColor{0, 0, 0, 0.6}; }

namespace {

long channelByte(double component) {
  // Written as "not above 0" so that a NaN component also counts as 0.
  if (!(component > 0)) return 0;
  if (component >= 1) return 255;
  // An opacity of 0.6 gives 153 and is written as 99.
  return std::lround(component * 255.0);
}

int hexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return -1;
}

}  // namespace

QString colorText(const QBColor& color) {
  return QString::asprintf("%02lX%02lX%02lX%02lX", channelByte(color.red), channelByte(color.green),
                           channelByte(color.blue), channelByte(color.alpha));
}

std::optional<QBColor> colorFromText(const QVariant& value) {
  // The stored type is checked first, because toString() would also turn the number 12345678 into
  // eight digits that read as a colour.
  if (value.metaType().id() != QMetaType::QString) return std::nullopt;
  const QString text = value.toString();
  if (text.size() != 8) return std::nullopt;
  quint32 number = 0;
  for (QChar c : text) {
    const int digit = hexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Eight digits of four bits fill the 32 bits exactly, the first digit ending in the top four.
    number = (number << 4) | quint32(digit);
  }
  return QBColor{double((number >> 24) & 0xFF) / 255.0, double((number >> 16) & 0xFF) / 255.0,
                 double((number >> 8) & 0xFF) / 255.0, double(number & 0xFF) / 255.0};
}

}  // namespace opencaptions
