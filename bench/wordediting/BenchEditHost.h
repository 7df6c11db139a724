/*
 * Answers a word command from three public fields: a benchmark sets the view, word and range it
 * needs, and the command reads them back through the interface. Requests to panels, player and
 * focus return at once, and a reported error only raises a count.
 */
#pragma once

#include "transcript/WordEditingHost.h"

// One selected word of one row; the panels and the player do nothing.
class BenchEditHost : public WordEditingHost {
 public:
  EditableTextView* currentTextView() const override { return view; }
  // The list has one entry even while word is null, so set word before a command reads the
  // selection.
  WordList selectedWords() const override { return {word}; }
  bool hasMultipleWordsSelected() const override { return false; }
  void clearSelection() override {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr&) const override { return range; }
  void reloadWordsRow(qint64) override {}
  double playerRate() const override { return 0; }
  void stopPlayback() override {}
  void resumePlayback() override {}
  // The callback is dropped, so work left for after the seek does not run.
  void seekToMilliseconds(qint64, std::function<void()>) override {}
  void setSpeakersPanelEditable(bool) override {}
  void refreshSpeakerRangeChangesAllowed() override {}
  void refreshOverrideControls() override {}
  void reopenWordsOverrideForWord(const QBWordPtr&) override {}
  void setEditButtonOn(bool) override {}
  void refreshEditingOptions() override {}
  void setSearchFieldEnabled(bool) override {}
  void resetFocus() override {}
  void setArrowCursor() override {}
  void askToRetryOfflineCommit(std::function<void(bool)>) override {}
  void showWordEditingError(const QString&) override { ++errors; }
  QString signedInUid() const override { return {}; }

  EditableTextView* view = nullptr;
  QBWordPtr word;
  QBSpeakerRangePtr range;
  int errors = 0;
};
