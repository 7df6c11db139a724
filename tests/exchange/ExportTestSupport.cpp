/*
 * Sets up what the export tests share and checks what they produce. An ExportState loads a caption
 * fixture into an application state and adds blank lines and pages as edge cases; its services()
 * then hands that state to the code under test. CountingExportState adds an in-memory database in
 * which export counts can be read. The remaining functions compare output with stored golden
 * files, or run outside tools and read cues back from a media file.
 */
#include "ExportTestSupport.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

namespace exporttest {

QString fixtureFile(const QString& name) { return QStringLiteral(NIVORA_EXPORT_FIXTURE_DIR "/") + name; }

ExportState::ExportState(const QString& fixtureName) {
  // Created before the manager, which is given a reference to it.
  defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
  manager = std::make_unique<QBCaptionsManager>(state, *defaults);
  QString error;
  auto loaded = captionfixture::readFixtureFile(fixtureFile(fixtureName), &error);
  // Ends the whole test program, since no test can say anything useful without its fixture.
  if (!loaded) qFatal("export fixture: %s", qPrintable(error));
  fixture = *loaded;
  fixture.file->setUuid(QStringLiteral("F1"));
  fixture.file->setName(QStringLiteral("Interview"));
  captionfixture::installFixture(state, fixture, manager->captionContext());
  manager->setFile(fixture.file);
  // The manager needs the file and its words in place first; the pages extended below are read
  // from the state after this step.
  manager->updateNameCaptionForWords(std::span<const QBWordPtr>(fixture.words.data(), size_t(fixture.words.size())));
  if (!state.captionPages() || state.captionPages()->empty()) return;
  // Copies the list but not the pages, which are shared. The line inserted next therefore changes
  // the state's own first page, while the new page needs setCaptionPages() to arrive.
  auto pages = *state.captionPages();
  const QBCaptionContextPtr context = manager->captionContext();
  // An empty line inside the first page, and a page holding only an empty line.
  auto empty = std::make_shared<QBCaptionLine>(context);
  empty->setCustomText(QBStyledText(QString()));
  pages.front()->captionLines().insert(1, empty);
  auto blank = std::make_shared<QBCaptionPage>(context);
  auto blankLine = std::make_shared<QBCaptionLine>(context);
  // A single space and not an empty string, so exports meet both kinds of blank line.
  blankLine->setCustomText(QBStyledText(QStringLiteral(" ")));
  blank->captionLines().append(blankLine);
  blank->setStartFrame(4000);
  blank->setEndFrame(4500);
  blank->setPosition(QBCaptionPositionBottomCenter);
  // Goes in as the third page, so the fixture must have at least two.
  pages.insert(pages.begin() + 2, blank);
  state.setCaptionPages(pages);
}

CountingExportState::CountingExportState(const QString& fixtureName) : ExportState(fixtureName) {
  store = std::make_shared<clouddb::MemoryStore>();
  // Written straight to the store, before any client exists, so that the file already belongs to
  // the user who signs in below.
  store->setValueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("owner")}, QStringLiteral("u1"));
  db = std::make_unique<clouddb::Database>(store, QStringLiteral("exporttest"));
  db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
  db->rootReference();
  // Turns the test clock until the database connects; the outcome is kept for tests to check.
  connected = testsupport::advanceUntil(clock, [&] { return db->isConnected(); });
  state.setStatsMetadataRef(db->rootReference().child(QStringLiteral("stats")));
  fixture.file->setFileMetadataRef(makeDatabaseReference(db->rootReference().child(QStringLiteral("files/F1"))));
}

qint64 CountingExportState::count(const char* type) {
  // Counts are written asynchronously, so the store is read only once no write is pending. A count
  // never written reads as 0.
  EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db->pendingWriteCount() == 0; }));
  return store
      ->valueAt({QStringLiteral("files"), QStringLiteral("F1"), QStringLiteral("export_count"), QString::fromLatin1(type)})
      .toInt(0);
}

// The result points into this object, which must outlive it. Status changes are both applied to
// the file and logged for tests to check.
ExportServices ExportState::services() {
  ExportServices s;
  s.state = &state;
  s.defaults = defaults.get();
  s.panels = &panels;
  s.websiteHost = QStringLiteral("www.nivora.example");
  s.changeFileStatus = [this](const QBFilePtr& file, qint64 status) {
    file->setStatus(status);
    statusChanges << status;
  };
  return s;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QString compareGolden(const QByteArray& actual, const QString& name) {
  const QString path = fixtureFile(name);
  // With this variable set, the golden file is rewritten from the actual output and the comparison
  // reports success.
  if (qEnvironmentVariableIsSet("NIVORA_WRITE_GOLDENS")) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(actual) != actual.size()) return QStringLiteral("cannot write ") + path;
    return {};
  }
  const QByteArray expected = readFile(path);
  if (expected == actual) return {};
  // Finds the first differing byte: "abc" against "abd" stops at 2. If one text begins with the
  // other, it stops at the shorter length and that side's excerpt is empty.
  qsizetype at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // The excerpts go in through one two-argument call, so a "%1" inside them is not taken for a
  // placeholder.
  return QStringLiteral("%1 differs at byte %2: expected \"%3\", got \"%4\"")
      .arg(name)
      .arg(at)
      .arg(QString::fromUtf8(expected.mid(at, 40)), QString::fromUtf8(actual.mid(at, 40)));
}

ToolResult runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  ToolResult result;
  // Waits up to two minutes. A program that cannot be started also ends here.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    result.err = "did not finish";
    return result;
  }
  // A crash has no meaningful exit code, so it becomes -1 and cannot pass for success.
  result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.out = process.readAllStandardOutput();
  result.err = process.readAllStandardError();
  return result;
}

// The explicit protocol keeps ffmpeg's tools from reading a colon in the path as the end of a
// protocol name.
QString fileUrlArgument(const QString& path) { return QStringLiteral("file:") + path; }

std::optional<QList<ProbedCue>> probeCues(const QString& path, QString* error) {
  const ToolResult probe = runTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                               QStringLiteral("-show_packets"), QStringLiteral("-of"),
                                                               QStringLiteral("json"), fileUrlArgument(path)});
  if (probe.exitCode != 0) {
    if (error) *error = QString::fromUtf8(probe.err);
    return std::nullopt;
  }
  QList<ProbedCue> cues;
  const QJsonArray packets = QJsonDocument::fromJson(probe.out).object().value(QStringLiteral("packets")).toArray();
  for (const QJsonValue& packet : packets) {
    const QJsonObject p = packet.toObject();
    // ffprobe writes times as strings in seconds, so "1.234000" becomes 1234. Rounding avoids
    // losing a millisecond to floating point, and a missing time reads as 0.
    const auto ms = [&](const char* key) {
      return qint64(std::llround(p.value(QLatin1String(key)).toString().toDouble() * 1000.0));
    };
    cues << ProbedCue{ms("pts_time"), ms("duration_time")};
  }
  return cues;
}

}  // namespace exporttest
