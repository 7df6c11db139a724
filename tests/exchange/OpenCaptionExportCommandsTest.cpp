// The open-caption video export commands with scripted panels and a scripted export: when they
// run, the names and save panel they propose, the progress sheet, and what success, cancel and
// failure leave behind (status, counts, notification, alert).

#include "ExportTestSupport.h"

#include "cloud/DatabaseReference.h"
#include "exchange/ExchangeController.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaComposition.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "support/TestSupport.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

// Files start at 40 and a finished export is expected to leave 50, so an untouched status can't be
// mistaken for a marked one.
constexpr qint64 kExported = 50;
constexpr qint64 kStartStatus = 40;

// Builds an error in the exporter's own domain, where code 1 stands for a cancel that must stay
// quiet and codes such as 4 and 5 for failures that raise an alert.
QBOpenCaptionExportError exporterError(int code, const QString& description) {
  return {kQBOpenCaptionVideoExporterErrorDomain, code, description};
}

// Notifications as the desktop would show them, with the user's alert setting.
class RecordingPresenter : public NotificationPresenter {
 public:
  // The list is borrowed from the fixture, so a test can still read it after the presenter itself
  // has been handed over to the notifier.
  explicit RecordingPresenter(QList<Notification>* shown, bool alerts) : shown_(shown), alerts_(alerts) {}
  bool present(const Notification& notification, const QList<NotificationAction>&) override {
    // Recorded even when alerts_ is false, so an empty list in a test means the notifier never
    // asked, not that the presenter dropped something.
    shown_->append(notification);
    return true;
  }
  bool alertsEnabled() const override { return alerts_; }

 private:
  QList<Notification>* shown_;
  bool alerts_;
};

// The export fixture as the open file in captions mode with open captions, over a store that
// counts, with a second file to open while an export runs.
class OpenCaptionExportCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written straight to the store before the database connects, so both file records already
    // name u1, the principal set below, as their owner.
    store_->setValueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("owner")}, QStringLiteral("u1"));
    store_->setValueAt({QStringLiteral("files"), QStringLiteral("F2"), QStringLiteral("owner")}, QStringLiteral("u1"));
    db_.setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    db_.rootReference();
    // Connecting needs the virtual clock to move. If it never happens, the fatal failure ends
    // SetUp here and gtest skips the test body.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_.isConnected(); }));
    // Exports are counted in two places: under stats for all files together, and under the
    // metadata reference of the exported file, set on the next line.
    fixture_.state.setStatsMetadataRef(db_.rootReference().child(QStringLiteral("stats")));
    file()->setFileMetadataRef(makeDatabaseReference(db_.rootReference().child(QStringLiteral("files/F1"))));
    file()->setCaptionType(QStringLiteral("open"));
    file()->setStatus(kStartStatus);
    // The second file gets its own metadata reference and the same start status, so a mark or a
    // count that lands on the wrong file shows up.
    other_->setUuid(QStringLiteral("F2"));
    other_->setName(QStringLiteral("Other"));
    other_->setStatus(kStartStatus);
    other_->setFileMetadataRef(makeDatabaseReference(db_.rootReference().child(QStringLiteral("files/F2"))));
    // Captions mode and the open caption type set above are both needed for the commands to be
    // available; UnavailableCommandsShowNoPanel takes them away one at a time.
    fixture_.state.setCurrentMode(QBViewingModeCaptions);

    ExportServices services = fixture_.services();
    services.notifier = &notifier_;
    exchange_.setCaptionsManager(fixture_.manager.get());
    exchange_.setExportServices(services);
    // Each export the controller starts lands in exports_.made in starting order, and it moves or
    // ends only when a test calls progress or complete on it.
    exchange_.setOpenCaptionVideoExportFactory(exports_.factory());
  }
  void TearDown() override {
    // Every scripted export ends, so that nothing it holds outlives the test.
    for (const auto& made : exports_.made) made->complete(false);
  }

  const QBFilePtr& file() { return fixture_.fixture.file; }
  ScriptedPanels& panels() { return fixture_.panels; }
  // A test that skips this call has a notifier without a presenter; passing false gives it a
  // presenter whose user has turned alerts off.
  void allowNotifications(bool alerts) {
    notifier_.setPresenter(std::make_unique<RecordingPresenter>(&notifications_, alerts));
  }
  // Chooses `path` in the save panel of a command of `kind`; returns the export started for it.
  std::shared_ptr<ScriptedOpenCaptionExport> start(int kind, const QString& path) {
    // The answer has to be queued before the command opens its panel, since a panel that finds no
    // answer counts as cancelled and starts nothing.
    panels().answers.push_back(path);
    const qsizetype before = exports_.made.size();
    exchange_.exportOpenCaptionVideoOfKind(kind);
    // Runs what is due on the main queue without letting time pass; the export is started on that
    // turn, not inside the command.
    clock_.advance(0);
    // Null unless exactly one export was added, so callers can assert on the result before they
    // use it.
    return exports_.made.size() == before + 1 ? exports_.made.back() : nullptr;
  }
  std::optional<qint64> count(const QString& path) {
    // Reads the store only once the database has no writes left to send, because a count still on
    // its way would look like one never made.
    if (!testsupport::advanceUntil(clock_, [&] { return db_.pendingWriteCount() == 0; })) return std::nullopt;
    const clouddb::Value value = store_->valueAt(clouddb::Path(path.split(QLatin1Char('/'))));
    // A key that was never written holds no number and gives nullopt rather than 0, which is how
    // the tests tell "not counted" from a count.
    if (!value.isNumber()) return std::nullopt;
    return value.toInt();
  }
  QString out(const QString& name) { return fixture_.dir.filePath(name); }

  // Time stands still until a test advances it, which makes the gap between a completion and its
  // notification observable. Declared first, the clock outlives every other member.
  VirtualClock clock_;
  std::shared_ptr<clouddb::MemoryStore> store_ = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db_{store_, QStringLiteral("opencaptioncommands")};
  ExportState fixture_;
  QBFilePtr other_ = std::make_shared<QBFile>();
  Notifier notifier_;
  QList<Notification> notifications_;
  ScriptedExportFactory exports_;
  // Declared last because members are destroyed in reverse order: the controller goes first, while
  // the state, notifier and export factory it was given still exist.
  ExchangeController exchange_{fixture_.state};
};

}  // namespace

TEST(OpenCaptionExportNames, KindsAndFrameRates) {
  struct Case {
    int kind;
    // The length of one frame, so the inverse of the rate: 1/25 of a second means 25 fps.
    MediaTime frameDuration;
    const char* name;
  };
  // Only kind 2 carries the rate. Whole rates print without decimals, so 40/1000 and 1/25 both
  // give 25, while others get two: 30000/1001 is 29.970 and prints 29.97, 24000/1001 is 23.976 and
  // prints 23.98, and 1000/33 is 30.303 and keeps its zero as 30.30. A zero, negative or invalid
  // duration has no usable rate, and the suffix is left out.
  const Case cases[] = {
      {0, MediaTime::make(1, 25), "Interview with captions"},
      {1, MediaTime::make(1, 25), "Interview captions"},
      {2, MediaTime::make(1, 25), "Interview captions (25 fps)"},
      {2, MediaTime::make(1001, 30000), "Interview captions (29.97 fps)"},
      {2, MediaTime::make(1001, 24000), "Interview captions (23.98 fps)"},
      {2, MediaTime::make(1001, 60000), "Interview captions (59.94 fps)"},
      {2, MediaTime::make(33, 1000), "Interview captions (30.30 fps)"},
      {2, MediaTime::make(40, 1000), "Interview captions (25 fps)"},
      {2, MediaTime::make(0, 1000), "Interview captions"},
      {2, MediaTime::make(-1, 25), "Interview captions"},
      {2, MediaTime::invalid(), "Interview captions"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExchangeController::openCaptionVideoProposedName(QStringLiteral("Interview"), c.kind, c.frameDuration),
              QString::fromUtf8(c.name))
        << c.kind << " " << c.frameDuration.value << "/" << c.frameDuration.timescale;
  }
}

TEST_F(OpenCaptionExportCommands, UnavailableCommandsShowNoPanel) {
  // The starting point must be available, or the refusals below would prove nothing about the
  // condition each case changes.
  ASSERT_TRUE(exchange_.canExportOpenCaptionVideo());
  // A copy, because the second case replaces the list in the state and its restore step needs the
  // old pages back.
  const auto pages = *fixture_.state.captionPages();
  struct Case {
    const char* what;
    // Breaks exactly one condition, which restore then mends, so each row tests its condition
    // alone.
    std::function<void()> arrange;
    std::function<void()> restore;
  };
  const Case cases[] = {
      {"closed captions", [&] { file()->setCaptionType(QStringLiteral("closed")); },
       [&] { file()->setCaptionType(QStringLiteral("open")); }},
      {"open captions without pages", [&] { fixture_.state.setCaptionPages(std::vector<QBCaptionPagePtr>{}); },
       [&] { fixture_.state.setCaptionPages(pages); }},
      {"a missing media file", [&] { file()->setHasMissingMediaFiles(true); },
       [&] { file()->setHasMissingMediaFiles(false); }},
      {"transcript mode", [&] { fixture_.state.setCurrentMode(QBViewingModeTranscript); },
       [&] { fixture_.state.setCurrentMode(QBViewingModeCaptions); }},
  };
  for (const Case& c : cases) {
    c.arrange();
    EXPECT_FALSE(exchange_.canExportOpenCaptionVideo()) << c.what;
    exchange_.exportCaptionsWithVideoH264();
    exchange_.exportCaptionsProRes();
    exchange_.exportCaptionsPNGSequence();
    // The named commands and the entry by kind are separate ways in, and each has to refuse.
    for (int kind = 0; kind < 3; ++kind) exchange_.exportOpenCaptionVideoOfKind(kind);
    // Gives anything put off to the next main queue turn its chance to appear before the check for
    // panels.
    clock_.advance(0);
    EXPECT_TRUE(panels().requests.isEmpty()) << c.what;
    c.restore();
  }
  EXPECT_TRUE(exports_.made.isEmpty());
  // Once everything is restored the commands are back, so a refusal leaves no lasting state.
  EXPECT_TRUE(exchange_.canExportOpenCaptionVideo());
}

TEST_F(OpenCaptionExportCommands, SavePanelsProposeTheKindsNameAndType) {
  auto asset = MediaComposition::composition();
  // The rate in the PNG sequence's proposed name comes from the nominal frame rate of this video
  // track.
  asset->addMutableTrack(MediaType::Video)->nominalFrameRate = 25;
  file()->setAsset(asset);
  exchange_.exportCaptionsWithVideoH264();
  exchange_.exportCaptionsProRes();
  exchange_.exportCaptionsPNGSequence();
  // Changed on the asset already in use: the next panel must show the new rate, so it has to be
  // read when the command runs and not remembered from the last one.
  asset->tracksWithMediaType(MediaType::Video).front()->nominalFrameRate = 29.97f;
  exchange_.exportCaptionsPNGSequence();
  ASSERT_EQ(panels().requests.size(), 4);
  // In the order of the four calls above. A PNG sequence goes into a folder, so its panel has no
  // extension and asks for folder output.
  const QList<std::tuple<QString, QString, bool>> expected = {
      {"Interview with captions", "mp4", false},
      {"Interview captions", "mov", false},
      {"Interview captions (25 fps)", "", true},
      {"Interview captions (29.97 fps)", "", true},
  };
  for (qsizetype i = 0; i < expected.size(); ++i) {
    const ExportSavePanelRequest& request = panels().requests.at(i);
    EXPECT_EQ(request.proposedName, std::get<0>(expected.at(i)));
    EXPECT_EQ(request.extension, std::get<1>(expected.at(i)));
    EXPECT_EQ(request.folderOutput, std::get<2>(expected.at(i)));
    EXPECT_TRUE(request.options.isEmpty());
  }
  // Each panel was cancelled: nothing ran and the file is as it was.
  clock_.advance(0);
  EXPECT_TRUE(exports_.made.isEmpty());
  EXPECT_TRUE(panels().progressSheets.isEmpty());
  EXPECT_EQ(file()->status(), kStartStatus);
  EXPECT_FALSE(count(QStringLiteral("stats/export_count/open_h264")).has_value());
}

TEST_F(OpenCaptionExportCommands, TheSheetShowsTheKindAndFollowsTheProgress) {
  // Both arrays are indexed by kind; the two kinds without the video share one message.
  const QString kMessages[] = {QStringLiteral("Exporting video with captions…"), QStringLiteral("Exporting captions…"),
                               QStringLiteral("Exporting captions…")};
  const QBOpenCaptionExportKind kKinds[] = {QBOpenCaptionExportKind::BurnedIn, QBOpenCaptionExportKind::CaptionsOnly,
                                            QBOpenCaptionExportKind::PngSequence};
  for (int kind = 0; kind < 3; ++kind) {
    panels().answers.push_back(out(QStringLiteral("out%1").arg(kind)));
    exchange_.exportOpenCaptionVideoOfKind(kind);
    // Started only once the save panel has gone, on the next turn of the main queue.
    EXPECT_EQ(exports_.made.size(), kind);
    clock_.advance(0);
    ASSERT_EQ(exports_.made.size(), kind + 1);
    const auto& running = exports_.made.back();
    EXPECT_EQ(running->kind, kKinds[kind]);
    // The chosen path reaches the export as it is: "out0" gets no extension added.
    EXPECT_EQ(running->path, out(QStringLiteral("out%1").arg(kind)));
    EXPECT_EQ(exchange_.openCaptionVideoExporter(), running);
    ASSERT_EQ(panels().progressSheets.size(), kind + 1);
    const auto& sheet = panels().progressSheets.back();
    EXPECT_EQ(sheet->request.message, kMessages[kind]);
    EXPECT_EQ(sheet->request.buttonTitle, "Cancel");
    EXPECT_EQ(sheet->request.minimum, 0);
    EXPECT_EQ(sheet->request.maximum, 100);
    running->progress(0.42);
    running->progress(1.0);
    // The export reports a fraction and the sheet runs from 0 to 100, so 0.42 arrives as 42 and
    // 1.0 as 100.
    EXPECT_EQ(sheet->values, (QList<double>{42, 100}));
    // Ended before the next pass, since starting another export would cancel one that is still
    // running.
    running->complete(true);
  }
}

TEST_F(OpenCaptionExportCommands, CancelEndsQuietly) {
  allowNotifications(true);
  const auto running = start(1, out(QStringLiteral("Interview captions.mov")));
  ASSERT_TRUE(running);
  const auto& sheet = panels().progressSheets.back();
  // The button only asks the export to stop. The export is over when its completion arrives, here
  // as a failure with code 1 in the exporter's domain.
  sheet->press();
  EXPECT_EQ(running->cancels, 1);
  running->complete(false, exporterError(1, QStringLiteral("The export was cancelled.")));
  // Well past the tenth of a second after which a success notifies, so a notification sent by
  // mistake would be in the list by now.
  clock_.advance(1000);
  // The sheet closed with its button only, no alert, no count, no notification, the status kept.
  EXPECT_EQ(sheet->responses, (QList<int>{kExportSheetFirstButton}));
  EXPECT_TRUE(panels().alerts.isEmpty());
  EXPECT_FALSE(count(QStringLiteral("files/F1/export_count/open_prores_4444")).has_value());
  EXPECT_FALSE(count(QStringLiteral("stats/export_count/open_prores_4444")).has_value());
  EXPECT_TRUE(notifications_.isEmpty());
  EXPECT_EQ(file()->status(), kStartStatus);
  EXPECT_FALSE(exchange_.openCaptionVideoExporter());
}

TEST_F(OpenCaptionExportCommands, SuccessCountsAndMarksTheFileOpenAtTheStart) {
  allowNotifications(true);
  const QString movie = out(QStringLiteral("Interview captions.mov"));
  const auto running = start(1, movie);
  ASSERT_TRUE(running);
  // Another file becomes current while the export runs. Status and counts must still go to F1, so
  // the controller has to hold on to the file it started with.
  fixture_.state.setCurrentFile(other_);
  running->complete(true);
  const auto& sheet = panels().progressSheets.back();
  // The controller closed the sheet itself; a press of the button would have left
  // kExportSheetFirstButton instead.
  EXPECT_EQ(sheet->responses, (QList<int>{kExportSheetStop}));
  EXPECT_EQ(file()->status(), kExported);
  EXPECT_EQ(other_->status(), kStartStatus);
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_prores_4444")), 1);
  EXPECT_EQ(count(QStringLiteral("stats/export_count/open_prores_4444")), 1);
  EXPECT_FALSE(count(QStringLiteral("files/F2/export_count/open_prores_4444")).has_value());
  EXPECT_TRUE(panels().alerts.isEmpty());
  EXPECT_FALSE(exchange_.openCaptionVideoExporter());

  // One notification a tenth of a second later, revealing the movie.
  EXPECT_TRUE(notifications_.isEmpty());
  clock_.advance(100);
  ASSERT_EQ(notifications_.size(), 1);
  const Notification& shown = notifications_.front();
  // Fully encoded, so the space in the file name becomes %20 in the identifier and in userInfo,
  // while the body shows the plain name.
  const QString url = QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded);
  EXPECT_EQ(shown.categoryIdentifier, "ExportComplete");
  EXPECT_EQ(shown.title, "Export Complete");
  EXPECT_EQ(shown.body, "Interview captions.mov");
  EXPECT_EQ(shown.identifier, "ExportComplete-" + url);
  EXPECT_EQ(shown.userInfo.value("url").toString(), url);

  // The other kinds count under their own keys.
  fixture_.state.setCurrentFile(file());
  // F1 has to be current again before these start, because the counts follow the file that is open
  // at the start.
  start(0, out(QStringLiteral("a.mp4")))->complete(true);
  start(2, out(QStringLiteral("b")))->complete(true);
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_h264")), 1);
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_png_seq")), 1);
}

TEST_F(OpenCaptionExportCommands, SuccessIsSilentWithoutPermission) {
  // The first pass has no presenter at all, the second one has a presenter with alerts turned off.
  for (const bool presenter : {false, true}) {
    if (presenter) allowNotifications(false);
    start(2, out(QStringLiteral("Interview captions (25 fps)")))->complete(true);
    clock_.advance(1000);
    EXPECT_TRUE(notifications_.isEmpty()) << presenter;
  }
  // Counting doesn't depend on notifications: both passes add to the same key, which goes from 1
  // to 2.
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_png_seq")), 2);
}

TEST_F(OpenCaptionExportCommands, FailuresShowTheirDescription) {
  struct Case {
    const char* what;
    bool withError;
    QBOpenCaptionExportError error;
    const char* alert;  // none: quiet
  };
  const Case cases[] = {
      {"no frames", true, exporterError(4, QStringLiteral("This file has no frames to export.")),
       "This file has no frames to export."},
      {"without a description", true, exporterError(5, QString()), ""},
      // Code 1 of another domain is a failure like any other, not a cancel.
      {"a write error", true, QBOpenCaptionExportError::fromFile(QStringLiteral("Cannot write x: No space left")),
       "Cannot write x: No space left"},
      {"no error", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    // Alerts pile up across rows, so they are cleared for the count of one to hold per case. The
    // progress sheets are not, hence back() below.
    panels().alerts.clear();
    const auto running = start(0, out(QStringLiteral("Interview with captions.mp4")));
    ASSERT_TRUE(running);
    running->complete(false, c.error);
    EXPECT_EQ(panels().progressSheets.back()->responses, (QList<int>{kExportSheetStop})) << c.what;
    // A null pointer marks the row that expects no alert; the other rows expect exactly one.
    if (c.alert) {
      ASSERT_EQ(panels().alerts.size(), 1) << c.what;
      EXPECT_EQ(panels().alerts.front().message, "Export failed");
      EXPECT_EQ(panels().alerts.front().informativeText, QString::fromUtf8(c.alert));
      EXPECT_FALSE(panels().alerts.front().applicationModal);
    } else {
      EXPECT_TRUE(panels().alerts.isEmpty()) << c.what;
    }
  }
  EXPECT_EQ(file()->status(), kStartStatus);
  EXPECT_FALSE(count(QStringLiteral("stats/export_count/open_h264")).has_value());
}

TEST_F(OpenCaptionExportCommands, ANewExportCancelsTheRunningOne) {
  const auto first = start(0, out(QStringLiteral("first.mp4")));
  ASSERT_TRUE(first);
  // The controller cancels the first export at once but doesn't wait for it to end, so for a while
  // two sheets exist.
  const auto second = start(1, out(QStringLiteral("second.mov")));
  ASSERT_TRUE(second);
  EXPECT_EQ(first->cancels, 1);
  EXPECT_EQ(second->cancels, 0);
  EXPECT_EQ(exchange_.openCaptionVideoExporter(), second);
  ASSERT_EQ(panels().progressSheets.size(), 2);

  // The first ends as cancelled: its own sheet closes, the second keeps running.
  first->complete(false, exporterError(1, QStringLiteral("The export was cancelled.")));
  EXPECT_EQ(panels().progressSheets.at(0)->responses, (QList<int>{kExportSheetStop}));
  EXPECT_TRUE(panels().progressSheets.at(1)->isShown());
  // The late completion of the first export must not clear the controller's current exporter,
  // which is the second one by now.
  EXPECT_EQ(exchange_.openCaptionVideoExporter(), second);
  EXPECT_TRUE(panels().alerts.isEmpty());

  // The first sheet's button, pressed late, no longer reaches anything.
  panels().progressSheets.at(0)->press();
  EXPECT_EQ(second->cancels, 0);

  second->complete(true);
  EXPECT_EQ(panels().progressSheets.at(1)->responses, (QList<int>{kExportSheetStop}));
  EXPECT_FALSE(exchange_.openCaptionVideoExporter());
  EXPECT_EQ(count(QStringLiteral("files/F1/export_count/open_prores_4444")), 1);
  EXPECT_FALSE(count(QStringLiteral("files/F1/export_count/open_h264")).has_value());
}

TEST_F(OpenCaptionExportCommands, ACompletionAfterTheControllerIsGoneDoesNothing) {
  std::shared_ptr<ScriptedOpenCaptionExport> running;
  {
    // A controller of its own, so that it can be destroyed at the end of the block while the
    // fixture's state and panels live on.
    ExchangeController gone(fixture_.state);
    gone.setCaptionsManager(fixture_.manager.get());
    gone.setExportServices(fixture_.services());
    gone.setOpenCaptionVideoExportFactory(exports_.factory());
    // Called directly, past the save panel, so it needs neither a queued answer nor a turn of the
    // clock before the export exists.
    gone.runOpenCaptionVideoExportOfKind(1, out(QStringLiteral("late.mov")), true);
    ASSERT_EQ(exports_.made.size(), 1);
    // This shared pointer keeps the export alive after its controller, so it can still be
    // completed below.
    running = exports_.made.front();
  }
  // Going away cancelled it.
  EXPECT_EQ(running->cancels, 1);
  // The completion has to notice that its controller is gone. Nobody is left to close the sheet or
  // mark the file, so both stay as they were.
  running->complete(true);
  EXPECT_TRUE(panels().progressSheets.front()->isShown());
  EXPECT_EQ(file()->status(), kStartStatus);
}
