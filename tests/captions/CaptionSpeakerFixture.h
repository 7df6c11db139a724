#pragma once

// A caption fixture file laid out in captions mode over the in-memory store, with caption editing
// wired to it (the recording host as its window): the speaker changes' and the speaker names'
// tests start from it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CaptionDisplayFixture.h"
#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBSpeaker.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "support/TestSupport.h"

namespace captionspeakertest {

using captionfixture::CaptionFixture;

// Host speaks words 0-13, Guest 14-19, Host again 20-23 (25 fps, 24 characters, 2 lines).
inline const char* const kInterview = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 24, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 14}, {"speaker": "host", "at_word": 20}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", "the", "show", "tonight.",
            "We", "have", "a", "very", "special", "guest", "with", "us.",
            {"name": "Thank", "pause_ms": 1500}, "you", "for", "having", "me", "here.",
            {"name": "Let's", "pause_ms": 1500}, "begin", "right", "away."]
})";

// Host's first page is full under "Host: " and its second page is machine-made; Guest follows.
// Words start every 400 ms from 1000 (frame 25).
inline const char* const kFullFirstPage = R"({
  "file": {"frame_rate": 25, "speaker_mode": "name"},
  "settings": {"max_characters_per_line": 24, "max_lines_per_page": 2, "min_gap_frames": 2,
               "shot_change_boundary_frames": 3, "min_caption_duration_seconds": 0.5,
               "max_caption_duration_seconds": 7, "max_characters_per_second": 25},
  "speakers": [{"uuid": "host", "name": "Host"}, {"uuid": "guest", "name": "Guest"}],
  "ranges": [{"speaker": "host", "start": 0}, {"speaker": "guest", "at_word": 15}],
  "words": [{"name": "Welcome", "start": 1000, "end": 1300}, "back", "to", "the", "show", "tonight", "and", "we",
            "have", "a", "special", "guest", "with", "us", "today.",
            {"name": "Thank", "pause_ms": 1500}, "you."],
  "pages": [{"uuid": "A", "lines": [[0, 2], [3, 7]], "start_frame": 25, "end_frame": 98},
            {"uuid": "B", "lines": [[8, 11], [12, 14]], "start_frame": 105, "end_frame": 173},
            {"uuid": "C", "lines": [[15, 16]], "start_frame": 215, "end_frame": 250}]
})";

class SpeakerCaptionsFixture : public ::testing::Test, public captiondisplaytest::DisplayFixture,
                                 public captionstoretest::StoredCaptionEditing {
 protected:
  void SetUp() override {
    connectStoredEditing(state, *manager, QStringLiteral("speakerchanges"));
  }
  // Installs the file; without pages of its own the full build lays it out. Everything is saved.
  void load(const char* json) {
    QString error;
    std::optional<CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    fixture = *parsed;
    fixture.file->setUuid("F");
    fixture.file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    state.setSpeakersMetadataRef(db->reference("transcripts/F/speakers"));
    state.setSpeakerRangesMetadataRef(db->reference("transcripts/F/speaker_ranges"));
    captionfixture::installFixture(state, fixture, manager->captionContext());
    file = fixture.file;
    manager->setFile(file);
    state.setCurrentMode(QBViewingModeCaptions);
    manager->prepareCaptionSourceWordsForLayout();
    if (fixture.pages.isEmpty()) manager->createAllCaptionPages();
    manager->applySpeakerNamesToLoadedCaptionPages();
    for (const QBCaptionPagePtr& page : pages()) page->calculateReadingSpeed();
    manager->recalculateCaptionStats();
    editing->pageStore().saveAllCaptionPages();
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
  }
  // What `change` writes to the store, in held writes.
  int writesOf(const std::function<void()>& change) {
    memory->holdWrites(true);
    change();
    const int held = memory->heldWriteCount();
    memory->holdWrites(false);
    memory->releaseWrites();
    return held;
  }
  // The node as the store holds it once every write is acknowledged, in its read form.
  clouddb::Value stored(const QString& path) {
    EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
    const clouddb::Path at = path.split('/');
    return clouddb::Snapshot({}, at, memory->valueAt(at)).value();
  }
  clouddb::Value storedPages() { return stored(QStringLiteral("transcripts/F/captions/pages")); }
  QStringList firstLines() const {
    QStringList lines;
    for (const QBCaptionPagePtr& page : pages()) lines << page->assembledLines().value(0);
    return lines;
  }
  void TearDown() override {
    manager->setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }

  const std::vector<QBCaptionPagePtr>& pages() const { return *state.captionPages(); }
  std::string dump() const {
    return captionfixture::dumpCaptionPages(QList<QBCaptionPagePtr>(pages().begin(), pages().end())).toStdString();
  }
  QBSpeakerPtr speaker(const QString& uuid) const {
    for (const QBSpeakerPtr& s : fixture.speakers)
      if (s->uuid() == uuid) return s;
    return nullptr;
  }

  CaptionFixture fixture;
};

}  // namespace captionspeakertest
