#include "exchange/ExportFrame.h"

#include "app/state/AppState.h"
#include "app/state/DefaultsKeys.h"
#include "captions/CaptionDisplayStyle.h"
#include "captions/QBAttributedText.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FormatWriter.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

constexpr qint64 kStatusExported = 50;

// The timecode pop-up of an export: which rows, where its chosen title is stored, what the error
// sheet says when the user leaves it at "Not Set".
struct TimecodeExport {
  int32_t type;
  const QList<ExportTimecodeChoice>& (*choices)();
  const char* defaultsKey;
  const char* notSetText;
};

}  // namespace

// One export from its command to the end of its sheet.
struct ExportFrame::Pending {
  int32_t type = 0;
  std::unique_ptr<FormatWriter> writer;
  QBFilePtr file;
  ExportTiming timing;  // settled when its frame duration is countable
  // The timecode pop-up, when the export has one.
  std::optional<TimecodeExport> timecode;
  int selectedRow = 0;
  void (ExportFrame::*restart)() = nullptr;

  static std::shared_ptr<Pending> make(int32_t type, std::unique_ptr<FormatWriter> writer, const QBFilePtr& file) {
    auto pending = std::make_shared<Pending>();
    pending->type = type;
    pending->writer = std::move(writer);
    pending->file = file;
    return pending;
  }
};

ExportFrame::ExportFrame(ExportServices services) : services_(std::move(services)) {}
ExportFrame::~ExportFrame() = default;

// --- Pure helpers ---

QString ExportFrame::keyForExportType(int32_t type) {
  static const char* const keys[] = {"avid_ds", "avid_script",  "fcpx_xml", "fcpx_roundtrip", "itunes_timed_text",
                                     "pdf",     "plain_text",   "print",    "subrip",         "word",
                                     "webvtt",  "open_h264",    "open_prores_4444", "open_png_seq"};
  if (type < 0 || type >= int32_t(std::size(keys))) return QStringLiteral("unknown");
  return QString::fromLatin1(keys[type]);
}

bool ExportFrame::deriveExportFrameDuration(MediaTime* frameDuration, const MediaTime& videoFrameDuration) {
  MediaTime derived = MediaTime::invalid();
  bool ambiguous = false;
  if (exporttext::isCountableFrameDuration(videoFrameDuration)) {
    const double rate = double(videoFrameDuration.timescale) / double(videoFrameDuration.value);
    const int64_t n = std::llround(rate);
    const double d = std::abs(rate - double(n));
    // A rate under half a frame a second, or one too high to write as n x 1000, has no timecode.
    if (n >= 1 && n * 1000 <= std::numeric_limits<int32_t>::max()) {
      derived = d > 0.01 ? MediaTime::make(1001, int32_t(n * 1000)) : MediaTime::make(1, int32_t(n));
      ambiguous = d > 0.01 && (n == 30 || n == 60);
    }
  }
  if (frameDuration) *frameDuration = derived;
  return ambiguous;
}

bool ExportFrame::isNTSCFrameDuration(const MediaTime& frameDuration) {
  if (!exporttext::isCountableFrameDuration(frameDuration)) return false;
  const double rate = double(frameDuration.timescale) / double(frameDuration.value);
  const double n = double(std::llround(rate));
  const double ntsc = n * 1000.0 / 1001.0;
  return std::abs(rate - ntsc) <= 0.01 && std::abs(rate - ntsc) < std::abs(rate - n);
}

QString ExportFrame::proposedName(const QString& name) {
  QString out = name;
  for (QChar& c : out) {
    if (c == QLatin1Char('/') || c.unicode() == 0) c = QLatin1Char('-');
  }
  return out;
}

QString ExportFrame::writeExportFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Never write over the destination in place: a failed write would leave it half written.
  file.setDirectWriteFallback(false);
  // Unbuffered, so that every write reaches the system here and its failure is seen: a buffered
  // write that fails only when the commit flushes it is renamed into place all the same.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

const QList<ExportTimecodeChoice>& ExportFrame::iTunesTimedTextTimecodeChoices() {
  static const QList<ExportTimecodeChoice> rows = {
      {QStringLiteral("Not Set"), MediaTime::invalid(), false},
      {QStringLiteral("23.976"), MediaTime::make(1001, 24000), false},
      {QStringLiteral("24"), MediaTime::make(1, 24), false},
      {QStringLiteral("25"), MediaTime::make(1, 25), false},
      {QStringLiteral("29.97DF"), MediaTime::make(1001, 30000), true},
      {QStringLiteral("29.97NDF"), MediaTime::make(1001, 30000), false},
      {QStringLiteral("30"), MediaTime::make(1, 30), false},
      {QStringLiteral("50"), MediaTime::make(1, 50), false},
      {QStringLiteral("59.94DF"), MediaTime::make(1001, 60000), true},
      {QStringLiteral("59.94NDF"), MediaTime::make(1001, 60000), false},
      {QStringLiteral("60"), MediaTime::make(1, 60), false},
  };
  return rows;
}

const QList<ExportTimecodeChoice>& ExportFrame::avidDSTimecodeChoices() {
  static const QList<ExportTimecodeChoice> rows = [] {
    QList<ExportTimecodeChoice> r = iTunesTimedTextTimecodeChoices();
    // The same rates with 47.952 and 48 after 30.
    r.insert(7, {QStringLiteral("47.952"), MediaTime::make(1001, 48000), false});
    r.insert(8, {QStringLiteral("48"), MediaTime::make(1, 48), false});
    return r;
  }();
  return rows;
}

// --- Counters ---

void ExportFrame::incrementExportCountForType(int32_t type, const QBFilePtr& file) {
  const QString path = QStringLiteral("export_count/") + keyForExportType(type);
  const auto increment = [](const clouddb::Value& current) -> std::optional<clouddb::Value> {
    const auto count = current.isNumber() ? int32_t(current.toInt()) : int32_t(0);
    return clouddb::Value(qint64(count) + 1);
  };
  if (file && file->fileMetadataRef()) file->fileMetadataRef()->child(path).runTransaction(increment);
  if (services_.state) services_.state->statsMetadataRef().child(path).runTransaction(increment);
}

// --- Option actions ---

void ExportFrame::changeExportTextWords(const QString& value) {
  services_.defaults->setString(QString::fromLatin1(DefaultsKeys::QBExportPlainTextWords), value);
}
void ExportFrame::changeExportTextTimestamps(const QString& value) {
  services_.defaults->setString(QString::fromLatin1(DefaultsKeys::QBExportPlainTextTimestamps), value);
}
void ExportFrame::changeExportPDFAndPrintWords(const QString& value) {
  services_.defaults->setString(QString::fromLatin1(DefaultsKeys::QBExportPDFAndPrintWords), value);
}
void ExportFrame::changeExportSubRipTimestampSource(const QString& value) {
  services_.defaults->setString(QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource), value);
}
void ExportFrame::changeExportSubRipIncludeStyling(bool on) {
  services_.defaults->setBool(QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling), on);
}

// --- Snapshot ---

ExportDocument ExportFrame::snapshot() const {
  ExportDocument document;
  document.websiteHost = services_.websiteHost;
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return document;
  const QBFilePtr& file = state->currentFile();
  document.fileName = file->name();
  document.language = file->language();
  document.timecodeStart = file->timecodeStart();
  if (!state->captionPages()) return document;
  const QVariantMap base{{QBFontAttributeName, captionstyle::systemFont(12)}};
  for (const QBCaptionPagePtr& page : *state->captionPages()) {
    if (!page) continue;
    ExportPage out;
    out.start = page->start();
    out.end = page->end();
    out.position = page->position();
    out.lines = page->assembledLines();
    for (const QBCaptionLinePtr& line : page->captionLines()) {
      if (line) out.styled << attributedAssembledWordsWithAttributes(*line, base).toStyledText();
    }
    document.pages << std::move(out);
  }
  return document;
}

// --- The caption exports ---

namespace {

bool anyPageOutside(const AppState& state, std::initializer_list<int32_t> allowed) {
  if (!state.captionPages()) return false;
  for (const QBCaptionPagePtr& page : *state.captionPages()) {
    if (page && std::find(allowed.begin(), allowed.end(), page->position()) == allowed.end()) return true;
  }
  return false;
}

const TimecodeExport kTimedTextTimecode{
    QBExportTypeiTunesTimedText, &ExportFrame::iTunesTimedTextTimecodeChoices,
    DefaultsKeys::QBExportiTunesTimedTextTimecode,
    "Source file does not contain full timecode information so you must manually set the timecode type for export "
    "to iTunes Timed Text."};
const TimecodeExport kAvidDSTimecode{
    QBExportTypeAvidDS, &ExportFrame::avidDSTimecodeChoices, DefaultsKeys::QBExportAvidDSTimecode,
    "Source file does not contain full timecode information so you must manually set the timecode type for export "
    "to Avid DS Captions."};

QString positionsWarning() {
  return tr("Caption positions are not supported by this format.") + QLatin1Char('\n') +
         tr("All captions will be exported at bottom/center.");
}

ExportOptionRow warningRow(const QString& text, bool visible, double topPadding) {
  ExportOptionRow row;
  row.kind = ExportOptionRow::Kind::Label;
  row.text = text;
  row.visible = visible;
  row.topPadding = topPadding;
  return row;
}

}  // namespace

void ExportFrame::exportToSubRip() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeSubRip, std::make_unique<SubRipWriter>(), state->currentFile());

  QList<ExportOptionRow> rows;
  ExportOptionRow source;
  source.kind = ExportOptionRow::Kind::PopUp;
  source.name = QStringLiteral("exportSubRipTimestampSource");
  source.visible = pending->file->timecodeStart().isValid();
  // Rebuilt only when shown: without a start timecode the choice means nothing.
  if (source.visible) {
    source.items = {{tr("Absolute Time"), QStringLiteral("absolute")}, {tr("Timecode"), QStringLiteral("timecode")}};
    const QString stored = services_.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource));
    for (int i = 0; i < source.items.size(); ++i) {
      if (source.items.at(i).value.toString() == stored) source.selectedIndex = i;
    }
  }
  source.changed = [this](const QVariant& value) { changeExportSubRipTimestampSource(value.toString()); };
  rows << source;

  ExportOptionRow styling;
  styling.kind = ExportOptionRow::Kind::CheckBox;
  styling.name = QStringLiteral("exportSubRipIncludeStyling");
  styling.text = tr("Include Styling");
  styling.checked = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling));
  styling.changed = [this](const QVariant& value) { changeExportSubRipIncludeStyling(value.toBool()); };
  rows << styling;

  ExportOptionRow warning = warningRow(positionsWarning(), anyPageOutside(*state, {QBCaptionPositionBottomCenter}), 12);
  warning.name = QStringLiteral("exportSubRipPositionWarning");
  rows << warning;
  runExport(pending, rows, positionsWarning());
}

void ExportFrame::exportToWebVTT() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeWebVTT, std::make_unique<WebVTTWriter>(), state->currentFile());
  runExport(pending, {}, {});
}

void ExportFrame::exportToiTunesTimedText() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeiTunesTimedText, std::make_unique<TimedTextWriter>(), state->currentFile());
  pending->timecode = kTimedTextTimecode;
  pending->restart = &ExportFrame::exportToiTunesTimedText;
  // A timecode track counts in its own frames, unless its quanta is the millisecond stand-in.
  const uint32_t quanta = pending->file->timecodeFrameQuanta();
  const bool complete = quanta != 0 && quanta != 1000;
  const bool showTimecode = settleTiming(pending, complete);
  const QString text = tr("iTunes Timed Text only supports bottom/center and top/center.") + QLatin1Char('\n') +
                       tr("Captions in other positions will be exported at bottom/center or top/center.");
  const bool warn = anyPageOutside(*state, {QBCaptionPositionBottomCenter, QBCaptionPositionTopCenter});
  runExport(pending, timecodeRows(pending, showTimecode, text, warn, QStringLiteral("exportiTunesTimedText")), text);
}

void ExportFrame::exportToAvidDS() {
  const AppState* state = services_.state;
  const QBFilePtr file = state ? state->currentFile() : nullptr;
  if (!file || !file->timecodeStart().isValid()) {
    services_.panels->runAlert({tr("File could not be exported"), tr("Avid DS caption format requires timecode in the imported file.")}, {});
    return;
  }
  auto pending = Pending::make(QBExportTypeAvidDS, std::make_unique<AvidDSWriter>(), file);
  pending->timecode = kAvidDSTimecode;
  pending->restart = &ExportFrame::exportToAvidDS;
  // A frame duration of one millisecond is what a file without real timecode frames carries.
  const bool complete = MediaTime::compare(file->timecodeFrameDuration(), MediaTime::make(1, 1000)) != 0;
  const bool showTimecode = settleTiming(pending, complete);
  const bool warn = anyPageOutside(*state, {QBCaptionPositionBottomCenter});
  runExport(pending, timecodeRows(pending, showTimecode, positionsWarning(), warn, QStringLiteral("exportAvidDS")),
            positionsWarning());
}

bool ExportFrame::settleTiming(const std::shared_ptr<Pending>& pending, bool timecodeComplete) {
  const QBFilePtr& file = pending->file;
  // Complete timecode counts only with a frame duration that frames can be counted in.
  if (timecodeComplete && exporttext::isCountableFrameDuration(file->timecodeFrameDuration())) {
    pending->timing = {file->timecodeFrameDuration(), file->timecodeIsDropFrame()};
    return false;
  }
  MediaTime derived;
  const bool ambiguous = deriveExportFrameDuration(&derived, file->videoFrameDuration());
  const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
  if (ambiguous) {
    const QString title = exporttext::wholeFrameRate(derived) == 60 ? QStringLiteral("59.94DF") : QStringLiteral("29.97DF");
    for (int i = 0; i < choices.size(); ++i) {
      if (choices.at(i).title == title) pending->selectedRow = i;
    }
    return true;
  }
  if (!derived.isValid()) {
    // Nothing to derive from: the user chooses, starting at "Not Set".
    pending->selectedRow = 0;
    return true;
  }
  pending->timing = {derived, false};
  return false;
}

QList<ExportOptionRow> ExportFrame::timecodeRows(const std::shared_ptr<Pending>& pending, bool showTimecode,
                                                 const QString& warningText, bool warn, const QString& prefix) {
  if (!showTimecode && !warn) return {};
  ExportOptionRow popUp;
  popUp.kind = ExportOptionRow::Kind::PopUp;
  popUp.name = prefix + QStringLiteral("Timecode");
  popUp.visible = showTimecode;
  const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
  for (int i = 0; i < choices.size(); ++i) popUp.items << ExportOptionItem{choices.at(i).title, i};
  popUp.selectedIndex = pending->selectedRow;
  std::weak_ptr<Pending> weak = pending;
  popUp.changed = [weak](const QVariant& value) {
    if (auto p = weak.lock()) p->selectedRow = value.toInt();
  };
  ExportOptionRow warning = warningRow(warningText, warn, showTimecode ? 12 : 0);
  warning.name = prefix + QStringLiteral("PositionWarning");
  return {popUp, warning};
}

void ExportFrame::runExport(const std::shared_ptr<Pending>& pending, const QList<ExportOptionRow>& options,
                            const QString& labelText) {
  ExportSavePanelRequest request;
  request.proposedName = proposedName(pending->file->name());
  request.extension = pending->writer->extension();
  request.options = options;
  if (!options.isEmpty()) {
    const double natural = services_.panels->naturalLabelWidth(labelText);
    request.columnWidth = std::ceil(std::max(300.0, natural) * 0.5);
  }
  services_.panels->runSavePanel(request, [this, pending](std::optional<QString> path) {
    if (path) finishExport(pending, *path);
  });
}

void ExportFrame::finishExport(const std::shared_ptr<Pending>& pending, const QString& path) {
  if (pending->timecode && !exporttext::isCountableFrameDuration(pending->timing.frameDuration)) {
    const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
    const int row = pending->selectedRow;
    if (row <= 0 || row >= choices.size()) {
      services_.panels->beep();
      const auto restart = pending->restart;
      services_.panels->runAlert({tr("Export error"), tr(pending->timecode->notSetText)}, [this, restart] {
        if (restart) (this->*restart)();
      });
      return;
    }
    pending->timing = {choices.at(row).frameDuration, choices.at(row).dropFrame};
    services_.defaults->setString(QString::fromLatin1(pending->timecode->defaultsKey), choices.at(row).title);
  }

  ExportDocument document = snapshot();
  document.timing = pending->timing;
  if (pending->type == QBExportTypeSubRip) {
    document.subRipTimecodeMode =
        services_.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource)) ==
        QLatin1String("timecode");
    document.subRipStyling = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling));
  }
  const ExportBytes bytes = pending->writer->write(document);
  // Written first: the file is marked Exported and counted only once it is really on disk.
  const QString failure = bytes.ok() ? writeExportFile(path, bytes.bytes) : bytes.error;
  if (!failure.isEmpty()) {
    services_.panels->runAlert({tr("Export failed"), failure}, {});
    return;
  }
  if (services_.changeFileStatus) services_.changeFileStatus(pending->file, kStatusExported);
  incrementExportCountForType(pending->type, pending->file);
}
