#pragma once

#include "playback/ScrubView.h"

// A thin bar showing the played proportion of the media; a press and drag positions the player at
// the pointer's proportion of the width, pausing it meanwhile. Under the player in the main window,
// in the full-screen viewer's control bar and in the pending-files list's audio panel.
class QBScrubBar : public ScrubView {
  Q_OBJECT

 public:
  explicit QBScrubBar(QWidget* parent = nullptr);

  // Only the track's grey differs in the full-screen viewer.
  bool isForFullScreenViewer() const { return isForFullScreenViewer_; }
  void setIsForFullScreenViewer(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isForFullScreenViewer_ = false;
};
