#pragma once

#include <QObject>
#include <functional>

class OpenCaptionLayoutControls;
class OpenCaptionStyleHandlers;
struct StyleControlInput;
class OpenCaptionTemplateActions;
class UserDefaults;

// Where the open-caption style panel's controls send their actions, one slot per action name of
// the control table, each taking the control (or menu item) that sent it. A slot reads the
// sender's value, tag or represented object, never an index, and tells a live drag step from the
// final change by whether the primary mouse button is still held.
//
// The template button slides the template browser in and out, the template actions go to
// OpenCaptionTemplateActions, the display, area, alignment, offset and snapshot slots to
// OpenCaptionLayoutControls, the style controls to OpenCaptionStyleHandlers.
class OpenCaptionStyleController : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Where the overlay checkbox writes its user default, and the refresh of the caption controls
  // panel and the area overlay that follows; set at launch.
  void setShowOverlayTarget(UserDefaults* defaults, std::function<void()> refreshPanel) {
    defaults_ = defaults;
    refreshPanel_ = std::move(refreshPanel);
  }
  void setTemplateActions(OpenCaptionTemplateActions* actions) { templateActions_ = actions; }
  void setLayoutControls(OpenCaptionLayoutControls* controls) { layoutControls_ = controls; }
  // The template button's toggle of the browser (the panel's, so the window sets it).
  void setTemplateButtonHandler(std::function<void()> handler) { templateButton_ = std::move(handler); }
  // The handlers of the style controls; none before launch sets them.
  void setStyleHandlers(OpenCaptionStyleHandlers* handlers) { styleHandlers_ = handlers; }
  // What a style control sent, read from its properties (no widget type is known here).
  static StyleControlInput inputOf(QObject* sender);

 public slots:
  // The template button, the template actions and the snapshots.
  void buttonPressedOpenCaptionTemplate(QObject*) {
    if (templateButton_) templateButton_();
  }
  void buttonPressedRecallNextCaptionSnapshot(QObject*);
  void buttonPressedRecallPreviousCaptionSnapshot(QObject*);
  void buttonPressedTakeCaptionSnapshot(QObject*);
  // The sender's tag (a menu item's data) names the action.
  void openCaptionTemplateActionSelected(QObject* sender);
  // The display type, the caption area and its actions, the alignments, the overlay and the
  // current page's vertical offset. Pop-ups send their selected item's data (a tag, or the area's
  // preset uuid), the pull-down its menu item, the offset field its value.
  void buttonPressedCopyCaptionVerticalOffset(QObject*);
  void buttonPressedPasteCaptionVerticalOffset(QObject*);
  void captionAreaActionSelected(QObject* sender);
  void captionAreaChanged(QObject* sender);
  void captionDisplayChanged(QObject* sender);
  void captionHorizontalAlignmentChanged(QObject* sender);
  // The checkbox's state becomes the overlay default; the panel and overlay follow it.
  void captionShowOverlayChanged(QObject* sender);
  void captionVerticalAlignmentChanged(QObject* sender);
  void captionVerticalOffsetChanged(QObject* sender);
  // The style controls of the Style and Animation tabs and the Layout tab's maximum lines: each
  // reads what its control sent and runs its row of the handler table (OpenCaptionStyleHandlers).
  void buttonPressedResetCaptionScale(QObject* sender);
  void captionBackgroundBorderWidthChanged(QObject* sender);
  void captionBackgroundCornerRadiusChanged(QObject* sender);
  void captionBackgroundPaddingHorizontalChanged(QObject* sender);
  void captionBackgroundPaddingVerticalChanged(QObject* sender);
  void captionBackgroundShadingChanged(QObject* sender);
  void captionBackgroundShadowDirectionChanged(QObject* sender);
  void captionBackgroundShadowSizeChanged(QObject* sender);
  void captionBackgroundShadowSoftnessChanged(QObject* sender);
  void captionBackgroundShadowTypeChanged(QObject* sender);
  void captionBackgroundTypeChanged(QObject* sender);
  void captionColorChanged(QObject* sender);
  void captionColorLinkChanged(QObject* sender);
  void captionEmphasisCurveChanged(QObject* sender);
  void captionEmphasisGlowChanged(QObject* sender);
  void captionEmphasisScaleModeChanged(QObject* sender);
  void captionEmphasisScaleXChanged(QObject* sender);
  void captionEmphasisScaleYChanged(QObject* sender);
  void captionFadeLinkChanged(QObject* sender);
  void captionFillChanged(QObject* sender);
  void captionFontFaceChanged(QObject* sender);
  void captionFontFamilyChanged(QObject* sender);
  void captionGlowThresholdChanged(QObject* sender);
  void captionGlowTypeChanged(QObject* sender);
  void captionHideCurveChanged(QObject* sender);
  void captionHideDurationChanged(QObject* sender);
  void captionHideFadeChanged(QObject* sender);
  void captionHideOffsetXChanged(QObject* sender);
  void captionHideOffsetYChanged(QObject* sender);
  void captionHidePunctuationChanged(QObject* sender);
  void captionHideRotationChanged(QObject* sender);
  void captionHideScaleXChanged(QObject* sender);
  void captionHideScaleYChanged(QObject* sender);
  void captionHideSoftChanged(QObject* sender);
  void captionHideSoftTypeChanged(QObject* sender);
  void captionHideUnitChanged(QObject* sender);
  void captionHighlightingAdvancedChanged(QObject* sender);
  void captionHighlightingTypeChanged(QObject* sender);
  void captionHoldChanged(QObject* sender);
  void captionInactiveOpacityChanged(QObject* sender);
  void captionLineSpacingChanged(QObject* sender);
  void captionMaxLinesChanged(QObject* sender);
  void captionMotionHorizontalChanged(QObject* sender);
  void captionMotionScaleChanged(QObject* sender);
  void captionMotionVerticalChanged(QObject* sender);
  void captionOffsetAxisChanged(QObject* sender);
  void captionOffsetBlurChanged(QObject* sender);
  void captionOutlineWidthChanged(QObject* sender);
  void captionRandomizeAngleChanged(QObject* sender);
  void captionRandomizeOffsetChanged(QObject* sender);
  void captionRandomizeUnitChanged(QObject* sender);
  void captionScaleLinkChanged(QObject* sender);
  void captionShadowDirectionChanged(QObject* sender);
  void captionShadowSizeChanged(QObject* sender);
  void captionShadowSoftnessChanged(QObject* sender);
  void captionShadowTypeChanged(QObject* sender);
  void captionShowCurveChanged(QObject* sender);
  void captionShowDurationChanged(QObject* sender);
  void captionShowFadeChanged(QObject* sender);
  void captionShowOffsetXChanged(QObject* sender);
  void captionShowOffsetYChanged(QObject* sender);
  void captionShowRotationChanged(QObject* sender);
  void captionShowScaleXChanged(QObject* sender);
  void captionShowScaleYChanged(QObject* sender);
  void captionShowSoftChanged(QObject* sender);
  void captionShowSoftTypeChanged(QObject* sender);
  void captionShowUnitChanged(QObject* sender);
  void captionShrinkToFitChanged(QObject* sender);
  void captionSizeModeChanged(QObject* sender);
  void captionTextCaseChanged(QObject* sender);
  void captionTextShadingChanged(QObject* sender);
  void captionTextSizeChanged(QObject* sender);
  void captionTrackingChanged(QObject* sender);
  void captionVariationChanged(QObject* sender);
  void captionWordSpacingChanged(QObject* sender);
 private:
  UserDefaults* defaults_ = nullptr;
  std::function<void()> refreshPanel_;
  OpenCaptionTemplateActions* templateActions_ = nullptr;
  OpenCaptionLayoutControls* layoutControls_ = nullptr;
  std::function<void()> templateButton_;
  OpenCaptionStyleHandlers* styleHandlers_ = nullptr;
  void handleStyleControl(const char* action, QObject* sender);
};
