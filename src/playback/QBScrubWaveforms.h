#pragma once

#include "widgets/Appearance.h"
#include "playback/ScrubView.h"

#include <QColor>

// A transparent overlay over one audio track's waveform rows in the audio panel: draws only the
// 2-point playhead line in the brand colour (half strength while the preview is not playing), and
// scrubs like the scrub bar.
class QBScrubWaveforms : public ScrubView {
  Q_OBJECT

 public:
  explicit QBScrubWaveforms(QWidget* parent = nullptr);

  void setBrandColor(const QColor& colour) { brandColor_ = colour; }
  bool isActive() const { return isActive_; }
  void setIsActive(bool value);
  // Where the playhead line is drawn, in the overlay's coordinates.
  QRectF lineRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor brandColor_ = Appearance::kBrandColour;
  bool isActive_ = false;
};
