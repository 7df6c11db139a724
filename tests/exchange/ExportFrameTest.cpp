/*
 * Runs exports through ExportFrame and checks what they ask the user, write to disk, mark on the
 * file and count in the database. Most tests prepare an ExportState first, its file, caption pages
 * and defaults, then build the frame from its services and call an export. The fixture records
 * save panel requests, alerts, beeps and status changes. A path put into panels.answers,
 * beforehand or from the beforeAnswer hook, is the destination the user picks; without one the
 * panel counts as cancelled and just the request can be inspected.
 */
#include "ExportTestSupport.h"

#include "state/DefaultsKeys.h"
#include "cloud/DatabaseReference.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace exporttest;

namespace {

const QString kSubRipSource = QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource);
const QString kSubRipStyling = QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling);

// The result points into the request's own list, so it must not outlive the request. A name that
// is not there gives nullptr, which is why most callers assert on it before reading the row.
const ExportOptionRow* row(const ExportSavePanelRequest& request, const QString& name) {
  for (const ExportOptionRow& r : request.options) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

QStringList titles(const ExportOptionRow& popUp) {
  QStringList out;
  for (const ExportOptionItem& item : popUp.items) out << item.title;
  return out;
}

}  // namespace

TEST(ExportFrame, TypeKeysAndProposedNames) {
  EXPECT_EQ(ExportFrame::keyForExportType(0), "avid_ds");
  EXPECT_EQ(ExportFrame::keyForExportType(4), "itunes_timed_text");
  EXPECT_EQ(ExportFrame::keyForExportType(8), "subrip");
  EXPECT_EQ(ExportFrame::keyForExportType(10), "webvtt");
  EXPECT_EQ(ExportFrame::keyForExportType(13), "open_png_seq");
  // Type 13 still has a key, while 14 and -1, the neighbours beyond either end, fall back to
  // "unknown" instead of reading outside the list.
  EXPECT_EQ(ExportFrame::keyForExportType(14), "unknown");
  EXPECT_EQ(ExportFrame::keyForExportType(-1), "unknown");
  // Of all these awkward characters just the slash is replaced, as 1/2 becomes 1-2; quotes, colon,
  // question mark and backslash stay.
  EXPECT_EQ(ExportFrame::proposedName(QStringLiteral("Interview: \"Q&A\" 1/2 <draft>?*|\\")),
            QStringLiteral("Interview: \"Q&A\" 1-2 <draft>?*|\\"));
  // A NUL character is replaced like a slash, and each character gets its own dash: "a//b" becomes
  // "a--b", not "a-b".
  EXPECT_EQ(ExportFrame::proposedName(QString(QChar(0)) + QStringLiteral("a//b")), QStringLiteral("-a--b"));
}

TEST(ExportFrame, CountersOnTheStore) {
  VirtualClock clock;
  auto store = std::make_shared<clouddb::MemoryStore>();
  store->setValueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("owner")}, QStringLiteral("u1"));
  // A count that already exists, to tell adding one from writing a first value.
  store->setValueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("export_count"), QStringLiteral("webvtt")},
                    qint64(41));
  clouddb::Database db(store, QStringLiteral("exporttest"));
  db.setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
  db.rootReference();
  // The writes below go through the database, so the test moves the virtual clock until it is
  // connected before touching the counters.
  ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db.isConnected(); }));

  ExportState fixture;
  fixture.state.setStatsMetadataRef(db.rootReference().child(QStringLiteral("stats")));
  fixture.fixture.file->setFileMetadataRef(makeDatabaseReference(db.rootReference().child(QStringLiteral("files/F1"))));
  ExportFrame frame(fixture.services());
  frame.incrementExportCountForType(QBExportTypeSubRip, fixture.fixture.file);  // absent: 1
  frame.incrementExportCountForType(QBExportTypeWebVTT, fixture.fixture.file);  // 41: 42
  frame.incrementExportCountForType(QBExportTypeWebVTT, nullptr);               // stats only
  // Types without a key are counted too, under "unknown". This call has no file and the next has
  // one, so the file ends at 1 and the stats at 2.
  frame.incrementExportCountForType(14, nullptr);
  frame.incrementExportCountForType(-1, fixture.fixture.file);
  // Increments finish later than the calls that start them. The store is read directly below, so
  // all pending writes have to be through first.
  ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db.pendingWriteCount() == 0; }));

  const auto value = [&](const QString& path) { return store->valueAt(clouddb::Path(path.split(QLatin1Char('/')))); };
  const std::pair<const char*, qint64> expected[] = {
      {"files/F1/export_count/subrip", 1},  {"files/F1/export_count/webvtt", 42}, {"files/F1/export_count/unknown", 1},
      {"stats/export_count/subrip", 1},     {"stats/export_count/webvtt", 2},     {"stats/export_count/unknown", 2},
  };
  // A missing value reads as -1, which matches none of the expected counts, so an absent counter
  // cannot pass for a zero. The stats for webvtt end at 2, from the calls with and without a file,
  // and do not take over the file's 41.
  for (const auto& [path, count] : expected) EXPECT_EQ(value(QString::fromLatin1(path)).toInt(-1), count) << path;
}

TEST(ExportFrame, SubRipOptionsFollowTheFileAndTheDefaults) {
  // `position` is given to the last page alone, the rest being bottom centre, so a single page
  // elsewhere is enough to call for the warning.
  struct Case {
    bool startTimecode;
    const char* storedSource;
    int32_t position;
    bool rowShown;
    int selected;
    bool warning;
  };
  // Without a start timecode there is nothing to choose: the source row is hidden, has no items
  // and selects -1, even though the stored default still says "timecode". Position 1 is bottom
  // centre and gives no warning; 22 and 12 do.
  const Case cases[] = {
      {true, "timecode", 1, true, 1, false},
      {true, "absolute", 22, true, 0, true},
      {false, "timecode", 12, false, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startTimecode << c.storedSource << c.position);
    ExportState fixture;
    fixture.fixture.file->setTimecodeStart(c.startTimecode ? MediaTime::make(3600, 1) : MediaTime::invalid());
    for (const QBCaptionPagePtr& page : *fixture.state.captionPages()) page->setPosition(QBCaptionPositionBottomCenter);
    fixture.state.captionPages()->back()->setPosition(c.position);
    fixture.defaults->setString(kSubRipSource, QString::fromLatin1(c.storedSource));
    fixture.defaults->setBool(kSubRipStyling, true);
    ExportFrame frame(fixture.services());
    frame.exportToSubRip();  // cancelled: nothing changes
    ASSERT_EQ(fixture.panels.requests.size(), 1);
    const ExportSavePanelRequest& request = fixture.panels.requests.front();
    EXPECT_EQ(request.extension, "srt");
    EXPECT_EQ(request.proposedName, "Interview");
    const ExportOptionRow* source = row(request, QStringLiteral("exportSubRipTimestampSource"));
    const ExportOptionRow* styling = row(request, QStringLiteral("exportSubRipIncludeStyling"));
    const ExportOptionRow* warning = row(request, QStringLiteral("exportSubRipPositionWarning"));
    ASSERT_TRUE(source && styling && warning);
    EXPECT_EQ(source->visible, c.rowShown);
    EXPECT_EQ(titles(*source), c.rowShown ? QStringList({"Absolute Time", "Timecode"}) : QStringList());
    EXPECT_EQ(source->selectedIndex, c.selected);
    EXPECT_TRUE(styling->checked);
    EXPECT_EQ(warning->visible, c.warning);
    // The padding is 12 in all three cases, also when the source row is hidden, unlike the
    // timecode exports tested further down, where it then drops to 0.
    EXPECT_EQ(warning->topPadding, 12);
    // Half the wider of 300 points and the label.
    EXPECT_EQ(request.columnWidth, std::ceil(std::max(300.0, 7.0 * double(warning->text.size())) * 0.5));
    EXPECT_TRUE(fixture.statusChanges.isEmpty());
    EXPECT_EQ(fixture.fixture.file->status(), 0);
  }
}

TEST(ExportFrame, OptionActionsStoreTheChoice) {
  ExportState fixture;
  ExportFrame frame(fixture.services());
  frame.exportToSubRip();
  const ExportSavePanelRequest request = fixture.panels.requests.front();
  // Calling the row's callback stands for the user ticking the box. The choice is stored at once,
  // so it lasts although this export was cancelled.
  row(request, QStringLiteral("exportSubRipIncludeStyling"))->changed(true);
  EXPECT_TRUE(fixture.defaults->boolForKey(kSubRipStyling));
  frame.changeExportTextTimestamps(QStringLiteral("startOfSentence"));
  EXPECT_EQ(fixture.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportPlainTextTimestamps)), "startOfSentence");
  // The actions take the stored key, "timecode", not the title "Timecode" that the pop-up shows.
  frame.changeExportSubRipTimestampSource(QStringLiteral("timecode"));
  EXPECT_EQ(fixture.defaults->stringForKey(kSubRipSource), "timecode");
}

// The full export: the file written as the writer made it, marked Exported and counted once.
TEST(ExportFrame, ExportsWriteMarkAndNameTheFile) {
  ExportState fixture;
  fixture.fixture.file->setName(QStringLiteral("Interview: \"Q&A\" 1/2 <draft>?*|\\"));
  QTemporaryDir out;
  ExportFrame frame(fixture.services());
  // The hook runs before the answer is taken, so the destination can be built from the name and
  // extension the frame proposes. A wrong proposal then shows up as a file missing from the
  // expected path.
  fixture.panels.beforeAnswer = [&](const ExportSavePanelRequest& request) {
    fixture.panels.answers.push_back(out.filePath(request.proposedName + QLatin1Char('.') + request.extension));
  };
  frame.exportToWebVTT();
  const QString written = out.filePath(QStringLiteral("Interview: \"Q&A\" 1-2 <draft>?*|\\.vtt"));
  EXPECT_EQ(compareGolden(readFile(written), QStringLiteral("webvtt.vtt")), QString());
  // Comparing the whole list checks both the value and that the status was set a single time. The
  // file count below would also reveal a visible leftover beside the export.
  EXPECT_EQ(fixture.statusChanges, QList<qint64>{50});
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 1);
  QString error;
  EXPECT_TRUE(probeCues(written, &error)) << error.toStdString();
}

// Timing left at "Not Set": a beep, the error sheet, the command again; nothing written or marked.
TEST(ExportFrame, TimecodeNotSetStartsTheExportAgain) {
  ExportState fixture;
  fixture.fixture.file->setVideoFrameDuration(MediaTime::make(1001, 30000));
  fixture.fixture.file->setTimecodeFrameQuanta(1000);  // the millisecond stand-in: not a timecode
  QTemporaryDir out;
  const QString path = out.filePath(QStringLiteral("Interview.itt"));
  ExportFrame frame(fixture.services());
  int panels = 0;
  fixture.panels.beforeAnswer = [&](const ExportSavePanelRequest& request) {
    const ExportOptionRow* popUp = row(request, QStringLiteral("exportiTunesTimedTextTimecode"));
    // Inside a lambda a failed ASSERT leaves just the lambda, not the test, so the checks after
    // the export still run.
    ASSERT_TRUE(popUp);
    EXPECT_TRUE(popUp->visible);
    EXPECT_EQ(popUp->items.size(), 11);
    // A frame duration of 1001/30000 is 29.97 frames per second, and the drop-frame variant is
    // what the pop-up offers first. The second sheet must preselect it again, so picking "Not Set"
    // was not remembered.
    EXPECT_EQ(popUp->items.at(popUp->selectedIndex).title, "29.97DF");
    // First "Not Set", then the second sheet keeps "29.97NDF".
    popUp->changed(++panels == 1 ? 0 : 5);
    // An answer is added for each panel, because the repeated export asks for a destination again.
    fixture.panels.answers.push_back(path);
  };
  frame.exportToiTunesTimedText();
  EXPECT_EQ(panels, 2);
  EXPECT_EQ(fixture.panels.beeps, 1);
  ASSERT_EQ(fixture.panels.alerts.size(), 1);
  EXPECT_EQ(fixture.panels.alerts.front().message, "Export error");
  EXPECT_TRUE(fixture.panels.alerts.front().informativeText.contains("iTunes Timed Text"));
  // Two rounds, but one status change: the refused first round must not mark the file. The checks
  // below then follow the second choice into the defaults and into the written file.
  EXPECT_EQ(fixture.statusChanges, QList<qint64>{50});
  EXPECT_EQ(fixture.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportiTunesTimedTextTimecode)), "29.97NDF");
  const QByteArray itt = readFile(path);
  EXPECT_TRUE(itt.contains(R"(ttp:dropMode="nonDrop")")) << itt.toStdString();
}

TEST(ExportFrame, TimecodeRowsAndWarnings) {
  // `selected` is null where the pop-up is hidden and its selection is not checked. `quanta` and
  // `timecodeDuration` describe the file's own timecode, `video` its picture rate.
  struct Case {
    const char* name;
    bool avid;
    MediaTime video;
    uint32_t quanta;
    MediaTime timecodeDuration;
    bool rowShown;
    const char* selected;
  };
  const MediaTime ms = MediaTime::make(1, 1000);
  // At 25 fps the row is not needed, but 60000/1001, or 59.94, asks and offers "59.94DF". A usable
  // timecode hides the row, yet a quanta of 1000 with 1/1000 second frames does not count as one,
  // so that file is asked as if it had none. Without a video rate there is nothing to suggest,
  // hence "Not Set".
  const Case cases[] = {
      {"25 fps, no timecode", false, MediaTime::make(1, 25), 0, MediaTime::invalid(), false, nullptr},
      {"59.94 fps, no timecode", false, MediaTime::make(1001, 60000), 0, MediaTime::invalid(), true, "59.94DF"},
      {"no usable video rate", false, MediaTime::invalid(), 0, MediaTime::invalid(), true, "Not Set"},
      {"complete timecode", false, MediaTime::make(1001, 30000), 30, MediaTime::make(1001, 30000), false, nullptr},
      {"quanta without a duration", false, MediaTime::make(1, 25), 30, MediaTime::make(0, 30), false, nullptr},
      {"avid, millisecond timecode at 29.97", true, MediaTime::make(1001, 30000), 1000, ms, true, "29.97DF"},
      {"avid, complete timecode", true, MediaTime::make(1, 25), 25, MediaTime::make(1, 25), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportState fixture;
    const QBFilePtr& file = fixture.fixture.file;
    file->setVideoFrameDuration(c.video);
    file->setTimecodeFrameQuanta(c.quanta);
    file->setTimecodeFrameDuration(c.timecodeDuration);
    // Zero is a valid start, not a missing one. The Avid cases need it, since that export stops
    // before the panel when the start is invalid.
    file->setTimecodeStart(MediaTime::make(0, 1));
    ExportFrame frame(fixture.services());
    c.avid ? frame.exportToAvidDS() : frame.exportToiTunesTimedText();
    ASSERT_EQ(fixture.panels.requests.size(), 1);
    const ExportSavePanelRequest& request = fixture.panels.requests.front();
    const QString prefix = c.avid ? QStringLiteral("exportAvidDS") : QStringLiteral("exportiTunesTimedText");
    const ExportOptionRow* popUp = row(request, prefix + QStringLiteral("Timecode"));
    const ExportOptionRow* warning = row(request, prefix + QStringLiteral("PositionWarning"));
    // The fixture has pages at 12 and 22: every export warns.
    ASSERT_TRUE(popUp && warning);
    EXPECT_EQ(popUp->visible, c.rowShown);
    // The list is filled even when the row is hidden, with 13 entries for Avid DS and 11 for Timed
    // Text. The SubRip source row differs: hidden, it has no items.
    EXPECT_EQ(popUp->items.size(), c.avid ? 13 : 11);
    if (c.selected) EXPECT_EQ(popUp->items.at(popUp->selectedIndex).title, c.selected);
    EXPECT_TRUE(warning->visible);
    // The 12 points separate the warning from the pop-up above it and fall away when that row is
    // hidden.
    EXPECT_EQ(warning->topPadding, c.rowShown ? 12 : 0);
  }

  // Only bottom centre and top centre pages: Timed Text neither warns nor shows options.
  ExportState fixture;
  for (const QBCaptionPagePtr& page : *fixture.state.captionPages()) page->setPosition(QBCaptionPositionTopCenter);
  fixture.fixture.file->setVideoFrameDuration(MediaTime::make(1, 25));
  ExportFrame frame(fixture.services());
  frame.exportToiTunesTimedText();
  // With no warning and no timecode question, the rows are left out altogether rather than being
  // present but hidden.
  EXPECT_TRUE(fixture.panels.requests.front().options.isEmpty());
}

TEST(ExportFrame, AvidDSNeedsAStartTimecode) {
  ExportState fixture;
  fixture.fixture.file->setTimecodeStart(MediaTime::invalid());
  ExportFrame frame(fixture.services());
  frame.exportToAvidDS();
  // The refusal comes before the save panel, so the user is not asked for a destination that
  // cannot be used.
  EXPECT_TRUE(fixture.panels.requests.isEmpty());
  ASSERT_EQ(fixture.panels.alerts.size(), 1);
  EXPECT_EQ(fixture.panels.alerts.front().message, "File could not be exported");
  EXPECT_EQ(fixture.panels.alerts.front().informativeText, "Avid DS caption format requires timecode in the imported file.");
}

// A failed write says why and changes nothing: no status, no count, no temporary file, and a file
// that was at the destination before stays as it was.
TEST(ExportFrame, FailedWritesChangeNothing) {
  QTemporaryDir out;
  const QString earlier = out.filePath(QStringLiteral("Interview.srt"));
  {
    // The block closes the file, which puts its text on disk before the exports run against the
    // same path.
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier export\n");
  }
  QFile blocker(out.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  // Under a regular file.
  {
    ExportState fixture;
    // "plain" is a regular file, so a path that treats it as a folder cannot be created, whatever
    // rights the test runs with.
    fixture.panels.answers.push_back(out.filePath(QStringLiteral("plain/Interview.srt")));
    ExportFrame frame(fixture.services());
    frame.exportToSubRip();
    ASSERT_EQ(fixture.panels.alerts.size(), 1);
    EXPECT_EQ(fixture.panels.alerts.front().message, "Export failed");
    EXPECT_FALSE(fixture.panels.alerts.front().informativeText.isEmpty());
    EXPECT_TRUE(fixture.statusChanges.isEmpty());
  }

  // Disk full: a child process whose file size limit is smaller than the export (it binds root
  // too). It reports through its exit code: 0 when the frame behaved.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process when a file passes the limit. Ignored, the write fails
    // with an error instead, which is the path the frame has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit is 64 bytes per file. It is set in the child because a process cannot count on
    // raising it again, and it would otherwise hold for the tests that follow.
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    ExportState fixture;
    fixture.panels.answers.push_back(earlier);
    ExportFrame frame(fixture.services());
    frame.exportToSubRip();
    const bool reported = fixture.panels.alerts.size() == 1 && fixture.panels.alerts.front().message == "Export failed" &&
                          !fixture.panels.alerts.front().informativeText.isEmpty();
    // _exit skips destructors, so the child does not remove the temporary folder that the parent
    // still inspects, and it does not go on to run further tests. Code 1 means the frame
    // misbehaved, 2 that the limit could not be set.
    _exit(reported && fixture.statusChanges.isEmpty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read, so this is checked before the code
  // itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFile(earlier), QByteArray("earlier export\n"));
  // Hidden entries are listed as well, so a temporary file with a leading dot would be noticed.
  // What remains is the earlier export and the blocking file.
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Interview.srt", "plain"}));
}
