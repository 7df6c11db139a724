#pragma once

#include <QFont>
#include <QString>
#include <QTextDocument>

// A private text layout, 470 points wide and as tall as it needs to be, in which transcript rows
// are laid out to measure their heights without a view.
class MeasuringTextSystem {
 public:
  static constexpr double kWidth = 470;

  MeasuringTextSystem();

  // The storage the row's text goes into; laid out at the fixed width.
  QTextDocument& measureHeightTextStorage() { return storage_; }
  double width() const { return storage_.textWidth(); }

  // The height of `text` in `font` laid out at the system's width.
  double heightForText(const QString& text, const QFont& font);

 private:
  QTextDocument storage_;
};
