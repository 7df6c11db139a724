/*
 * Turns what a control of the style panel sent into a changed template for the open file. handle()
 * looks the action up in the handler table, lets the panel bring its own fields up to date, checks
 * that the file may be changed, and passes the value to a rule of its own or to one of the general
 * kinds. Applied changes go to the manager as a changed copy. Live drags and colour wells also
 * write into the file's template itself for the preview, so a copy must be captured in AppState
 * before the first such write; a later apply or rollback depends on it.
 */
#include "OpenCaptionStyleHandlers.h"

#include "captions/QBCaptionsManager.h"
#include "opencaptions/OpenCaptionFonts.h"
#include "opencaptions/OpenCaptionStyleControlTable.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "state/AppState.h"
#include "transcript/EditGuards.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdlib>

using namespace openCaptionStyle;

namespace {

// The text to translate arrives at run time, so lupdate cannot collect it from this call. A name
// with no entry in the "OpenCaptionStyle" context comes back in English.
QString localized(const QString& english) {
  return QCoreApplication::translate("OpenCaptionStyle", english.toUtf8().constData());
}

// A distance of exactly kChangeThreshold already counts as a change. Scales are stored as doubles,
// so comparing them with == could see a change in mere rounding.
bool differs(double a, double b) { return std::fabs(a - b) >= kChangeThreshold; }

// Scales the alpha the colour already has instead of replacing it: alpha 0.8 with factor 0.5 gives
// 0.4. The colour is taken by value, so the caller's own stays as it was.
QBColor withAlphaTimes(QBColor colour, double factor) {
  colour.alpha *= factor;
  return colour;
}

}  // namespace

// Both references are kept for the object's whole life, so the state and the manager must outlive
// it.
OpenCaptionStyleHandlers::OpenCaptionStyleHandlers(AppState& ad, QBCaptionsManager& manager, QObject* parent)
    : QObject(parent), ad_(ad), manager_(manager) {}

// Drops a waiting colour commit without applying it. Whoever wants those colours stored has to
// call applyPendingChangesBeforeFileIsLeft() before destroying the object.
OpenCaptionStyleHandlers::~OpenCaptionStyleHandlers() { colorCommit_.cancel(); }

bool OpenCaptionStyleHandlers::changesAllowed() const {
  // A computer that only views the file changes nothing of it, not even in place for a preview.
  return ad_.currentFile() && manager_.isCaptionTypeOpen() && EditGuards::fileIsEditable(ad_);
}

// The closures hold this object and ask ad_ at the moment they are called, so they must not be
// kept beyond its life. The callers here hand them straight to convertedValue().
FrameConversions OpenCaptionStyleHandlers::frameConversions() const {
  FrameConversions c;
  c.millisecondsToFrames = [this](qint64 ms) { return ad_.convertMillisecondsToFrames(ms); };
  c.millisecondsToTransitionFrames = [this](qint64 ms) { return ad_.convertMillisecondsToTransitionFrames(ms); };
  c.framesToMilliseconds = [this](qint64 frames) { return ad_.convertFramesToMilliseconds(frames); };
  return c;
}

// Searches the control table row by row, and the first control with this action wins. An action
// that no control carries gives 0.
double OpenCaptionStyleHandlers::maximumOfControl(const QString& action) const {
  for (const Row& r : controlRows()) {
    for (const Control& c : r.controls) {
      if (c.action == action) return c.maximum;
    }
  }
  return 0;
}

// Takes the English name and translates it here, so callers pass table names and literals
// untranslated. A text that is already translated must go to the manager directly, as colourLink()
// does.
void OpenCaptionStyleHandlers::apply(const QBOpenCaptionTemplatePtr& changed, const QString& englishName) {
  manager_.applyOpenCaptionTemplate(changed, localized(englishName));
}

// ---------------------------------------------------------------------------------------------
// Dispatch

void OpenCaptionStyleHandlers::handle(const QString& action, const StyleControlInput& input) {
  // An action without a row in the table is dropped before the panel or the preview hears of it.
  const Handler* row = handlerForAction(action);
  if (!row) return;
  using Kind = StyleControlInput::Kind;
  // The steps that keep the panel and the animation preview in step come before the guard.
  if (row->animationNotice) manager_.openCaptionAnimationPreviewFieldActionIsMidDrag(sliderIsMidDrag());
  // The hook is optional, and it gets the sending field itself because the panel has to know which
  // of its timing fields is being dragged.
  if (row->timingDrag && panel_.previewTimingDragOfField) panel_.previewTimingDragOfField(input.sender);
  // Runs for value fields whether or not the file may be changed, as it concerns what the panel
  // shows and not the template.
  if (input.kind == Kind::Field && panel_.updateLinkedFieldValues) panel_.updateLinkedFieldValues();

  // Colours branch off before the guard because colour() checks the control's kind and
  // changesAllowed() itself.
  if (row->action == QLatin1String("captionColorChanged")) return colour(input);
  if (!changesAllowed()) return;
  const QString& a = row->action;
  // The line limit has its own call in the manager and goes through neither a template copy nor
  // apply().
  if (a == QLatin1String("captionMaxLinesChanged")) return manager_.applyOpenCaptionMaxLinesPerPage(qint64(input.number));
  if (a == QLatin1String("captionColorLinkChanged")) return colourLink(input);
  if (a == QLatin1String("captionFadeLinkChanged")) return fadeLink(input);
  if (a == QLatin1String("captionScaleLinkChanged")) return scaleLink(input);
  if (a == QLatin1String("buttonPressedResetCaptionScale")) return resetScale(input);
  if (a == QLatin1String("captionHighlightingAdvancedChanged")) {
    // Any other kind of control ends here and does not fall through to the general kinds below.
    if (input.kind != Kind::Button) return;
    return advancedHighlighting(input.number != 0);
  }
  if (a == QLatin1String("captionFontFamilyChanged")) return fontFamily(input.text);
  if (a == QLatin1String("captionFontFaceChanged")) return fontFace(input.text);
  // Pop-up tags travel as doubles in StyleControlInput, so they are turned back into integers
  // here.
  if (a == QLatin1String("captionShadowTypeChanged")) return shadowType(*row, qint64(input.number), false);
  if (a == QLatin1String("captionBackgroundShadowTypeChanged")) return shadowType(*row, qint64(input.number), true);
  if (a == QLatin1String("captionBackgroundTypeChanged")) return backgroundType(*row, qint64(input.number));
  if (a == QLatin1String("captionShowDurationChanged") || a == QLatin1String("captionHideDurationChanged")) {
    // Drag steps of a duration change nothing in the template; the value sent after the button is
    // released is the one applied.
    if (sliderIsMidDrag()) return;
    return duration(*row, input.number, a == QLatin1String("captionShowDurationChanged"));
  }
  if (a == QLatin1String("captionShowFadeChanged") || a == QLatin1String("captionHideFadeChanged")) {
    // As with the durations, a fade waits for the release, so one drag gives one undo step at
    // most.
    if (sliderIsMidDrag()) return;
    return fade(*row, input.number, a == QLatin1String("captionShowFadeChanged"));
  }
  // Actions without a branch above are settled by their row's kind alone, so a plain new property
  // needs a table row and no code here.
  switch (row->kind) {
    case HandlerKind::Pick: return pick(*row, input.number);
    case HandlerKind::Scratch: return scratch(*row, input.number);
    case HandlerKind::Live: return live(*row, input.number);
    case HandlerKind::Final: return finalValue(*row, input.number);
    // Reached by a Rule row that has no branch above. A new rule therefore needs its own branch,
    // or its control does nothing.
    case HandlerKind::Rule: return;
  }
}

// ---------------------------------------------------------------------------------------------
// The four kinds

void OpenCaptionStyleHandlers::pick(const Handler& row, double value) {
  // The value is taken as being in the property's unit already. Rows dispatched here directly get
  // no conversion, while finalValue() converts before it calls.
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  // One empty optional covers two cases, no template and a property without a number, and the next
  // line leaves on either.
  const std::optional<double> now = style ? templateNumber(*style, row.property) : std::nullopt;
  // Picking the value that is already set leaves here, which avoids an undo step that changes
  // nothing.
  if (!now || sameValue(row.property, *now, value)) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  setTemplateNumber(*changed, row.property, value);
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::scratch(const Handler& row, double value) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  // The value is converted before anything is compared or stored, because the control may use
  // another unit than the property.
  const double v = convertedValue(row.conversion, value, frameConversions(), maximumOfControl(row.action));
  QBOpenCaptionTemplatePtr changed = style->copy();
  setTemplateNumber(*changed, row.property, v);
  // The preview gets the changed copy and the file's template keeps its old value, so no capture
  // is needed and the release can still compare with the value from before the drag.
  if (sliderIsMidDrag()) {
    // Only the page at the playhead is laid out again, under the copy; the file keeps its style.
    manager_.previewOpenCaptionTemplate(changed);
    return;
  }
  // The drag never wrote into this template, so it still tells the starting value. Dragging from
  // 10 to 14 and back to 10 is recognised as no change.
  const std::optional<double> now = templateNumber(*style, row.property);
  if (now && sameValue(row.property, *now, v)) {
    // The page may still be laid out under the last previewed copy, so the preview has to be ended
    // even though there is nothing to apply.
    if (ad_.openCaptionTemplatePreviewPending()) manager_.endOpenCaptionTemplatePreview();
    return;
  }
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::live(const Handler& row, double value) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  const double v = convertedValue(row.conversion, value, frameConversions(), maximumOfControl(row.action));
  if (sliderIsMidDrag()) {
    // The capture must come before the write on the next line. The other way round, the copy would
    // already hold the dragged value and undo would have nothing to return to.
    captureOpenCaptionTemplateBeforePreview();
    setTemplateNumber(*style, row.property, v);
    // Remembered for applyPendingChangesBeforeFileIsLeft(), which may have to finish this drag
    // without knowing which control began it.
    liveActionName_ = row.actionName;
    previewOpenCaptionTemplateInPlace();
    return;
  }
  const std::optional<double> now = templateNumber(*style, row.property);
  // While a preview is pending the template already holds the dragged value, so comparing would
  // hide a real change. After a drag from 0.2 to 0.5 both now and v are 0.5 at release, yet the
  // captured template still says 0.2. The test therefore counts only without a pending preview, as
  // for a typed value.
  if (!ad_.openCaptionTemplatePreviewPending() && now && sameValue(row.property, *now, v)) return;
  // The apply measures from the template captured before the drag, so a drag released where it
  // began leaves no undo step.
  QBOpenCaptionTemplatePtr changed = style->copy();
  // Written again although the drag has set it, since the released value can differ from the last
  // drag step.
  setTemplateNumber(*changed, row.property, v);
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::finalValue(const Handler& row, double value) {
  // Without a preview there is nothing to end, so drag steps are dropped before any conversion.
  if (sliderIsMidDrag()) return;
  pick(row, convertedValue(row.conversion, value, frameConversions(), maximumOfControl(row.action)));
}

// ---------------------------------------------------------------------------------------------
// Previews

void OpenCaptionStyleHandlers::captureOpenCaptionTemplateBeforePreview() {
  // The first capture of a series stays. In a drag over 1, 2 and 3 the copy keeps the value from
  // before 1, and one undo goes all the way back.
  if (ad_.openCaptionTemplateBeforePreview()) return;
  // It has to be a copy, because the previews go on to change the manager's own template object.
  if (const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate()) ad_.setOpenCaptionTemplateBeforePreview(style->copy());
}

void OpenCaptionStyleHandlers::previewOpenCaptionTemplateInPlace() {
  ad_.setOpenCaptionTemplatePreviewPending(true);
  // The bakes were made from the old values, so they go before the page is displayed again.
  manager_.invalidateOpenCaptionBakes();
  manager_.displayCaptionPageAtTime(manager_.playerCurrentTime(), true);
}

void OpenCaptionStyleHandlers::commitPendingCaptionColorChange() {
  // Cancelling first means that a direct call is not followed by a second commit from the timer.
  colorCommit_.cancel();
  // The commit comes after a delay, and the captions may have stopped being of the open type in
  // between.
  if (!manager_.isCaptionTypeOpen()) return;
  applyLiveTemplate(ad_.pendingCaptionColorActionName());
}

void OpenCaptionStyleHandlers::applyLiveTemplate(const QString& englishName) {
  // The template fetched here already carries the previewed values, so it is copied and passed on
  // without setting anything more.
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  apply(style->copy(), englishName);
  // Refused (the file is only viewed by now): the values changed in place for the preview go back,
  // so the file keeps no style that was never stored.
  const QBOpenCaptionTemplatePtr before = ad_.openCaptionTemplateBeforePreview();
  // A captured copy that is still there after apply() is taken as the sign of a refusal. With none
  // left, or no file, there is nothing to put back.
  if (!before || !ad_.currentFile()) return;
  // The old settings go back before the preview ends, so that ending it works from the restored
  // template. The file gets a copy of its own and does not share the captured object.
  ad_.currentFile()->setOpenCaptionSettings(before->copy());
  manager_.endOpenCaptionTemplatePreview();
}

void OpenCaptionStyleHandlers::applyPendingChangesBeforeFileIsLeft() {
  // Read before the cancel on the next line, since a cancelled token could no longer tell whether
  // a colour series was waiting.
  const bool colourSeries = colorCommit_.isPending();
  colorCommit_.cancel();
  if (ad_.openCaptionTemplateBeforePreview() && manager_.isCaptionTypeOpen()) {
    // Colour series and live drags share the one captured copy. The waiting timer tells which of
    // them it belongs to, and so which undo name is right.
    applyLiveTemplate(colourSeries ? ad_.pendingCaptionColorActionName() : liveActionName_);
  }
  // Covers a scratch preview, which captures nothing and so skips the block above.
  if (ad_.openCaptionTemplatePreviewPending()) manager_.endOpenCaptionTemplatePreview();
  // Nothing captured may outlive its file.
  ad_.setOpenCaptionTemplateBeforePreview(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Rules

void OpenCaptionStyleHandlers::shadowType(const Handler& row, qint64 type, bool background) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  const qint64 now = background ? style->backgroundShadowType() : style->shadowType();
  if (type == now) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  // Size and softness are read from the unchanged template, to decide below whether the new shadow
  // would be visible.
  const double size = background ? style->backgroundShadowSize() : style->shadowSize();
  const double softness = background ? style->backgroundShadowSoftness() : style->shadowSoftness();
  background ? changed->setBackgroundShadowType(type) : changed->setShadowType(type);
  // Switching the shadow off changes the type alone. Its size, softness and direction stay in the
  // template and are there again when a type is picked later.
  if (type != QBOpenCaptionShadowTypeNone) {
    if (type == QBOpenCaptionShadowTypeBlock) {
      background ? changed->setBackgroundShadowDirection(kBlockShadowDirection) : changed->setShadowDirection(kBlockShadowDirection);
    }
    // A shadow with neither size nor softness would not show at all.
    if (size <= 0 && softness <= 0) {
      // Size 0 with softness 0 gets kNewShadowSize, while size 0 with softness 0.3 is left as it
      // is.
      background ? changed->setBackgroundShadowSize(kNewShadowSize) : changed->setShadowSize(kNewShadowSize);
    }
  }
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::backgroundType(const Handler& row, qint64 type) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style || type == style->backgroundType()) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  changed->setBackgroundType(type);
  // Comes after the new type is set, so the units are raised for the template as it will be
  // applied.
  changed->raiseUnitsToMinimum();
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::duration(const Handler& row, double value, bool show) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  // Rounded to whole milliseconds, the unit in which the template stores it, so the comparison
  // below can be exact.
  const qint64 d = std::llround(convertedValue(row.conversion, value, frameConversions(), maximumOfControl(row.action)));
  if (d == (show ? style->showDurationMs() : style->hideDurationMs())) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  show ? changed->setShowDurationMs(d) : changed->setHideDurationMs(d);
  // A fade as long as the whole transition is the linked fade.
  const bool linked = show ? style->showFadeLinked() : style->hideFadeLinked();
  // Shortening a transition can overtake its fade. With an unlinked fade of 300 ms, a new duration
  // of 250 or 300 ms links the fade, while 301 ms leaves it unlinked.
  const qint64 fadeMs = show ? style->showFadeMs() : style->hideFadeMs();
  if (!linked && fadeMs >= d) show ? changed->setShowFadeLinked(true) : changed->setHideFadeLinked(true);
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::fade(const Handler& row, double value, bool show) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  const qint64 f = std::llround(convertedValue(row.conversion, value, frameConversions(), maximumOfControl(row.action)));
  const bool linked = show ? style->showFadeLinked() : style->hideFadeLinked();
  // A linked fade follows the duration, so a value sent by its field is ignored until it is
  // unlinked.
  if (linked || f == (show ? style->showFadeMs() : style->hideFadeMs())) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  // With a duration of 400 ms, a fade of 399 is stored as a length, while 400 or more turns the
  // link on.
  if (f < (show ? style->showDurationMs() : style->hideDurationMs())) {
    show ? changed->setShowFadeMs(f) : changed->setHideFadeMs(f);
  } else {
    // Keeps its stored length for when it is unlinked again.
    show ? changed->setShowFadeLinked(true) : changed->setHideFadeLinked(true);
  }
  apply(changed, row.actionName);
}

void OpenCaptionStyleHandlers::colour(const StyleControlInput& input) {
  // Checked here because handle() calls this before its own guard.
  if (input.kind != StyleControlInput::Kind::Well || !changesAllowed()) return;
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  // Must precede the write into the live template below. Later colours of the same series find the
  // copy already there.
  captureOpenCaptionTemplateBeforePreview();
  ad_.setPendingCaptionColorActionName(colourNameForTag(input.tag));
  if (const ColourSlot* slot = colourSlotForTag(input.tag)) slot->set(*style, input.colour);
  previewOpenCaptionTemplateInPlace();
  // One apply for the whole series, once the colours stop changing.
  colorCommit_.cancel();
  // Each colour replaces the waiting timer. With the delay of 0.5 s, colours at 0, 0.3 and 0.6 s
  // lead to one apply at about 1.1 s.
  colorCommit_ = MainQueue::after(kColorCommitDelayMs, this, [this] { commitPendingCaptionColorChange(); });
}

void OpenCaptionStyleHandlers::colourLink(const StyleControlInput& input) {
  if (input.kind != StyleControlInput::Kind::Button) return;
  // The tag of the link button finds the pair of wells it joins; an unknown tag leaves two lines
  // below without a change.
  const ColourLink* link = colourLinkForTag(input.tag);
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!link || !style) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  const bool on = input.number != 0;
  // Unlinking writes the colour that showed into the dependent one, so nothing visibly changes.
  if (!on) colourSlotForTag(link->dependentTag)->set(*changed, colourSlotForTag(link->sourceTag)->get(*style));
  link->setLinked(*changed, on);
  // The pattern and the colour name are translated separately and then joined. apply() would try
  // to translate the finished text again, so the manager is called directly.
  manager_.applyOpenCaptionTemplate(changed, localized(QStringLiteral("%1 Link")).arg(localized(colourNameForTag(input.tag))));
}

void OpenCaptionStyleHandlers::fadeLink(const StyleControlInput& input) {
  if (input.kind != StyleControlInput::Kind::Button) return;
  // One action serves both buttons, so the outlet's name decides which side changes, and an
  // unknown name leaves before anything is copied.
  const bool show = input.outlet == QLatin1String("showFadeLinkButton");
  if (!show && input.outlet != QLatin1String("hideFadeLinkButton")) return;
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  const bool on = input.number != 0;
  if (show) {
    // Unlinking starts the fade at the full duration, which is what the linked field showed. With
    // a duration of 500 ms and an older stored fade of 200, the fade becomes 500 and the picture
    // stays the same.
    if (!on) changed->setShowFadeMs(style->showDurationMs());
    changed->setShowFadeLinked(on);
  } else {
    if (!on) changed->setHideFadeMs(style->hideDurationMs());
    changed->setHideFadeLinked(on);
  }
  apply(changed, show ? QStringLiteral("Show Fade Link") : QStringLiteral("Hide Fade Link"));
}

void OpenCaptionStyleHandlers::scaleLink(const StyleControlInput& input) {
  if (input.kind != StyleControlInput::Kind::Button) return;
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  const bool on = input.number != 0;
  // One action serves three link buttons. An outlet that matches none of them falls through, and
  // the unused copy is simply dropped.
  if (input.outlet == QLatin1String("showScaleLinkButton")) {
    // While linked, Y shows X's value, so Y takes it over on unlinking. X 1.5 with a stored Y of
    // 0.8 gives Y 1.5.
    if (!on) changed->setShowScaleY(style->showScaleX());
    changed->setShowScaleLinked(on);
    apply(changed, QStringLiteral("Show Scale Link"));
  } else if (input.outlet == QLatin1String("hideScaleLinkButton")) {
    if (!on) changed->setHideScaleY(style->hideScaleX());
    changed->setHideScaleLinked(on);
    apply(changed, QStringLiteral("Hide Scale Link"));
  } else if (input.outlet == QLatin1String("emphasisScaleLinkButton")) {
    if (!on) changed->setEmphasisScaleY(style->emphasisScaleX());
    changed->setEmphasisScaleLinked(on);
    apply(changed, QStringLiteral("Emphasis Scale Link"));
  }
}

void OpenCaptionStyleHandlers::resetScale(const StyleControlInput& input) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  // The reset button is known by the pair field it sits in, not by an outlet name of its own.
  const QString& pair = input.parentOutlet;
  // Every pair resets to 100 %: the emphasis pair too, which then scales nothing.
  if (pair == QLatin1String("showScalePairField")) {
    // Leaves when both axes are already at 1 within the threshold. One axis off, such as 1 and
    // 1.2, is enough to reset both; the link between them is not touched.
    if (!differs(style->showScaleX(), 1) && !differs(style->showScaleY(), 1)) return;
    changed->setShowScaleX(1);
    changed->setShowScaleY(1);
    apply(changed, QStringLiteral("Show Scale"));
  } else if (pair == QLatin1String("hideScalePairField")) {
    if (!differs(style->hideScaleX(), 1) && !differs(style->hideScaleY(), 1)) return;
    changed->setHideScaleX(1);
    changed->setHideScaleY(1);
    apply(changed, QStringLiteral("Hide Scale"));
  } else if (pair == QLatin1String("emphasisScalePairField")) {
    if (!differs(style->emphasisScaleX(), 1) && !differs(style->emphasisScaleY(), 1)) return;
    changed->setEmphasisScaleX(1);
    changed->setEmphasisScaleY(1);
    apply(changed, QStringLiteral("Emphasis Scale"));
  }
}

void OpenCaptionStyleHandlers::advancedHighlighting(bool on) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  if (on) {
    // The inactive colours start as the active ones faded by the inactive opacity, as they showed.
    changed->setInactiveFaceLinked(false);
    // With a face alpha of 1 and an inactive opacity of 0.4 the new inactive colour has alpha 0.4.
    // The links of the background and its border are left as they are.
    changed->setInactiveFaceColor(withAlphaTimes(style->faceColor(), style->inactiveOpacity()));
    changed->setInactiveOutlineLinked(false);
    changed->setInactiveOutlineColor(withAlphaTimes(style->outlineColor(), style->inactiveOpacity()));
  } else {
    // All four links go back on, because the refresh shows the advanced state as soon as one of
    // them is off.
    changed->setInactiveFaceLinked(true);
    changed->setInactiveOutlineLinked(true);
    changed->setInactiveBackgroundLinked(true);
    changed->setInactiveBackgroundBorderLinked(true);
  }
  apply(changed, QStringLiteral("Advanced Highlighting"));
}

void OpenCaptionStyleHandlers::fontFamily(const QString& family) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  if (!style || family.isEmpty()) return;
  // An empty stored name stands for the default font.
  const QString name = style->fontName().isEmpty() ? QBOpenCaptionDefaultFontName : style->fontName();
  OpenCaptionFace current = openCaptionFonts::resolvedFace(name);
  const bool known = current.isValid();
  // A font nobody has installed lends nothing but the default's weight, and no family matches it.
  if (!known) current = openCaptionFonts::resolvedFace(QBOpenCaptionDefaultFontName);
  // Choosing the family already in use keeps the present face, so a chosen italic is not swapped
  // for another member.
  if (known && current.family == family) return;
  const std::vector<OpenCaptionFace> members = openCaptionFonts::familyMembers(family);
  // The new family's face is picked by the weight of the old one, so bold text stays near bold. A
  // negative result means there is no member to choose.
  const int choice = nearestFamilyMember(members, current.weight);
  if (choice < 0) return;
  const QString& postScriptName = members[size_t(choice)].postScriptName;
  if (postScriptName.isEmpty() || postScriptName == style->fontName()) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  changed->setFontName(postScriptName);
  apply(changed, QStringLiteral("Font"));
}

void OpenCaptionStyleHandlers::fontFace(const QString& postScriptName) {
  const QBOpenCaptionTemplatePtr style = manager_.openCaptionTemplate();
  // Compared with the stored name and not with the resolved one, so an empty name counts as
  // different even when the default face is picked.
  if (!style || postScriptName.isEmpty() || postScriptName == style->fontName()) return;
  QBOpenCaptionTemplatePtr changed = style->copy();
  changed->setFontName(postScriptName);
  apply(changed, QStringLiteral("Font Face"));
}
