/*
 * Works out, for the current word and selection, which range buttons show and what the add button
 * does, and separately computes the measurements of a speaker row's tab. The add button's state is
 * decided first and on its own terms, so it can be shown while the change-start buttons are
 * hidden. Both decisions find the word's range by binary search, which needs the ranges in start
 * order. Nothing is kept between calls.
 */
#include "SpeakerRangeControls.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/WordIndex.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace speakerrangecontrols {

namespace {

// The search stops at the first range starting at or after `time`, so one comparison settles
// whether a range starts exactly there.
bool anyRangeStartsAt(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time) {
  const auto at = std::lower_bound(ranges.begin(), ranges.end(), time,
                                   [](const QBSpeakerRangePtr& r, qint64 t) { return r->start() < t; });
  return at != ranges.end() && (*at)->start() == time;
}

bool isLyricsRange(const std::vector<QBSpeakerRangePtr>& ranges, qint64 index) {
  if (index < 0 || index >= qint64(ranges.size())) return false;
  const QBSpeakerPtr& speaker = ranges[size_t(index)]->speaker();
  return speaker && speaker->isLyrics();
}

// Take a range from 1000 to 5000. A word at 2000 with more words of the range after it gives kAsk,
// and the range's last word gives kAdd. The range's first word gives kInsert if words follow it;
// if it is the range's only word, there is nothing to split off and the button hides.
AddState addState(const Inputs& in) {
  if (in.viewingOnly || in.beforeFirstWord || in.editing || !in.currentWord || !in.words || !in.ranges) return kAddHidden;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const WordList& words = *in.words;
  const WordList selected = in.selectedWords.empty() ? WordList{in.currentWord} : in.selectedWords;
  const QBWordPtr& first = selected.front();
  const QBWordPtr& last = selected.back();
  if (!first || !last) return kAddHidden;
  const qint64 rangeIndex = rangeIndexAtTime(ranges, first->start());
  if (rangeIndex < 0) return kAddHidden;
  // One overridden word anywhere in the selection hides the button; planInsertSpeakerRanges turns
  // such a selection down too.
  for (const QBWordPtr& word : selected)
    if (!word || word->isOverridden()) return kAddHidden;
  const QBSpeakerRangePtr& range = ranges[size_t(rangeIndex)];
  const QBSpeakerRangePtr next = rangeIndex + 1 < qint64(ranges.size()) ? ranges[size_t(rangeIndex + 1)] : nullptr;
  // Words of the range follow the selection.
  const qint64 lastIndex = indexOfLiveWord(words, last);
  bool tail = false;
  if (lastIndex >= 0 && lastIndex + 1 < qint64(words.size())) {
    const QBWordPtr& after = words[size_t(lastIndex + 1)];
    // A word starting exactly when the next range starts already belongs to that range, hence the
    // strict comparison.
    tail = !next || after->start() < next->start();
  }
  const bool atRangeStart = first->start() == range->start();
  if (atRangeStart && !tail) return kAddHidden;
  if (in.multipleSelected || atRangeStart) return kInsert;
  return tail ? kAsk : kAdd;
}

}  // namespace

// Finds the first range starting after `time` and steps back one. With starts 0, 1000 and 2000,
// both 1000 and 1999 give index 1.
qint64 rangeIndexAtTime(const std::vector<QBSpeakerRangePtr>& ranges, qint64 time) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), time,
                                      [](qint64 t, const QBSpeakerRangePtr& r) { return t < r->start(); });
  return after == ranges.begin() ? -1 : qint64(after - ranges.begin()) - 1;
}

Controls computeControls(const Inputs& in) {
  Controls controls;
  controls.addState = addState(in);
  const QBWordPtr& word = in.currentWord;
  // The transcript's very first word gets no change-start buttons. The add state set above is
  // still returned.
  if (in.viewingOnly || in.beforeFirstWord || in.multipleSelected || in.editing || !word || !in.words || !in.ranges ||
      in.words->empty() || in.words->front() == word || word->isOverridden())
    return controls;
  const std::vector<QBSpeakerRangePtr>& ranges = *in.ranges;
  const bool startsARange = anyRangeStartsAt(ranges, word->start());
  const qint64 index = rangeIndexAtTime(ranges, word->start());
  // Without a range for the word only the start test applies.
  controls.currentShown = !startsARange;
  controls.nextShown = !startsARange;
  if (index >= 0) {
    // Moving the current range's start later to this word gives words to the range before it;
    // moving the next range's start back to it gives words to the next range. planMoveRangeStart
    // refuses when the range gaining words is a Lyrics one, so the matching button is hidden, as
    // it is when there is no such range.
    if (index == 0 || isLyricsRange(ranges, index - 1)) controls.currentShown = false;
    if (index + 1 >= qint64(ranges.size()) || isLyricsRange(ranges, index + 1)) controls.nextShown = false;
  }
  return controls;
}

QString addButtonToolTipText(AddState state) {
  switch (state) {
    case kAdd: return QCoreApplication::translate("SpeakerRangeControls", "Add speaker range");
    case kInsert: return QCoreApplication::translate("SpeakerRangeControls", "Insert speaker range");
    case kAsk: return QCoreApplication::translate("SpeakerRangeControls", "Add/insert speaker range");
    case kAddHidden: break;
  }
  return QString();
}

}  // namespace speakerrangecontrols

namespace speakerrowgeometry {

// A cell 800 wide and 30 high, with line height 20 and a name 100 wide, has its centre at 400. The
// icon is 15 high (15.2 rounded) and 12 wide (11.67 rounded), the tab runs from 160 to 160 + 108 +
// 12 = 280, the radius is 6 and the rule starts at 170.
Tab tabForRow(double width, double height, double lineHeight, double nameWidth) {
  Tab tab;
  const float cx = std::floor(float(width) * 0.5f);
  tab.iconHeight = std::round(float(lineHeight) * 0.76f);
  // Seven ninths of the height.
  tab.iconWidth = std::round(tab.iconHeight * 0.7777777777777778f);
  tab.left = cx - 240;
  tab.right = tab.left + (float(nameWidth) + 8) + tab.iconWidth;
  tab.radius = std::round(float(height) * 0.2f);
  tab.ruleLeft = cx - 230;
  return tab;
}

}  // namespace speakerrowgeometry
