// Moving a range's start with the current-range and next-range commands: the words that change
// range, the texts at the new turn, the Lyrics refusals, undo and redo on the 20 ms grid, captions
// mode and view-only files; checked against the store's nodes.
#include "SpeakersFixture.h"

using speakerstest::obj;

namespace {

class SpeakerRangeMoveTest : public speakerstest::SpeakersFixture {
 protected:
  QList<qint64> starts() const {
    QList<qint64> found;
    for (const QBSpeakerRangePtr& r : ranges()) found << r->start();
    return found;
  }
};

TEST_F(SpeakerRangeMoveTest, BothCommandsMoveTheBoundaryToTheCurrentWord) {
  struct Case {
    const char* what;
    bool next;  // the next-range command
    int currentWord;
    QList<qint64> starts;
    QString before, first;  // words at the new turn
    int beforeIndex;
  };
  const Case cases[] = {
      {"current range forward", false, 7, {0, 7000}, "w6.", "W7", 6},
      {"next range back", true, 3, {0, 3000}, "w2.", "W3", 2},
      {"current range at its own first word: texts only", false, 5, {0, 5000}, "w4.", "W5", 4},
  };
  for (const Case& c : cases) {
    SetUp();
    setCurrentWord(c.currentWord);
    if (c.next) {
      speakers_->changeNextSpeakerRangeStartToCurrentWord();
    } else {
      speakers_->changeSpeakerRangeStartToCurrentWord();
    }
    EXPECT_EQ(starts(), c.starts) << c.what;
    EXPECT_EQ(word(c.beforeIndex)->name(), c.before) << c.what;
    EXPECT_EQ(word(c.currentWord)->name(), c.first) << c.what;
    EXPECT_EQ(undo_.undoCount(), 1u) << c.what;
    EXPECT_EQ(undo_.undoActionName(), "Speaker Range Start Time") << c.what;
    EXPECT_EQ(stored("speaker_ranges/B"), obj({{"speaker", "BOB"}, {"start", c.starts[1]}})) << c.what;
    EXPECT_EQ(stored("words/" + word(c.currentWord)->uuid() + "/name"), clouddb::Value(c.first)) << c.what;
    clock_.advance(0);
    EXPECT_TRUE(ad_.debugCharacterEditing().endsWith(
        "in changeSpeakerRange:startToWord:changedWords:originalNames: self.currentTextView assigned to nil\n"));
  }
}

TEST_F(SpeakerRangeMoveTest, EdgesOfTheCommands) {
  // The next-range command on the first word of a range leaves that range without words.
  setRanges({{"A", ada_, 0}, {"B", bob_, 3000}, {"C", ada_, 6000}});
  setCurrentWord(3);
  speakers_->changeNextSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(starts(), (QList<qint64>{0, 3000, 3000}));

  // The current-range command does nothing in the first range, the next-range one in the last.
  SetUp();
  setCurrentWord(2);
  speakers_->changeSpeakerRangeStartToCurrentWord();
  setCurrentWord(8);
  speakers_->changeNextSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(starts(), (QList<qint64>{0, 5000}));
  EXPECT_EQ(undo_.undoCount(), 0u);

  // A previous word of one character keeps its text.
  SetUp();
  word(6)->setName("-");
  setCurrentWord(7);
  speakers_->changeSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(word(6)->name(), "-");
  EXPECT_EQ(word(7)->name(), "W7");
}

TEST_F(SpeakerRangeMoveTest, NoMoveGivesWordsToALyricsRange) {
  const QBSpeakerPtr lyrics = speakers_->lyricsSpeakerFindOrCreate();
  // A Lyrics range's start moved earlier, and the range after it moved later: both refused.
  setRanges({{"A", ada_, 0}, {"L", lyrics, 5000}});
  setCurrentWord(3);
  speakers_->changeNextSpeakerRangeStartToCurrentWord();
  setRanges({{"L", lyrics, 0}, {"B", bob_, 5000}});
  setCurrentWord(7);
  speakers_->changeSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(starts(), (QList<qint64>{0, 5000}));
  EXPECT_EQ(word(6)->name(), "w6");
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_TRUE(host_->calls.isEmpty()) << host_->calls.join(",").toStdString();

  // Moving the Lyrics range's start later takes words from it, which is allowed.
  setCurrentWord(2);
  speakers_->changeNextSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(starts(), (QList<qint64>{0, 2000}));
}

TEST_F(SpeakerRangeMoveTest, UndoAndRedoInOneStepLocateOnTheGrid) {
  ad_.setCurrentMode(QBViewingModeCaptions);
  host_->pages = {"page 1"};
  word(5)->setStart(5041);
  setRanges({{"A", ada_, 0}, {"B", bob_, 5041}});
  setCurrentWord(7);
  speakers_->changeSpeakerRangeStartToCurrentWord();
  EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for B", "laid out for A"}));
  EXPECT_EQ(host_->restoreActionName, "Speaker Range Start Time");

  for (int round = 0; round < 2; ++round) {
    undo_.undo();
    EXPECT_EQ(starts(), (QList<qint64>{0, 5041}));
    EXPECT_EQ(word(6)->name(), "w6");
    EXPECT_EQ(word(7)->name(), "w7");
    EXPECT_EQ(host_->pages, QStringList{"page 1"});
    EXPECT_EQ(host_->lastLocate, 5060) << "the old first word's start, raised to the 20 ms grid";
    EXPECT_FALSE(undo_.canUndo());
    EXPECT_EQ(stored("speaker_ranges/B/start"), clouddb::Value(qint64(5041)));
    EXPECT_EQ(stored("words/w6/name"), clouddb::Value("w6"));

    undo_.redo();
    EXPECT_EQ(starts(), (QList<qint64>{0, 7000}));
    EXPECT_EQ(word(6)->name(), "w6.");
    EXPECT_EQ(host_->pages, (QStringList{"page 1", "laid out for B", "laid out for A"}));
    EXPECT_EQ(host_->lastLocate, 7000);
    EXPECT_FALSE(undo_.canRedo());
  }
  EXPECT_EQ(host_->count("relayout"), 2) << "replays lay nothing out";

  // A player already standing exactly there is not moved, and the views still follow.
  host_->playerTime = 5060;
  host_->calls.clear();
  undo_.undo();
  EXPECT_EQ(host_->count("locate"), 0);
  clock_.advance(0);
  EXPECT_EQ(host_->count("reloadTranscript"), 1);
}

TEST_F(SpeakerRangeMoveTest, ViewOnlyFileRefusesBothCommands) {
  ad_.setIsViewingOnly(true);
  setCurrentWord(7);
  speakers_->changeSpeakerRangeStartToCurrentWord();
  setCurrentWord(3);
  speakers_->changeNextSpeakerRangeStartToCurrentWord();
  speakers_->changeSpeakerRangeStartToWord(ranges()[1], word(2));
  clock_.advance(1000);
  EXPECT_EQ(starts(), (QList<qint64>{0, 5000}));
  EXPECT_TRUE(host_->calls.isEmpty());
  EXPECT_EQ(stored("speaker_ranges/B/start"), clouddb::Value(qint64(5000)));
}

}  // namespace
