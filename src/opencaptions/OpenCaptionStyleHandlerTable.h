#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

#include "model/QBColor.h"
#include "opencaptions/OpenCaptionFonts.h"

class QBOpenCaptionTemplate;

// How each style control of the open-caption style panel changes the open file's template: per
// action of the control table (OpenCaptionStyleControlTable), the template property, how the
// control's value becomes the property's, the undo action name, the kind of handler and how much an
// apply of that change redoes. OpenCaptionStyleHandlers runs these rows; the tests read them.
namespace openCaptionStyle {

// Two reals count as the same value when they differ by less than this.
inline constexpr double kChangeThreshold = 0.0001;
// A series of colour changes is applied once, this long after its last change.
inline constexpr int kColorCommitDelayMs = 500;
// Choosing a shadow type gives a Block shadow this direction, and a shadow with neither size nor
// softness this size.
inline constexpr double kBlockShadowDirection = 135;
inline constexpr double kNewShadowSize = 0.06;

// How a control's value becomes the property's value.
enum class Conversion {
  Tag,               // a pop-up item's tag, the enumeration value itself
  Check,             // a checkbox: on is true
  Hundredths,        // a fraction rounded to whole hundredths, halves away from zero
  FourHundredths,    // steps of 1/400 (the text size)
  Degrees,           // whole degrees
  TransitionFrames,  // milliseconds to whole frames of the file and back; one frame becomes two
  Frames,            // milliseconds to whole frames of the file and back
  Colour,            // a colour well's colour
  State,             // a button's state (on is 1)
  Text,              // a font family or PostScript name
  None,
};

enum class HandlerKind {
  Pick,     // pop-ups and checkboxes: applied at once when the value differs
  Scratch,  // values that change word widths: the page at the playhead laid out again under a copy
  Live,     // drawing values: the template changed in place after one capture, applied on release
  Final,    // applied on release only, nothing shown during a drag
  Rule,     // the handler's own rule
};

// What an apply of the change redoes (the captions manager decides it from the two templates;
// the table says what the control's change leads to).
enum class ApplyTier { Layout, Retime, Restyle, RetimeAroundKeepActive, None };

struct Handler {
  QString action;      // the control table's action name (a slot of OpenCaptionStyleController)
  QString property;    // the template property; empty for rules that set several
  Conversion conversion = Conversion::None;
  QString actionName;  // the English undo action name (its translation key)
  HandlerKind kind = HandlerKind::Pick;
  bool animationNotice = false;  // tells the animation preview about the change first
  bool timingDrag = false;       // keeps the fade field in step with a dragged duration or fade
  bool rule = false;             // a kind with a rule of its own on top (shadow and background types, timing)
  ApplyTier tier = ApplyTier::Restyle;
};

// Every style handler, in the order of the panel's tabs.
const std::vector<Handler>& handlerTable();
// The row of that action, or null.
const Handler* handlerForAction(const QString& action);

// The 17 colour wells by tag: the property a well sets and its English colour name, which is the
// undo name of a colour change and the word filled into a link's name. Null past the table.
struct ColourSlot {
  int tag = -1;
  const char* property = nullptr;
  const char* name = nullptr;
  QBColor (*get)(const QBOpenCaptionTemplate&) = nullptr;
  void (*set)(QBOpenCaptionTemplate&, const QBColor&) = nullptr;
};
const ColourSlot* colourSlotForTag(int tag);
// The colour name of a tag; empty past the table.
QString colourNameForTag(int tag);

// The colour links by their buttons' tag: the flag and, on unlinking, which colour takes which.
struct ColourLink {
  int tag = -1;
  bool (*linked)(const QBOpenCaptionTemplate&) = nullptr;
  void (*setLinked)(QBOpenCaptionTemplate&, bool) = nullptr;
  int dependentTag = -1;  // the colour written on unlinking
  int sourceTag = -1;     // the colour it takes
};
const ColourLink* colourLinkForTag(int tag);

// The value of a template property by name, as a number (enumerations, milliseconds and flags as
// numbers too); nothing for a name the table does not know.
std::optional<double> templateNumber(const QBOpenCaptionTemplate& style, const QString& property);
// Sets it; false for a name the table does not know.
bool setTemplateNumber(QBOpenCaptionTemplate& style, const QString& property, double value);
// Whether the property holds whole numbers (enumerations, milliseconds, flags): compared exactly.
bool isWholeNumberProperty(const QString& property);
// Two values of the property count as the same.
bool sameValue(const QString& property, double a, double b);

// The conversions of a field's value. The frame conversions are the open file's; a failed one
// (no usable frame duration) leaves the milliseconds as they are, kept within 0 and `maximumMs`.
struct FrameConversions {
  std::function<qint64(qint64 ms)> millisecondsToFrames;
  std::function<qint64(qint64 ms)> millisecondsToTransitionFrames;
  std::function<qint64(qint64 frames)> framesToMilliseconds;
};
double convertedValue(Conversion conversion, double value, const FrameConversions& frames, double maximumMs);

// The face a family offers in place of a face of `weight`: the first member nearest in weight,
// where a later member at the same distance replaces an italic choice only when it is upright.
// -1 for a family without members.
int nearestFamilyMember(const std::vector<OpenCaptionFace>& members, int weight);

}  // namespace openCaptionStyle
