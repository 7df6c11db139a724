// Renaming and recolouring speakers: the validation table, the undo decision, the alerts, the
// writes and the queued refreshes, and the refusals of a file only viewed.
#include "SpeakersFixture.h"

#include "transcript/SpeakerRename.h"

namespace {

using speakerrename::RenameCheck;

// Ada is the speaker being renamed in most cases, with Bob as the other live name. The Lyrics
// speaker is added only where a test needs it, because the fixture starts without one.
class SpeakerRenameTest : public speakerstest::SpeakersFixture {
 protected:
  QBSpeakerPtr lyricsSpeaker() { return addLiveSpeaker(QBSpeaker::lyricsUUID(), "Lyrics", "lyrics"); }
};

TEST_F(SpeakerRenameTest, CheckTable) {
  // Deleted speakers are not live: their names are free.
  QBSpeakerPtr gone = makeSpeaker("GONE", "Cy", "green");
  // makeSpeaker writes a node but does not add the speaker to the live set, so Cy is known only
  // through the deleted set.
  gone->setDeleted(true);
  ad_.setSpeakersDeleted(SpeakerSet{gone});
  lyricsSpeaker();
  // Unchanged and Duplicate need an exact match, so "ada", "ADA " and "bob" are allowed. Reserved
  // names ignore case and surrounding white space, as " LYRICS\n" shows, and include the names of
  // other languages although the file is en-US. "Lyric" passes because only whole names count.
  const struct {
    const char* name;
    RenameCheck expected;
  } cases[] = {
      {"Ada", RenameCheck::Unchanged},       {"ada", RenameCheck::Allowed},   {"ADA ", RenameCheck::Allowed},
      {"Bob", RenameCheck::Duplicate},       {"bob", RenameCheck::Allowed},   {"Bob ", RenameCheck::Allowed},
      {"Cy", RenameCheck::Allowed},          {"lyrics", RenameCheck::Reserved}, {" LYRICS\n", RenameCheck::Reserved},
      {"Lyrics", RenameCheck::Reserved},     // reserved wins over the Lyrics speaker's duplicate
      {"Paroles", RenameCheck::Reserved},    {"letra", RenameCheck::Reserved}, {"Lyric", RenameCheck::Allowed},
  };
  for (const auto& c : cases) EXPECT_EQ(speakers_->checkSpeakerRename(ada_, c.name), c.expected) << c.name;
}

// Follows one rename through its two phases. The name, the undo step and the file stamp are there
// as soon as the call returns; the view refreshes are queued and run when the clock is advanced by
// zero.
TEST_F(SpeakerRenameTest, RenameWritesStampsRefreshesAndUndoesAndRedoes) {
  speakers_->editSpeakerNameFinish(ada_, "Anna");
  EXPECT_EQ(ada_->name(), "Anna");
  EXPECT_EQ(undo_.undoActionName(), "Edit Speaker Name");
  EXPECT_EQ(host_->calls, QStringList{"stamp"}) << "the views follow on the next turn";
  clock_.advance(0);
  EXPECT_EQ(host_->calls, (QStringList{"stamp", "refreshSpeakersAnimated", "rowNames", "resetFocus", "searchMenu",
                                       "search", "addWordsRenamed ADA"}));
  // Comparing the whole node shows that a rename leaves the colour in place.
  EXPECT_EQ(stored("speakers/ADA"), speakerstest::obj({{"color", "blue"}, {"name", "Anna"}}));
  EXPECT_EQ(speakers_->speakersList().front(), ada_);

  // Capitals alone are a rename.
  speakers_->editSpeakerNameFinish(ada_, "anna");
  EXPECT_EQ(undo_.undoCount(), 2u);
  speakers_->editSpeakerNameFinish(ada_, "anna");
  EXPECT_EQ(undo_.undoCount(), 2u) << "the same name does nothing";

  // Two renames were registered, so the name steps back from "anna" to "Anna" and then to "Ada".
  undo_.undo();
  EXPECT_EQ(ada_->name(), "Anna");
  undo_.undo();
  EXPECT_EQ(ada_->name(), "Ada");
  EXPECT_EQ(stored("speakers/ADA/name"), clouddb::Value("Ada"));
  undo_.redo();
  EXPECT_EQ(ada_->name(), "Anna");
  EXPECT_EQ(undo_.undoActionName(), "Edit Speaker Name");
  EXPECT_EQ(stored("speakers/ADA/name"), clouddb::Value("Anna"));
  // Only the first of the two undone renames has been redone, so the one to "anna" is still
  // waiting.
  EXPECT_TRUE(undo_.canRedo());
}

TEST_F(SpeakerRenameTest, RefusedNamesAlertAndPutTheRowBackWithoutFocus) {
  lyricsSpeaker();
  const struct {
    const char* name;
    const char* message;
    const char* informative;
  } cases[] = {
      {"Bob", "Duplicate speaker name", "This speaker name already exists"},
      {"LYRICS", "Reserved speaker name", "This name is reserved for the built-in Lyrics speaker"},
      {"Lyrics", "Reserved speaker name", "This name is reserved for the built-in Lyrics speaker"},
  };
  for (const auto& c : cases) {
    // Each pass starts with an empty log, so the list below belongs to one refusal only.
    host_->calls.clear();
    speakers_->editSpeakerNameFinish(ada_, c.name);
    EXPECT_EQ(host_->alertMessage, c.message) << c.name;
    EXPECT_EQ(host_->alertInformative, c.informative) << c.name;
    EXPECT_EQ(host_->alertButtons, QStringList{"OK"});
    // The refreshes that put the row back come after the alert is answered. Unlike an accepted
    // rename, the list has no "stamp", because nothing was changed, and no "resetFocus".
    host_->answerAlert("OK");
    clock_.advance(0);
    EXPECT_EQ(host_->calls, (QStringList{"alert", "refreshSpeakersAnimated", "searchMenu", "search"})) << c.name;
    EXPECT_EQ(ada_->name(), "Ada");
    EXPECT_FALSE(undo_.canUndo());
  }
  EXPECT_EQ(stored("speakers/ADA/name"), clouddb::Value("Ada"));
}

TEST_F(SpeakerRenameTest, PendingAddWordsSpeakerGetsNoUndo) {
  // Makes the host report Bob as the speaker of words still being added. The rename must then take
  // effect and be announced without leaving an undo step.
  host_->addWordsPending = bob_;
  speakers_->editSpeakerNameFinish(bob_, "Bert");
  EXPECT_EQ(bob_->name(), "Bert");
  EXPECT_FALSE(undo_.canUndo());
  clock_.advance(0);
  EXPECT_TRUE(host_->calls.contains("addWordsRenamed BOB"));
}

TEST_F(SpeakerRenameTest, ColourChangeReleasesTheOldColourAndUndoes) {
  speakers_->changeSpeakerToColorName(ada_, "blue");
  EXPECT_FALSE(undo_.canUndo()) << "the same colour does nothing";
  EXPECT_TRUE(host_->calls.isEmpty());

  speakers_->changeSpeakerToColorName(ada_, "teal");
  EXPECT_EQ(undo_.undoActionName(), "Speaker Color");
  // Ada was the only user of blue, so it leaves the set when she takes teal; red stays because of
  // Bob.
  EXPECT_EQ(ad_.speakerColorUsed(), (QSet<QString>{"teal", "red"}));
  EXPECT_EQ(host_->calls, QStringList{"stamp"}) << "the stamp comes before the refreshes";
  clock_.advance(0);
  EXPECT_EQ(host_->calls,
            (QStringList{"stamp", "reloadSpeakers", "rowNames ADA", "timelineItems ADA", "resetFocus"}));
  // The same check as for a rename, the other way round: a colour change must keep the name.
  EXPECT_EQ(stored("speakers/ADA"), speakerstest::obj({{"color", "teal"}, {"name", "Ada"}}));

  undo_.undo();
  EXPECT_EQ(ada_->color(), "blue");
  EXPECT_EQ(ad_.speakerColorUsed(), (QSet<QString>{"blue", "red"}));
  EXPECT_EQ(stored("speakers/ADA/color"), clouddb::Value("blue"));
  undo_.redo();
  EXPECT_EQ(ada_->color(), "teal");
  EXPECT_EQ(undo_.undoActionName(), "Speaker Color");

  // Bob takes teal too and goes back to red: teal stays in use by Ada.
  speakers_->changeSpeakerToColorName(bob_, "teal");
  // When Bob leaves teal, the colour may be released only if no other speaker has it. Dropping the
  // old colour without looking at the others would lose Ada's.
  speakers_->changeSpeakerToColorName(bob_, "red");
  EXPECT_TRUE(ad_.speakerColorUsed().contains("teal"));
}

TEST_F(SpeakerRenameTest, FileOnlyViewedRefusesBoth) {
  ad_.setIsViewingOnly(true);
  speakers_->editSpeakerNameFinish(ada_, "Anna");
  speakers_->changeSpeakerToColorName(ada_, "teal");
  // Runs the queue, so a refresh scheduled in spite of the refusal would show up in the log.
  clock_.advance(0);
  EXPECT_EQ(ada_->name(), "Ada");
  EXPECT_EQ(ada_->color(), "blue");
  EXPECT_FALSE(undo_.canUndo());
  EXPECT_TRUE(host_->calls.isEmpty());
}

// Trimming is narrower than the reserved-name check: it removes spaces and tabs at the ends only,
// and leaves line ends and inner spaces alone.
TEST_F(SpeakerRenameTest, NameEditsAreTrimmedOfSpacesAndTabsAndAnEmptyOneIsRefused) {
  EXPECT_EQ(speakerrename::trimmedNameEdit(" \tAnna \t"), "Anna");
  EXPECT_EQ(speakerrename::trimmedNameEdit("Anna\n"), "Anna\n") << "line ends stay";
  EXPECT_EQ(speakerrename::trimmedNameEdit("Anna  Lee"), "Anna  Lee");

  // An edit that trims to nothing returns false and only gives the focus back, with no alert and
  // no undo step.
  EXPECT_FALSE(speakers_->endSpeakerNameEdit(ada_, " \t "));
  EXPECT_EQ(host_->calls, QStringList{"resetFocus"});
  EXPECT_EQ(ada_->name(), "Ada");
  EXPECT_FALSE(undo_.canUndo());
  // Here the edit is trimmed to "Anna" first and then goes through as a rename, so true is
  // returned.
  EXPECT_TRUE(speakers_->endSpeakerNameEdit(ada_, "  Anna\t"));
  EXPECT_EQ(ada_->name(), "Anna");
}

TEST(SpeakerColorSwatches, TagsNameThePalette) {
  // The position in this list is the tag, so the order matters as much as the names, and each
  // spelling must match exactly. The valid tags are 0 to 8; the values just outside, -1 and 9,
  // give an empty name.
  const QStringList expected{"purple", "blue", "teal", "green", "lime", "yellow", "orange", "red", "fuschia"};
  for (int tag = 0; tag < speakerrename::kSwatchCount; ++tag)
    EXPECT_EQ(speakerrename::colorNameForSwatchTag(tag), expected[tag]);
  EXPECT_TRUE(speakerrename::colorNameForSwatchTag(9).isEmpty());
  EXPECT_TRUE(speakerrename::colorNameForSwatchTag(-1).isEmpty());
}

}  // namespace
