#pragma once

// A fresh SQLite store in a temporary folder for the caption benchmarks, connected as the
// service, which holds the open file's records (transcripts/BENCHFILE and files/BENCHFILE).

#include "BenchSpin.h"
#include "CaptionBenchFile.h"
#include "cloud/DatabaseReference.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace captionbench {

struct StoredFile {
  StoredFile(OpenFile& open, const QString& connectionName)
      : sqlite(std::make_shared<clouddb::SqliteStore>(dir.filePath(QStringLiteral("bench.sqlite")))),
        db(sqlite, connectionName) {
    db.setPrincipal(clouddb::Principal::service());
    db.rootReference();
    benchsupport::spinUntil([&] { return db.isConnected(); });
    open.state.setTranscriptsMetadataRef(db.reference("transcripts"));
    open.state.currentFile()->setUuid(QStringLiteral("BENCHFILE"));
    open.state.currentFile()->setFileMetadataRef(makeDatabaseReference(db.reference("files/BENCHFILE")));
  }
  // Returns once the store has taken every write.
  void settle() { benchsupport::spinUntil([&] { return db.pendingWriteCount() == 0; }); }

  QTemporaryDir dir;
  std::shared_ptr<clouddb::SqliteStore> sqlite;
  clouddb::Database db;
};

}  // namespace captionbench
