#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "model/QBColor.h"
#include "model/QBModelFwd.h"
#include "opencaptions/OpenCaptionStyleHandlerTable.h"
#include "opencaptions/PrimaryButtonQuery.h"
#include "platform/system/MainQueue.h"

class AppState;
class QBCaptionsManager;

// What a style control sent, read from the control by the controller: the handlers never see a
// widget, so the tests drive them with these alone.
struct StyleControlInput {
  enum class Kind { Other, Field, PopUp, Checkbox, Button, Well };
  Kind kind = Kind::Other;
  QString outlet;        // the control's name in the control table
  QString parentOutlet;  // its parent's name (a scale pair, for the pair's reset button)
  double number = 0;     // a field's value, a pop-up item's tag, a checkbox's or button's state (1 on)
  QString text;          // a pop-up item's represented name (a font family, a PostScript name)
  int tag = -1;          // a colour well's or link button's tag
  QBColor colour;        // a colour well's colour
  QObject* sender = nullptr;  // handed on to the panel's timing drag, never read here
};

// The handlers of the open-caption style panel's style controls (the Style and Animation tabs and
// the Layout tab's maximum lines). A handler converts the control's value into the template
// property's unit and, when it differs from the open file's template, applies a changed copy as
// one named undo step (QBCaptionsManager::applyOpenCaptionTemplate). The kinds of the handler table:
// - pick: applied at once;
// - scratch (values that change word widths): while the primary mouse button is held, the page at
//   the playhead is laid out and baked again under a changed copy, and nothing is stored; release
//   applies, or ends the preview when the value came back;
// - live (drawing values): while held, the template is changed in place after one capture of it,
//   and the caption drawn again; release applies, undoing to the captured template;
// - final: release applies, a drag shows nothing.
// Colour wells preview every colour in place and apply once, 0.5 s after the last change, under the
// colour name of the last well. Nothing is done for closed captions or on a file only viewed.
class OpenCaptionStyleHandlers : public QObject {
 public:
  // The panel's own steps that keep its fields in step during a drag.
  struct PanelHooks {
    std::function<void()> updateLinkedFieldValues;
    std::function<void(QObject* field)> previewTimingDragOfField;
  };

  OpenCaptionStyleHandlers(AppState& ad, QBCaptionsManager& manager, QObject* parent = nullptr);
  ~OpenCaptionStyleHandlers() override;

  void setPanelHooks(PanelHooks hooks) { panel_ = std::move(hooks); }
  // Whether the primary mouse button is down now; the platform's pointer state by default.
  void setPrimaryButtonQuery(std::function<bool()> query) { primaryButton_.set(std::move(query)); }
  // True while the primary mouse button is held: a value field's drag step, not its final action.
  bool sliderIsMidDrag() const { return primaryButton_.held(); }

  // Runs the handler of the control table's action for what the control sent.
  void handle(const QString& action, const StyleControlInput& input);

  // The preview operations.
  // Keeps a copy of the file's template from before the first live change; later calls keep it.
  void captureOpenCaptionTemplateBeforePreview();
  // Marks a preview pending, drops the bakes and draws the caption at the playhead again, so the
  // template's value changed in place shows at once.
  void previewOpenCaptionTemplateInPlace();
  // Applies the template with its colours changed in place, under the last well's colour name.
  void commitPendingCaptionColorChange();
  bool colorCommitWaiting() const { return colorCommit_.isPending(); }

  // Before the open file is left (another file opened, the application quitting): a colour series
  // or a live preview waiting for its apply is applied to this file now, and a scratch preview
  // ends, so that nothing previewed here reaches the next file or is lost.
  void applyPendingChangesBeforeFileIsLeft();

 private:
  bool changesAllowed() const;
  openCaptionStyle::FrameConversions frameConversions() const;
  double maximumOfControl(const QString& action) const;
  void apply(const QBOpenCaptionTemplatePtr& changed, const QString& englishName);
  // Applies the template as changed in place by the previews, or puts back what it was.
  void applyLiveTemplate(const QString& englishName);

  void pick(const openCaptionStyle::Handler& row, double value);
  void scratch(const openCaptionStyle::Handler& row, double value);
  void live(const openCaptionStyle::Handler& row, double value);
  void finalValue(const openCaptionStyle::Handler& row, double value);

  void shadowType(const openCaptionStyle::Handler& row, qint64 type, bool background);
  void backgroundType(const openCaptionStyle::Handler& row, qint64 type);
  void duration(const openCaptionStyle::Handler& row, double value, bool show);
  void fade(const openCaptionStyle::Handler& row, double value, bool show);
  void colour(const StyleControlInput& input);
  void colourLink(const StyleControlInput& input);
  void fadeLink(const StyleControlInput& input);
  void scaleLink(const StyleControlInput& input);
  void resetScale(const StyleControlInput& input);
  void advancedHighlighting(bool on);
  void fontFamily(const QString& family);
  void fontFace(const QString& postScriptName);

  AppState& ad_;
  QBCaptionsManager& manager_;
  PanelHooks panel_;
  PrimaryButtonQuery primaryButton_;
  MainQueue::Token colorCommit_;
  // The undo name of the live preview waiting for its apply.
  QString liveActionName_;
};
