/*
 * Builds the items from a small table of format, note and italic flag, looking the word "Lyrics"
 * up in the translations at each call.
 */
#include "captions/LyricsFormatItems.h"

#include <QCoreApplication>

#include <tuple>

QList<LyricsFormatItem> lyricsFormatPopUpItems() {
  const QString lyrics = QCoreApplication::translate("Captions", "Lyrics");
  const QString single(QChar(0x266A));
  const QString beamed(QChar(0x266B));
  QList<LyricsFormatItem> items;
  for (const auto& [format, note, italic] :
       {std::tuple{QStringLiteral("single"), single, false}, std::tuple{QStringLiteral("singleItalic"), single, true},
        std::tuple{QStringLiteral("double"), beamed, false}, std::tuple{QStringLiteral("doubleItalic"), beamed, true}}) {
    LyricsFormatItem item;
    item.format = format;
    item.title = QStringLiteral("%1 %2 %3").arg(note, lyrics, note);
    item.italic = italic;
    if (italic) {
      item.italicStart = 2;
      // The two blanks and two notes take one unit each, so "♪ Lyrics ♪" with 10 units leaves 6
      // for the word.
      item.italicLength = item.title.size() - 4;
    }
    items.append(item);
  }
  return items;
}
