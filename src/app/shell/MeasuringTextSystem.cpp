/*
 * Measures text height at a fixed width by refilling one document, whose zero margin keeps padding
 * out of the result.
 */
#include "MeasuringTextSystem.h"

#include <QAbstractTextDocumentLayout>

MeasuringTextSystem::MeasuringTextSystem() {
  storage_.setDocumentMargin(0);
  storage_.setTextWidth(kWidth);
}

double MeasuringTextSystem::heightForText(const QString& text, const QFont& font) {
  storage_.setDefaultFont(font);
  storage_.setPlainText(text);
  return storage_.documentLayout()->documentSize().height();
}
