#pragma once

#include <QObject>
#include <functional>

class OpenCaptionLayoutControls;
class OpenCaptionTemplateActions;
class UserDefaults;

// Where the open-caption style panel's controls send their actions, one slot per action name of
// the control table, each taking the control (or menu item) that sent it. A slot reads the
// sender's value, tag or represented object, never an index, and tells a live drag step from the
// final change by whether the primary mouse button is still held.
//
// The template button slides the template browser in and out, the template actions go to
// OpenCaptionTemplateActions, the display, area, alignment, offset and snapshot slots to
// OpenCaptionLayoutControls; the style slots change nothing yet.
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
  // The style controls of the Style and Animation tabs and the Layout tab's maximum lines.
  void buttonPressedResetCaptionScale(QObject*) {}
  void captionBackgroundBorderWidthChanged(QObject*) {}
  void captionBackgroundCornerRadiusChanged(QObject*) {}
  void captionBackgroundPaddingHorizontalChanged(QObject*) {}
  void captionBackgroundPaddingVerticalChanged(QObject*) {}
  void captionBackgroundShadingChanged(QObject*) {}
  void captionBackgroundShadowDirectionChanged(QObject*) {}
  void captionBackgroundShadowSizeChanged(QObject*) {}
  void captionBackgroundShadowSoftnessChanged(QObject*) {}
  void captionBackgroundShadowTypeChanged(QObject*) {}
  void captionBackgroundTypeChanged(QObject*) {}
  void captionColorChanged(QObject*) {}
  void captionColorLinkChanged(QObject*) {}
  void captionEmphasisCurveChanged(QObject*) {}
  void captionEmphasisGlowChanged(QObject*) {}
  void captionEmphasisScaleModeChanged(QObject*) {}
  void captionEmphasisScaleXChanged(QObject*) {}
  void captionEmphasisScaleYChanged(QObject*) {}
  void captionFadeLinkChanged(QObject*) {}
  void captionFillChanged(QObject*) {}
  void captionFontFaceChanged(QObject*) {}
  void captionFontFamilyChanged(QObject*) {}
  void captionGlowThresholdChanged(QObject*) {}
  void captionGlowTypeChanged(QObject*) {}
  void captionHideCurveChanged(QObject*) {}
  void captionHideDurationChanged(QObject*) {}
  void captionHideFadeChanged(QObject*) {}
  void captionHideOffsetXChanged(QObject*) {}
  void captionHideOffsetYChanged(QObject*) {}
  void captionHidePunctuationChanged(QObject*) {}
  void captionHideRotationChanged(QObject*) {}
  void captionHideScaleXChanged(QObject*) {}
  void captionHideScaleYChanged(QObject*) {}
  void captionHideSoftChanged(QObject*) {}
  void captionHideSoftTypeChanged(QObject*) {}
  void captionHideUnitChanged(QObject*) {}
  void captionHighlightingAdvancedChanged(QObject*) {}
  void captionHighlightingTypeChanged(QObject*) {}
  void captionHoldChanged(QObject*) {}
  void captionInactiveOpacityChanged(QObject*) {}
  void captionLineSpacingChanged(QObject*) {}
  void captionMaxLinesChanged(QObject*) {}
  void captionMotionHorizontalChanged(QObject*) {}
  void captionMotionScaleChanged(QObject*) {}
  void captionMotionVerticalChanged(QObject*) {}
  void captionOffsetAxisChanged(QObject*) {}
  void captionOffsetBlurChanged(QObject*) {}
  void captionOutlineWidthChanged(QObject*) {}
  void captionRandomizeAngleChanged(QObject*) {}
  void captionRandomizeOffsetChanged(QObject*) {}
  void captionRandomizeUnitChanged(QObject*) {}
  void captionScaleLinkChanged(QObject*) {}
  void captionShadowDirectionChanged(QObject*) {}
  void captionShadowSizeChanged(QObject*) {}
  void captionShadowSoftnessChanged(QObject*) {}
  void captionShadowTypeChanged(QObject*) {}
  void captionShowCurveChanged(QObject*) {}
  void captionShowDurationChanged(QObject*) {}
  void captionShowFadeChanged(QObject*) {}
  void captionShowOffsetXChanged(QObject*) {}
  void captionShowOffsetYChanged(QObject*) {}
  void captionShowRotationChanged(QObject*) {}
  void captionShowScaleXChanged(QObject*) {}
  void captionShowScaleYChanged(QObject*) {}
  void captionShowSoftChanged(QObject*) {}
  void captionShowSoftTypeChanged(QObject*) {}
  void captionShowUnitChanged(QObject*) {}
  void captionShrinkToFitChanged(QObject*) {}
  void captionSizeModeChanged(QObject*) {}
  void captionTextCaseChanged(QObject*) {}
  void captionTextShadingChanged(QObject*) {}
  void captionTextSizeChanged(QObject*) {}
  void captionTrackingChanged(QObject*) {}
  void captionVariationChanged(QObject*) {}
  void captionWordSpacingChanged(QObject*) {}
 private:
  UserDefaults* defaults_ = nullptr;
  std::function<void()> refreshPanel_;
  OpenCaptionTemplateActions* templateActions_ = nullptr;
  OpenCaptionLayoutControls* layoutControls_ = nullptr;
  std::function<void()> templateButton_;
};
