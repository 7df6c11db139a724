#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Tool tips that name a keyboard shortcut. Callers describe a shortcut with the modifier flags and
// key codes the key handlers use (the values below), and the text shows it the way a Linux user
// presses it: Command as Ctrl, Option as Alt, Control as Meta, in Qt's native key names.
namespace shortcut {

// Modifier flags.
constexpr std::uint64_t kShift = 0x20000;
constexpr std::uint64_t kControl = 0x40000;
constexpr std::uint64_t kOption = 0x80000;
constexpr std::uint64_t kCommand = 0x100000;

// Key codes (characters of key events; the function keys use the private-use range).
constexpr char16_t kTab = 9;
constexpr char16_t kReturn = 13;
constexpr char16_t kEscape = 27;
constexpr char16_t kSpace = 32;
constexpr char16_t kDelete = 127;  // the key left of the backspace position: erases backwards
constexpr char16_t kUpArrow = 0xF700;
constexpr char16_t kDownArrow = 0xF701;
constexpr char16_t kLeftArrow = 0xF702;
constexpr char16_t kRightArrow = 0xF703;
constexpr char16_t kForwardDelete = 0xF728;

// The Qt key combination (modifiers | key) of a shortcut; 0 when the key code names no key.
int qtKeyCombination(std::uint64_t modifiers, char16_t key);

// The shortcut as shown to the user, e.g. "Ctrl+B", "Alt+Shift+Left".
QString shortcutText(std::uint64_t modifiers, char16_t key);

}  // namespace shortcut

// "text", three spaces, then the shortcut. Returns the text alone for key 0.
QString toolTipWithText(const QString& text, std::uint64_t modifiers, char16_t key);

// A tool tip the window gives a button when it is built: the button's outlet name, its text
// (untranslated source) and its shortcut (key 0: none).
struct ToolTipEntry {
  const char* outlet;
  const char* text;
  std::uint64_t modifiers;
  char16_t key;
};

// The tool tips set when the window is built, in the order they are set.
const std::vector<ToolTipEntry>& windowToolTips();

// The tool tip of the preview pill that ends an open-caption animation preview.
ToolTipEntry previewPillToolTip();
