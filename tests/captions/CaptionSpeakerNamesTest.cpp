// Speaker names in captions through caption editing, with the caption engine's real relayout on
// the in-memory store: the caption speaker mode, a range's and a speaker's name hidden or shown,
// "All Speakers", each one undo step whose undo and redo give back the flags and the stored pages
// record for record.
#include <gtest/gtest.h>

#include <map>

#include "CaptionSpeakerFixture.h"
#include "captions/CaptionEditingController.h"
#include "captions/CaptionPageStore.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionWordsOverride.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Value.h"
#include "platform/system/UndoManager.h"

namespace {

using captionspeakertest::kFullFirstPage;
using captionspeakertest::kInterview;
using clouddb::Value;

// Page X holds Host's last words and Guest's first word; Guest's other words are on Y.
const char* kAcrossTheSeam = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 32, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 4}],
  "words": [{"name": "Good", "start": 1000, "end": 1300}, "evening", "to", "all.",
            "Thanks", "for", "having", "me", "here", "tonight."],
  "pages": [{"uuid": "X", "lines": [[0, 3], [4, 4]], "start_frame": 25, "end_frame": 70},
            {"uuid": "Y", "lines": [[5, 9]], "start_frame": 75, "end_frame": 120}]
})";

class CaptionSpeakerNamesTest : public captionspeakertest::SpeakerCaptionsFixture {
 protected:
  // Loads the fixture with its mode and flags stored, as a file opened from the store has them.
  void load(const QByteArray& json) {
    SpeakerCaptionsFixture::load(json.constData());
    auto put = [&](const QString& path, const Value& value) { memory->setValueAt(path.split('/'), value); };
    put("files/F/caption_speaker_mode", Value(file->captionsSpeakerMode()));
    for (const QBSpeakerPtr& s : fixture.speakers)
      put("transcripts/F/speakers/" + s->uuid() + "/hide_in_captions", Value(s->hideInCaptions()));
    for (const QBSpeakerRangePtr& r : fixture.ranges)
      put("transcripts/F/speaker_ranges/" + r->uuid() + "/hide_in_captions", Value(r->hideInCaptions()));
  }
  // `json` with "key": value pairs put in for the first occurrence of each `from`.
  static QByteArray with(const char* json, const std::map<QByteArray, QByteArray>& replacements) {
    QByteArray out(json);
    for (const auto& [from, to] : replacements) {
      const qsizetype at = out.indexOf(from);
      EXPECT_GE(at, 0) << from.toStdString();
      out.replace(at, from.size(), to);
    }
    return out;
  }

  // Every live page's record, as the store should hold it.
  Value shown() {
    Value::Object object;
    const QBCaptionPageSnapshots records = editing->snapshotsForAllCaptionPages();
    for (auto it = records.cbegin(); it != records.cend(); ++it) object.emplace(it.key(), it.value());
    return Value(std::move(object));
  }
  QStringList pageUUIDs() const {
    QStringList uuids;
    for (const QBCaptionPagePtr& page : pages()) uuids << page->uuid();
    return uuids;
  }
  // Each word is listed by one page at most, and by the page it names.
  void expectEveryWordOnOnePage() {
    std::map<const QBWord*, int> listed;
    for (const QBCaptionPagePtr& page : pages()) {
      for (const QBWordPtr& word : page->words()) {
        ++listed[word.get()];
        EXPECT_EQ(word->captionPage(), page) << word->name().toStdString();
      }
    }
    for (const auto& [word, count] : listed) EXPECT_EQ(count, 1) << word->name().toStdString();
    for (const QBWordPtr& word : fixture.words) EXPECT_TRUE(word->captionPage()) << word->name().toStdString();
  }
  // The state the store and the memory hold, to compare before and after.
  struct Saved {
    Value pages;
    Value speakers;
    Value ranges;
    Value mode;
  };
  Saved saved() {
    EXPECT_EQ(storedPages(), shown()) << "stored as shown";
    return {storedPages(), stored("transcripts/F/speakers"), stored("transcripts/F/speaker_ranges"),
            stored("files/F/caption_speaker_mode")};
  }
  void expectSaved(const Saved& expected, const char* when) {
    SCOPED_TRACE(when);
    const Saved now = saved();
    EXPECT_EQ(now.pages, expected.pages);
    EXPECT_EQ(now.speakers, expected.speakers);
    EXPECT_EQ(now.ranges, expected.ranges);
    EXPECT_EQ(now.mode, expected.mode);
    expectEveryWordOnOnePage();
  }
  bool flagStored(const QString& node, const QString& uuid) {
    return stored(QStringLiteral("transcripts/F/%1/%2/hide_in_captions").arg(node, uuid)).toBool();
  }
  QBSpeakerRangePtr range(int i) const { return fixture.ranges[i]; }
};

TEST_F(CaptionSpeakerNamesTest, AModeKeepingEveryPrefixLengthWritesOnlyTheModeAndUndoesByItself) {
  load(kInterview);
  const std::vector<QBCaptionPagePtr> laidOut = pages();
  const Saved before = saved();
  ASSERT_TRUE(firstLines().value(0).startsWith("Host: "));

  EXPECT_EQ(writesOf([&] { editing->changeCaptionsSpeakerMode("nameUpper"); }), 1);
  EXPECT_EQ(file->captionsSpeakerMode(), QStringLiteral("nameUpper"));
  EXPECT_EQ(stored("files/F/caption_speaker_mode"), Value("nameUpper"));
  EXPECT_EQ(storedPages(), before.pages);
  EXPECT_EQ(pages(), laidOut);
  EXPECT_TRUE(firstLines().value(0).startsWith("HOST: "));
  EXPECT_TRUE(firstLines().value(2).startsWith("GUEST: "));
  EXPECT_EQ(window.count("speakerModePopUp"), 1);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Caption Speaker Format"));

  // Undo is the same change back to "name": one write, the same pages.
  EXPECT_EQ(writesOf([&] { undo.undo(); }), 1);
  expectSaved(before, "undone");
  EXPECT_EQ(pages(), laidOut);
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  EXPECT_EQ(undo.redoActionName(), QStringLiteral("Caption Speaker Format"));
  undo.redo();
  EXPECT_EQ(stored("files/F/caption_speaker_mode"), Value("nameUpper"));
  EXPECT_TRUE(firstLines().value(0).startsWith("HOST: "));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Caption Speaker Format"));

  // An empty or unchanged mode does nothing; a file without a mode is in "none".
  const size_t steps = undo.undoCount();
  EXPECT_EQ(writesOf([&] {
              editing->changeCaptionsSpeakerMode("nameUpper");
              editing->changeCaptionsSpeakerMode(QString());
              file->setCaptionsSpeakerMode(QString());
              editing->changeCaptionsSpeakerMode("none");
            }),
            0);
  EXPECT_EQ(undo.undoCount(), steps);
}

TEST_F(CaptionSpeakerNamesTest, FromNoneToNameRelaysOutAndItsUndoRebuildsThePageSet) {
  // Host's first page A is full under "Host: " and fits without it.
  load(with(kFullFirstPage, {{R"("speaker_mode": "name")", R"("speaker_mode": "none")"}}));
  const Saved before = saved();
  // A words override that shows its text on C.
  auto wordsOverride = std::make_shared<QBCaptionWordsOverride>();
  wordsOverride->captionPages().append(pages()[2]);
  pages()[2]->setWordsOverride(wordsOverride);
  state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{wordsOverride});

  editing->changeCaptionsSpeakerMode("name");
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  EXPECT_FALSE(pageUUIDs().contains("A")) << "the longer prefix made Host's first pages anew";
  const Saved after = saved();
  EXPECT_EQ(after.mode, Value("name"));
  EXPECT_NE(after.pages, before.pages);
  expectEveryWordOnOnePage();
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Caption Speaker Format"));

  // Undo removes every page there is and makes the set again from the records: no page object of
  // the change survives; the records and the store are as before.
  const std::vector<QBCaptionPagePtr> changed = pages();
  undo.undo();
  expectSaved(before, "undone");
  for (const QBCaptionPagePtr& page : pages())
    EXPECT_EQ(std::find(changed.begin(), changed.end(), page), changed.end()) << page->uuid().toStdString();
  EXPECT_EQ(pageUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_FALSE(firstLines().value(0).startsWith("Host"));
  EXPECT_EQ(window.count("speakerModePopUp"), 1);
  // The override holds the page made anew for C, and that page knows its override.
  ASSERT_EQ(wordsOverride->captionPages().size(), 1);
  EXPECT_EQ(wordsOverride->captionPages()[0], pages()[2]);
  EXPECT_EQ(pages()[2]->wordsOverride(), wordsOverride);

  // Redo rebuilds the set of the change, and undo the first one again.
  undo.redo();
  expectSaved(after, "redone");
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  undo.undo();
  expectSaved(before, "undone again");
}

TEST_F(CaptionSpeakerNamesTest, HidingASpeakerClearsItsHiddenRangesAndUndoHidesThemAgain) {
  load(kInterview);
  const QBSpeakerPtr host = speaker("host");
  editing->changeSpeakerRangeCaptionVisibility(range(0), true);
  editing->changeSpeakerRangeCaptionVisibility(range(2), true);
  ASSERT_TRUE(flagStored("speaker_ranges", "r0") && flagStored("speaker_ranges", "r2"));
  const Saved rangesHidden = saved();
  window.calls.clear();

  editing->changeSpeakerCaptionVisibility(host, true);
  EXPECT_TRUE(host->hideInCaptions());
  EXPECT_TRUE(flagStored("speakers", "host"));
  for (int i : {0, 2}) {
    EXPECT_FALSE(range(i)->hideInCaptions()) << i;
    EXPECT_FALSE(flagStored("speaker_ranges", range(i)->uuid())) << i;
  }
  for (int i : {0, 3}) EXPECT_FALSE(firstLines().value(i).startsWith("Host")) << i;
  EXPECT_TRUE(firstLines().value(2).startsWith("Guest: "));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Hide Speaker Name in Captions"));
  EXPECT_EQ(window.count("speakerNames"), 1);
  EXPECT_EQ(window.count("visibilityMenu"), 1);
  const Saved speakerHidden = saved();

  undo.undo();
  EXPECT_FALSE(host->hideInCaptions());
  EXPECT_TRUE(range(0)->hideInCaptions() && range(2)->hideInCaptions());
  expectSaved(rangesHidden, "undone");
  for (int i : {0, 3}) EXPECT_FALSE(firstLines().value(i).startsWith("Host")) << i;
  EXPECT_EQ(undo.redoActionName(), QStringLiteral("Hide Speaker Name in Captions"));

  undo.redo();
  EXPECT_TRUE(host->hideInCaptions());
  EXPECT_FALSE(range(0)->hideInCaptions() || range(2)->hideInCaptions());
  expectSaved(speakerHidden, "redone");

  // Undoing the speaker and both ranges shows every name again, as loaded.
  for (int i = 0; i < 3; ++i) undo.undo();
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  EXPECT_TRUE(firstLines().value(3).startsWith("Host: "));
  expectEveryWordOnOnePage();
}

TEST_F(CaptionSpeakerNamesTest, ShowingASpeakerKeepsARangeHiddenOnItsOwn) {
  load(with(kInterview, {{R"("name": "Host"})", R"("name": "Host", "hide_in_captions": true})"},
                         {R"("speaker": "host", "at_word": 20})", R"("speaker": "host", "at_word": 20, "hide_in_captions": true})"}}));
  const Saved hidden = saved();
  ASSERT_FALSE(firstLines().value(0).startsWith("Host"));

  editing->changeSpeakerCaptionVisibility(speaker("host"), false);
  EXPECT_FALSE(speaker("host")->hideInCaptions());
  EXPECT_TRUE(range(2)->hideInCaptions());
  EXPECT_TRUE(flagStored("speaker_ranges", "r2"));
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  EXPECT_FALSE(firstLines().value(3).startsWith("Host")) << "the range hidden by itself shows no name";
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Speaker Name in Captions"));

  undo.undo();
  EXPECT_TRUE(speaker("host")->hideInCaptions());
  EXPECT_TRUE(range(2)->hideInCaptions());
  expectSaved(hidden, "undone");
}

TEST_F(CaptionSpeakerNamesTest, AllSpeakersShowsEveryHiddenSpeakerAndLeavesTheRangesFlags) {
  load(kInterview);
  // No speaker hidden (a range is): nothing written, no undo step.
  editing->changeSpeakerRangeCaptionVisibility(range(1), true);
  const size_t steps = undo.undoCount();
  EXPECT_EQ(writesOf([&] { editing->showAllSpeakersInCaptions(); }), 0);
  EXPECT_EQ(undo.undoCount(), steps);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Hide Speaker Name for This Range"));

  // Both speakers hidden, and Guest's range on its own too.
  TearDown();
  SetUp();
  load(with(kInterview, {{R"("name": "Host"})", R"("name": "Host", "hide_in_captions": true})"},
                         {R"("name": "Guest"})", R"("name": "Guest", "hide_in_captions": true})"},
                         {R"("at_word": 14})", R"("at_word": 14, "hide_in_captions": true})"}}));
  const Saved allHidden = saved();

  editing->showAllSpeakersInCaptions();
  EXPECT_FALSE(speaker("host")->hideInCaptions() || speaker("guest")->hideInCaptions());
  EXPECT_FALSE(flagStored("speakers", "host") || flagStored("speakers", "guest"));
  EXPECT_TRUE(range(1)->hideInCaptions()) << "a range's own flag stays";
  EXPECT_TRUE(flagStored("speaker_ranges", "r1"));
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  EXPECT_FALSE(firstLines().value(2).startsWith("Guest"));
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show All Speaker Names in Captions"));
  EXPECT_EQ(window.count("speakerNames"), 1);
  EXPECT_EQ(window.count("visibilityMenu"), 1);
  const Saved allShown = saved();

  undo.undo();
  EXPECT_TRUE(speaker("host")->hideInCaptions() && speaker("guest")->hideInCaptions());
  expectSaved(allHidden, "undone");
  EXPECT_EQ(undo.redoActionName(), QStringLiteral("Show All Speaker Names in Captions"));
  undo.redo();
  expectSaved(allShown, "redone");
}

TEST_F(CaptionSpeakerNamesTest, ARangeShownAgainRemakesPagesThatItsUndoPutsBackInStartOrder) {
  load(with(kFullFirstPage, {{R"("speaker": "host", "start": 0})", R"("speaker": "host", "start": 0, "hide_in_captions": true})"}}));
  const Saved before = saved();
  ASSERT_EQ(pageUUIDs(), (QStringList{"A", "B", "C"}));

  editing->changeSpeakerRangeCaptionVisibility(range(0), false);
  EXPECT_FALSE(flagStored("speaker_ranges", "r0"));
  EXPECT_TRUE(firstLines().value(0).startsWith("Host: "));
  const QStringList made = pageUUIDs();
  ASSERT_FALSE(made.contains("A")) << "the prefix overflowed into pages made anew";
  const Saved after = saved();
  for (const QString& uuid : made) {
    if (uuid == "C") continue;
    EXPECT_FALSE(after.pages.child(uuid).isNull()) << "created " << uuid.toStdString();
  }
  EXPECT_TRUE(after.pages.child("A").isNull());
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Show Speaker Name for This Range"));

  // Undo deletes the pages the change made, in memory and in the store, and brings A and B back
  // before C.
  undo.undo();
  EXPECT_TRUE(range(0)->hideInCaptions());
  expectSaved(before, "undone");
  EXPECT_EQ(pageUUIDs(), (QStringList{"A", "B", "C"}));
  EXPECT_TRUE(window.calls.contains("speakerPopup 0"));
  EXPECT_EQ(undo.redoActionName(), QStringLiteral("Show Speaker Name for This Range"));

  undo.redo();
  expectSaved(after, "redone");
  EXPECT_EQ(pageUUIDs(), made);
}

TEST_F(CaptionSpeakerNamesTest, ARelayoutThatChangesANeighbourPageIsUndoneWithIt) {
  load(kAcrossTheSeam);
  const Saved before = saved();
  ASSERT_EQ(fixture.words[4]->captionPage()->uuid(), QStringLiteral("X"));

  // Guest's first word is on Host's page X: hiding Guest's name lays X out again, though X is no
  // page of Guest's range.
  editing->changeSpeakerRangeCaptionVisibility(range(1), true);
  const Saved after = saved();
  EXPECT_NE(after.pages.child("X"), before.pages.child("X")) << "the neighbour changed";
  // X counts as Host's page by its first word, and the pages after it as Guest's.
  const std::vector<QBCaptionPagePtr> guestPages = editing->captionPagesOfSpeakerRange(range(1));
  EXPECT_EQ(editing->captionPagesOfSpeaker(speaker("host")), std::vector<QBCaptionPagePtr>{pages()[0]});
  EXPECT_EQ(editing->captionPagesOfSpeaker(speaker("guest")), guestPages);
  EXPECT_EQ(guestPages, std::vector<QBCaptionPagePtr>(pages().begin() + 1, pages().end()));

  undo.undo();
  expectSaved(before, "undone");
  ASSERT_TRUE(fixture.words[4]->captionPage());
  EXPECT_EQ(fixture.words[4]->captionPage()->uuid(), QStringLiteral("X"));
  undo.redo();
  expectSaved(after, "redone");
}

TEST_F(CaptionSpeakerNamesTest, HidingARangeWhosePagesDoNotChangeRestoresTheFlagAlone) {
  struct Case {
    const char* name;
    bool captionsMode;
  };
  for (const Case& c : {Case{"no prefixes", true}, Case{"outside captions mode", false}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    load(with(kInterview, {{R"("speaker_mode": "name")", R"("speaker_mode": "none")"}}));
    if (!c.captionsMode) {
      state.setCurrentMode(QBViewingModeTranscript);
      state.setCaptionPages(std::nullopt);
    }
    const Value pagesBefore = storedPages();
    const std::vector<QBCaptionPagePtr> live = state.captionPages().value_or(std::vector<QBCaptionPagePtr>{});

    // The flag alone is written, and its undo writes the flag alone again.
    EXPECT_EQ(writesOf([&] { editing->changeSpeakerRangeCaptionVisibility(range(1), true); }), 1);
    EXPECT_TRUE(range(1)->hideInCaptions());
    EXPECT_TRUE(flagStored("speaker_ranges", "r1"));
    EXPECT_EQ(storedPages(), pagesBefore);
    EXPECT_EQ(writesOf([&] { undo.undo(); }), 1);
    EXPECT_FALSE(range(1)->hideInCaptions());
    EXPECT_FALSE(flagStored("speaker_ranges", "r1"));
    EXPECT_EQ(storedPages(), pagesBefore);
    EXPECT_EQ(state.captionPages().value_or(std::vector<QBCaptionPagePtr>{}), live);
    EXPECT_EQ(state.captionPages().has_value(), c.captionsMode);
    undo.redo();
    EXPECT_TRUE(flagStored("speaker_ranges", "r1"));
  }
}

TEST_F(CaptionSpeakerNamesTest, AViewOnlyFileRefusesEveryChangeAndEveryUndo) {
  load(kInterview);
  editing->changeSpeakerRangeCaptionVisibility(range(1), true);
  const Saved hidden = saved();
  const size_t steps = undo.undoCount();
  state.setIsViewingOnly(true);

  EXPECT_EQ(writesOf([&] {
              editing->changeSpeakerRangeCaptionVisibility(range(0), true);
              editing->changeSpeakerCaptionVisibility(speaker("host"), true);
              editing->changeCaptionsSpeakerMode("hyphen");
              editing->changeCaptionsSpeakerMode("nameUpper");
              speaker("guest")->setHideInCaptions(true);
              editing->showAllSpeakersInCaptions();
              speaker("guest")->setHideInCaptions(false);
              undo.undo();
            }),
            0);
  EXPECT_EQ(undo.undoCount(), steps - 1) << "the undo was taken but changed nothing";
  EXPECT_FALSE(range(0)->hideInCaptions());
  EXPECT_TRUE(range(1)->hideInCaptions());
  EXPECT_FALSE(speaker("host")->hideInCaptions());
  EXPECT_EQ(file->captionsSpeakerMode(), QStringLiteral("name"));
  expectSaved(hidden, "view-only");
}

}  // namespace
