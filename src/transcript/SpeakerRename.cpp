/*
 * Stateless helpers for editing a speaker's name and colour; checkRename does not call
 * trimmedNameEdit, so trimming a field's text is a separate step for the caller.
 */
#include "SpeakerRename.h"

#include "model/QBSpeaker.h"

namespace speakerrename {

RenameCheck checkRename(const QBSpeakerPtr& speaker, const QString& newName, const SpeakerSet& liveSpeakers,
                        const QStringList& lyricsNames) {
  // Must come first: a speaker found in liveSpeakers would otherwise count as a duplicate of
  // itself. A null speaker skips this test.
  if (speaker && speaker->name() == newName) return RenameCheck::Unchanged;
  const QString trimmed = newName.trimmed();
  for (const QString& lyrics : lyricsNames)
    if (trimmed.compare(lyrics, Qt::CaseInsensitive) == 0) return RenameCheck::Reserved;
  for (const QBSpeakerPtr& other : liveSpeakers)
    if (other && other->name() == newName) return RenameCheck::Duplicate;
  return RenameCheck::Allowed;
}

QString trimmedNameEdit(const QString& text) {
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  qsizetype first = 0, end = text.size();
  while (first < end && blank(text.at(first))) ++first;
  while (end > first && blank(text.at(end - 1))) --end;
  // For " Anna\t", first is 1 and end is 5, giving "Anna"; all-blank text leaves both equal and
  // gives an empty string.
  return text.mid(first, end - first);
}

QString colorNameForSwatchTag(int tag) {
  // "fuschia" is the palette's own spelling, kept in the records.
  static const char* const kNames[kSwatchCount] = {"purple", "blue",   "teal", "green",  "lime",
                                                    "yellow", "orange", "red",  "fuschia"};
  if (tag < 0 || tag >= kSwatchCount) return QString();
  return QString::fromLatin1(kNames[tag]);
}

}  // namespace speakerrename
