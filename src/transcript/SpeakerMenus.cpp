/*
 * Turns transcript records into ordered lists of menu items and into sorted speaker lists, without
 * changing a record or keeping state between calls. The range menu is laid out top to bottom in
 * one pass, and its selected entry is remembered as a position in that list, so the order of the
 * steps matters. The speakers list is filtered first and then sorted. The add-or-insert menu comes
 * in two stages: one call makes the full list, and another picks what to display for the Alt key
 * by looking at which items sit next to each other.
 */
#include "transcript/SpeakerMenus.h"

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <algorithm>

namespace speakermenus {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SpeakerMenus", text); }

MenuItem item(const QString& title, int tag, QBSpeakerPtr speaker = nullptr) {
  MenuItem made;
  made.title = title;
  made.tag = tag;
  made.speaker = std::move(speaker);
  return made;
}

// The neighbour `step` ranges away; while a range is pending, the one beyond it (the pending range
// and the range it was split from share one speaker).
QBSpeakerRangePtr neighbour(const std::vector<QBSpeakerRangePtr>& ranges, qint64 index, qint64 step, bool pending) {
  // While a range is pending at index 3, step -1 looks at 3 - 2 = 1; otherwise it looks at 2. An
  // index off either end gives null, which the caller reads as having no neighbour there.
  const qint64 at = index + (pending ? 2 * step : step);
  if (at < 0 || at >= qint64(ranges.size())) return nullptr;
  return ranges[size_t(at)];
}

}  // namespace

QString hideInCaptionsToggleTitle(bool rangeHidden) {
  return rangeHidden ? tr("Show Speaker Name for This Range") : tr("Hide Speaker Name for This Range");
}

SpeakerRangeMenu buildSpeakerRangeMenu(const SpeakerRangeMenuInputs& in) {
  SpeakerRangeMenu menu;
  // The index defaults to -1, so inputs that were never filled in come back with `built` false and
  // no items.
  if (!in.ranges || in.index < 0 || in.index >= qint64(in.ranges->size())) return menu;
  static const std::vector<QBSpeakerPtr> none;
  // A missing speakers list counts as an empty one: the menu is still built, without merge targets
  // or listed speakers.
  const std::vector<QBSpeakerPtr>& listed = in.speakersList ? *in.speakersList : none;
  const QBSpeakerRangePtr& range = (*in.ranges)[size_t(in.index)];
  const QBSpeakerPtr& speaker = range->speaker();
  const bool lyrics = speaker && speaker->isLyrics();
  menu.built = true;
  auto& items = menu.items;

  items.push_back(item(tr("New Speaker"), kTagNewSpeaker));
  items.push_back(MenuItem::makeSeparator());
  items.push_back(item(tr("Lyrics"), kTagLyrics));
  items.push_back(MenuItem::makeSeparator());

  if (listed.size() >= 2 && speaker && !lyrics) {
    // The merge item carries the speaker to be merged, while each submenu entry carries a target.
    // Both have the same tag; `ownAction` tells them apart.
    MenuItem merge = item(tr("Merge %1 into…").arg(speaker->name()), kTagMerge, speaker);
    for (const QBSpeakerPtr& target : listed) {
      if (target == speaker) continue;
      MenuItem into = item(target->name(), kTagMerge, target);
      into.ownAction = true;
      merge.submenu.push_back(std::move(into));
    }
    items.push_back(std::move(merge));
    items.push_back(MenuItem::makeSeparator());
  }

  bool neighbourAdded = false;
  const struct {
    qint64 step;
    const char* format;
    int tag;
  } neighbours[] = {{-1, "Previous Speaker (%1)", kTagPreviousSpeaker}, {1, "Next Speaker (%1)", kTagNextSpeaker}};
  // The untouched format string is the translation key, so the name is filled in only after `tr`
  // has looked it up.
  for (const auto& side : neighbours) {
    const QBSpeakerRangePtr other = neighbour(*in.ranges, in.index, side.step, in.rangePending);
    const QBSpeakerPtr otherSpeaker = other ? other->speaker() : nullptr;
    if (!otherSpeaker || otherSpeaker->isLyrics()) continue;
    items.push_back(item(tr(side.format).arg(otherSpeaker->name()), side.tag, otherSpeaker));
    neighbourAdded = true;
  }
  // The items so far end in a separator, so another one without a neighbour in between would put
  // two in a row.
  if (neighbourAdded) items.push_back(MenuItem::makeSeparator());

  for (const QBSpeakerPtr& listedSpeaker : listed) {
    // The size before the push is the index the item is about to get. With no merge item and no
    // neighbours, the four fixed entries take 0 to 3 and the first listed speaker is at 4.
    if (listedSpeaker == speaker) menu.selected = int(items.size());
    items.push_back(item(listedSpeaker->name(), kTagSpeaker, listedSpeaker));
  }
  // Position of the Lyrics item: New Speaker is 0, the separator 1, Lyrics 2. It has to follow any
  // change to the fixed entries at the top. The Lyrics speaker is left out of the list by
  // buildSpeakersList, so the loop above does not find it there.
  if (lyrics) menu.selected = 2;

  const bool speakerHidden = speaker && speaker->hideInCaptions();
  if (in.captionsMode && !in.captionsSpeakerMode.isEmpty() && in.captionsSpeakerMode != QLatin1String("none") &&
      !speakerHidden && (!lyrics || in.captionTypeOpen)) {
    items.push_back(MenuItem::makeSeparator());
    MenuItem toggle = item(hideInCaptionsToggleTitle(range->hideInCaptions()), kTagHideInCaptions);
    toggle.ownAction = true;
    items.push_back(std::move(toggle));
  }
  return menu;
}

void sortSpeakersList(std::vector<QBSpeakerPtr>& list) {
  // The C and POSIX locales have no collation of their own; they sort as American English.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
  QCollator collator(locale);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits compare by value, so "Speaker 2" sorts before "Speaker 10".
  collator.setNumericMode(true);
  std::sort(list.begin(), list.end(), [&collator](const QBSpeakerPtr& a, const QBSpeakerPtr& b) {
    const int order = collator.compare(a->name(), b->name());
    return order != 0 ? order < 0 : a->uuid() < b->uuid();
  });
}

std::vector<QBSpeakerPtr> buildSpeakersList(const SpeakerSet& speakers) {
  std::vector<QBSpeakerPtr> list;
  for (const QBSpeakerPtr& speaker : speakers)
    if (speaker && !speaker->isLyrics()) list.push_back(speaker);
  sortSpeakersList(list);
  return list;
}

// An alternate has to come directly after the item it replaces, because visibleAddOrInsertItems
// pairs them by position alone. The tags stay 1 and 3 for the plain items whether or not the
// alternates are present.
std::vector<AddOrInsertItem> addOrInsertMenuItems(bool withPreviousSpeaker) {
  std::vector<AddOrInsertItem> items;
  items.push_back({1, tr("Add Speaker Range"), false, false, false});
  if (withPreviousSpeaker) items.push_back({2, tr("Add Speaker Range with Previous Speaker"), false, true, true});
  items.push_back({3, tr("Insert Speaker Range"), true, false, false});
  if (withPreviousSpeaker) items.push_back({4, tr("Insert Speaker Range with Previous Speaker"), true, true, true});
  return items;
}

std::vector<AddOrInsertItem> visibleAddOrInsertItems(const std::vector<AddOrInsertItem>& items, bool altHeld) {
  std::vector<AddOrInsertItem> visible;
  for (size_t i = 0; i < items.size(); ++i) {
    const bool replacedByNext = i + 1 < items.size() && items[i + 1].alternate;
    // With all four items, Alt shows tags 2 and 4 and no Alt shows 1 and 3. Without the
    // alternates, Alt changes nothing: a plain item gives way only when an alternate follows it.
    if (items[i].alternate ? altHeld : !(altHeld && replacedByNext)) visible.push_back(items[i]);
  }
  return visible;
}

}  // namespace speakermenus
