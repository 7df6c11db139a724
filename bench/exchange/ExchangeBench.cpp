// The editor's library arriving at the exchange endpoint: parsed, its 2,000 keyworded clips sorted
// (1,000 with another keyword, 1,000 "QB Processing" clips no file matches), and its one "QB
// Pending" multicam clip of 4 angles × 25 clips of 72 s (two hours, 100 media files) planned, its
// media opened and its composition built, until its row is in the pending list. Waveforms run in the
// background afterwards and are not part of the figure; the shown angle's first frame is.
// The media files are hard links of one generated file, so they cost no disk. The same clip opened
// as a file is then relinked from the audio panel.
#include "../BenchMain.h"
#include "../BenchSpin.h"

#include "cloud/DatabaseReference.h"
#include "cloud/SecurityBookmark.h"
#include "exchange/ExchangeController.h"
#include "exchange/ExportFrame.h"
#include "exchange/ExportPanels.h"
#include "model/QBFile.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/EditorLauncher.h"
#include "intake/IntakeController.h"
#include "intake/MediaRelinkController.h"
#include "cloud/FileRecordsController.h"
#include "cloud/LocalFileData.h"
#include "cloud/MediaFileHelpers.h"
#include "cloud/OpenFileController.h"
#include "cloud/QBVideoThumbnailManager.h"
#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBMediaFile.h"
#include "platform/clouddb/Database.h"
#include "platform/media/MediaPlayer.h"
#include "playback/PlaybackController.h"
#include "model/QBFilePending.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

// Three benchmarks time the way of an editor document into the application and back. Two of them
// share one generated library, made of real media files and the XML that refers to them; the
// send-back one writes its own XML and transcripts and needs no media. Each does its preparation
// off the clock, starts a timer just before the user's action, runs the event loop until the
// result is there and reports that time itself. A wrong or missing result ends the run, so that a
// failure can't pass for a fast figure.
constexpr int kAngles = 4;
constexpr int kClipsPerAngle = 25;
constexpr int kClipSeconds = 72 * 4;  // 25 clips of 288 s: two hours per angle
// Must stay even for an equal split: the clips alternate between the two keywords by index.
constexpr int kOtherClips = 2000;

// The bookmark is base64 text so that it can stand inside an XML element. If no bookmark can be
// made, the result is an empty string.
QString bookmarkOf(const QString& path) {
  return QString::fromLatin1(securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(path)).value_or(QByteArray()).toBase64());
}

// The constructor does all the work: it encodes one source file, links it once per asset while
// collecting the asset elements, then joins the pieces into one document. The files live in the
// temporary folder, so they are there only as long as this object is.
struct Library {
  QTemporaryDir dir;
  QByteArray xml;
  Library() {
    const QString source = dir.filePath("source.mp4");
    QProcess p;
    // The picture runs at 25 frames per second to agree with the format's frame duration in the
    // XML, 100/2500 s = 1/25 s.
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=s=64x36:r=25:d=%1").arg(kClipSeconds), "-f",
             "lavfi", "-i", QStringLiteral("sine=d=%1:r=16000").arg(kClipSeconds), "-c:v", "libx264", "-preset",
             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "16k", source});
    // Waits up to five minutes. A program that can't be started also ends here, since the wait
    // then returns false.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) qFatal("ffmpeg failed");
    QString resources = QStringLiteral("<format id=\"f1\" frameDuration=\"100/2500s\"/>");
    // Numbers the assets in the order they are asked for. The multicam clip is built first and
    // takes 1 to 100, angle by angle, and the other clips take 101 to 2100. The relink benchmark
    // counts on this when it picks m1.mp4 and the rest by number.
    int id = 0;
    // Makes the link, adds the asset's element to the resources and returns its id for use as a
    // ref. Each call makes a new asset, so it must be called once per clip.
    const auto asset = [&](bool video) {
      const QString path = dir.filePath(QStringLiteral("m%1.mp4").arg(++id));
      if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0) qFatal("link failed");
      resources += QStringLiteral("<asset id=\"a%1\" uid=\"U%1\" start=\"0s\" duration=\"%2s\" hasVideo=\"%3\" format=\"f1\">"
                                  "<media-rep kind=\"original-media\"><bookmark>%4</bookmark></media-rep></asset>")
                       .arg(id)
                       .arg(kClipSeconds)
                       .arg(video ? 1 : 0)
                       .arg(bookmarkOf(path));
      return QStringLiteral("a%1").arg(id);
    };
    QString multicam = QStringLiteral("<media id=\"mc\" name=\"Panel\"><multicam format=\"f1\" tcStart=\"0s\">");
    for (int a = 1; a <= kAngles; ++a) {
      multicam += QStringLiteral("<mc-angle name=\"Angle %1\" angleID=\"angle%1\">").arg(a);
      for (int c = 0; c < kClipsPerAngle; ++c) {
        // Only the first angle has video. The clips of an angle follow each other without gaps:
        // clip 3 starts at 3 × 288 = 864 s.
        multicam += QStringLiteral("<asset-clip ref=\"%1\" offset=\"%2s\" start=\"0s\" duration=\"%3s\" name=\"A%4C%5\"/>")
                        .arg(asset(a == 1))
                        .arg(c * kClipSeconds)
                        .arg(kClipSeconds)
                        .arg(a)
                        .arg(c);
      }
      multicam += QStringLiteral("</mc-angle>");
    }
    multicam += QStringLiteral("</multicam></media>");
    QString clips;
    for (int i = 0; i < kOtherClips; ++i) {
      clips += QStringLiteral("<asset-clip name=\"Clip %1\" ref=\"%2\" start=\"0s\" duration=\"10s\">"
                              "<keyword start=\"0s\" duration=\"10s\" value=\"%3\"/></asset-clip>")
                   .arg(i)
                   .arg(asset(false))
                   .arg(i % 2 ? QStringLiteral("Interview, B-roll") : QStringLiteral("QB Processing"));
    }
    // The clip takes picture and sound from the first angle and sound alone from the second; the
    // other two angles are not named as sources. Its duration is 25 × 288 = 7200 s.
    clips += QStringLiteral("<mc-clip name=\"Panel\" ref=\"mc\" start=\"0s\" duration=\"%1s\"><mc-source angleID=\"angle1\" "
                            "srcEnable=\"all\"/><mc-source angleID=\"angle2\" srcEnable=\"audio\"/>"
                            "<keyword start=\"0s\" duration=\"1s\" value=\"QB Pending\"/></mc-clip>")
                 .arg(kClipsPerAngle * kClipSeconds);
    xml = (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\"><resources>") +
           resources + multicam + QStringLiteral("</resources><library><event name=\"Day 1\">") + clips +
           QStringLiteral("</event></library></fcpxml>"))
              .toUtf8();
  }
};

// Made once per run, for the benchmarks that use it.
Library& sharedLibrary() {
  // Built at the first call, so a run filtered to the send-back benchmark never starts ffmpeg. The
  // callers ask for it before their timed loops, which keeps the encoding out of the figures.
  static Library library;
  return library;
}

void BM_LibraryToPendingRow(benchmark::State& state) {
  const Library& library = sharedLibrary();
  QTemporaryDir data;
  UserDefaults defaults(data.filePath("settings.ini"));
  double readingMs = 0;
  for (auto _ : state) {
    // A new state per iteration starts with an empty pending list, which the check for exactly one
    // row below depends on.
    AppState ad;
    ad.setCurrentMode(QBViewingModeFiles);
    IntakeController intake(ad);
    intake.setDefaults(&defaults);
    ExchangeController exchange(ad);
    ExchangeController::LibraryDropServices services;
    // The exchange controller hands over the clips it picked from the library through this
    // callback, and the intake controller plans them. It refers to the local intake, which is
    // declared before exchange and so outlives it.
    services.importClips = [&](const std::vector<XmlElementPtr>& clips) {
      std::vector<QBFileDataItem> items;
      for (const XmlElementPtr& clip : clips) items.push_back(QBFileDataItem{std::nullopt, clip});
      intake.addFilesData(items, -1);
    };
    exchange.setLibraryDropServices(services);

    QElapsedTimer timer;
    timer.start();
    if (!exchange.dropFromFCPX(library.xml).isEmpty()) qFatal("the library was refused");
    // The library read and sorted and the clip planned; its media is opened from here on.
    readingMs += double(timer.nsecsElapsed()) / 1e6;
    while (intake.batchesInProgress() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Taken before the checks and the wait for the timecode readers, so neither counts.
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (ad.filesPending().size() != 1 || ad.filesPending()[0]->mediaFiles().size() != kAngles * kClipsPerAngle)
      qFatal("the multicam clip did not reach the pending list");
    // The readers belong to work still running for this state, so they are let finish before the
    // state goes out of scope.
    if (!benchsupport::spinUntil([&] { return ad.timecodeReaders().empty(); })) qFatal("timecode readers hang");
  }
  state.counters["read_and_sorted_ms"] = readingMs / double(state.iterations());
  state.counters["media_files"] = kAngles * kClipsPerAngle;
  state.counters["other_clips"] = kOtherClips;
  state.counters["library_bytes"] = double(library.xml.size());
}

// Sending a library back: 100 "QB Processing" clips, each matched to a transcribed file of 500
// words in 10 speaker ranges; from "Export" to the editor asked to open the written document.
constexpr int kExportClips = 100;
constexpr int kWordsPerClip = 500;

// Takes the editor's place at the end of an export: instead of opening the document it notes the
// time and the file's size. One launcher serves all iterations, so a caller compares calls with
// its earlier value and not with 0.
class TimedLauncher : public EditorLauncher {
 public:
  bool isConfigured() const override { return true; }
  Result open(const QString&, const QString& path) override {
    // Read first, so that looking up the file's size is not timed.
    elapsedNs = timer ? timer->nsecsElapsed() : 0;
    QFile file(path);
    bytes = file.size();
    // Raised last: whoever waits for it finds the time and the size already set.
    ++calls;
    return {true, 0, {}};
  }
  // Not owned. It points to a timer local to one iteration, so it must be set again before each
  // export.
  QElapsedTimer* timer = nullptr;
  qint64 elapsedNs = 0;
  qint64 bytes = 0;
  int calls = 0;
};

// Lets an export run with no window: the save panel is answered at once with no path, and there is
// no progress sheet. An alert ends the run with its message, since nobody is there to dismiss it.
class SilentPanels : public ExportPanels {
 public:
  void runSavePanel(const ExportSavePanelRequest&, std::function<void(std::optional<QString>)> done) override {
    done(std::nullopt);
  }
  void runAlert(const ExportAlert& alert, std::function<void()>) override { qFatal("alert: %s", qPrintable(alert.message)); }
  std::shared_ptr<ExportProgressSheet> runProgressSheet(const ExportProgressRequest&, std::function<void()>) override {
    return nullptr;
  }
  void beep() override {}
  // Counts one unit per character, so no font is needed.
  double naturalLabelWidth(const QString& text) const override { return double(text.size()); }
};

// Builds one file's transcript: words 400 apart and 300 long, two speakers, and ten ranges that
// give the words to them. The words end at 499 × 400 + 300 = 199900, just inside the last range's
// span of 20000 from 180000.
clouddb::Value transcriptValue(int file) {
  clouddb::Value::Object words;
  for (int w = 0; w < kWordsPerClip; ++w) {
    clouddb::Value::Object word;
    word.emplace(QStringLiteral("name"), QStringLiteral("word%1%2").arg(w).arg(w % 17 == 16 ? "." : ""));
    word.emplace(QStringLiteral("start"), qint64(w) * 400);
    word.emplace(QStringLiteral("end"), qint64(w) * 400 + 300);
    // The first three words of each 50 are favorites: 0 to 2, 50 to 52 and so on, 30 in a clip.
    word.emplace(QStringLiteral("favorite"), w % 50 < 3);
    word.emplace(QStringLiteral("new_paragraph"), w % 100 == 0);
    // The word number is padded to four digits, so the keys sort in spoken order: w3-0099 comes
    // before w3-0100.
    words.emplace(QStringLiteral("w%1-%2").arg(file).arg(w, 4, 10, QLatin1Char('0')), clouddb::Value(std::move(word)));
  }
  clouddb::Value::Object speakers, ranges;
  for (int s = 0; s < 2; ++s) {
    clouddb::Value::Object speaker;
    speaker.emplace(QStringLiteral("name"), QStringLiteral("Speaker %1").arg(s + 1));
    speakers.emplace(QStringLiteral("S%1").arg(s), clouddb::Value(std::move(speaker)));
  }
  // A range has only a start and covers 20000 / 400 = 50 words: range 3 starts at 60000, which is
  // word 150, and goes to speaker S1.
  for (int r = 0; r < 10; ++r) {
    clouddb::Value::Object range;
    range.emplace(QStringLiteral("start"), qint64(r) * 20000);
    range.emplace(QStringLiteral("speaker"), QStringLiteral("S%1").arg(r % 2));
    ranges.emplace(QStringLiteral("R%1").arg(r), clouddb::Value(std::move(range)));
  }
  clouddb::Value::Object out;
  out.emplace(QStringLiteral("words"), clouddb::Value(std::move(words)));
  out.emplace(QStringLiteral("speakers"), clouddb::Value(std::move(speakers)));
  out.emplace(QStringLiteral("speaker_ranges"), clouddb::Value(std::move(ranges)));
  return clouddb::Value(std::move(out));
}

void BM_SendBackToEditor(benchmark::State& state) {
  QString resources = QStringLiteral("<format id=\"f1\" frameDuration=\"100/2500s\"/>");
  QString clips;
  for (int i = 0; i < kExportClips; ++i) {
    // The asset's uid is what ties a clip to its file: Clip 7 refers to a7, whose uid U7 is also
    // set on file F7 below. The assets name no media, as none is made here.
    resources += QStringLiteral("<asset id=\"a%1\" uid=\"U%1\" start=\"0s\" duration=\"300s\" hasVideo=\"1\" format=\"f1\"/>").arg(i);
    clips += QStringLiteral("<asset-clip name=\"Clip %1\" ref=\"a%1\" start=\"0s\" duration=\"300s\">"
                            "<keyword start=\"0s\" duration=\"1s\" value=\"Interview, QB Processing\"/></asset-clip>")
                 .arg(i);
  }
  const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">"
                                     "<resources>") + resources +
                      QStringLiteral("</resources><library location=\"file:///Movies/L.fcpbundle/\"><event name=\"Day 1\" uid=\"E1\">") +
                      clips + QStringLiteral("</event></library></fcpxml>");

  QTemporaryDir data;
  UserDefaults defaults(data.filePath("settings.ini"));
  auto store = std::make_shared<clouddb::MemoryStore>();
  for (int i = 0; i < kExportClips; ++i) {
    // The owner is the same user that the client signs in as below.
    store->setValueAt({QStringLiteral("files"), QStringLiteral("F%1").arg(i), QStringLiteral("owner")}, QStringLiteral("u1"));
    store->setValueAt({QStringLiteral("transcripts"), QStringLiteral("F%1").arg(i)}, transcriptValue(i));
  }
  clouddb::Database db(store, QStringLiteral("sendback"));
  db.setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
  db.rootReference();
  // Connecting is done before the first iteration, so no export is charged for it.
  if (!benchsupport::spinUntil([&] { return db.isConnected(); })) qFatal("no connection");
  SilentPanels panels;
  TimedLauncher launcher;
  double words = 0;
  for (auto _ : state) {
    AppState ad;
    ad.setStatsMetadataRef(db.rootReference().child(QStringLiteral("stats")));
    ad.setTranscriptsMetadataRef(db.rootReference().child(QStringLiteral("transcripts")));
    std::vector<QBFilePtr> files;
    for (int i = 0; i < kExportClips; ++i) {
      auto file = std::make_shared<QBFile>();
      file->setUuid(QStringLiteral("F%1").arg(i));
      file->setStatus(40);
      file->setFcpxUID(QStringLiteral("U%1").arg(i));
      file->setFileMetadataRef(makeDatabaseReference(db.rootReference().child(QStringLiteral("files/F%1").arg(i))));
      files.push_back(file);
    }
    ad.setFiles(files);
    // Parsed again for each iteration and before the timer starts: every export gets a tree no
    // earlier one has worked on, and the parsing isn't part of the figure.
    const XmlDocumentPtr document = XmlDocument::parse(xml);
    std::vector<XmlElementPtr> toExport;
    // The clips are taken from this same document, so that they are elements of the tree that is
    // set as the dropped one.
    for (pugi::xml_node clip : document->root().child("library").child("event").children("asset-clip"))
      toExport.push_back(document->element(clip));
    ad.setDroppedXMLDoc(document);
    ad.setDroppedClipsToExport(toExport);

    ExchangeController exchange(ad);
    ExportServices services;
    services.state = &ad;
    services.defaults = &defaults;
    services.panels = &panels;
    services.editorLauncher = &launcher;
    services.editorTempFolder = data.filePath(QStringLiteral("FCPX Temp Files"));
    exchange.setExportServices(services);

    QElapsedTimer timer;
    launcher.timer = &timer;
    // The launcher keeps counting across iterations, so the wait below looks for a rise above this
    // value.
    const int calls = launcher.calls;
    timer.start();
    exchange.sendBackDroppedXML();
    if (!benchsupport::spinUntil([&] { return launcher.calls > calls; })) qFatal("nothing was sent");
    // Uses the time noted inside the launcher's open call, so a late wake-up of the waiting loop
    // adds nothing.
    state.SetIterationTime(double(launcher.elapsedNs) / 1e9);
    words += kExportClips * kWordsPerClip;
    // Lets the queued database writes finish, off the clock, so they don't run into the next
    // iteration.
    if (!benchsupport::spinUntil([&] { return db.pendingWriteCount() == 0; })) qFatal("counts hang");
  }
  state.counters["document_bytes"] = double(launcher.bytes);
  state.counters["clips"] = kExportClips;
  state.counters["words_per_clip"] = kWordsPerClip;
}

// Relinking from the audio panel: the two-hour multicam clip of the library above as an opened file
// whose 99 other media files are online and whose first (the shown angle's first clip) is missing.
// From the chosen file to the first picture of the rebuilt composition of all 100 files: the
// probe and checks, the local data, the composition, its keys and the player set up again.
void BM_RelinkMulticamToFirstPicture(benchmark::State& state) {
  const Library& library = sharedLibrary();
  QTemporaryDir data;
  UserDefaults defaults(data.filePath("settings.ini"));
  // The store, client and controllers are built once and shared by all iterations; only the open
  // file is replaced. Each controller is declared after the ones it is given, so it is destroyed
  // before them.
  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db(store, QStringLiteral("relink"));
  db.setPrincipal(clouddb::Principal::service());
  AppState ad;
  ad.setFilesMetadataRef(db.rootReference().child(QStringLiteral("files")));
  ad.setTranscriptsMetadataRef(db.rootReference().child(QStringLiteral("transcripts")));
  QBVideoThumbnailManager thumbnails;
  ad.setVideoThumbnailManager(&thumbnails);
  LocalFileData localData(defaults);
  localData.setAd(&ad);
  MediaFileHelpers helpers(&ad);
  FileRecordsController records(ad, localData, thumbnails, helpers);
  PlaybackController playback(ad, defaults);
  IntakeController intake(ad);
  OpenFileController::Services openServices;
  openServices.localData = &localData;
  openServices.records = &records;
  openServices.playback = &playback;
  openServices.intake = &intake;
  openServices.mediaHelpers = &helpers;
  OpenFileController openFile(ad, openServices);
  MediaRelinkController relink(ad, {&localData, &helpers, &records, &openFile, &intake, &playback, nullptr, nullptr});
  int finished = 0;
  QObject::connect(&relink, &MediaRelinkController::relinkFinished, [&] { ++finished; });
  // Ends the run with the outcome at once; otherwise a refusal would only show as a picture that
  // never comes.
  QObject::connect(&relink, &MediaRelinkController::relinkRefused, [](mediarelink::Outcome outcome) {
    qFatal("the relink was refused: %d", int(outcome));
  });
  const MediaTime clip = MediaTime::make(kClipSeconds, 1);
  // The library's first asset, the one whose place in the file below is left missing.
  const QString chosen = library.dir.filePath(QStringLiteral("m1.mp4"));
  double setUpMs = 0;

  for (auto _ : state) {
    // Relinking changes the file's media, so each iteration needs a new one with its first media
    // file missing again.
    auto file = std::make_shared<QBFile>();
    file->setUuid(QStringLiteral("MC"));
    file->setFileType(QBFileTypeFCPXMulticamClip);
    file->setDuration(qint64(kClipsPerAngle) * kClipSeconds * 1000);
    QList<QBMediaFilePtr> mediaFiles;
    for (int a = 0; a < kAngles; ++a) {
      for (int c = 0; c < kClipsPerAngle; ++c) {
        // Repeats the library's numbering, angle by angle from 1: the third angle's fourth clip (a
        // = 2, c = 3) is 2 × 25 + 3 + 1 = 54, so m54.mp4.
        const int id = a * kClipsPerAngle + c + 1;
        auto media = std::make_shared<QBMediaFile>();
        media->setFilePath(QStringLiteral("/Volumes/Shoot/m%1.mp4").arg(id));
        media->setDuration(clip);
        media->setSourceDuration(clip);
        // Each angle starts again at 0, so the four angles lie over each other; the last clip of
        // each starts at 24 × 288 = 6912 s.
        media->setCompositeDelay(MediaTime::make(qint64(c) * kClipSeconds, 1));
        media->setHasVideo(a == 0);
        media->setShowVideo(a == 0);
        auto track = std::make_shared<QBAudioTrack>();
        auto channel = std::make_shared<QBAudioChannel>();
        // Sound is on for the first two angles only, as in the library's multicam clip.
        channel->setEnabled(a < 2);
        track->audioChannels().append(channel);
        media->audioTracks().append(track);
        // Number 1 gets neither a URL nor the online mark, which makes it the missing file.
        if (id > 1) {
          media->setUrl(QUrl::fromLocalFile(library.dir.filePath(QStringLiteral("m%1.mp4").arg(id))));
          media->setMediaOnline(true);
          media->setRequiresSecurityAccess(false);
        }
        mediaFiles.append(media);
      }
    }
    file->setMediaFiles(mediaFiles);
    ad.setCurrentFile(file);

    QElapsedTimer timer;
    timer.start();
    // Noted before the call, so that the signal is counted even if it is emitted during the call.
    const int before = finished;
    qint64 setUpNs = 0;
    relink.relinkMediaFile(0, QUrl::fromLocalFile(chosen));
    // Passes in two stages: first the relink must have finished and a video output exist, then
    // that output must return a picture for time zero. The condition is tried again and again, and
    // setUpNs, with 0 meaning not yet set, keeps the time of the first pass through stage one.
    const bool shown = benchsupport::spinUntil([&] {
      if (finished == before || !playback.videoOutput()) return false;
      if (!setUpNs) setUpNs = timer.nsecsElapsed();
      return playback.videoOutput()->copyPixelBufferForItemTime(MediaTime::zero()).has_value();
    });
    setUpMs += double(setUpNs) / 1e6;
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (!shown) qFatal("the first picture never came");
    // A picture alone doesn't prove the relink: the other 99 files were online already, so the
    // whole list is checked.
    if (file->hasMissingMediaFiles()) qFatal("a media file stayed offline");
  }
  state.counters["media_files"] = kAngles * kClipsPerAngle;
  // Recorded so that figures from machines with different core counts can be told apart.
  state.counters["cores"] = QThread::idealThreadCount();
  // To playback set up again with the new composition, before its first picture is decoded.
  state.counters["set_up_ms"] = setUpMs / double(state.iterations());
}

}  // namespace

// Manual time makes the benchmarks report what they pass to SetIterationTime, which leaves out the
// setup and checks inside the loops.
BENCHMARK(BM_RelinkMulticamToFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SendBackToEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibraryToPendingRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QGuiApplication>(argc, argv); }
