// The open-caption export commands end to end: the command's save panel and progress sheet
// scripted, the exporter real, over a short file made by ffmpeg.
#include "OpenLayoutFixture.h"
#include "ScriptedPanels.h"

#include "cloud/DatabaseReference.h"
#include "exchange/ExchangeController.h"
#include "exchange/ExportFrame.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/MediaFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {

using exporttest::ScriptedPanels;

// The exporter with its first frame held until the export is cancelled, so that a cancel always
// lands while the export runs.
class HeldExport : public OpenCaptionVideoExport {
 public:
  explicit HeldExport(QBCaptionsManager& manager) : exporter_(manager) {
    // The hook runs on the export's own thread for a frame about to be handled. It captures this,
    // so the held export must outlive the run. The yield loop ends once cancel() has reached
    // exporter_, or after 60 seconds.
    exporter_.setFrameRefusalForTesting([this](int64_t) {
      // Bounded, so that a fault fails the test instead of hanging it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!exporter_.isCancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      // False lets the frame through. Returning true would refuse it and end the export with a
      // frame error instead of a cancellation.
      return false;
    });
  }
  void exportKind(QBOpenCaptionExportKind kind, const QString& path, Progress progress, Completion completion) override {
    exporter_.exportKind(kind, path, std::move(progress), std::move(completion));
  }
  void cancel() override { exporter_.cancel(); }

 private:
  QBOpenCaptionVideoExporter exporter_;
};

// Joins the layout fixture to an in-memory database and an ExchangeController with scripted
// panels. A test calls start(), then finished(), and only then looks at the folder, the file's
// status and the counts.
class OpenCaptionExportCommandTest : public OpenLayoutTest {
 protected:
  void SetUp() override {
    OpenLayoutTest::SetUp();
    // The owner is put straight into the store and is the same user, u1, that db takes as its
    // principal next.
    store->setValueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("owner")}, QStringLiteral("u1"));
    db.setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    db.rootReference();
    ASSERT_TRUE(testsupport::waitUntil([&] { return db.isConnected(); }));

    installText(QStringLiteral("One two three four five six"), 1);
    const QString media = mediafixtures::wideClip();
    ASSERT_FALSE(media.isEmpty());
    const MediaAssetPtr asset = MediaAsset::assetWithPath(media);
    fixture.file->setAsset(asset);
    // The frame clock comes from the asset just set, and both are in place before layOut() runs,
    // as the pages carry frame numbers.
    fixture.file->setVideoFrameDuration(QBOpenCaptionVideoExporter::generatedFrameDurationForAsset(*asset));
    fixture.file->setUuid(QStringLiteral("F1"));
    fixture.file->setName(QStringLiteral("Clip"));
    // 40 is the starting point for both tests: a finished export moves it to 50, a cancelled one
    // leaves it.
    fixture.file->setStatus(40);
    fixture.file->setFileMetadataRef(makeDatabaseReference(db.rootReference().child(QStringLiteral("files/F1"))));
    fitWordsPerLine(2);
    layOut();
    // layOut() has to come first, since it fills laidOut.
    state.setCaptionPages(laidOut);
    manager->recalculateCaptionStats();
    state.setStatsMetadataRef(db.rootReference().child(QStringLiteral("stats")));
    state.setCurrentMode(QBViewingModeCaptions);

    ExportServices services;
    services.state = &state;
    services.panels = &panels;
    services.changeFileStatus = [](const QBFilePtr& file, qint64 status) { file->setStatus(status); };
    exchange.setCaptionsManager(manager.get());
    exchange.setExportServices(services);
    // A fatal failure in SetUp keeps the test body from running, so incomplete wiring shows here
    // and not as a timeout in start().
    ASSERT_TRUE(exchange.canExportOpenCaptionVideo());
  }

  // Chooses `path` for a command of `kind` and waits until its progress sheet shows.
  bool start(int kind, const QString& path) {
    // The answer is queued before the command runs, because the scripted panel has nobody to wait
    // for.
    panels.answers.push_back(path);
    // Counted before the command, so that a sheet from an earlier start() cannot satisfy the wait.
    const qsizetype sheets = panels.progressSheets.size();
    exchange.exportOpenCaptionVideoOfKind(kind);
    return testsupport::waitUntil([&] { return panels.progressSheets.size() == sheets + 1; });
  }
  // Needs a successful start() first, since back() on an empty list is undefined. The 120 seconds
  // leave room for HeldExport's 60-second hold to run out.
  bool finished() {
    return testsupport::waitUntil(
        [&] { return !exchange.openCaptionVideoExporter() && !panels.progressSheets.back()->isShown(); }, 120000);
  }
  // Gives no value when writes are still pending at the timeout, or when the entry is absent or
  // not a number. A count never written therefore differs from zero.
  std::optional<qint64> count(const QString& path) {
    if (!testsupport::waitUntil([&] { return db.pendingWriteCount() == 0; })) return std::nullopt;
    const clouddb::Value value = store->valueAt(clouddb::Path(path.split(QLatin1Char('/'))));
    if (!value.isNumber()) return std::nullopt;
    return value.toInt();
  }
  // What lies in the output folder, hidden entries included.
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // Declared before db, whose initializer reads it.
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db{store, QStringLiteral("opencaptioncommand")};
  ScriptedPanels panels;
  // Declared after panels, so it is destroyed first and its pointer to them does not dangle.
  ExchangeController exchange{state};
};

}  // namespace

TEST_F(OpenCaptionExportCommandTest, APngSequenceMakesTheFolderCountsAndMarksTheFile) {
  const QString folder = dir.filePath(QStringLiteral("Clip captions (25 fps)"));
  ASSERT_TRUE(start(2, folder));
  ASSERT_EQ(panels.requests.size(), 1);
  EXPECT_EQ(panels.requests.front().proposedName, "Clip captions (25 fps)");
  ASSERT_TRUE(finished());

  EXPECT_TRUE(panels.alerts.isEmpty()) << panels.alerts.value(0).informativeText.toStdString();
  const QStringList pictures = QDir(folder).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(pictures.size(), 75);
  // 75 frames have two-digit indexes, so the first is 00 and sorting by name is also frame order.
  EXPECT_EQ(pictures.front(), "Clip captions (25 fps).00.png");
  EXPECT_EQ(panels.progressSheets.back()->responses, (QList<int>{kExportSheetStop}));
  EXPECT_FALSE(panels.progressSheets.back()->values.isEmpty());
  EXPECT_EQ(fixture.file->status(), 50);
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_png_seq")), 1);
  EXPECT_EQ(count(QStringLiteral("stats/export_count/open_png_seq")), 1);
}

TEST_F(OpenCaptionExportCommandTest, ACancelledMovieLeavesNothingAtTheChosenPath) {
  // Set before start(), so that the command gets the held exporter.
  exchange.setOpenCaptionVideoExportFactory([this] { return std::make_shared<HeldExport>(*manager); });
  const QString movie = dir.filePath(QStringLiteral("Clip with captions.mp4"));
  ASSERT_TRUE(start(0, movie));
  panels.progressSheets.back()->press();
  ASSERT_TRUE(finished());

  EXPECT_FALSE(QFileInfo::exists(movie));
  // No partial file beside it either.
  EXPECT_TRUE(entries().filter(QStringLiteral("Clip with captions")).isEmpty()) << entries().join(", ").toStdString();
  EXPECT_TRUE(panels.alerts.isEmpty());
  EXPECT_EQ(panels.progressSheets.back()->responses, (QList<int>{kExportSheetFirstButton}));
  EXPECT_EQ(fixture.file->status(), 40);
  // No value, rather than 0: a cancelled export does not create the counter.
  EXPECT_FALSE(count(QStringLiteral("stats/export_count/open_h264")).has_value());
}
