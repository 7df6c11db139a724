/*
 * Builds the text that names a speaker in front of a caption and writes it to the first line of
 * the pages. The page walk finds the speaker range under each page's first word, asks for that
 * range's prefix, and that in turn formats the speaker's name for the mode. Nothing is kept
 * between calls, so the mode, caption type and lyrics note must be passed in each time. Pages must
 * come in time order, because a prefix depends on the range of the page before.
 */
#include "captions/QBCaptionSpeakerPrefixes.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"

namespace QBCaptionSpeakerPrefixes {

QString formattedSpeakerPrefixForName(const QString& name, const QString& mode) {
  if (name.isEmpty()) return QStringLiteral("");
  // The name is inserted as text, never used as a format.
  if (mode == QLatin1String("hyphenNoSpace")) return QStringLiteral("-");
  if (mode == QLatin1String("hyphen")) return QStringLiteral("- ");
  if (mode == QLatin1String("name")) return name + QStringLiteral(": ");
  if (mode == QLatin1String("nameUpper")) return name.toUpper() + QStringLiteral(": ");
  if (mode == QLatin1String("bracketsName")) return QStringLiteral("[") + name + QStringLiteral("] ");
  if (mode == QLatin1String("bracketsNameUpper")) return QStringLiteral("[") + name.toUpper() + QStringLiteral("] ");
  if (mode == QLatin1String("arrowsNameUpper")) return QStringLiteral(">> ") + name.toUpper() + QStringLiteral(": ");
  return QStringLiteral("");
}

// Hiding is tested before lyrics, so a hidden lyrics speaker gets no note. A lyrics speaker's name
// is not used at all. A range without a speaker passes on an empty name and so gets "" in every
// mode, the hyphen modes included.
QString formattedSpeakerPrefixForRange(const QBSpeakerRangePtr& range, const QString& mode, bool captionTypeOpen,
                                       const QString& lyricsNote) {
  if (!range) return QStringLiteral("");
  const QBSpeakerPtr& speaker = range->speaker();
  if (range->hideInCaptions() || (speaker && speaker->hideInCaptions())) return QStringLiteral("");
  if (speaker && speaker->isLyrics()) {
    if (!captionTypeOpen || mode.isEmpty() || mode == QLatin1String("none")) return QStringLiteral("");
    return lyricsNote + QStringLiteral(" ");
  }
  return formattedSpeakerPrefixForName(speaker ? speaker->name() : QString(), mode);
}

// Only lengths are compared, so a change of text alone does not count: for "Ann", "name" and
// "nameUpper" both give 5 characters, while "bracketsName" gives 6 and returns true.
bool speakerPrefixLengthChangesFromMode(const std::vector<QBSpeakerRangePtr>& ranges, const QString& fromMode,
                                        const QString& toMode, bool captionTypeOpen, const QString& lyricsNote) {
  for (const auto& range : ranges)
    if (formattedSpeakerPrefixForRange(range, fromMode, captionTypeOpen, lyricsNote).size() !=
        formattedSpeakerPrefixForRange(range, toMode, captionTypeOpen, lyricsNote).size())
      return true;
  return false;
}

void applySpeakerNamesToCaptionPages(const std::vector<QBCaptionPagePtr>& pages, const QString& mode,
                                     const std::function<QBSpeakerRangePtr(int64_t)>& speakerRangeAtTime,
                                     bool captionTypeOpen, const QString& lyricsNote) {
  if (pages.empty()) return;
  if (mode.isEmpty() || mode == QLatin1String("none")) {
    for (const auto& page : pages)
      if (page && !page->captionLines().isEmpty()) page->captionLines().first()->setSpeakerName(QStringLiteral(""));
    return;
  }
  // Ranges are compared, not speakers, so a new range of the same speaker shows the name again. In
  // the mode "name", pages in Ann's range, the same range, Bob's range and another range of Ann's
  // get "Ann: ", "", "Bob: " and "Ann: ".
  QBSpeakerRangePtr previous;
  for (const auto& page : pages) {
    if (!page || page->captionLines().isEmpty()) continue;
    QBWordPtr anchor;
    const auto words = page->words();
    if (!words.isEmpty()) {
      anchor = words.first();
    } else if (const auto override = page->wordsOverride(); override && !override->overriddenWords().isEmpty()) {
      // A page without words of its own is placed by the first word of its override.
      anchor = override->overriddenWords().first();
    }
    if (!anchor) continue;
    const QBSpeakerRangePtr range = speakerRangeAtTime ? speakerRangeAtTime(anchor->start()) : nullptr;
    // Skipping a page leaves previous as it was, so a range that goes on after the skipped page
    // does not repeat its prefix.
    if (!range) continue;
    const auto& firstLine = page->captionLines().first();
    if (range != previous) {
      firstLine->setSpeakerName(formattedSpeakerPrefixForRange(range, mode, captionTypeOpen, lyricsNote));
      previous = range;
    } else {
      firstLine->setSpeakerName(QStringLiteral(""));
    }
  }
}

}  // namespace QBCaptionSpeakerPrefixes
