// Captions mode on the two-hour file of the caption benchmarks (18,000 words, its pages laid out
// once: about 2,400 at 25 fps), its caption data in an SQLite store as a file in captions mode
// holds it:
// - entering captions mode with the file's pages, from the Captions button's action through the
//   steps queued after it to the page at the play time drawn over a 1920 x 1080 video;
// - Delete Captions, the call (what the user waits for), with the time until the store has taken
//   the removals as a counter;
// - the first entry's Apply in the caption settings sheet, from Apply through the pages built and
//   saved and the steps queued after it to the page at the play time drawn.
// The window is the host that does nothing but place the caption layer over the video: its own
// work (rows, panels, layout) is not measured here.

#include "../BenchMain.h"
#include "../BenchSpin.h"
#include "CaptionBenchFile.h"
#include "CaptionTranscriptGenerator.h"

#include "captions/CaptionEditingController.h"
#include "captions/CaptionEditingHost.h"
#include "captions/CaptionSettingsPanelModel.h"
#include "captions/CaptionDisplayView.h"
#include "captions/QBCaptionLayer.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"
#include "platform/system/UndoManager.h"
#include "state/LaunchTables.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>

using captionbench::OpenFile;
using namespace clouddb;

namespace {

const QString kFile = QStringLiteral("BENCHFILE");

class Paused : public CaptionDisplayPlayer {
 public:
  double rate() const override { return 0; }
  MediaTime currentTime() const override { return time; }
  MediaTime time = MediaTime::zero();
};

// The viewer is 1920 x 1080; nothing else of the window is there.
// The caption settings sheet is the panel alone: the benchmark presses its Apply.
class Viewer : public NoCaptionEditingWindow {
 public:
  explicit Viewer(QBCaptionsManager& manager) : manager_(manager) {}
  void viewerResizedToVideoRect() override { manager_.viewerResizedToVideoRect(QRectF(0, 0, 1920, 1080)); }
  void openCaptionSettingsSheet(CaptionSettingsPanelModel& panel, std::function<void(int)> ended) override {
    sheet = &panel;
    QObject::connect(&panel, &CaptionSettingsPanelModel::ended, &panel,
                     [ended = std::move(ended)](int returnCode) { ended(returnCode); });
  }
  QPointer<CaptionSettingsPanelModel> sheet;

 private:
  QBCaptionsManager& manager_;
};

// A page as the store keeps it: its frames and its lines' words by uuid.
Value pageRecord(const QBCaptionPage& page) {
  Value::Object lines;
  qint64 order = 0;
  for (const QBCaptionLinePtr& line : page.captionLines()) {
    Value::Object words;
    qint64 index = 0;
    for (const QBWordPtr& word : line->words()) words.emplace(word->uuid(), Value(index++));
    lines.emplace(QStringLiteral("L%1").arg(order), Value(Value::Object{{"order", Value(order)}, {"word_uuids", Value(std::move(words))}}));
    ++order;
  }
  return Value(Value::Object{{"start_frame", Value(page.startFrame())},
                             {"end_frame", Value(page.endFrame())},
                             {"lines", Value(std::move(lines))}});
}

// The open file in captions mode: its pages built once, the store holding them and the caption keys.
struct CaptionedFile {
  CaptionedFile()
      : transcript(generateTranscript(20261216, TranscriptShape{})),
        open(transcript, 25),
        store(std::make_shared<SqliteStore>(dir.path() + "/bench.sqlite")),
        db(store, QStringLiteral("captionmode")),
        viewer(open.manager) {
    db.setPrincipal(Principal::service());
    open.manager.createAllCaptionPages();
    pages = *open.state.captionPages();
    Value::Object records;
    for (const QBCaptionPagePtr& page : pages) {
      page->setUuid(QStringLiteral("P%1").arg(records.size()));
      records.emplace(page->uuid(), pageRecord(*page));
    }
    captionsRecord = Value(Value::Object{{"pages", Value(std::move(records))}});
    const QBFilePtr& file = open.state.currentFile();
    file->setUuid(kFile);
    file->setFileType(1);
    file->setHasVideo(true);
    file->setFileMetadataRef(makeDatabaseReference(db.reference("files/" + kFile)));
    open.state.setTranscriptsMetadataRef(db.reference("transcripts"));
    open.manager.setDisplayPlayer(&player);
    editing.setUndoManager(&undo);
    editing.setHost(&viewer);
    open.manager.setCaptionEditing(&editing);
    // The play time a third into the file.
    player.time = MediaTime::make(transcript.durationMs / 3, 1000);
    restore();
  }

  // The file as it was before Delete Captions: its pages, their words, its keys, the stored data.
  void restore() {
    const QBFilePtr& file = open.state.currentFile();
    for (const QBCaptionPagePtr& page : pages)
      for (const QBWordPtr& word : page->words()) word->setCaptionPage(page);
    open.state.setCaptionPages(pages);
    open.state.setCaptionWordsOverrides(std::vector<QBCaptionWordsOverridePtr>{});
    open.state.setCaptionPagesMetadataRef(db.reference("transcripts/" + kFile + "/captions/pages"));
    file->setCaptionType(QStringLiteral("closed"));
    file->setCaptionFrameDuration(MediaTime::make(1, 25));
    store->setValueAt({"transcripts", kFile, "captions"}, captionsRecord);
    store->setValueAt({"files", kFile},
                      Value(Value::Object{{"caption_type", Value("closed")},
                                          {"caption_words_mode", Value("verbatim")},
                                          {"caption_speaker_mode", Value("name")},
                                          {"caption_lyrics_format", Value("single")},
                                          {"caption_template_uuid", Value("T1")},
                                          {"caption_frame_duration", Value("1/25s")},
                                          {"caption_settings", Value(Value::Object{{"max_characters_per_line", Value(42)}})}}));
    open.state.setCurrentMode(QBViewingModeTranscript);
  }

  // Waits until the store has taken every write sent so far: a write of the same client is
  // acknowledged only after the earlier ones.
  void waitForTheStore() {
    bool done = false;
    db.reference("bench/barrier").setValue(Value(true), [&](const Error&, const Reference&) { done = true; });
    if (!benchsupport::spinUntil([&] { return done; })) qFatal("the store did not answer");
  }

  QTemporaryDir dir;
  GeneratedTranscript transcript;
  OpenFile open;
  std::shared_ptr<SqliteStore> store;
  Database db;
  Paused player;
  UndoManager undo;
  CaptionEditingController editing{open.state, open.manager};
  Viewer viewer;
  std::vector<QBCaptionPagePtr> pages;
  Value captionsRecord;
};

void BM_EnterCaptionsModeToFirstDrawnPage(benchmark::State& state) {
  CaptionedFile file;
  QBCaptionLayer& layer = *file.open.manager.captionLayer();
  for (auto _ : state) {
    file.open.state.setCurrentMode(QBViewingModeTranscript);
    file.open.manager.setFile(nullptr);
    file.open.manager.setCurrentCaptionPage(nullptr);
    file.open.manager.resetCaptionFastHighlightTiming();
    const int64_t draws = layer.displayCount();
    QElapsedTimer timer;
    timer.start();
    file.editing.buttonPressedCaptions(true);
    if (!benchsupport::spinUntil([&] { return layer.displayCount() > draws; })) qFatal("no page was drawn");
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!file.open.manager.currentCaptionPage()) qFatal("no page at the play time");
  }
  state.counters["pages"] = double(file.pages.size());
}

void BM_DeleteCaptions(benchmark::State& state) {
  CaptionedFile file;
  double storedNs = 0;
  for (auto _ : state) {
    file.restore();
    file.waitForTheStore();
    file.open.state.setCurrentMode(QBViewingModeCaptions);
    QElapsedTimer timer;
    timer.start();
    file.editing.deleteCaptionsAndLeaveCaptionsMode();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    file.waitForTheStore();
    storedNs += double(timer.nsecsElapsed());
    if (file.open.state.captionPages()) qFatal("the pages are still there");
  }
  if (!file.store->valueAt({"transcripts", kFile, "captions"}).isNull()) qFatal("the captions are still stored");
  state.counters["pages"] = double(file.pages.size());
  state.counters["stored_ms"] = benchmark::Counter(storedNs / 1e6, benchmark::Counter::kAvgIterations);
}

void BM_FirstEntryApplyToFirstDrawnPage(benchmark::State& state) {
  CaptionedFile file;
  QBCaptionLayer& layer = *file.open.manager.captionLayer();
  const QBFilePtr& video = file.open.state.currentFile();
  file.open.state.setCaptionTemplatesBuiltIn(LaunchTables::makeBuiltInCaptionTemplates());
  file.open.manager.defaults().setString(QStringLiteral("QBCaptionsDefaultType"), QStringLiteral("closed"));
  if (!file.open.state.shotChangeFrames() || file.open.state.shotChangeFrames()->empty()) qFatal("no shot changes");
  for (auto _ : state) {
    // A file that has never been in captions mode, its sheet up.
    file.editing.resetCaptionsData();
    file.waitForTheStore();
    file.open.state.setCurrentMode(QBViewingModeTranscript);
    video->setCaptionFrameDuration(MediaTime::make(1, 25));
    file.editing.buttonPressedCaptions(true);
    if (!file.viewer.sheet) qFatal("no caption settings sheet");
    const int64_t draws = layer.displayCount();
    QElapsedTimer timer;
    timer.start();
    file.viewer.sheet->buttonPressedApply();
    if (!benchsupport::spinUntil([&] { return layer.displayCount() > draws; })) qFatal("no page was drawn");
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!file.open.state.captionPages() || file.open.state.captionPages()->empty()) qFatal("no pages were built");
  }
  file.waitForTheStore();
  state.counters["pages"] = double(file.open.state.captionPages()->size());
}

}  // namespace

BENCHMARK(BM_FirstEntryApplyToFirstDrawnPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EnterCaptionsModeToFirstDrawnPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_DeleteCaptions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
