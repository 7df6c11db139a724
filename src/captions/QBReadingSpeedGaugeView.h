#pragma once

#include <QWidget>

#include "captions/ReadingSpeedGauge.h"

// A page's reading speed against the file's: a bar with the file's range, a marker at the mean, a
// marker at the settings' limit and a bubble with the page's value. The statistics panel and the
// dual preview each show one.
class QBReadingSpeedGaugeView : public QWidget {
  Q_OBJECT

 public:
  explicit QBReadingSpeedGaugeView(QWidget* parent = nullptr);

  void updateWithValue(double value, double minValue, double meanValue, double maxValue, int64_t settingsMax,
                       const QString& metric);
  // The file's range without a page: no bubble (the value is kept but not drawn).
  void showPlaceholder(double minValue, double meanValue, double maxValue, int64_t settingsMax, const QString& metric);
  void clearDisplay();
  // Shows the values as given (the bubble when they have a value).
  void setValues(const readingspeed::GaugeValues& values);
  const readingspeed::GaugeValues& values() const { return values_; }

  QSize sizeHint() const override { return {300, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  readingspeed::GaugeValues values_;
};
