#pragma once

#include "BenchTranscript.h"

#include "state/AppState.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"

#include <QString>

#include <memory>

// The seeded two-hour transcript as the open file of the word commands: an English file whose
// words write to an in-memory store, and an undo manager grouping by hand.
struct BenchCommandFile {
  BenchCommandFile() {
    loadBenchTranscript(ad, false);
    ad.currentFile()->setUuid(QStringLiteral("bench"));
    ad.currentFile()->setLanguage(QStringLiteral("en-US"));
    db.setPrincipal(clouddb::Principal::service());
    ad.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/bench/words")));
    ad.setWordsDeleted(WordSet{});
    undo.setGroupsByEvent(false);
  }

  AppState ad;
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db{store, QStringLiteral("bench")};
  UndoManager undo;
};
