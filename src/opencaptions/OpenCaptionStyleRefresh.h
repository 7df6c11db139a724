#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "model/QBColor.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

class AppState;

// What the open-caption style panel shows for a template and the open file's settings, worked out
// without a panel: every control's value, enabled state and tool tip, the rows shown and hidden,
// the pop-up items hidden, the font items and the template actions, keyed by the outlet and row
// names of the control table (OpenCaptionStyleControlTable). The panel's refresh applies the
// answer in one pass; so a refresh is as complete and idempotent as this function is.
namespace openCaptionStyleRefresh {

inline constexpr qint64 kNoSnapshot = std::numeric_limits<qint64>::max();

struct Inputs {
  QBOpenCaptionTemplatePtr style;  // the file's template, or the default one when no file is open
  bool modified = false;           // it differs from the template of its uuid, or none has it
  bool saved = false;              // one of the user's saved templates has its uuid
  QString defaultTemplateUUID;     // the user default; null when absent
  QString areaPresetUUID;          // the file's caption area
  QStringList offeredAreaUUIDs;    // the items of the area pop-up, "Custom" last
  qint64 horizontalAlignment = 1;
  qint64 verticalAlignment = 2;  // resolved, never automatic
  qint64 maxLinesPerPage = 2;
  bool showOverlay = false;
  qint64 snapshotCount = 0;
  qint64 previousSnapshot = kNoSnapshot;
  qint64 nextSnapshot = kNoSnapshot;
  // Milliseconds to video frames of the open file; unset (no file, no frame rate) answers the
  // largest integer, so every duration counts as present.
  std::function<qint64(qint64)> millisecondsToFrames;
  // False on a computer that only views the file: nothing that changes the file is offered.
  bool fileIsEditable = true;
  // Whether the panel is on screen: only then does showing the advanced rows fade them in.
  bool panelVisible = false;
  // Whether the advanced rows were hidden before this refresh (the opacity row shown).
  bool inactiveOpacityRowWasHidden = false;
};

// A control's part of the answer; an unset member is left as it is.
struct ControlState {
  std::optional<double> value;  // fields: the value; pop-ups: the tag to select; toggles: 0 or 1
  std::optional<QBColor> color;  // wells
  std::optional<bool> enabled;
  std::optional<QString> toolTip;
};

struct FaceItem {
  QString title;
  QString postScriptName;
};

struct TemplateActionState {
  bool hidden = false;
  bool enabled = true;
};

struct Result {
  std::map<QString, ControlState> controls;               // by outlet
  std::vector<std::pair<QString, bool>> rowListsEnabled;  // in order: a later list decides
  std::map<QString, bool> rowsHidden;                     // by row outlet (and list members below)
  std::map<QString, bool> rowListsHidden;                 // inactiveColorRows
  std::map<QString, QList<qint64>> hiddenItemTags;        // pop-up outlet: tags hidden, the rest shown
  std::map<QString, QString> labels;                      // label outlets and soft-row labels
  bool advanced = false;
  bool animateAdvancedRows = false;  // the rows to show fade in over 0.2 s

  // The font pop-ups: the family to select (empty: none), or the missing-font item's title.
  QString fontFamily;
  QString missingFontItemTitle;
  std::vector<FaceItem> fontFaces;
  QString fontFace;  // the PostScript name to select

  QString areaSelection;  // the area item's uuid to select

  // The template row.
  bool freshThumbnail = false;  // a modified template is drawn again, else the cache serves
  QString templateToolTip;
  bool templateMarkerHidden = true;
  std::map<qint64, TemplateActionState> templateActions;  // by tag, 1 to 8
};

Result refresh(const Inputs& in);

// The inputs for the open file (or none) of the shared state, through its captions manager; the
// panel's own two facts are left as they are.
Inputs inputsFromState(const AppState& ad);

// The rows of a show or hide section for a duration: present when it is more than 0 frames.
struct ShowGroupStates {
  bool present = true;
  bool rowsEnabled = true;
  bool scaleYEnabled = true;
  bool scaleResetEnabled = true;
  bool fadeEnabled = true;
  bool fadeLinked = false;
};
ShowGroupStates showGroupStates(double durationMs, bool fadeLinked, bool scaleLinked,
                                const std::function<qint64(qint64)>& millisecondsToFrames);

// One step of a drag of a show or hide duration or fade: the fade field's new value and whether
// the fade shows as linked.
struct TimingDrag {
  double fade = 0;
  bool linked = false;
};
// draggingDuration: the field moved is the duration (else the fade); durationMs, fadeFieldMs: the
// two fields' values now; templateFadeMs, templateFadeLinked: the template's.
TimingDrag timingDrag(bool draggingDuration, double durationMs, double fadeFieldMs, qint64 templateFadeMs,
                      bool templateFadeLinked);

// The pairs that updateLinkedFieldValues copies: link button, source field, target field.
struct LinkedFields {
  const char* link;
  const char* source;
  const char* target;
};
const std::vector<LinkedFields>& linkedFields();

}  // namespace openCaptionStyleRefresh
