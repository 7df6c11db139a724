/*
 * Pure QString helpers that keep no state: a lookup key, an end trim, a capitaliser and a clitic
 * test, with Dutch rules switched on by the language code "nl".
 */
#include "captions/CaptionTextHelpers.h"

#include "model/QBText.h"

namespace captiontext {

QString foldedStartWordKey(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0x7F || (c >= u'A' && c <= u'Z')) return text.toCaseFolded();
  }
  return text;
}

QString trimmedWordText(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("");
  return qbtext::trimWhitespaceAndPunctuation(text);
}

QString nameUppercasingFirstCharacter(const QString& text, bool lowercasingRemainder, const QString& language) {
  if (text.isEmpty()) return text;
  qsizetype n = qbtext::codePointAt(text, 0).units;  // one character, a surrogate pair counting as one
  // In a Dutch text "ijsland" gives n = 2 and so "IJsland", where n = 1 would give "Ijsland". The
  // text "ij" alone has size 2, which is not above n, so it becomes "IJ" whole.
  if (language == QLatin1String("nl") && text.size() > 1 && text.left(2).toLower() == QLatin1String("ij")) n = 2;
  if (text.size() <= n) return text.toUpper();
  const QString rest = text.mid(n);
  return text.left(n).toUpper() + (lowercasingRemainder ? rest.toLower() : rest);
}

bool isDutchApostropheClitic(const QString& text, const QString& language) {
  if (language != QLatin1String("nl") || text.size() < 2) return false;
  const QChar first = text.at(0);
  return first == u'\'' || first == u'\u2019';
}

}  // namespace captiontext
