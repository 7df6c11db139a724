/*
 * Connects the caption engine to the widgets and the player that show its work. The constructor
 * registers the object with QBCaptionsManager as both display view and display player, and the
 * destructor withdraws it. From then on the engine pushes pages, the video rectangle and gauge
 * values in through the view methods, and reads or drives playback through the player methods,
 * which forward to PlaybackController. Views made here are children of the captions view held in
 * guarded pointers, so the methods test them before use.
 */
#include "CaptionDisplayWindow.h"

#include <QToolButton>

#include "app/MainWindow.h"
#include "state/AppState.h"
#include "captions/CaptionDisplayStyle.h"
#include "captions/CaptionIssuesRules.h"
#include "captions/CaptionLayerGeometry.h"
#include "captions/CaptionsView.h"
#include "captions/QBCaptionLayerView.h"
#include "captions/QBCaptionStatsViewController.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "model/QBCaptionPage.h"
#include "opencaptions/QBOpenCaptionAreaOverlayView.h"
#include "opencaptions/QBOpenCaptionLiveView.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/MainQueue.h"
#include "playback/PlaybackController.h"
#include "widgets/Icons.h"

CaptionDisplayWindow::CaptionDisplayWindow(MainWindow& window, AppState& state, QBCaptionsManager& captionsManager,
                                           PlaybackController& playback)
    : window_(window), state_(state), captionsManager_(captionsManager), playback_(playback) {
  // The layer lies under the open-caption overlay and the preview label, over the video.
  layerView_ = new QBCaptionLayerView(captionsManager.captionLayer(), window.captionsView);
  // stackUnder works between siblings and puts the layer directly beneath the overlay, whatever
  // order the two were created in.
  if (window.openCaptionAreaOverlay) layerView_->stackUnder(window.openCaptionAreaOverlay);
  state.setCaptionControlsVC(window.captionControlsView);
  window.captionControlsView->setSources(&state, &captionsManager);
  captionsManager.setDisplayView(this);
  captionsManager.setDisplayPlayer(this);
  // The area overlay reads the area from the engine and applies its drags through it; it can be
  // dragged only while the open file may be edited.
  if (QBOpenCaptionAreaOverlayView* overlay = window.openCaptionAreaOverlay) {
    overlay->setManager(&captionsManager);
    captionsManager.setOpenCaptionAreaOverlay(overlay);
    // The overlay is the connection's context object, so the lambda that captures it cannot run
    // after it is destroyed.
    QObject::connect(&state, &AppState::isViewingOnlyChanged, overlay, [overlay] { overlay->update(); });
  }
  // The "PREVIEW" pill over the video shows while a loop preview runs; a click on it ends the
  // animation preview and puts the playhead back.
  captionsManager.setOpenCaptionPreviewLabel(window.openCaptionPreviewLabel);
  QObject::connect(&window, &MainWindow::previewPillClicked, &captionsManager,
                   [&captionsManager] { captionsManager.hideOpenCaptionAnimationPreviewRestoringPosition(true); });
}

// Withdraws only registrations that still point here, so a display registered later by someone
// else is left in place.
CaptionDisplayWindow::~CaptionDisplayWindow() {
  if (captionsManager_.displayView() == this) captionsManager_.setDisplayView(nullptr);
  if (captionsManager_.displayPlayer() == this) captionsManager_.setDisplayPlayer(nullptr);
}

// The new child starts on top of its siblings; stacking it directly under the overlay then leaves
// it above the closed-caption layer. Its first visibility is copied from the layer.
void CaptionDisplayWindow::showOpenCaptionLayer(QBOpenCaptionMetalLayer& layer) {
  openCaptionLiveView_ = new QBOpenCaptionLiveView(layer, window_.captionsView);
  if (window_.openCaptionAreaOverlay) openCaptionLiveView_->stackUnder(window_.openCaptionAreaOverlay);
  openCaptionLiveView_->setVisible(!layer.isHidden());
}

QBOpenCaptionLiveView* CaptionDisplayWindow::openCaptionLiveView() const { return openCaptionLiveView_; }

void CaptionDisplayWindow::updateCaptionStatsForPage(const QBCaptionPagePtr& page) {
  window_.captionControlsView->updateForCaptionPage(page);
}

void CaptionDisplayWindow::updateCaptionStatsForLivePage(const QBCaptionPagePtr& page) {
  window_.captionControlsView->updateForLiveCaptionPage(page);
}

// A null page is valid: the position is recorded as -1 and the image is chosen for no position.
// The button is optional, and without it nothing happens.
void CaptionDisplayWindow::updateCaptionPositionButtonForPage(const QBCaptionPagePtr& page) {
  QToolButton* button = window_.captionPositionButton;
  if (!button) return;
  const QString image =
      captionissues::positionImageName(page ? std::optional<int32_t>(page->position()) : std::nullopt);
  button->setProperty("captionPosition", page ? page->position() : -1);
  // The image name is kept as a property so that repeated calls for pages with the same position
  // do not set the icon again. The null check still sets it when the name matches but no icon is
  // there yet.
  if (button->property("captionPositionImage").toString() != image || button->icon().isNull()) {
    button->setProperty("captionPositionImage", image);
    button->setIcon(Icons::named(image));
  }
  const captionissues::PositionButtonState look = captionissues::positionButtonState(
      {captionsManager_.isCaptionTypeOpen(), page != nullptr, captionsManager_.playerRate(),
       state_.captionEditorPopoverOpen(), state_.isViewingOnly()});
  // Open captions have no page position: the button goes (captions mode shows it again for closed
  // captions), and with it any position popover it opened, once that popover exists.
  if (look.hidden) button->hide();
  button->setEnabled(look.enabled);
}

void CaptionDisplayWindow::placeOpenCaptionViews(const QRectF& videoRect) {
  if (openCaptionLiveView_) openCaptionLiveView_->setGeometry(videoRect.toAlignedRect());
  if (QWidget* overlay = window_.openCaptionAreaOverlay) {
    overlay->setGeometry(videoRect.toAlignedRect());
    overlay->update();
  }
  if (QWidget* label = window_.openCaptionPreviewLabel) {
    label->move(captionlayer::previewLabelTopLeft(videoRect, label->size()).toPoint());
  }
}

// The top panel stands for both, since the two are always made together.
bool CaptionDisplayWindow::hasDualPreviewPanels() const { return topPanel_ != nullptr; }

// Builds both panels hidden, each with its gauge inside. Each call makes a new pair, and
// hasDualPreviewPanels() tells whether one exists.
void CaptionDisplayWindow::makeDualPreviewPanels() {
  const auto makePanel = [this](const QString& name, QPointer<QBReadingSpeedGaugeView>& gauge) {
    auto* panel = new QWidget(window_.captionsView);
    panel->setObjectName(name);
    panel->setAttribute(Qt::WA_StyledBackground);
    // The selector names this panel only, so the dark rounded background does not spread to the
    // gauge inside it.
    panel->setStyleSheet(QStringLiteral("#%1 { background: rgba(0, 0, 0, 153); border-radius: 8px; }").arg(name));
    gauge = new QBReadingSpeedGaugeView(panel);
    gauge->setGeometry(12, 8, 300, 30);
    // The size is the 300 by 30 gauge plus its margins: 12 on the left and right gives 324, and 8
    // above and below gives 46.
    panel->resize(324, 46);
    panel->hide();
    return panel;
  };
  topPanel_ = makePanel(QStringLiteral("dualPreviewTopContainer"), topGauge_);
  bottomPanel_ = makePanel(QStringLiteral("dualPreviewBottomContainer"), bottomGauge_);
}

QWidget* CaptionDisplayWindow::dualPreviewPanel(Panel panel) const {
  return panel == Panel::Top ? topPanel_.data() : bottomPanel_.data();
}

QBReadingSpeedGaugeView* CaptionDisplayWindow::dualPreviewGauge(Panel panel) const {
  return panel == Panel::Top ? topGauge_.data() : bottomGauge_.data();
}

// Values that arrive before the panels are made are dropped, not kept for later.
void CaptionDisplayWindow::updateDualPreviewGauge(Panel panel, const readingspeed::GaugeValues& values) {
  if (QBReadingSpeedGaugeView* gauge = dualPreviewGauge(panel)) gauge->setValues(values);
}

void CaptionDisplayWindow::setDualPreviewPanelFrame(Panel panel, const QRectF& frame) {
  if (QWidget* w = dualPreviewPanel(panel)) w->setGeometry(frame.toAlignedRect());
}

// Showing also raises each panel, because sibling views may have been stacked above it since it
// was made.
void CaptionDisplayWindow::setDualPreviewPanelsHidden(bool hidden) {
  for (QWidget* w : {topPanel_.data(), bottomPanel_.data()}) {
    if (!w) continue;
    w->setHidden(hidden);
    if (!hidden) w->raise();
  }
}

// Tests the panel's own hidden flag instead of isVisible(), so the answer stays true while a
// parent is hidden.
bool CaptionDisplayWindow::isDualPreviewTopPanelVisible() const { return topPanel_ && !topPanel_->isHidden(); }

double CaptionDisplayWindow::rate() const { return playback_.playerRate(); }
MediaTime CaptionDisplayWindow::currentTime() const { return playback_.currentTime(); }

void CaptionDisplayWindow::setRate(double rate) {
  if (MediaPlayer* player = playback_.player()) player->setRate(float(rate));
}

// With no player this reads as not muted.
bool CaptionDisplayWindow::isMuted() const {
  const MediaPlayer* player = playback_.player();
  return player && player->isMuted();
}

void CaptionDisplayWindow::setMuted(bool muted) {
  if (MediaPlayer* player = playback_.player()) player->setMuted(muted);
}

// Zero tolerance before and after asks for the exact time, not a nearby frame that is quicker to
// reach. With no player the completion still gets its answer, false, posted to the main queue and
// not called from inside this function.
void CaptionDisplayWindow::seekExactlyToTime(const MediaTime& time, std::function<void(bool finished)> completion) {
  MediaPlayer* player = playback_.player();
  if (!player) {
    if (completion) MainQueue::post([completion] { completion(false); });
    return;
  }
  // The player runs its completions on the main thread.
  player->seekToTime(time, MediaTime::zero(), MediaTime::zero(), std::move(completion));
}

void CaptionDisplayWindow::setPlaybackStartTime(const MediaTime& time) { state_.setPlaybackStartTime(time); }
