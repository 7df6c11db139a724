/*
 * Turns a shortcut given as modifier flags and a key code into text for a tool tip, and holds the
 * window's tool tips as data. A key code passes through qtKey, qtKeyCombination, shortcutText and
 * toolTipWithText in turn. A 0 from the first step means no shortcut and comes out at the end as
 * the plain text. The table keeps untranslated strings, so its user must translate them in the
 * "MainWindow" context before adding the shortcut.
 */
#include "ToolTips.h"

#include <QChar>
#include <QCoreApplication>
#include <QKeySequence>

namespace shortcut {

namespace {

int qtKey(char16_t key) {
  switch (key) {
    case 0: return 0;
    case kTab: return Qt::Key_Tab;
    case kReturn: return Qt::Key_Return;
    case kEscape: return Qt::Key_Escape;
    case kSpace: return Qt::Key_Space;
    // Code 127 erases backwards, which Qt calls Backspace; Qt's own Key_Delete belongs to
    // kForwardDelete below.
    case kDelete: return Qt::Key_Backspace;
    case kUpArrow: return Qt::Key_Up;
    case kDownArrow: return Qt::Key_Down;
    case kLeftArrow: return Qt::Key_Left;
    case kRightArrow: return Qt::Key_Right;
    case kForwardDelete: return Qt::Key_Delete;
    default: break;
  }
  // Any other key is its character, upper-cased; Qt's key codes for printable characters are the
  // upper-case character's code point.
  const QString upper = QString(QChar(key)).toUpper();
  // Upper-casing can lengthen a string: "ß" becomes "SS", which is no single key, so it counts as
  // none.
  if (upper.size() != 1) return 0;
  // Both u'b' and u'B' end as 0x42, which is Qt::Key_B, so the case the caller uses does not
  // matter.
  const char16_t c = upper.at(0).unicode();
  if (c < 0x20 || (c >= 0xF700 && c <= 0xF8FF)) return 0;  // control or unnamed function key
  return c;
}

}  // namespace

int qtKeyCombination(std::uint64_t modifiers, char16_t key) {
  const int k = qtKey(key);
  // Modifiers without a key give 0, not a combination of modifiers alone; callers rely on 0 to
  // mean no shortcut.
  if (k == 0) return 0;
  int mods = 0;
  if (modifiers & kCommand) mods |= Qt::ControlModifier;
  if (modifiers & kOption) mods |= Qt::AltModifier;
  if (modifiers & kControl) mods |= Qt::MetaModifier;
  if (modifiers & kShift) mods |= Qt::ShiftModifier;
  // Qt keeps modifiers in bits above the key codes, so the two join without overlapping. Flag bits
  // not tested above are dropped.
  return mods | k;
}

QString shortcutText(std::uint64_t modifiers, char16_t key) {
  const int combination = qtKeyCombination(modifiers, key);
  if (combination == 0) return {};
  // Native text follows the platform and Qt's translations, so it is for display and not for
  // comparing or storing.
  return QKeySequence(combination).toString(QKeySequence::NativeText);
}

}  // namespace shortcut

QString toolTipWithText(const QString& text, std::uint64_t modifiers, char16_t key) {
  const QString keys = shortcut::shortcutText(modifiers, key);
  if (keys.isEmpty()) return text;
  // "Bold" with kCommand and u'B' gives "Bold   Ctrl+B" on Linux. Passing both values to one arg()
  // call fills the places in a single pass, so a "%2" inside the text is not replaced by the
  // shortcut.
  return QStringLiteral("%1   %2").arg(text, keys);
}

const std::vector<ToolTipEntry>& windowToolTips() {
  using namespace shortcut;
  // QT_TRANSLATE_NOOP marks a string for the translation tools and leaves it unchanged. Entries
  // describe keys and bind none, so a shortcut changed in a key handler must be changed here too.
  // The arrow keys serve five pairs of actions that differ in their modifiers alone: none, Shift,
  // Option+Shift, Command+Shift and Command+Option.
  static const std::vector<ToolTipEntry> table = {
      {"captionSettingsButton", QT_TRANSLATE_NOOP("MainWindow", "Captions settings"), 0, 0},
      {"captionPositionButton", QT_TRANSLATE_NOOP("MainWindow", "Caption position"), 0, 0},
      {"previousWordButton", QT_TRANSLATE_NOOP("MainWindow", "Previous word"), 0, kLeftArrow},
      {"playPauseButton", QT_TRANSLATE_NOOP("MainWindow", "Play/Pause"), 0, kSpace},
      {"nextWordButton", QT_TRANSLATE_NOOP("MainWindow", "Next word"), 0, kRightArrow},
      {"timeDisplayTypeLabel", QT_TRANSLATE_NOOP("MainWindow", "Displaying timecode"), 0, 0},
      {"playbackRatePopUp", QT_TRANSLATE_NOOP("MainWindow", "Playback speed"), 0, 0},
      {"favoriteButton", QT_TRANSLATE_NOOP("MainWindow", "Toggle favorite range"), kOption, u'F'},
      {"emphasisButton", QT_TRANSLATE_NOOP("MainWindow", "Emphasize"), kOption, u'E'},
      {"boldButton", QT_TRANSLATE_NOOP("MainWindow", "Bold"), kCommand, u'B'},
      {"italicButton", QT_TRANSLATE_NOOP("MainWindow", "Italic"), kCommand, u'I'},
      {"groupWordsButton", QT_TRANSLATE_NOOP("MainWindow", "Group words"), kOption, u'G'},
      {"verbatimOnlyButton", QT_TRANSLATE_NOOP("MainWindow", "Verbatim only"), kOption, u'V'},
      {"mergePagePreviousButton", QT_TRANSLATE_NOOP("MainWindow", "Merge with previous caption"), kCommand | kShift,
       kLeftArrow},
      {"moveLineToPreviousPageButton", QT_TRANSLATE_NOOP("MainWindow", "Move line to previous caption"),
       kOption | kShift, kLeftArrow},
      {"moveWordPreviousLineButton", QT_TRANSLATE_NOOP("MainWindow", "Move word to previous line"), kShift,
       kLeftArrow},
      {"splitPageButton", QT_TRANSLATE_NOOP("MainWindow", "Split line"), kOption, u'S'},
      {"moveWordNextLineButton", QT_TRANSLATE_NOOP("MainWindow", "Move word to next line"), kShift, kRightArrow},
      {"moveLineToNextPageButton", QT_TRANSLATE_NOOP("MainWindow", "Move line to next caption"), kOption | kShift,
       kRightArrow},
      {"mergePageNextButton", QT_TRANSLATE_NOOP("MainWindow", "Merge with next caption"), kCommand | kShift,
       kRightArrow},
      {"previousVideoFrameButton", QT_TRANSLATE_NOOP("MainWindow", "Previous frame"), kCommand | kOption, kLeftArrow},
      {"nextVideoFrameButton", QT_TRANSLATE_NOOP("MainWindow", "Next frame"), kCommand | kOption, kRightArrow},
  };
  return table;
}

ToolTipEntry previewPillToolTip() {
  // Returned by value, yet its pointers stay valid because they point to string literals.
  return {"openCaptionPreviewLabel", QT_TRANSLATE_NOOP("MainWindow", "Stop preview"), 0, shortcut::kEscape};
}
