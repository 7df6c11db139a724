#pragma once

#include <QList>
#include <QString>

// One choice of the lyrics-format pop-up: the stored format and the item's title, a note on each
// side of the word "Lyrics", with the word's range when the format sets lyrics in italics.
struct LyricsFormatItem {
  QString format;  // the stored value of caption_lyrics_format
  QString title;
  bool italic = false;
  qsizetype italicStart = 0;  // the word between the blanks, in UTF-16 units
  qsizetype italicLength = 0;
};

// The four formats in pop-up order: "single", "singleItalic", "double", "doubleItalic".
QList<LyricsFormatItem> lyricsFormatPopUpItems();
