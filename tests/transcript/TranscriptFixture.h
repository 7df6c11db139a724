/*
 * Runs a real TranscriptController against an AppState, a fake table and a fake player, so tests
 * can check highlighting and scrolling without a real table or player. SetUp fills the state and
 * connects the fakes; the test then calls makeTranscript, which wipes what an earlier transcript
 * left and lays out the new rows. After that, highlight drives the controller at a time in
 * milliseconds, and results are read back from the state, from the table through drawn, and from
 * the lists in the fake player. Work the controller puts off runs when the test advances the
 * clock.
 */
#pragma once

#include "FakeTranscriptTable.h"
#include "state/AppState.h"
#include "state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/TranscriptController.h"
#include "transcript/TranscriptNeighbours.h"

#include <gtest/gtest.h>

#include <vector>

// The player and the controls around the transcript, recording what they were asked.
class FakeNeighbours : public TranscriptNeighbours {
 public:
  double playerRate() const override { return rate; }
  MediaTime playerTime() const override { return MediaTime::make(timeMs, 1000); }
  // Drops the rate to 0 as well, so later reads of playerRate see a paused player.
  void pausePlayer() override {
    ++pauses;
    rate = 0;
  }
  void stopPlayback() override {
    ++stops;
    rate = 0;
  }
  // Jumps at once but leaves rate alone: shouldPlay is recorded in locatedPlaying and starts
  // nothing.
  void locateMediaFileToMilliseconds(qint64 ms, bool, bool shouldPlay, bool) override {
    located.push_back(ms);
    timeMs = ms;
    locatedPlaying = shouldPlay;
  }
  void wordHasPlayed(const QBWordPtr& word) override {
    played.push_back(word);
    // As the player does: a word counts as heard while playing forward at up to twice the speed.
    if (marksHeard && rate > 0 && rate <= 2) word->setStatus(QBWordStatusHeard);
  }
  bool isCustomCaptionPage(const QBCaptionPagePtr&) const override { return customPages; }
  void setTimeDisplayText(const QString& text) override { timeDisplay = text; }
  void makeDeleteSpeakerRangeButtonVisibleForIndex(qint64 row) override { deleteButtonRows.push_back(row); }
  void displayCaptionPageAtTime(MediaTime, bool isForced) override { captionPagesShown += isForced ? 1 : 0; }
  // Adds the number of words, not of calls: one call with two words gives 2.
  void reloadTimelineItemsForWords(const WordList& words) override { timelineReloads += static_cast<int>(words.size()); }

  double rate = 0;
  qint64 timeMs = 0;
  int pauses = 0, stops = 0, captionPagesShown = 0, timelineReloads = 0;
  bool customPages = false;
  bool locatedPlaying = false;
  bool marksHeard = false;
  std::vector<qint64> located, deleteButtonRows;
  WordList played;
  QString timeDisplay;
};

// A transcript of `ranges` speaker ranges of `perRange` words each: range i starts at i × 10 s,
// word j of it at 500 ms steps and 400 ms long, so 100 ms gaps lie between words.
class TranscriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size is set before applyDisplay and the line height is read after it, so grid belongs to
    // size 14.
    state.setTextSizeDisplay(14);
    TextMetrics::applyDisplay(state);
    grid = state.lineHeightDisplay();
    file = std::make_shared<QBFile>();
    file->setCaptionType(QStringLiteral("closed"));
    file->setHasLoadedTranscript(true);
    file->setHasTranscript(true);
    file->setHasLoadedTimecode(true);
    file->setHasLocatedToLastMediaTime(true);
    state.setCurrentFile(file);
    state.setBrandColor(QBColor{0.2, 0.4, 0.8, 1});
    state.setCurrentMode(QBViewingModeTranscript);
    transcript.setTableHost(&table);
    transcript.setNeighbours(&n);
  }

  // Starts over with a new transcript: no current word, selection, cells or cached heights.
  void makeTranscript(int ranges, int perRange, qint64 firstRangeStart = 0) {
    state.setRowHeights({});
    state.setCurrentWord(nullptr);
    state.setCurrentWordIndex(-1);
    state.resetWordFastHighlightTiming();
    state.setIsAfterCurrentWord(false);
    state.setIsBeforeFirstWord(false);
    state.setCurrentSpeakerRangeIndex(-1);
    state.setSelectionWordStart(nullptr);
    state.setSelectionWordEnd(nullptr);
    state.setCurrentTextView(nullptr);
    table.textViews.clear();
    table.indicatorShown.clear();
    n.rate = 0;
    std::vector<QBSpeakerRangePtr> rs;
    std::vector<QBWordPtr> ws;
    for (int i = 0; i < ranges; ++i) {
      auto r = std::make_shared<QBSpeakerRange>();
      // With firstRangeStart 1000, word 1 of range 1 runs from 1000 + 10000 + 500 = 11500 to 11900
      // ms.
      r->setStart(firstRangeStart + i * 10000);
      r->setUuid(QStringLiteral("r%1").arg(i));
      rs.push_back(r);
      for (int j = 0; j < perRange; ++j) {
        auto w = std::make_shared<QBWord>();
        w->setName(QStringLiteral("w%1x%2").arg(i).arg(j));
        w->setStart(firstRangeStart + i * 10000 + j * 500);
        w->setEnd(w->start() + 400);
        ws.push_back(w);
      }
    }
    state.setSpeakerRanges(std::move(rs));
    state.setWords(std::move(ws));
    // Asks for the heights up front, so tests can read row texts and word offsets without making a
    // cell first.
    for (qint64 row = 0; row < transcript.numberOfRows(); ++row) transcript.heightOfRow(row);
  }
  // Counts through all ranges: after makeTranscript(2, 6), word(6) is the first word of range 1.
  const QBWordPtr& word(int index) const { return state.words()->at(index); }
  void highlight(qint64 ms, bool forced = false, bool center = false, bool autoScroll = true) {
    transcript.highlightWordAtTime(MediaTime::make(ms, 1000), forced, center, autoScroll);
  }
  // The run drawn in the words row of range `rangeIndex`, or (-1, 0).
  QBTextRun drawn(qint64 rangeIndex) const {
    // Each range takes two rows, its speaker row and then its words row: range 1 has rows 2 and 3.
    const FakeTable::View* v = table.viewOfRow(2 * rangeIndex + 1);
    return v ? v->highlighted : QBTextRun{-1, 0};
  }
  QBTextRun runOf(int index) const { return {word(index)->characterStart(), word(index)->name().size()}; }

  // transcript is built from state and table from transcript, so this order of declaration must
  // stay.
  VirtualClock clock{0};
  AppState state;
  TranscriptController transcript{state};
  FakeTable table{transcript};
  FakeNeighbours n;
  QBFilePtr file;
  double grid = 0;
};
