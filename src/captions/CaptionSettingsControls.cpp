/*
 * Turns a sample phrase into its place in a tile and filters what is typed into a limit field, all
 * in functions without state. The braces of a marked string give the range of the marked word,
 * that range and the phrase length give a hug, and the hug decides where the text or its box goes.
 */
#include "captions/CaptionSettingsControls.h"

#include <QStringView>

namespace captioncontrols {

QString phraseFromMarkedString(const QString& marked, MarkedRange* markedRange) {
  QString phrase = marked;
  phrase.remove(QLatin1Char('{'));
  phrase.remove(QLatin1Char('}'));
  if (markedRange) {
    const qsizetype open = marked.indexOf(QLatin1Char('{'));
    const qsizetype close = marked.indexOf(QLatin1Char('}'));
    // The first "{" is the first brace, so the word starts where it stood in the phrase.
    *markedRange = open >= 0 && close > open ? MarkedRange{open, close - open - 1} : MarkedRange{};
  }
  return phrase;
}

int hugForMarkedRange(const MarkedRange& range, int64_t phraseLength) {
  if (!range.found()) return kHugCentre;
  // Tested before the right edge, so a word that fills the whole phrase hugs left.
  if (range.location == 0) return kHugLeft;
  if (range.location + range.length >= phraseLength) return kHugRight;
  return kHugCentre;
}

double contentOriginXForWidth(double tileLeft, double tileWidth, double width, int hug) {
  switch (hug) {
    case kHugLeft:
      return tileLeft + kContentInset;
    case kHugRight:
      return tileLeft + tileWidth - kContentInset - width;
    default:
      return tileLeft + (tileWidth - width) / 2;
  }
}

// For a tile from 0 to 200 and text 80 wide, the box proper is 100 wide. Hugging left it spans 12
// to 200 with the text at 22, hugging right 0 to 188 with the text at 98, and centred 50 to 150
// with the text at 60.
ClosedSampleBox closedSampleBox(double tileLeft, double tileWidth, double textWidth, int hug) {
  constexpr double kBoxPadding = 20;
  constexpr double kTextInset = 10;
  const double boxWidth = textWidth + kBoxPadding;
  const double reference = contentOriginXForWidth(tileLeft, tileWidth, boxWidth, hug);
  ClosedSampleBox box;
  box.textX = reference + kTextInset;
  switch (hug) {
    case kHugLeft:
      // The box runs on to the tile's right edge, as a caption box cut by the frame.
      box.left = reference;
      box.width = tileLeft + tileWidth - reference;
      break;
    case kHugRight:
      box.left = tileLeft;
      box.width = reference + boxWidth - tileLeft;
      break;
    default:
      box.left = reference;
      box.width = boxWidth;
      break;
  }
  return box;
}

bool limitedNumberPartialStringValid(const QString& partial, int maxLength, bool allowsFractionDigits) {
  if (maxLength != 0 && partial.size() > maxLength) return false;
  for (const QChar c : partial) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digit && !(allowsFractionDigits && c == QLatin1Char('.'))) return false;
  }
  return true;
}

}  // namespace captioncontrols
