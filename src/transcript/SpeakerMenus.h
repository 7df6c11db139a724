#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <vector>

// The speaker menus as plain lists of items, built from the records; nivora_ui turns them into
// QMenus. Titles are already translated and filled in.
namespace speakermenus {

// What a pick of an item of a range's speaker menu means (the item's tag).
enum SpeakerMenuTag {
  kTagNewSpeaker = 0,
  kTagPreviousSpeaker = 1,
  kTagNextSpeaker = 2,
  kTagLyrics = 4,
  kTagSpeaker = -1,
  kTagMerge = -2,
  kTagHideInCaptions = -3,
};

struct MenuItem {
  bool separator = false;
  QString title;
  int tag = 0;
  QBSpeakerPtr speaker;          // the speaker the item stands for, if any
  bool ownAction = false;        // merge targets and the hide/show item act themselves
  std::vector<MenuItem> submenu;  // the merge item's targets

  static MenuItem makeSeparator() { return MenuItem{true, {}, 0, nullptr, false, {}}; }
};

struct SpeakerRangeMenu {
  bool built = false;  // false: the index is beyond the ranges and the menu is left as it was
  std::vector<MenuItem> items;
  int selected = -1;  // index into items of the selected item, -1 for none
};

// What the menu of one row depends on beyond the ranges and the listed speakers.
struct SpeakerRangeMenuInputs {
  const std::vector<QBSpeakerRangePtr>* ranges = nullptr;
  const std::vector<QBSpeakerPtr>* speakersList = nullptr;
  qint64 index = -1;
  bool rangePending = false;  // a new range is waiting for its speaker
  bool captionsMode = false;
  QString captionsSpeakerMode;
  bool captionTypeOpen = false;
};

SpeakerRangeMenu buildSpeakerRangeMenu(const SpeakerRangeMenuInputs& in);
// The hide-name toggle's title: what choosing it does to a range hidden in captions or shown.
QString hideInCaptionsToggleTitle(bool rangeHidden);

// The speakers panel's list: every speaker but the Lyrics speaker, sorted by name in the order a
// user expects (case-insensitive, digits by value); equal names by uuid so the order is stable.
std::vector<QBSpeakerPtr> buildSpeakersList(const SpeakerSet& speakers);
void sortSpeakersList(std::vector<QBSpeakerPtr>& list);

// The add-or-insert menu of the add button. Every item answers Return; an alternate item takes the
// place of the item before it while Alt is held.
struct AddOrInsertItem {
  int tag = 0;
  QString title;
  bool shift = false;
  bool alt = false;
  bool alternate = false;
};
// The items, with the two that use the previous speaker only when `withPreviousSpeaker`.
std::vector<AddOrInsertItem> addOrInsertMenuItems(bool withPreviousSpeaker);
// The items a user sees with or without Alt held: each alternate replaces the item before it.
std::vector<AddOrInsertItem> visibleAddOrInsertItems(const std::vector<AddOrInsertItem>& items, bool altHeld);

}  // namespace speakermenus
