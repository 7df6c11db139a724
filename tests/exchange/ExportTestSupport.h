#pragma once

// The export tests' fixture: the export transcript installed as the open file of a fresh state
// with its caption pages, a scripted stand-in for the panels, and the field's tools run on files.

#include "CaptionFixture.h"
#include "ScriptedPanels.h"

#include "state/AppState.h"
#include "captions/QBCaptionsManager.h"
#include "exchange/ExportFrame.h"
#include "exchange/ExportPanels.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>

namespace exporttest {

// The export fixture (tests/exchange/fixtures/export.json) as the open file, with a page that
// holds an empty line and one that holds nothing.
struct ExportState {
  // Another fixture of tests/exchange/fixtures, for exports that read the transcript.
  explicit ExportState(const QString& fixtureName = QStringLiteral("export.json"));
  AppState state;
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  captionfixture::CaptionFixture fixture;
  ScriptedPanels panels;
  QList<qint64> statusChanges;
  ExportServices services();
};

// An export fixture whose counts go to an in-memory store: the open file is files/F1, owned by
// the signed-in user.
struct CountingExportState : ExportState {
  explicit CountingExportState(const QString& fixtureName);
  // The file's count of one export type, once the writes have settled.
  qint64 count(const char* type);

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  bool connected = false;
};

QString fixtureFile(const QString& name);
QByteArray readFile(const QString& path);

// An editor launcher that records each call with the document as it was when the editor was asked
// to open it, and answers from `answers` (an unmapped id is not installed: -1728).
class RecordingLauncher : public EditorLauncher {
 public:
  bool configured = true;
  QMap<QString, Result> answers;
  struct Call {
    QString applicationId;
    QString path;
    QByteArray document;
  };
  QList<Call> calls;

  bool isConfigured() const override { return configured; }
  Result open(const QString& applicationId, const QString& path) override {
    calls << Call{applicationId, path, readFile(path)};
    return answers.value(applicationId, Result{false, kApplicationNotFound, QStringLiteral("not found")});
  }
  QStringList ids() const {
    QStringList out;
    for (const Call& call : calls) out << call.applicationId;
    return out;
  }
};
// Compares with tests/exchange/fixtures/<name> byte for byte; with NIVORA_WRITE_GOLDENS set it
// writes the golden instead. Empty when equal, else a description of the first difference.
QString compareGolden(const QByteArray& actual, const QString& name);

struct ToolResult {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};
// Runs a tool with its arguments as they are (no shell).
ToolResult runTool(const QString& program, const QStringList& arguments);
// The "file:" form of a path, so that a name with a colon is not read as a protocol.
QString fileUrlArgument(const QString& path);

// The packets ffprobe reads from a subtitle file: start and duration in ms, and the text.
struct ProbedCue {
  qint64 startMs = 0;
  qint64 durationMs = 0;
};
std::optional<QList<ProbedCue>> probeCues(const QString& path, QString* error);

}  // namespace exporttest
