/*
 * Shows the reading-speed gauge and the under and over duration warnings for one caption page. An
 * update collects the open file's settings, statistics and caption type, lets the readingspeed
 * functions decide what to show, and hands their answer to apply(), which alone turns it into
 * widget calls. The state and the captions manager are only pointed to, so they must outlive their
 * use here. Until setSources() has been called the updates work with null settings and statistics.
 */
#include "captions/QBCaptionStatsViewController.h"

#include <QLabel>

#include "state/AppState.h"
#include "captions/CaptionDisplayStyle.h"
#include "captions/QBCaptionsManager.h"
#include "captions/QBReadingSpeedGaugeView.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"

QLabel* QBCaptionStatsViewController::makeDurationLabel(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(captionstyle::boldSystemFont(12));
  label->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 4px; padding: 2px 6px; }")
                           .arg(captionstyle::issueDarkTintColor().name()));
  // An explicit hide keeps the label hidden when its parent is shown, as Qt shows the other
  // children along with the parent.
  label->hide();
  return label;
}

QBCaptionStatsViewController::QBCaptionStatsViewController(QWidget* parent)
    : PanelView(QStringLiteral("captionControlsView"), Appearance::grey(window::grey::kCaptionControls), parent) {
  gauge_ = new QBReadingSpeedGaugeView(this);
  under_ = makeDurationLabel(QStringLiteral("durUnderLabel"), this);
  over_ = makeDurationLabel(QStringLiteral("durOverLabel"), this);
  layoutContents();
}

void QBCaptionStatsViewController::setSources(const AppState* ad, const QBCaptionsManager* captionsManager) {
  ad_ = ad;
  captionsManager_ = captionsManager;
}

void QBCaptionStatsViewController::resizeEvent(QResizeEvent* event) {
  PanelView::resizeEvent(event);
  layoutContents();
}

void QBCaptionStatsViewController::layoutContents() {
  // The gauge above the labels, centred; the labels side by side under it (only one shows at a time).
  const int gap = 4;
  const QSize g = gauge_->sizeHint();
  // The labels are measured afresh, because their text changes with each warning. Hidden labels
  // count towards the height too.
  under_->adjustSize();
  over_->adjustSize();
  const int labelHeight = std::max(under_->height(), over_->height());
  const int total = g.height() + gap + labelHeight;
  // For example, a view 100 high with a gauge of 40 and labels of 30 needs 74, so the gauge starts
  // at 13 and the labels at 57. In a view too low for both, the content starts at 0 and runs over
  // the bottom.
  const int top = std::max(0, (height() - total) / 2);
  gauge_->move((width() - g.width()) / 2, top);
  for (QLabel* label : {under_, over_}) label->move((width() - label->width()) / 2, top + g.height() + gap);
}

// Read anew for each update, so a change of file or caption type needs no notice here. Without a
// file the settings are null, and without a manager the type counts as not open.
QBCaptionStatsViewController::Sources QBCaptionStatsViewController::sources() const {
  Sources s;
  const QBFilePtr file = ad_ ? ad_->currentFile() : nullptr;
  s.settings = file ? file->captionSettings() : nullptr;
  s.stats = ad_ ? ad_->captionStats() : nullptr;
  s.open = captionsManager_ && captionsManager_->isCaptionTypeOpen();
  return s;
}

void QBCaptionStatsViewController::updateForCaptionPage(const QBCaptionPagePtr& page) {
  const Sources s = sources();
  apply(readingspeed::updateForCaptionPage(page.get(), s.settings.get(), s.stats.get(), s.open));
}

void QBCaptionStatsViewController::updateForLiveCaptionPage(const QBCaptionPagePtr& page) {
  const Sources s = sources();
  apply(readingspeed::updateForLiveCaptionPage(page.get(), s.settings.get(), s.stats.get(), s.open));
}

// The gauge and the labels are decided separately, except that a hidden gauge takes both labels
// with it and ends the update there. An unchanged gauge still lets the labels change.
void QBCaptionStatsViewController::apply(const readingspeed::PanelUpdate& update) {
  using Gauge = readingspeed::PanelUpdate::Gauge;
  using Labels = readingspeed::PanelUpdate::Labels;
  switch (update.gauge) {
    case Gauge::Unchanged:
      break;
    case Gauge::Hidden:
      hideReadingSpeedGauge();
      return;
    case Gauge::Cleared:
      gauge_->show();
      gauge_->clearDisplay();
      break;
    case Gauge::Shown:
      gauge_->show();
      gauge_->setValues(update.values);
      break;
  }
  // Any other value leaves the labels as they are.
  if (update.labels == Labels::Hidden) {
    under_->hide();
    over_->hide();
  } else if (update.labels == Labels::ForDuration) {
    updateDurationIndicatorsForPageDurationSeconds(update.durationSeconds);
  }
}

void QBCaptionStatsViewController::hideReadingSpeedGauge() {
  gauge_->hide();
  under_->hide();
  over_->hide();
}

void QBCaptionStatsViewController::updateDurationIndicatorsForPageDurationSeconds(double seconds) {
  const QBFilePtr file = ad_ ? ad_->currentFile() : nullptr;
  const QBCaptionSettingsPtr settings = file ? file->captionSettings() : nullptr;
  // Settings come only from a file, so past this point the file is not null either.
  if (!settings) return;
  const readingspeed::DurationIndicators d =
      readingspeed::durationIndicators(seconds, settings->minCaptionDurationSeconds(),
                                       settings->maxCaptionDurationSeconds(), file->videoFrameDuration());
  under_->setVisible(d.underVisible);
  over_->setVisible(d.overVisible);
  // The delta in seconds and frames over the word, shown as its key until the words are translated.
  if (d.underVisible) under_->setText(d.deltaText + QStringLiteral("\n") + tr("UNDER"));
  if (d.overVisible) over_->setText(d.deltaText + QStringLiteral("\n") + tr("OVER"));
  // New text changes the labels' size, so they have to be centred again.
  layoutContents();
}

#include "moc_QBCaptionStatsViewController.cpp"
