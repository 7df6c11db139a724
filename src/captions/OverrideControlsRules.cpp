/*
 * Decides from plain facts whether an override can be added and which form the button takes.
 * addRefusal returns the first reason that applies, and logLine words it. form does not call
 * addRefusal but repeats several of its conditions, so a changed rule may have to be changed in
 * both.
 */
#include "OverrideControlsRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace overridecontrols {

AddRefusal addRefusal(bool captionsMode, bool viewOnly, bool hasCaptionPages, const QList<WordFacts>& words) {
  if (!captionsMode) return AddRefusal::NotCaptionsMode;
  if (viewOnly) return AddRefusal::ViewOnly;
  if (!hasCaptionPages) return AddRefusal::NoCaptionPages;
  if (words.isEmpty()) return AddRefusal::NoWordsSelected;
  // Word by word: the first offending word decides which refusal is logged.
  for (const WordFacts& word : words) {
    // A Lyrics word followed by an overridden one gives LyricsRange; a single word that is both
    // gives AlreadyOverridden.
    if (word.overridden) return AddRefusal::AlreadyOverridden;
    if (word.inLyricsRange) return AddRefusal::LyricsRange;
  }
  // One word with a page is enough; the others may have none.
  if (std::none_of(words.begin(), words.end(), [](const WordFacts& w) { return w.hasPage; }))
    return AddRefusal::NoCaptionPageTouched;
  return AddRefusal::None;
}

QString logLine(AddRefusal refusal) {
  switch (refusal) {
    case AddRefusal::None: return {};
    case AddRefusal::NotCaptionsMode: return QStringLiteral("override: not in captions mode");
    case AddRefusal::ViewOnly: return QStringLiteral("override: file is view-only");
    case AddRefusal::NoCaptionPages:
      return QStringLiteral("override: no caption pages \u2014 enter Captions mode and build captions first");
    case AddRefusal::NoWordsSelected: return QStringLiteral("override: no transcript words selected");
    case AddRefusal::AlreadyOverridden: return QStringLiteral("override: selection already contains an overridden word");
    case AddRefusal::LyricsRange: return QStringLiteral("override: overrides are disabled for Lyrics ranges (RQX-3674)");
    case AddRefusal::NoCaptionPageTouched: return QStringLiteral("override: selection touches no caption pages");
  }
  return {};
}

Form form(const RefreshInput& in) {
  if (!in.captionsMode || !in.playerStopped || in.beforeFirstWord || in.editingWord || in.captionTypeOpen ||
      in.viewOnly || in.words.isEmpty())
    return Form::Hidden;
  // The list cannot be empty here, as that case has returned Hidden above.
  const WordFacts& first = in.words.first();
  // The first word alone decides on Edit, before ranges and pages are looked at. An overridden
  // word followed by a plain one gives Edit, the reverse order Hidden.
  if (first.overridden) return Form::Edit;
  if (!first.hasRange) return Form::Hidden;
  const bool clean = std::none_of(in.words.begin(), in.words.end(),
                                  [](const WordFacts& w) { return w.overridden || w.inLyricsRange; });
  const bool touchesPage = std::any_of(in.words.begin(), in.words.end(), [](const WordFacts& w) { return w.hasPage; });
  return clean && touchesPage ? Form::Add : Form::Hidden;
}

}  // namespace overridecontrols
