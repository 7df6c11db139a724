// The style controls' slots: each reads its sender into what the handlers take and runs its row.
#include "OpenCaptionStyleController.h"

#include "opencaptions/OpenCaptionStyleHandlers.h"

#include <QAction>
#include <QColor>
#include <QVariant>

// Flattens any kind of sender into one plain record, so that the handlers need not know the widget
// classes. The identity parts (outlet, parent outlet, tag) are filled first for every sender, then
// a single branch chosen by class sets the kind and the one value that goes with it: number, text
// or colour. Members that the branch does not set keep the defaults of StyleControlInput.
StyleControlInput OpenCaptionStyleController::inputOf(QObject* sender) {
  StyleControlInput in;
  // A null sender gives the all-default record. handleStyleControl still passes that on, so the
  // action runs without a control behind it.
  if (!sender) return in;
  using Kind = StyleControlInput::Kind;
  // The sender goes along with the values read from it, so a handler can still reach the control
  // itself.
  in.sender = sender;
  // The object name serves as the outlet name, so it has to be set on a control before its signals
  // can be matched to an outlet.
  in.outlet = sender->objectName();
  // Only the direct parent is looked at. Putting an extra container between a control and its
  // named parent changes what arrives here.
  if (sender->parent()) in.parentOutlet = sender->parent()->objectName();
  const QVariant tag = sender->property("tag");
  // toInt on an invalid variant returns 0, which would look like a real tag 0. The test keeps the
  // default for controls that carry no tag.
  if (tag.isValid()) in.tag = tag.toInt();
  // inherits compares class names through the meta-object and also accepts subclasses, so no
  // widget header is needed. The names are plain strings: renaming one of these classes still
  // compiles, but its controls would then miss their branch.
  if (sender->inherits("QBScrubbableValueField")) {
    in.kind = Kind::Field;
    // The number is passed on as the field reports it. No limits, rounding or unit conversion are
    // applied at this point.
    in.number = sender->property("doubleValue").toDouble();
  } else if (sender->inherits("QComboBox")) {
    // The selected item's tag, or the name it stands for (a font family or face).
    in.kind = Kind::PopUp;
    // The type of the selected item's data decides where it goes, not its content: a string "12"
    // ends up in text, an integer 12 in number. A handler therefore has to read the member that
    // suits the items its pop-up was filled with.
    const QVariant data = sender->property("currentData");
    if (data.typeId() == QMetaType::QString) {
      in.text = data.toString();
    } else {
      // With nothing selected the data is invalid and converts to 0, the same number that an item
      // with tag 0 gives.
      in.number = double(data.toLongLong());
    }
  } else if (sender->inherits("QBOpenCaptionColorWell")) {
    // The number stays at its default for a well; the value travels only in the colour.
    in.kind = Kind::Well;
    const QColor c = sender->property("color").value<QColor>();
    // QColor's F accessors return channels from 0 to 1, so a red of 128 out of 255 arrives as
    // about 0.502. Alpha is carried too, so a change of opacity alone also reaches the handler.
    in.colour = QBColor{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
  } else if (sender->inherits("QAbstractButton")) {
    // QCheckBox is itself a QAbstractButton, so it is told apart inside this branch. Every other
    // button, toggles included, becomes a Button.
    in.kind = sender->inherits("QCheckBox") ? Kind::Checkbox : Kind::Button;
    // The state is read after the click has been applied, so it is the new one: 1 for on, 0 for
    // off. A button that is not checkable gives 0 on each press.
    in.number = sender->property("checked").toBool() ? 1 : 0;
  } else if (const auto* item = qobject_cast<QAction*>(sender)) {
    // A chosen menu item is reported as a pop-up choice, so a handler treats it like a combo box
    // selection with the same tag. Here the data is always read as a number, and text is left at
    // its default.
    in.kind = Kind::PopUp;
    in.number = double(item->data().toLongLong());
  }
  // A sender that matches no branch still returns with its outlet, parent outlet and tag, but with
  // the default kind and no value.
  return in;
}

// The common path of all the slots below: the action name selects what to do, and the input says
// which control asked and with what value. The control is read at the moment of the call, and only
// when styleHandlers_ exists; otherwise the change is dropped.
void OpenCaptionStyleController::handleStyleControl(const char* action, QObject* sender) {
  if (styleHandlers_) styleHandlers_->handle(QString::fromLatin1(action), inputOf(sender));
}

// From here on each slot forwards its sender under its own name. The compiler does not compare the
// string with the method name, so a renamed or copied slot needs both changed together, along with
// whatever looks the action up by that name.
void OpenCaptionStyleController::buttonPressedResetCaptionScale(QObject* sender) { handleStyleControl("buttonPressedResetCaptionScale", sender); }
void OpenCaptionStyleController::captionBackgroundBorderWidthChanged(QObject* sender) { handleStyleControl("captionBackgroundBorderWidthChanged", sender); }
void OpenCaptionStyleController::captionBackgroundCornerRadiusChanged(QObject* sender) { handleStyleControl("captionBackgroundCornerRadiusChanged", sender); }
void OpenCaptionStyleController::captionBackgroundPaddingHorizontalChanged(QObject* sender) { handleStyleControl("captionBackgroundPaddingHorizontalChanged", sender); }
void OpenCaptionStyleController::captionBackgroundPaddingVerticalChanged(QObject* sender) { handleStyleControl("captionBackgroundPaddingVerticalChanged", sender); }
void OpenCaptionStyleController::captionBackgroundShadingChanged(QObject* sender) { handleStyleControl("captionBackgroundShadingChanged", sender); }
void OpenCaptionStyleController::captionBackgroundShadowDirectionChanged(QObject* sender) { handleStyleControl("captionBackgroundShadowDirectionChanged", sender); }
void OpenCaptionStyleController::captionBackgroundShadowSizeChanged(QObject* sender) { handleStyleControl("captionBackgroundShadowSizeChanged", sender); }
void OpenCaptionStyleController::captionBackgroundShadowSoftnessChanged(QObject* sender) { handleStyleControl("captionBackgroundShadowSoftnessChanged", sender); }
void OpenCaptionStyleController::captionBackgroundShadowTypeChanged(QObject* sender) { handleStyleControl("captionBackgroundShadowTypeChanged", sender); }
void OpenCaptionStyleController::captionBackgroundTypeChanged(QObject* sender) { handleStyleControl("captionBackgroundTypeChanged", sender); }
// There is no separate slot per colour. Where several wells are connected to this one, the action
// name is the same for all, and only the outlet, parent outlet and tag in the input tell them
// apart.
void OpenCaptionStyleController::captionColorChanged(QObject* sender) { handleStyleControl("captionColorChanged", sender); }
void OpenCaptionStyleController::captionColorLinkChanged(QObject* sender) { handleStyleControl("captionColorLinkChanged", sender); }
void OpenCaptionStyleController::captionEmphasisCurveChanged(QObject* sender) { handleStyleControl("captionEmphasisCurveChanged", sender); }
void OpenCaptionStyleController::captionEmphasisGlowChanged(QObject* sender) { handleStyleControl("captionEmphasisGlowChanged", sender); }
void OpenCaptionStyleController::captionEmphasisScaleModeChanged(QObject* sender) { handleStyleControl("captionEmphasisScaleModeChanged", sender); }
// The X and Y scales are separate actions, and each call carries only the value of the field that
// changed. Nothing here copies it to the other axis when the two are linked.
void OpenCaptionStyleController::captionEmphasisScaleXChanged(QObject* sender) { handleStyleControl("captionEmphasisScaleXChanged", sender); }
void OpenCaptionStyleController::captionEmphasisScaleYChanged(QObject* sender) { handleStyleControl("captionEmphasisScaleYChanged", sender); }
void OpenCaptionStyleController::captionFadeLinkChanged(QObject* sender) { handleStyleControl("captionFadeLinkChanged", sender); }
void OpenCaptionStyleController::captionFillChanged(QObject* sender) { handleStyleControl("captionFillChanged", sender); }
// Faces and families are chosen by name, so their items need string data to arrive in the input's
// text. An integer would land in number instead.
void OpenCaptionStyleController::captionFontFaceChanged(QObject* sender) { handleStyleControl("captionFontFaceChanged", sender); }
void OpenCaptionStyleController::captionFontFamilyChanged(QObject* sender) { handleStyleControl("captionFontFamilyChanged", sender); }
void OpenCaptionStyleController::captionGlowThresholdChanged(QObject* sender) { handleStyleControl("captionGlowThresholdChanged", sender); }
void OpenCaptionStyleController::captionGlowTypeChanged(QObject* sender) { handleStyleControl("captionGlowTypeChanged", sender); }
void OpenCaptionStyleController::captionHideCurveChanged(QObject* sender) { handleStyleControl("captionHideCurveChanged", sender); }
// The control table describes duration fields as holding milliseconds and showing frames. This
// slot converts neither way and hands on what doubleValue returns.
void OpenCaptionStyleController::captionHideDurationChanged(QObject* sender) { handleStyleControl("captionHideDurationChanged", sender); }
void OpenCaptionStyleController::captionHideFadeChanged(QObject* sender) { handleStyleControl("captionHideFadeChanged", sender); }
void OpenCaptionStyleController::captionHideOffsetXChanged(QObject* sender) { handleStyleControl("captionHideOffsetXChanged", sender); }
void OpenCaptionStyleController::captionHideOffsetYChanged(QObject* sender) { handleStyleControl("captionHideOffsetYChanged", sender); }
// Despite the shared prefix, this slot has no counterpart among the captionShow slots, unlike the
// other captionHide ones.
void OpenCaptionStyleController::captionHidePunctuationChanged(QObject* sender) { handleStyleControl("captionHidePunctuationChanged", sender); }
void OpenCaptionStyleController::captionHideRotationChanged(QObject* sender) { handleStyleControl("captionHideRotationChanged", sender); }
void OpenCaptionStyleController::captionHideScaleXChanged(QObject* sender) { handleStyleControl("captionHideScaleXChanged", sender); }
void OpenCaptionStyleController::captionHideScaleYChanged(QObject* sender) { handleStyleControl("captionHideScaleYChanged", sender); }
void OpenCaptionStyleController::captionHideSoftChanged(QObject* sender) { handleStyleControl("captionHideSoftChanged", sender); }
void OpenCaptionStyleController::captionHideSoftTypeChanged(QObject* sender) { handleStyleControl("captionHideSoftTypeChanged", sender); }
void OpenCaptionStyleController::captionHideUnitChanged(QObject* sender) { handleStyleControl("captionHideUnitChanged", sender); }
void OpenCaptionStyleController::captionHighlightingAdvancedChanged(QObject* sender) { handleStyleControl("captionHighlightingAdvancedChanged", sender); }
void OpenCaptionStyleController::captionHighlightingTypeChanged(QObject* sender) { handleStyleControl("captionHighlightingTypeChanged", sender); }
void OpenCaptionStyleController::captionHoldChanged(QObject* sender) { handleStyleControl("captionHoldChanged", sender); }
void OpenCaptionStyleController::captionInactiveOpacityChanged(QObject* sender) { handleStyleControl("captionInactiveOpacityChanged", sender); }
void OpenCaptionStyleController::captionLineSpacingChanged(QObject* sender) { handleStyleControl("captionLineSpacingChanged", sender); }
void OpenCaptionStyleController::captionMaxLinesChanged(QObject* sender) { handleStyleControl("captionMaxLinesChanged", sender); }
void OpenCaptionStyleController::captionMotionHorizontalChanged(QObject* sender) { handleStyleControl("captionMotionHorizontalChanged", sender); }
void OpenCaptionStyleController::captionMotionScaleChanged(QObject* sender) { handleStyleControl("captionMotionScaleChanged", sender); }
void OpenCaptionStyleController::captionMotionVerticalChanged(QObject* sender) { handleStyleControl("captionMotionVerticalChanged", sender); }
void OpenCaptionStyleController::captionOffsetAxisChanged(QObject* sender) { handleStyleControl("captionOffsetAxisChanged", sender); }
void OpenCaptionStyleController::captionOffsetBlurChanged(QObject* sender) { handleStyleControl("captionOffsetBlurChanged", sender); }
void OpenCaptionStyleController::captionOutlineWidthChanged(QObject* sender) { handleStyleControl("captionOutlineWidthChanged", sender); }
void OpenCaptionStyleController::captionRandomizeAngleChanged(QObject* sender) { handleStyleControl("captionRandomizeAngleChanged", sender); }
void OpenCaptionStyleController::captionRandomizeOffsetChanged(QObject* sender) { handleStyleControl("captionRandomizeOffsetChanged", sender); }
void OpenCaptionStyleController::captionRandomizeUnitChanged(QObject* sender) { handleStyleControl("captionRandomizeUnitChanged", sender); }
// One scale link action serves the whole panel, with no show, hide or emphasis variants, so the
// handler has to learn from the input which pair was linked.
void OpenCaptionStyleController::captionScaleLinkChanged(QObject* sender) { handleStyleControl("captionScaleLinkChanged", sender); }
// The four shadow slots mirror the four captionBackgroundShadow slots. The two sets differ only in
// the action name, so connecting a control to the wrong set sends its value to the other action
// without any error.
void OpenCaptionStyleController::captionShadowDirectionChanged(QObject* sender) { handleStyleControl("captionShadowDirectionChanged", sender); }
void OpenCaptionStyleController::captionShadowSizeChanged(QObject* sender) { handleStyleControl("captionShadowSizeChanged", sender); }
void OpenCaptionStyleController::captionShadowSoftnessChanged(QObject* sender) { handleStyleControl("captionShadowSoftnessChanged", sender); }
void OpenCaptionStyleController::captionShadowTypeChanged(QObject* sender) { handleStyleControl("captionShadowTypeChanged", sender); }
// Each captionShow slot has a captionHide twin with the same ending, for example
// captionHideCurveChanged for this one. A control added for one transition needs its own slot and
// name for the other.
void OpenCaptionStyleController::captionShowCurveChanged(QObject* sender) { handleStyleControl("captionShowCurveChanged", sender); }
void OpenCaptionStyleController::captionShowDurationChanged(QObject* sender) { handleStyleControl("captionShowDurationChanged", sender); }
void OpenCaptionStyleController::captionShowFadeChanged(QObject* sender) { handleStyleControl("captionShowFadeChanged", sender); }
void OpenCaptionStyleController::captionShowOffsetXChanged(QObject* sender) { handleStyleControl("captionShowOffsetXChanged", sender); }
void OpenCaptionStyleController::captionShowOffsetYChanged(QObject* sender) { handleStyleControl("captionShowOffsetYChanged", sender); }
void OpenCaptionStyleController::captionShowRotationChanged(QObject* sender) { handleStyleControl("captionShowRotationChanged", sender); }
void OpenCaptionStyleController::captionShowScaleXChanged(QObject* sender) { handleStyleControl("captionShowScaleXChanged", sender); }
void OpenCaptionStyleController::captionShowScaleYChanged(QObject* sender) { handleStyleControl("captionShowScaleYChanged", sender); }
void OpenCaptionStyleController::captionShowSoftChanged(QObject* sender) { handleStyleControl("captionShowSoftChanged", sender); }
void OpenCaptionStyleController::captionShowSoftTypeChanged(QObject* sender) { handleStyleControl("captionShowSoftTypeChanged", sender); }
void OpenCaptionStyleController::captionShowUnitChanged(QObject* sender) { handleStyleControl("captionShowUnitChanged", sender); }
void OpenCaptionStyleController::captionShrinkToFitChanged(QObject* sender) { handleStyleControl("captionShrinkToFitChanged", sender); }
void OpenCaptionStyleController::captionSizeModeChanged(QObject* sender) { handleStyleControl("captionSizeModeChanged", sender); }
void OpenCaptionStyleController::captionTextCaseChanged(QObject* sender) { handleStyleControl("captionTextCaseChanged", sender); }
void OpenCaptionStyleController::captionTextShadingChanged(QObject* sender) { handleStyleControl("captionTextShadingChanged", sender); }
void OpenCaptionStyleController::captionTextSizeChanged(QObject* sender) { handleStyleControl("captionTextSizeChanged", sender); }
void OpenCaptionStyleController::captionTrackingChanged(QObject* sender) { handleStyleControl("captionTrackingChanged", sender); }
void OpenCaptionStyleController::captionVariationChanged(QObject* sender) { handleStyleControl("captionVariationChanged", sender); }
void OpenCaptionStyleController::captionWordSpacingChanged(QObject* sender) { handleStyleControl("captionWordSpacingChanged", sender); }
