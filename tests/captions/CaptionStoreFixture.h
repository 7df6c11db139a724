#pragma once

// The in-memory store and undo manager that the caption engine tests write through: a database
// on a memory store, connected on the virtual clock, and caption editing wired to it.

#include <gtest/gtest.h>

#include <memory>

#include "CaptionFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "cloud/DatabaseReference.h"
#include "captions/QBCaptionsManager.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "state/AppState.h"
#include "support/TestSupport.h"

namespace captionstoretest {

// A database on `memory` with the service's rights, connected before it is returned.
inline std::unique_ptr<clouddb::Database> connectedDatabase(VirtualClock& clock,
                                                           const std::shared_ptr<clouddb::MemoryStore>& memory,
                                                           const QString& name) {
  auto db = std::make_unique<clouddb::Database>(memory, name);
  db->setPrincipal(clouddb::Principal::service());
  db->rootReference();
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));
  return db;
}

// An editable state whose transcripts live in `db`, with one explicit undo group per edit, and
// caption editing saving there for the engine.
inline void wireCaptionEditing(AppState& state, UndoManager& undo, clouddb::Database& db,
                               CaptionEditingController& editing, CaptionEditingHost& window,
                               QBCaptionsManager& manager) {
  undo.setGroupsByEvent(false);
  state.setUndoManager(&undo);
  state.setIsViewingOnly(false);
  state.setTranscriptsMetadataRef(db.reference("transcripts"));
  editing.setUndoManager(&undo);
  editing.setHost(&window);
  manager.setCaptionEditing(&editing);
}

// The store, undo manager, host and caption editing of a fixture that edits through the store:
// mixed in after the display fixture whose state and manager `connectStoredEditing` wires.
struct StoredCaptionEditing {
  void connectStoredEditing(AppState& state, QBCaptionsManager& manager, const QString& name) {
    memory = std::make_shared<clouddb::MemoryStore>();
    db = connectedDatabase(clock, memory, name);
    editing = std::make_unique<CaptionEditingController>(state, manager);
    wireCaptionEditing(state, undo, *db, *editing, window, manager);
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> memory;
  std::unique_ptr<clouddb::Database> db;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  std::unique_ptr<CaptionEditingController> editing;
};

// What the store holds at `path` once every write of `db` has landed.
inline clouddb::Value storedValue(VirtualClock& clock, clouddb::Database& db, const clouddb::MemoryStore& memory,
                                  const QString& path) {
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db.pendingWriteCount() == 0; }));
  clock.advance(0);
  const clouddb::Path at = path.split('/');
  return clouddb::Snapshot({}, at, memory.valueAt(at)).value();
}

// A file of twelve words on two pages, P1 (frames 25-80) and P2 (85-140), at 25 frames a second,
// with captions of the type given ("open" or "closed").
inline QByteArray twoPageCaptionFile(const char* captionType) {
  return QString::fromLatin1(R"({
  "file": {"frame_rate": 25, "caption_type": "%1", "speaker_mode": "none"},
  "settings": {"max_characters_per_line": 30, "max_lines_per_page": 2},
  "speakers": [{"uuid": "anna", "name": "Anna"}],
  "ranges": [{"speaker": "anna", "start": 0}],
  "words": [{"name": "We", "start": 1000, "end": 1300}, "went", "down", "to", "the", "river.",
            "It", "was", "cold", "and", "very", "dark."],
  "pages": [{"uuid": "P1", "lines": [[0, 5]], "start_frame": 25, "end_frame": 80},
            {"uuid": "P2", "lines": [[6, 11]], "start_frame": 85, "end_frame": 140}]
})")
      .arg(QLatin1String(captionType))
      .toUtf8();
}

// Parses `json` and installs it as the open file "F", whose record is files/F of `db`, shown in
// captions mode with its words prepared for layout. Nothing when it does not parse (a failure).
inline std::optional<captionfixture::CaptionFixture> installFileF(AppState& state, clouddb::Database& db,
                                                                  QBCaptionsManager& manager, const char* json) {
  QString error;
  std::optional<captionfixture::CaptionFixture> parsed = captionfixture::parseFixture(json, &error);
  EXPECT_TRUE(parsed) << error.toStdString();
  if (!parsed) return std::nullopt;
  parsed->file->setUuid("F");
  parsed->file->setFileMetadataRef(makeDatabaseReference(db.reference("files/F")));
  captionfixture::installFixture(state, *parsed, manager.captionContext());
  manager.setFile(parsed->file);
  state.setCurrentMode(QBViewingModeCaptions);
  manager.prepareCaptionSourceWordsForLayout();
  return parsed;
}

}  // namespace captionstoretest
