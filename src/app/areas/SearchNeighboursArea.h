/*
 * Declares the adapter through which search reaches the window, the state and the controllers, so
 * that the search code depends on the interface alone.
 */
#pragma once

#include "AreaControllers.h"
#include "transcript/TranscriptSearchController.h"

class AppState;
class MainWindow;

// What the search panel asks of the rest of the application, over the window and the
// controllers.
class SearchNeighboursArea : public SearchNeighbours {
 public:
  SearchNeighboursArea(MainWindow& window, AppState& state, AreaControllers controllers)
      : window_(window), state_(state), controllers_(controllers) {}

  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override;
  std::vector<QBSpeakerPtr> speakersList() const override;
  std::optional<QBColor> colorForColorName(const QString& name) const override;
  void pausePlayer() override;
  void resetCaptionFastHighlightTiming() override;
  // The completion may run before the call returns, with false, when there is no playback
  // controller.
  void seekExactly(qint64 ms, std::function<void(bool)> completion) override;
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) override;
  void highlightWordAtTime(qint64 ms) override;
  void playPauseToggleScrollToGrid(bool scrollToGrid) override;
  void clearSelection() override;
  void resetFocus() override;

 private:
  // The window and the state are only referred to, so both must outlive this object.
  MainWindow& window_;
  AppState& state_;
  // A copy taken at construction: a controller set in the owner's structure afterwards is not seen
  // here.
  AreaControllers controllers_;
};
