#pragma once

#include "widgets/Appearance.h"
#include "widgets/PanelViews.h"
#include "widgets/WindowGeometry.h"
#include "captions/ReadingSpeedGauge.h"
#include "model/QBModelFwd.h"

class AppState;
class QBCaptionsManager;
class QBReadingSpeedGaugeView;
class QLabel;

// The caption controls above the right panel's tabs: how fast the current caption page reads
// against the file's limit and its other pages, and whether it is shorter or longer than allowed.
// The gauge sits above the two duration labels, all centred.
class QBCaptionStatsViewController : public PanelView {
  Q_OBJECT

 public:
  explicit QBCaptionStatsViewController(QWidget* parent = nullptr);

  // The open file's settings, statistics and frame rate come from the state; the caption type
  // from the engine. Set at launch.
  void setSources(const AppState* ad, const QBCaptionsManager* captionsManager);

  // Shows the page, or the file's range without a bubble for none. Open captions hide all.
  void updateForCaptionPage(const QBCaptionPagePtr& page);
  // Shows a page being typed (none: a bubble with 0), widening the range by its value.
  void updateForLiveCaptionPage(const QBCaptionPagePtr& page);
  void hideReadingSpeedGauge();
  void updateDurationIndicatorsForPageDurationSeconds(double seconds);

  QBReadingSpeedGaugeView* readingSpeedGaugeView() const { return gauge_; }
  QLabel* durUnderLabel() const { return under_; }
  QLabel* durOverLabel() const { return over_; }
  // A duration warning: white bold text on the issue tint, rounded, hidden until filled. The boundary
  // popover shows the same warnings over its thumbnails.
  static QLabel* makeDurationLabel(const QString& name, QWidget* parent);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the updates read: the open file's settings and statistics, and the caption type.
  struct Sources {
    QBCaptionSettingsPtr settings;
    QBCaptionStatsPtr stats;
    bool open = false;
  };
  Sources sources() const;
  void apply(const readingspeed::PanelUpdate& update);
  void layoutContents();

  const AppState* ad_ = nullptr;
  const QBCaptionsManager* captionsManager_ = nullptr;
  QBReadingSpeedGaugeView* gauge_ = nullptr;
  QLabel* under_ = nullptr;
  QLabel* over_ = nullptr;
};
