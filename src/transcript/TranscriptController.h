#pragma once

#include "app/state/StateTypes.h"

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

  // Lays the rows out down to the open file's last play time before the transcript shows; until
  // the table comes it only records that this was done.
  void preloadRowsToLastMediaTime();
  // Redraws the rows that hold these words; nothing to redraw until the table comes.
  void reloadTranscriptRowsForWords(const WordList& words);

 signals:
  void textSizeDisplayApplied();

 private:
  AppState& ad_;
};
