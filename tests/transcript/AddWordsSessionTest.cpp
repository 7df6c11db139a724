// An add-words popover's session over the speakers controller: the neighbours and the pop-up, the
// speaker made for "New Speaker" and when it is deleted, the 90 ms check, Lyrics, and a file that
// turned view-only.
#include "SpeakersFixture.h"

#include "model/MediaTime.h"
#include "timeline/AddWordsSession.h"

namespace {

// Opens an add-words session over a 25 fps file with one word removed, then checks what the
// session answers, what reaches the store and what becomes of a speaker made for it. SetUp cuts
// the gap before it opens the session on it, so each test begins with an open session whose ids
// are predictable. A test may call open again to move to other frames, and clock_.advance(0) or
// settle() lets queued work run before results are read.
class AddWordsSessionTest : public speakerstest::SpeakersFixture {
 protected:
  void SetUp() override {
    SpeakersFixture::SetUp();
    file_->setVideoFrameDuration(MediaTime::make(1, 25));  // 40 ms a frame
    WordList words = *ad_.words();
    words.erase(words.begin() + 3);  // a gap from w2's end (2900) to w4 (4000)
    ad_.setWords(words);
    session_ = std::make_unique<AddWordsSession>(ad_, *speakers_);
    int next = 0;
    // Ids are handed out in order as n1, n2 and so on, so a test can name the record path that a
    // write would have used.
    session_->setUUIDSource([next]() mutable { return QStringLiteral("n%1").arg(++next); });
    session_->open(73, 100);  // 2920 to 4000 ms
  }
  void TearDown() override {
    // The session was built on ad_ and *speakers_, so it goes before the base fixture takes its
    // own objects down.
    session_.reset();
    SpeakersFixture::TearDown();
  }
  QStringList itemTitles() const {
    QStringList out;
    // Separators show as "-", so one list comparison covers the grouping as well as the titles.
    for (const addwords::SpeakerItem& item : session_->speakerItems()) out << (item.separator ? "-" : item.title);
    return out;
  }
  size_t liveSpeakerCount() const { return ad_.speakers()->size(); }
  std::unique_ptr<AddWordsSession> session_;
};

TEST_F(AddWordsSessionTest, TheNeighboursAroundTheFramesNameThePopupsSpeakers) {
  EXPECT_EQ(session_->previousWord(), word(2));
  EXPECT_EQ(session_->nextWord(), word(3));  // w4, now the fourth live word
  EXPECT_EQ(session_->previousSpeaker(), ada_);
  EXPECT_EQ(session_->nextSpeaker(), ada_);
  // Ada speaks on both sides of the gap, so she is offered once as the previous speaker and there
  // is no entry for a next one.
  EXPECT_EQ(itemTitles(), (QStringList{"New Speaker", "-", "Lyrics", "-", "Previous Speaker (Ada)", "-", "Ada", "Bob"}));
  session_->open(123, 125);  // from w4's end at 4900 to w5 at 5000: Ada before, Bob after
  EXPECT_EQ(session_->previousWord(), word(3));
  EXPECT_EQ(session_->nextSpeaker(), bob_);
}

TEST_F(AddWordsSessionTest, AMadeSpeakerIsDeletedUnlessItGetsTheWords) {
  struct Case {
    const char* name;
    std::function<void(AddWordsSession&)> after;  // what follows the choice of "New Speaker"
    bool deleted;
  };
  const Case cases[] = {
      {"another speaker chosen", [](AddWordsSession& s) { s.speakerSelectionChanged(addwords::TagListedSpeaker); }, true},
      {"closed without adding", [](AddWordsSession& s) { s.close(); }, true},
      {"a text without words, then the close",
       [](AddWordsSession& s) {
         EXPECT_EQ(s.add(" \n", addwords::TagNewSpeaker, nullptr), AddWordsSession::AddResult::NoWords);
         s.close();
       },
       true},
      {"the words added, then the close",
       [](AddWordsSession& s) {
         EXPECT_EQ(s.add("two words", addwords::TagNewSpeaker, nullptr), AddWordsSession::AddResult::Added);
         s.close();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a newly opened session, so neither a pending speaker nor added words carry
    // over from the case before.
    SetUp();
    const size_t before = liveSpeakerCount();
    session_->speakerSelectionChanged(addwords::TagNewSpeaker);
    session_->speakerSelectionChanged(addwords::TagNewSpeaker);  // one speaker, however often chosen
    const QBSpeakerPtr made = session_->pendingSpeaker();
    ASSERT_TRUE(made);
    EXPECT_EQ(liveSpeakerCount(), before + 1);
    c.after(*session_);
    clock_.advance(0);
    EXPECT_EQ(made->deleted(), c.deleted);
    // Nothing stays pending after any of the cases, whether the speaker was deleted or kept with
    // the words.
    EXPECT_FALSE(session_->pendingSpeaker());
    if (!c.deleted) EXPECT_EQ(made->rangeCount(), 1);
  }
}

TEST_F(AddWordsSessionTest, TooManyWordsForTheFramesKeepThePopoverAndChangeNothing) {
  // Four frames of 40 ms make 160 ms, and two words at 90 ms each need 180, so the add is turned
  // down.
  session_->open(73, 77);  // 160 ms: two words need 180
  const size_t words = ad_.words()->size();
  EXPECT_EQ(session_->add("two words", addwords::TagPreviousSpeaker, nullptr), AddWordsSession::AddResult::TooShort);
  EXPECT_EQ(ad_.words()->size(), words);
  EXPECT_EQ(undo_.undoCount(), 0u);
  EXPECT_TRUE(session_->isOpen());
}

TEST_F(AddWordsSessionTest, LyricsAreFoundOrMadeAndGetAnIsland) {
  EXPECT_EQ(session_->add("la la", addwords::TagLyrics, nullptr), AddWordsSession::AddResult::Added);
  QStringList speakers;
  for (const QBSpeakerRangePtr& r : ranges()) speakers << r->speaker()->uuid();
  // The gap lies inside Ada's range, so her range resumes after the lyrics and she appears on both
  // sides of them.
  EXPECT_EQ(speakers, (QStringList{"ADA", "lyrics", "ADA", "BOB"}));
}

TEST_F(AddWordsSessionTest, AFileTurnedViewOnlyWhileOpenGetsNothingWritten) {
  session_->speakerSelectionChanged(addwords::TagNewSpeaker);
  const QBSpeakerPtr made = session_->pendingSpeaker();
  settle();
  const size_t words = ad_.words()->size();
  ad_.setIsViewingOnly(true);
  // The speaker was made while the file could still be edited. Once it is view-only the add is
  // refused, and the close after it writes no deletion for that speaker either, unlike a close in
  // an editable file.
  EXPECT_EQ(session_->add("two words", addwords::TagNewSpeaker, nullptr), AddWordsSession::AddResult::Refused);
  session_->close();
  EXPECT_EQ(ad_.words()->size(), words);
  EXPECT_TRUE(stored("words/n3").isNull());
  EXPECT_TRUE(stored("speakers/" + made->uuid() + "/deleted").isNull());
  EXPECT_EQ(undo_.undoCount(), 0u);
}

}  // namespace
