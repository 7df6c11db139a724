/*
 * Pure decisions of captions mode: each function maps the facts it is given to a step or to a set
 * of view values, which CaptionsMode then applies.
 */
#include "CaptionsModeRules.h"

#include <QCoreApplication>

namespace captionsmode {

// The order of the tests matters. A viewing-only press without pages is refused before isOn is
// looked at, so the later viewing-only test is reached only with pages present and the toggle
// going off.
ButtonStep buttonStep(const ButtonFacts& f) {
  if (!f.allowed) return ButtonStep::NotAllowed;
  if (f.viewingOnly && !f.hasCaptionPages) return ButtonStep::ViewingOnlyWithoutPages;
  if (f.isOn) return f.hasCaptionPages ? ButtonStep::EnterWithExistingPages : ButtonStep::EnterWithoutPages;
  if (f.viewingOnly) return ButtonStep::ViewingOnlyKeepsPages;
  return ButtonStep::AskBeforeLeaving;
}

CaptionTypeBadge captionTypeBadge(const QString& captionType) {
  CaptionTypeBadge badge;
  const bool open = captionType == QLatin1String("open");
  // An empty or unknown type hides the badge, though the closed image and tool tip are still
  // filled in.
  badge.hidden = !open && captionType != QLatin1String("closed");
  badge.image = open ? QStringLiteral("badge-captions-open") : QStringLiteral("badge-captions-closed");
  badge.toolTip = open ? QCoreApplication::translate("CaptionsMode", "Open captions")
                       : QCoreApplication::translate("CaptionsMode", "Closed captions");
  return badge;
}

CaptionControlsPanel captionControlsPanel(bool open, bool hasOpenCaptionControlsContainer, bool showOverlayDefault,
                                          bool templateBrowserVisible) {
  CaptionControlsPanel panel;
  panel.captionControlsHidden = open && hasOpenCaptionControlsContainer;
  // Closed captions give 50; open ones give 0 with a separate pane and 100 without.
  panel.captionControlsHeight = !open ? kClosedCaptionControlsHeight
                                      : (hasOpenCaptionControlsContainer ? 0 : kOpenCaptionControlsHeightWithoutPane);
  panel.openCaptionControlsPaneShown = open;
  panel.captionStatsHidden = open;
  panel.openCaptionStyleControlsHidden = !open;
  panel.openCaptionAreaOverlayShown = open && showOverlayDefault;
  panel.refreshStyleControls = open;
  panel.hideTemplateBrowser = !open && templateBrowserVisible;
  return panel;
}

}  // namespace captionsmode
