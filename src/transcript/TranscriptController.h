#pragma once

#include <QObject>

class AppState;

// The transcript view's logic: text metrics of the rows and the reaction to scrolling.
class TranscriptController : public QObject {
  Q_OBJECT

 public:
  explicit TranscriptController(AppState& ad, QObject* parent = nullptr);

  // Recomputes the line grid from textSizeDisplay and asks the rows to be laid out again.
  void updateTextSizeDisplay();
  // The transcript scroll view's visible area moved.
  Q_SLOT void verticalScrollChanged();

 signals:
  void textSizeDisplayApplied();

 private:
  AppState& ad_;
};
