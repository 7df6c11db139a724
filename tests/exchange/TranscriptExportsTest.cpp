/*
 * Runs the transcript export commands of ExportFrame through to the finished file, with scripted
 * panels, stored defaults and a counting in-memory store around them. A test prepares defaults,
 * panel answers and services, builds the frame from them, runs the command, then reads the file,
 * the alerts, the status changes and the count. The send tests do the same through SendRig, whose
 * launcher records the document as it was at each call. The last two tests go past the fakes: one
 * starts a real program, the other probes media made by ffmpeg.
 */
#include "ExportTestSupport.h"

#include "state/DefaultsKeys.h"
#include "cloud/DatabaseReference.h"
#include "exchange/PrintSettings.h"
#include "exchange/formats/FcpxRanges.h"
#include "exchange/formats/FormatWriter.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/MainQueue.h"
#include "support/FileModes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace exporttest;

namespace {

QString key(const char* name) { return QString::fromLatin1(name); }

// The transcript fixture as the open file, its exports counted in an in-memory store.
struct TranscriptState : CountingExportState {
  TranscriptState() : CountingExportState(QStringLiteral("transcript.json")) {
    // With this single palette entry the fixture's first speaker gets a colour and the second gets
    // none, which the docx test relies on.
    state.setSpeakerColorPalette({{QStringLiteral("red"), QBColor{1, 0, 0, 1}}});
  }
};

// The result points into request.options, so it is valid only while that list lives unchanged;
// null when no row has the name.
const ExportOptionRow* row(const ExportSavePanelRequest& request, const char* name) {
  for (const ExportOptionRow& r : request.options) {
    if (r.name == key(name)) return &r;
  }
  return nullptr;
}

}  // namespace

// The shared options: two pop-ups at their stored choices, 90 points high; the words and stamps
// they choose reach the file; status and count follow the write.
TEST(TranscriptExports, TextExportsThroughTheFrame) {
  struct Case {
    const char* name;
    void (ExportFrame::*command)();
    const char* words;
    const char* stamps;
    const char* type;
    const char* expected;
  };
  // Clean words drop "Um," and raise the next word to "Hello"; verbatim keeps both as spoken.
  // Bob's line carries 00:01:05 twice because "Fine." and "thanks." each count as a sentence and
  // both start within that second. The third case stores clean and startOfSentence, yet expects
  // neither.
  const Case cases[] = {
      {"plain text, clean, start of sentence", &ExportFrame::exportToPlainText, "clean", "startOfSentence", "plain_text",
       "Ann\n[00:00:00] Hello there.\n\n[00:00:02] How are you?\n\nBob\n[00:01:05] Fine. [00:01:05] thanks."},
      {"plain text, verbatim, none", &ExportFrame::exportToPlainText, "verbatim", "none", "plain_text",
       "Ann\nUm, hello there.\n\nHow are you?\n\nBob\nFine. thanks."},
      {"Avid script: verbatim whatever the options", &ExportFrame::exportToAvidScript, "clean", "startOfSentence",
       "avid_script", "ANN\nUm, hello there.\n\nHow are you?\n\nBOB\nFine. thanks."},
  };
  // The mode check below needs a known umask: 0666 less 022 is 0644.
  const testsupport::ScopedUmask umask(022);
  for (const Case& c : cases) {
    TranscriptState fixture;
    ASSERT_TRUE(fixture.connected);
    fixture.defaults->setString(key(DefaultsKeys::QBExportPlainTextWords), key(c.words));
    fixture.defaults->setString(key(DefaultsKeys::QBExportPlainTextTimestamps), key(c.stamps));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("Interview.txt"));
    fixture.panels.answers.push_back(path);
    ExportFrame frame(fixture.services());
    (frame.*c.command)();
    ASSERT_EQ(fixture.panels.requests.size(), 1) << c.name;
    EXPECT_EQ(readFile(path).toStdString(), std::string(c.expected)) << c.name;
    EXPECT_EQ(testsupport::modeOf(path), 0644) << c.name << ": where the user saves, the usual mode";
    EXPECT_EQ(fixture.statusChanges, QList<qint64>{50}) << c.name;
    EXPECT_EQ(fixture.count(c.type), 1) << c.name;
    const ExportSavePanelRequest& request = fixture.panels.requests.front();
    if (c.command == &ExportFrame::exportToAvidScript) {
      EXPECT_TRUE(request.options.isEmpty());
      continue;
    }
    EXPECT_EQ(request.height, 90);
    const ExportOptionRow* words = row(request, "exportTextWords");
    const ExportOptionRow* stamps = row(request, "exportTextTimeStamps");
    ASSERT_TRUE(words && stamps) << c.name;
    EXPECT_EQ(words->items.at(words->selectedIndex).value.toString(), key(c.words)) << c.name;
    EXPECT_EQ(stamps->items.at(stamps->selectedIndex).value.toString(), key(c.stamps)) << c.name;
    EXPECT_EQ(stamps->items.size(), 3);
  }
}

// A choice in the panel is stored and used by the same export.
TEST(TranscriptExports, ChoiceInThePanelIsStoredAndUsed) {
  TranscriptState fixture;
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("Interview.txt"));
  fixture.panels.answers.push_back(path);
  // The panel calls this after recording the request and before handing over the path, so the
  // export has to read the options once the panel has answered, not when it opens.
  fixture.panels.beforeAnswer = [](const ExportSavePanelRequest& request) {
    row(request, "exportTextTimeStamps")->changed(QStringLiteral("changeOfSpeaker"));
    row(request, "exportTextWords")->changed(QStringLiteral("verbatim"));
  };
  ExportFrame frame(fixture.services());
  frame.exportToPlainText();
  EXPECT_EQ(fixture.defaults->stringForKey(key(DefaultsKeys::QBExportPlainTextTimestamps)), "changeOfSpeaker");
  EXPECT_EQ(readFile(path), QByteArray("Ann [00:00:00]\nUm, hello there.\n\nHow are you?\n\nBob [00:01:05]\nFine. thanks."));
}

// The Word export: the speaker's palette colour and the shared paper reach the document.
TEST(TranscriptExports, WordExportTakesColourAndPaper) {
  TranscriptState fixture;
  PrintSettings print;
  print.setPaper(PrintSettings::defaultPaper(QLocale::MetricSystem));
  // services is a copy, changed before the frame is built. It holds print by pointer, so print is
  // declared earlier and outlives the frame.
  ExportServices services = fixture.services();
  services.printSettings = &print;
  ExportFrame frame(services);
  const ExportTranscript transcript = frame.transcriptSnapshot(true);
  ASSERT_EQ(transcript.ranges.size(), 2);
  EXPECT_EQ(transcript.ranges.at(0).speakerColor, (QBColor{1, 0, 0, 1}));
  EXPECT_FALSE(transcript.ranges.at(1).speakerColor);  // not in the palette
  const QByteArray xml = DocxWriter::documentXml(transcript);
  EXPECT_TRUE(xml.contains("<w:color w:val=\"FF0000\"/>"));
  // Page sizes are in twentieths of a point: 210 mm / 25.4 * 72 * 20 is 11905.5, rounded to 11906,
  // and 297 mm gives 16838 the same way.
  EXPECT_TRUE(xml.contains("<w:pgSz w:w=\"11906\" w:h=\"16838\"/>")) << xml.constData();
  EXPECT_EQ(PrintSettings::defaultPaper(QLocale::ImperialUSSystem).width, 612);
}

// A failed write of a transcript export: "Export failed" with the reason, nothing changed.
TEST(TranscriptExports, FailedWritesChangeNothing) {
  QTemporaryDir out;
  // A plain file stands where the target path needs a folder, so opening "plain/Interview.out"
  // fails even for root, whom a read-only folder would not stop.
  QFile blocker(out.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  for (void (ExportFrame::*command)() : {&ExportFrame::exportToPlainText, &ExportFrame::exportToWord,
                                         &ExportFrame::exportToAvidScript, &ExportFrame::exportToFinalCutProXXML}) {
    TranscriptState fixture;
    fixture.panels.answers.push_back(out.filePath(QStringLiteral("plain/Interview.out")));
    ExportServices services = fixture.services();
    // Without a media URL the XML export would stop at its missing-media alert and never reach the
    // write that has to fail here.
    services.firstMediaFileURL = [] { return QUrl::fromLocalFile(QStringLiteral("/media/Interview.mov")); };
    ExportFrame frame(services);
    (frame.*command)();
    ASSERT_EQ(fixture.panels.alerts.size(), 1);
    EXPECT_EQ(fixture.panels.alerts.front().message, "Export failed");
    EXPECT_FALSE(fixture.panels.alerts.front().informativeText.isEmpty());
    EXPECT_TRUE(fixture.statusChanges.isEmpty());
  }
}

// The media check comes before the save panel, so the first block expects one alert and no panel
// request. The second supplies a URL, answers the panel, and expects the document, one status
// change and one count.
TEST(TranscriptExports, FcpxmlExportNeedsMediaAndCountsAfterTheWrite) {
  {
    TranscriptState fixture;
    ExportFrame frame(fixture.services());  // no media file
    frame.exportToFinalCutProXXML();
    EXPECT_TRUE(fixture.panels.requests.isEmpty());
    ASSERT_EQ(fixture.panels.alerts.size(), 1);
    EXPECT_EQ(fixture.panels.alerts.front().message,
              "Final Cut Pro XML file could not be generated because the media file is missing");
    EXPECT_EQ(fixture.panels.alerts.front().informativeText, "Relink the media file and try again.");
    EXPECT_TRUE(fixture.panels.alerts.front().applicationModal);
  }
  TranscriptState fixture;
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("Interview.fcpxml"));
  fixture.panels.answers.push_back(path);
  fixture.defaults->setString(key(DefaultsKeys::QBExportFCPXKeywordType), QStringLiteral("sentence"));
  ExportServices services = fixture.services();
  // In the src URL the space and the "#" must become %20 and %23, since a bare "#" would start a
  // fragment. The clip name is the file name without its extension, unescaped.
  services.firstMediaFileURL = [] { return QUrl::fromLocalFile(QStringLiteral("/media/Inter view #1.mov")); };
  ExportFrame frame(services);
  frame.exportToFinalCutProXXML();
  const QByteArray xml = readFile(path);
  EXPECT_TRUE(xml.contains("src=\"file:///media/Inter%20view%20%231.mov\"")) << xml.constData();
  EXPECT_TRUE(xml.contains("<asset-clip name=\"Inter view #1\"")) << xml.constData();
  // Verbatim words, cut at sentences.
  EXPECT_TRUE(xml.contains("note=\"Um, hello there.\"")) << xml.constData();
  EXPECT_EQ(fixture.statusChanges, QList<qint64>{50});
  EXPECT_EQ(fixture.count("fcpx_xml"), 1);
}

namespace {

// Answers by application id from a table (not found otherwise) and remembers every call with
// what the document held then.
const QString kEditor = QStringLiteral("com.apple.FinalCut");
const QString kTrial = QStringLiteral("com.apple.FinalCutTrial");

// Member order matters: folder is initialised from dir, so dir comes first, and frame comes last,
// so it is destroyed before the launcher and fixture it works with. A test changes fixture,
// launcher or folder, then calls make(), then sends.
struct SendRig {
  TranscriptState fixture;
  RecordingLauncher launcher;
  QTemporaryDir dir;
  QString folder = dir.filePath(QStringLiteral("FCPX Temp Files"));
  std::unique_ptr<ExportFrame> frame;

  // Builds the frame from the present state. The folder is copied into the services here, so set
  // it before; the launcher goes in by pointer and can still be given answers later.
  void make() {
    ExportServices services = fixture.services();
    services.firstMediaFileURL = [] { return QUrl::fromLocalFile(QStringLiteral("/media/Interview.mov")); };
    services.editorLauncher = &launcher;
    services.editorTempFolder = folder;
    frame = std::make_unique<ExportFrame>(services);
  }
  QStringList calledIds() const {
    QStringList ids;
    for (const auto& call : launcher.calls) ids << call.applicationId;
    return ids;
  }
};

}  // namespace

// An editor that is not found leads to a second call, for the trial; another failure ends the send
// at once. Status and count depend on a successful launch, not on the document having been
// written.
TEST(SendToEditor, LaunchesAndCountsOnlyWhenTheEditorTookIt) {
  using Result = EditorLauncher::Result;
  struct Case {
    const char* name;
    QMap<QString, Result> answers;
    QStringList calls;
    const char* alert;  // null: none
    const char* reason;
  };
  // In "neither" the editor id is missing from the table, so it is reported as not found and the
  // trial is asked; the trial's own reason, "no trial", is the one shown. In the last case the
  // trial would succeed, so a wrong retry shows up as a second id and a missing alert.
  const Case cases[] = {
      {"the editor", {{kEditor, Result{true, 0, {}}}}, {kEditor}, nullptr, nullptr},
      {"only the trial", {{kTrial, Result{true, 0, {}}}}, {kEditor, kTrial}, nullptr, nullptr},
      {"neither", {{kTrial, Result{false, -1728, QStringLiteral("no trial")}}}, {kEditor, kTrial},
       "Transcript could not be sent to Final Cut Pro", "no trial"},
      {"another failure is not retried", {{kEditor, Result{false, -600, QStringLiteral("not running")}}, {kTrial, Result{true, 0, {}}}},
       {kEditor}, "Transcript could not be sent to Final Cut Pro", "not running"},
  };
  for (const Case& c : cases) {
    SendRig rig;
    ASSERT_TRUE(rig.fixture.connected);
    rig.launcher.answers = c.answers;
    rig.make();
    rig.frame->sendToFinalCutProX();
    EXPECT_EQ(rig.calledIds(), c.calls) << c.name;
    const QString path = QDir(rig.folder).filePath(QStringLiteral("Nivora.fcpxml"));
    // Both attempts get the same path, and the document is already on disk when the launcher is
    // called.
    for (const auto& call : rig.launcher.calls) {
      EXPECT_EQ(call.path, path) << c.name;
      EXPECT_TRUE(call.document.contains("<fcpxml version=\"1.6\">")) << c.name;
    }
    if (c.alert) {
      ASSERT_EQ(rig.fixture.panels.alerts.size(), 1) << c.name;
      EXPECT_EQ(rig.fixture.panels.alerts.front().message, key(c.alert)) << c.name;
      EXPECT_EQ(rig.fixture.panels.alerts.front().informativeText, key(c.reason)) << c.name;
      EXPECT_TRUE(rig.fixture.statusChanges.isEmpty()) << c.name;
      EXPECT_EQ(rig.fixture.count("fcpx_xml"), 0) << c.name;
    } else {
      EXPECT_TRUE(rig.fixture.panels.alerts.isEmpty()) << c.name;
      EXPECT_EQ(rig.fixture.statusChanges, QList<qint64>{50}) << c.name;
      EXPECT_EQ(rig.fixture.count("fcpx_xml"), 1) << c.name;
    }
  }
}

// A refused send must leave one alert and nothing else: no launch, no status change and no
// document in the folder.
TEST(SendToEditor, StopsBeforeWritingWhenItCannotSend) {
  struct Case {
    const char* name;
    std::function<void(SendRig&)> setUp;
    const char* alert;
  };
  const Case cases[] = {
      {"imported from the editor", [](SendRig& r) { r.fixture.fixture.file->setFcpxUID(QStringLiteral("clip-1")); },
       "This file was imported from Final Cut Pro and can't be sent back directly."},
      {"an unwritable temporary folder",
       [](SendRig& r) {
         QFile plain(r.dir.filePath(QStringLiteral("plain")));
         // A fatal assertion inside a lambda returns from the lambda only; the test body goes on
         // with the folder unchanged.
         ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
         r.folder = r.dir.filePath(QStringLiteral("plain/FCPX Temp Files"));
       },
       "Transcript file could not be saved"},
      {"no data folder", [](SendRig& r) { r.folder.clear(); }, "Transcript file could not be saved"},
  };
  for (const Case& c : cases) {
    SendRig rig;
    // This has to come before make(), which copies the folder into the services.
    c.setUp(rig);
    rig.make();
    rig.frame->sendToFinalCutProX();
    EXPECT_TRUE(rig.launcher.calls.isEmpty()) << c.name;
    ASSERT_EQ(rig.fixture.panels.alerts.size(), 1) << c.name;
    EXPECT_EQ(rig.fixture.panels.alerts.front().message, key(c.alert)) << c.name;
    EXPECT_FALSE(rig.fixture.panels.alerts.front().informativeText.isEmpty()) << c.name;
    EXPECT_TRUE(rig.fixture.statusChanges.isEmpty()) << c.name;
    // With the folder cleared, QDir("") means the current directory, so this also checks that no
    // document landed there.
    EXPECT_FALSE(QFileInfo::exists(QDir(rig.folder).filePath(QStringLiteral("Nivora.fcpxml")))) << c.name;
  }
  SendRig imported;
  imported.fixture.fixture.file->setFcpxUID(QStringLiteral("clip-1"));
  imported.make();
  imported.frame->sendToFinalCutProX();
  EXPECT_EQ(imported.fixture.panels.alerts.front().informativeText,
            "To export the transcript with keywords on the clip,\ndrag the library to the Nivora icon.");
  // The refusal comes before the folder is created, not just before the document.
  EXPECT_FALSE(QFileInfo::exists(imported.folder));
}

// A second send replaces the document; a folder path with quotes and backslashes arrives as it is.
TEST(SendToEditor, SecondSendReplacesTheDocumentAndPathsArriveUnchanged) {
  // Under 022 plain creation gives 0755 and 0644, so the 0700 and 0600 checked at the end show
  // that the export sets the modes itself.
  const testsupport::ScopedUmask umask(022);
  SendRig rig;
  ASSERT_TRUE(QDir(rig.dir.path()).mkdir(QStringLiteral("a \"b\" \\c")));
  rig.folder = rig.dir.filePath(QStringLiteral("a \"b\" \\c/FCPX Temp Files"));
  rig.launcher.answers = {{kEditor, EditorLauncher::Result{true, 0, {}}}};
  rig.make();
  rig.frame->sendToFinalCutProX();
  // Changes the first word from "Um," to "Oh,", so the two documents can be told apart. The
  // launcher keeps the content of each call, so the first survives being overwritten.
  rig.fixture.fixture.words.front()->setName(QStringLiteral("Oh,"));
  rig.frame->sendToFinalCutProX();
  ASSERT_EQ(rig.launcher.calls.size(), 2);
  EXPECT_EQ(rig.launcher.calls.at(1).path, rig.folder + QStringLiteral("/Nivora.fcpxml"));
  EXPECT_TRUE(rig.launcher.calls.at(0).document.contains("note=\"Um, hello"));
  EXPECT_TRUE(rig.launcher.calls.at(1).document.contains("note=\"Oh, hello"));
  // Hidden files are listed too, so a temporary file left by the write would show up.
  EXPECT_EQ(QDir(rig.folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Nivora.fcpxml"});
  // The folder is in the data folder: its owner's alone, like the document in it.
  EXPECT_EQ(testsupport::modeOf(rig.folder), 0700);
  EXPECT_EQ(testsupport::modeOf(rig.folder + QStringLiteral("/Nivora.fcpxml")), 0600);
}

// The real launcher: an unknown id or a missing program is "not found"; a program gets the path
// as one argument.
TEST(SendToEditor, ProcessLauncherRunsTheProgramWithThePath) {
  QTemporaryDir dir;
  const QString script = dir.filePath(QStringLiteral("editor.sh"));
  const QString marker = dir.filePath(QStringLiteral("argument"));
  {
    // The inner block closes the script before it is started; Linux refuses to execute a file that
    // is still open for writing.
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes to a .tmp name and renames it, so the marker appears with its full content
    // and the wait below cannot see half a path. arg() fills the "%1" places and leaves the
    // shell's '%s' alone.
    file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(marker).toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ProcessEditorLauncher launcher({{kEditor, script}, {kTrial, dir.filePath(QStringLiteral("missing"))}});
  EXPECT_TRUE(launcher.isConfigured());
  EXPECT_FALSE(ProcessEditorLauncher({}).isConfigured());
  EXPECT_EQ(launcher.open(QStringLiteral("other.id"), QStringLiteral("/x")).error, EditorLauncher::kApplicationNotFound);
  EXPECT_EQ(launcher.open(kTrial, QStringLiteral("/x")).error, EditorLauncher::kApplicationNotFound);
  // Quotes, the backslash and $(false) would be changed or run if the path were pasted into a
  // shell command; as a plain argument they arrive byte for byte.
  const QString path = QStringLiteral("/tmp/a \"b\" \\c $(false)/Nivora.fcpxml");
  ASSERT_TRUE(launcher.open(kEditor, path).ok);
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(marker); }));
  EXPECT_EQ(QString::fromUtf8(readFile(marker)), path);
}

// Format names of media made by ffmpeg, read through the media probe.
TEST(FcpxMedia, FormatNamesOfProbedMedia) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QStringList arguments;  // between the input and the output
    const char* file;
    bool hasVideo;
    const char* format;
  };
  // Ends with -i, so the first entry of a case's arguments is the synthetic source and the rest
  // are encoder options.
  const QStringList lavfi{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
  // Interlaced names count fields: 25 frames give i50, and 30000/1001 frames give i5994. The
  // portrait size and the audio file have no name of their own and fall back to RateUndefined.
  const Case cases[] = {
      {"DV PAL 16:9 interlaced",
       {QStringLiteral("testsrc=size=720x576:rate=25:duration=0.2"), QStringLiteral("-c:v"), QStringLiteral("dvvideo"),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-aspect"), QStringLiteral("16:9"),
        QStringLiteral("-field_order"), QStringLiteral("bb")},
       "dv.mov", true, "FFVideoFormatDV720x576i50_16x9"},
      {"1080i 29.97",
       {QStringLiteral("testsrc=size=1920x1080:rate=30000/1001:duration=0.2"), QStringLiteral("-c:v"),
        QStringLiteral("mpeg2video"), QStringLiteral("-flags"), QStringLiteral("+ilme+ildct"), QStringLiteral("-field_order"),
        QStringLiteral("tt")},
       "i5994.mov", true, "FFVideoFormat1080i5994"},
      {"1080p25", {QStringLiteral("testsrc=size=1920x1080:rate=25:duration=0.2"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")},
       "p25.mov", true, "FFVideoFormat1080p25"},
      {"portrait", {QStringLiteral("testsrc=size=1080x1920:rate=25:duration=0.2"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")},
       "portrait.mov", true, "FFVideoFormatRateUndefined"},
      {"audio only", {QStringLiteral("sine=duration=0.2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}, "audio.wav",
       false, "FFVideoFormatRateUndefined"},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.file));
    const ToolResult made = runTool(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                                          QStringLiteral("-y")} +
                                                                  lavfi + c.arguments + QStringList{path});
    ASSERT_EQ(made.exitCode, 0) << c.name << ": " << made.err.toStdString();
    const ExportMedia media =
        ExportFrame::mediaOf(QUrl::fromLocalFile(path), MediaAsset::assetWithPath(path), c.hasVideo);
    EXPECT_EQ(fcpx::videoFormatNameForMedia(media, MediaTime::invalid(), MediaTime::invalid()).toStdString(),
              std::string(c.format))
        << c.name;
    EXPECT_TRUE(media.duration.isNumeric()) << c.name;
  }
}
