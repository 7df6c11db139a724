#pragma once

#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/EditableTextView.h"
#include "transcript/InPlaceWordEdit.h"
#include "transcript/QBRowText.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingHost.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The application around a word edit, recording what it was asked. Seeks land when the test says.
class RecordingEditHost : public WordEditingHost {
 public:
  EditableTextView* currentTextView() const override { return view; }
  WordList selectedWords() const override { return selection; }
  bool hasMultipleWordsSelected() const override { return selection.size() > 1; }
  void clearSelection() override {
    ++selectionClears;
    if (clearsSelection) selection.clear();
  }
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr&) const override { return range; }
  void reloadWordsRow(qint64 row) override { reloadedRows.push_back(row); }

  double playerRate() const override { return rate; }
  void stopPlayback() override {
    ++stops;
    rate = 0;
  }
  void resumePlayback() override { ++resumes; }
  void seekToMilliseconds(qint64 ms, std::function<void()> landed) override {
    seeks.push_back(ms);
    pendingSeek = std::move(landed);
  }
  void landSeek() {
    if (auto landed = std::exchange(pendingSeek, {})) landed();
  }

  void setSpeakersPanelEditable(bool editable) override { speakersEditable = editable; }
  void refreshSpeakerRangeChangesAllowed() override { ++rangeRefreshes; }
  void refreshOverrideControls() override { ++overrideRefreshes; }
  void reopenWordsOverrideForWord(const QBWordPtr& word) override { reopenedOverrides.push_back(word); }
  void setEditButtonOn(bool on) override { editButton = on; }
  void refreshEditingOptions() override { ++optionRefreshes; }
  void setSearchFieldEnabled(bool enabled) override { searchEnabled = enabled; }
  void resetFocus() override { ++focusResets; }
  void setArrowCursor() override { ++arrowCursors; }

  void askToRetryOfflineCommit(std::function<void(bool)> answer) override {
    ++offlineSheets;
    offlineAnswer = std::move(answer);
  }
  void answerOfflineSheet(bool tryAgain) {
    if (auto answer = std::exchange(offlineAnswer, {})) answer(tryAgain);
  }
  void showWordEditingError(const QString& informativeText) override { errorAlerts.push_back(informativeText); }
  QString signedInUid() const override { return uid; }

  EditableTextView* view = nullptr;
  WordList selection;
  bool clearsSelection = false;
  QBSpeakerRangePtr range;
  double rate = 0;
  QString uid;

  int selectionClears = 0, stops = 0, resumes = 0, rangeRefreshes = 0, overrideRefreshes = 0;
  int optionRefreshes = 0, focusResets = 0, arrowCursors = 0, offlineSheets = 0;
  std::vector<qint64> reloadedRows, seeks;
  std::function<void()> pendingSeek;
  std::function<void(bool)> offlineAnswer;
  WordList reopenedOverrides;
  std::optional<bool> speakersEditable, editButton, searchEnabled;
  std::vector<QString> errorAlerts;
};

// The writing steps, answering as the test says and recording what they were handed.
class FakeEditCommit : public WordEditCommit {
 public:
  std::optional<ProcessedEditedWords> processEditedWords() override {
    ++typographyRuns;
    if (beforeAnswer) beforeAnswer();
    return answer;
  }
  qint64 editWords(WordList selectedWords, WordList editedWords, bool extended) override {
    applied.push_back({std::move(selectedWords), std::move(editedWords), extended});
    return seekTime;
  }
  void deleteWords(const WordList& selectedWords) override {
    deleted.push_back(selectedWords);
    if (removeDeleted) removeDeleted(selectedWords);
  }

  struct Applied {
    WordList selected, edited;
    bool extended;
  };
  std::optional<ProcessedEditedWords> answer = ProcessedEditedWords::failed(QStringLiteral("NoChange"));
  std::function<void()> beforeAnswer;
  std::function<void(const WordList&)> removeDeleted;
  qint64 seekTime = -1;
  int typographyRuns = 0;
  std::vector<Applied> applied;
  std::vector<WordList> deleted;
};

// A word of a test file written as its name behind marks: "|" starts a new speaker range
// (reported through `startsRange`), "*" makes the word a favourite, "^" puts it under a words
// override and "¶" makes it start a paragraph. Sets the flags on `word` and answers the name.
inline QString takeWordMarks(QString entry, QBWord& word, bool* startsRange) {
  for (bool marked = true; marked && !entry.isEmpty();) {
    marked = true;
    if (entry.front() == u'|')
      *startsRange = true;
    else if (entry.front() == u'*')
      word.setFavorite(true);
    else if (entry.front() == u'^')
      word.setIsOverridden(true);
    else if (entry.front() == QChar(0x00B6))
      word.setNewParagraph(true);
    else
      marked = false;
    if (marked) entry.remove(0, 1);
  }
  return entry;
}

// One speaker range whose words are `names` (a name starting with "\n" starts a paragraph), timed
// from 1 s on in 500 ms steps; its row text is built as the transcript builds it.
struct EditRow {
  explicit EditRow(AppState& state, const QStringList& names) {
    range = std::make_shared<QBSpeakerRange>();
    range->setUuid(QStringLiteral("R1"));
    WordList words;
    for (qsizetype i = 0; i < names.size(); ++i) {
      auto w = std::make_shared<QBWord>();
      QString name = names[i];
      if (name.startsWith(QLatin1Char('\n'))) {
        w->setNewParagraph(true);
        name.remove(0, 1);
      }
      w->setName(name);
      w->setUuid(QStringLiteral("W%1").arg(i));
      w->setStart(1000 + 500 * i);
      w->setEnd(w->start() + 400);
      words.push_back(w);
    }
    range->setText(QBRowText::build(words, range, false));
    state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{range});
    state.setWords(words);
  }
  QString text() const { return range->text()->string(); }

  QBSpeakerRangePtr range;
};
