/*
 * Carries each export from its command to a written file, a document opened in the editor or a
 * print job. A command that saves a file builds a Pending, settles what it can about timing and
 * options, and opens the save panel through runExport(); on confirmation finishExport() takes a
 * snapshot of the state, lets the writer turn it into bytes and saves them. Option rows store most
 * choices in the user defaults, which are read back after confirmation, while the timecode choice
 * stays in the Pending. Sending to the editor and printing skip the save panel but use the same
 * snapshot functions. The status change and the export counters come last, after the output has
 * succeeded.
 */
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
#include "captions/CaptionWordText.h"
#include "exchange/PrintSettings.h"
#include "exchange/print/PdfWriter.h"
#include "exchange/print/PrintPanels.h"
#include "app/state/TextMetrics.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/media/MediaAsset.h"
#include "platform/system/EditorLauncher.h"
#include "platform/system/MainQueue.h"
#include "platform/system/Notifier.h"
#include "platform/system/PrivateFiles.h"
#include "platform/system/UserDefaults.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace {

// The translation context is fixed to "AppDelegate", so a string added here is found only if the
// catalogue lists it under that context.
QString tr(const char* text) { return QCoreApplication::translate("AppDelegate", text); }

constexpr qint64 kStatusExported = 50;

// The timecode pop-up of an export: which rows, where its chosen title is stored, what the error
// sheet says when the user leaves it at "Not Set".
struct TimecodeExport {
  int32_t type;
  // A function rather than a list, so the constants below can be set up at start-up while each
  // table is built on its first call.
  const QList<ExportTimecodeChoice>& (*choices)();
  const char* defaultsKey;
  // Kept as the English source text and passed through tr() when the alert is shown.
  const char* notSetText;
};

}  // namespace

// One export from its command to the end of its sheet.
struct ExportFrame::Pending {
  // Names the export counter, and tells finishExport() whether the SubRip settings apply.
  int32_t type = 0;
  std::unique_ptr<FormatWriter> writer;
  QBFilePtr file;
  ExportTiming timing;  // settled when its frame duration is countable
  // The timecode pop-up, when the export has one.
  std::optional<TimecodeExport> timecode;
  // Index into the choices() of this export's own timecode. Row 0 is "Not Set" and is refused by
  // finishExport() if the timing is still open.
  int selectedRow = 0;
  // The command to run again after the "Not Set" alert. It starts over with a new Pending, so
  // nothing from the refused attempt is carried along.
  void (ExportFrame::*restart)() = nullptr;
  double optionsHeight = 0;
  bool withPages = true;  // the caption formats read the pages, the transcript formats do not
  // Fills the parts of the snapshot only this export's writer reads.
  std::function<void(ExportDocument&)> prepare;

  // Shared ownership lets the save panel's callback keep the export alive after the command itself
  // has returned. The writer moves in and belongs to this one export.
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
  // Indexed by the numeric export type, so the order must follow the type values and a new type
  // needs its key at the matching place. The keys are also part of the database path of the
  // counters: renaming one starts a new count under the new name.
  static const char* const keys[] = {"avid_ds", "avid_script",  "fcpx_xml", "fcpx_roundtrip", "itunes_timed_text",
                                     "pdf",     "plain_text",   "print",    "subrip",         "word",
                                     "webvtt",  "open_h264",    "open_prores_4444", "open_png_seq"};
  // Covers both ends: with 14 keys, types -1 and 14 both give "unknown" instead of reading outside
  // the table.
  if (type < 0 || type >= int32_t(std::size(keys))) return QStringLiteral("unknown");
  return QString::fromLatin1(keys[type]);
}

// Turns a measured video frame duration into an exact one, and returns whether the drop-frame
// question is still open. For 1001/30000 the rate is about 29.97, the nearest whole rate is 30 and
// the distance 0.03, so the result is 1001/30000 and ambiguous. For 1/25 the distance is 0, so the
// result is 1/25 and settled. An uncountable input gives an invalid duration and false, so the
// caller must check the duration as well as the return value.
bool ExportFrame::deriveExportFrameDuration(MediaTime* frameDuration, const MediaTime& videoFrameDuration) {
  MediaTime derived = MediaTime::invalid();
  bool ambiguous = false;
  if (exporttext::isCountableFrameDuration(videoFrameDuration)) {
    const double rate = double(videoFrameDuration.timescale) / double(videoFrameDuration.value);
    const int64_t n = std::llround(rate);
    const double d = std::abs(rate - double(n));
    // A rate under half a frame a second, or one too high to write as n x 1000, has no timecode.
    if (n >= 1 && n * 1000 <= std::numeric_limits<int32_t>::max()) {
      // Whole rates are written as 1/n and NTSC rates as 1001/(n x 1000). The 0.01 limit separates
      // them: 23.976 lies 0.024 from 24, while a rate of 24.001 is treated as exactly 24.
      derived = d > 0.01 ? MediaTime::make(1001, int32_t(n * 1000)) : MediaTime::make(1, int32_t(n));
      // Only 29.97 and 59.94 are counted both with and without dropped frame numbers. 23.976 also
      // becomes a 1001 duration but needs no question.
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
  // The second test is needed at low rates, where the whole rate and its NTSC neighbour are less
  // than 0.01 apart. At exactly 5 frames a second the neighbour is about 4.995, which passes the
  // first test, but the rate is nearer to 5 and so is not NTSC. At 1/30 the first test already
  // fails, since 30 is about 0.03 from 29.97.
  return std::abs(rate - ntsc) <= 0.01 && std::abs(rate - ntsc) < std::abs(rate - n);
}

QString ExportFrame::proposedName(const QString& name) {
  QString out = name;
  for (QChar& c : out) {
    // A slash would be read as a folder separator and a null character cannot stand in a file
    // name. Each is replaced one for one, so "A/B cut" becomes "A-B cut".
    if (c == QLatin1Char('/') || c.unicode() == 0) c = QLatin1Char('-');
  }
  return out;
}

// Returns an empty string on success and the system's reason otherwise. QSaveFile writes to a
// temporary file beside the destination, so a file already at the path keeps its content until
// commit() renames the new one over it.
QString ExportFrame::writeExportFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Never write over the destination in place: a failed write would leave it half written.
  file.setDirectWriteFallback(false);
  // Unbuffered, so that every write reaches the system here and its failure is seen: a buffered
  // write that fails only when the commit flushes it is renamed into place all the same.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  // A short write counts as a failure too, because renaming a truncated file into place would look
  // like a finished export.
  if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError) {
    // The reason is read before the save is cancelled, so that it describes the write that failed.
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return file.errorString();
  return {};
}

// Row 0 must stay "Not Set", because finishExport() takes it as no choice. The titles matter as
// well: settleTiming() finds its suggested row by the texts "29.97DF" and "59.94DF", and the
// chosen title is what goes into the defaults. The list is static, so the returned reference stays
// valid.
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
  // Built once from a copy, so the inserts leave the Timed Text table as it is. A change to that
  // table also reaches this one and can move the insert positions below.
  static const QList<ExportTimecodeChoice> rows = [] {
    QList<ExportTimecodeChoice> r = iTunesTimedTextTimecodeChoices();
    // The same rates with 47.952 and 48 after 30.
    r.insert(7, {QStringLiteral("47.952"), MediaTime::make(1001, 48000), false});
    // Index 8 counts on the insert at 7 just before. The later rows move down by two, so "50" is
    // row 7 in the Timed Text table but row 9 here; a row number means something only with its own
    // table.
    r.insert(8, {QStringLiteral("48"), MediaTime::make(1, 48), false});
    return r;
  }();
  return rows;
}

// --- Counters ---

void ExportFrame::incrementExportCountForType(int32_t type, const QBFilePtr& file) {
  // The same path is used below the file's metadata and below the overall statistics, so both hold
  // the same set of keys.
  const QString path = QStringLiteral("export_count/") + keyForExportType(type);
  // Computes the new count from the value the transaction hands in, not from one read earlier, so
  // counts made at the same time elsewhere are not overwritten. A value that is absent or not a
  // number counts as 0, which makes the first export 1.
  const auto increment = [](const clouddb::Value& current) -> std::optional<clouddb::Value> {
    const auto count = current.isNumber() ? int32_t(current.toInt()) : int32_t(0);
    // The sum is made in 64 bits, so adding one to the largest 32-bit count does not overflow.
    return clouddb::Value(qint64(count) + 1);
  };
  // Statistics: a count that could not be saved is logged, not worth interrupting the user for.
  const auto logged = [path](const clouddb::Error& error, bool, const clouddb::Snapshot&) {
    if (error) qWarning().noquote() << "The export count" << path << "could not be saved:" << error.message;
  };
  // Two independent transactions: a file without a metadata reference still counts in the overall
  // statistics below, and a failure of one does not undo the other.
  if (file && file->fileMetadataRef()) file->fileMetadataRef()->child(path).runTransaction(increment, logged);
  if (services_.state) services_.state->statsMetadataRef().child(path).runTransaction(increment, logged);
}

// --- "Export Complete" ---

Notification ExportFrame::exportCompleteNotification(const QString& path) {
  const QString url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
  Notification notification;
  // Derived from the URL, so two exports to the same path carry the same identifier and exports to
  // different paths do not.
  notification.identifier = QStringLiteral("ExportComplete-%1").arg(url);
  notification.categoryIdentifier = QString::fromLatin1(Notifier::kExportCompleteCategory);
  notification.title = tr("Export Complete");
  notification.body = QFileInfo(path).fileName();
  // ExchangeController::userNotificationResponse() reads this key to find the file to show; the
  // two must change together.
  notification.userInfo.insert(QStringLiteral("url"), url);
  return notification;
}

void ExportFrame::postExportCompleteNotification(const QString& path) {
  Notifier* notifier = services_.notifier;
  if (!notifier) return;
  const NotificationSettings settings = notifier->settings();
  // Both are required: permission to notify alone is not enough when alerts are turned off.
  if (!settings.authorized || !settings.alertsEnabled) return;
  const Notification notification = exportCompleteNotification(path);
  // The notification is built beforehand and captured by value with the notifier, without the
  // frame, so the delayed call does not depend on the frame still being there.
  MainQueue::after(100, notifier, [notifier, notification] {
    // An empty result means that nothing was shown. It is only logged, because the export itself
    // has already finished.
    if (notifier->post(notification).isEmpty())
      qWarning().noquote() << QStringLiteral("added export complete notification with error: %1")
                                  .arg(QStringLiteral("not shown"));
  });
}

// --- Option actions ---

void ExportFrame::changeExportTextWords(const QString& value) {
  // Stored at the moment of choosing, so the choice is kept even if the panel is then cancelled.
  // The export does not receive the value directly but reads it back from the defaults after
  // confirmation; the other change functions work the same way.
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

ExportDocument ExportFrame::snapshot(bool withPages) const {
  // Copies what the writers need into plain values, so that they need not touch the state. Without
  // an open file the result holds just the website host and the defaults of the structure.
  ExportDocument document;
  document.websiteHost = services_.websiteHost;
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return document;
  const QBFilePtr& file = state->currentFile();
  document.fileName = file->name();
  document.language = file->language();
  document.timecodeStart = file->timecodeStart();
  // The transcript formats ask for no pages and stop here, which spares them the assembly of every
  // caption line.
  if (!withPages || !state->captionPages()) return document;
  // The attributes each line starts from; the styled text is assembled on top of this 12 point
  // system font.
  const QVariantMap base{{QBFontAttributeName, captionstyle::systemFont(12)}};
  for (const QBCaptionPagePtr& page : *state->captionPages()) {
    if (!page) continue;
    ExportPage out;
    out.start = page->start();
    out.end = page->end();
    out.position = page->position();
    // The same text is stored twice for different readers: plain lines here, and the styled runs
    // with bold and italic in the loop below.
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

// Tells whether the format would have to move a caption. One page outside the allowed positions is
// enough; null pages are ignored, and no page list means there is nothing to warn about.
bool anyPageOutside(const AppState& state, std::initializer_list<int32_t> allowed) {
  if (!state.captionPages()) return false;
  for (const QBCaptionPagePtr& page : *state.captionPages()) {
    if (page && std::find(allowed.begin(), allowed.end(), page->position()) == allowed.end()) return true;
  }
  return false;
}

// The message stays untranslated here because this constant is set up at start-up, before a
// translation could be loaded; finishExport() translates it when needed.
const TimecodeExport kTimedTextTimecode{
    QBExportTypeiTunesTimedText, &ExportFrame::iTunesTimedTextTimecodeChoices,
    DefaultsKeys::QBExportiTunesTimedTextTimecode,
    "Source file does not contain full timecode information so you must manually set the timecode type for export "
    "to iTunes Timed Text."};
const TimecodeExport kAvidDSTimecode{
    QBExportTypeAvidDS, &ExportFrame::avidDSTimecodeChoices, DefaultsKeys::QBExportAvidDSTimecode,
    "Source file does not contain full timecode information so you must manually set the timecode type for export "
    "to Avid DS Captions."};

// Serves both as the text of the warning row and as the text runExport() measures for the column
// width, so the two agree.
QString positionsWarning() {
  return tr("Caption positions are not supported by this format.") + QLatin1Char('\n') +
         tr("All captions will be exported at bottom/center.");
}

// The row is added to the panel even when there is nothing to warn about, and then just hidden.
// The callers give it its name afterwards.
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
  // No timecode is set on this Pending, so finishExport() skips the frame timing step: SubRip
  // times are not counted in frames.
  auto pending = Pending::make(QBExportTypeSubRip, std::make_unique<SubRipWriter>(), state->currentFile());

  QList<ExportOptionRow> rows;
  ExportOptionRow source;
  source.kind = ExportOptionRow::Kind::PopUp;
  source.name = QStringLiteral("exportSubRipTimestampSource");
  // Time stamps can be shifted to timecode only if the file has a start timecode to add.
  source.visible = pending->file->timecodeStart().isValid();
  // Rebuilt only when shown: without a start timecode the choice means nothing.
  if (source.visible) {
    source.items = {{tr("Absolute Time"), QStringLiteral("absolute")}, {tr("Timecode"), QStringLiteral("timecode")}};
    const QString stored = services_.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource));
    for (int i = 0; i < source.items.size(); ++i) {
      if (source.items.at(i).value.toString() == stored) source.selectedIndex = i;
    }
  }
  // Changes go to the defaults, not into the Pending. finishExport() reads both SubRip settings
  // from there, so row and export must use the same keys.
  source.changed = [this](const QVariant& value) { changeExportSubRipTimestampSource(value.toString()); };
  rows << source;

  ExportOptionRow styling;
  styling.kind = ExportOptionRow::Kind::CheckBox;
  styling.name = QStringLiteral("exportSubRipIncludeStyling");
  styling.text = tr("Include Styling");
  styling.checked = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling));
  styling.changed = [this](const QVariant& value) { changeExportSubRipIncludeStyling(value.toBool()); };
  rows << styling;

  // Bottom center is the one position this export accepts without a warning. The warning does not
  // stop the export.
  ExportOptionRow warning = warningRow(positionsWarning(), anyPageOutside(*state, {QBCaptionPositionBottomCenter}), 12);
  warning.name = QStringLiteral("exportSubRipPositionWarning");
  rows << warning;
  runExport(pending, rows, positionsWarning());
}

void ExportFrame::exportToWebVTT() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeWebVTT, std::make_unique<WebVTTWriter>(), state->currentFile());
  // No option rows and no label text, so runExport() sets no column width and the panel asks just
  // for the destination.
  runExport(pending, {}, {});
}

void ExportFrame::exportToiTunesTimedText() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeiTunesTimedText, std::make_unique<TimedTextWriter>(), state->currentFile());
  // Must be set before settleTiming(), which looks up the rows of this timecode to choose the
  // suggested one.
  pending->timecode = kTimedTextTimecode;
  pending->restart = &ExportFrame::exportToiTunesTimedText;
  // A timecode track counts in its own frames, unless its quanta is the millisecond stand-in.
  const uint32_t quanta = pending->file->timecodeFrameQuanta();
  const bool complete = quanta != 0 && quanta != 1000;
  const bool showTimecode = settleTiming(pending, complete);
  const QString text = tr("iTunes Timed Text only supports bottom/center and top/center.") + QLatin1Char('\n') +
                       tr("Captions in other positions will be exported at bottom/center or top/center.");
  // Two positions are allowed here, so a caption at top center raises no warning, unlike in the
  // SubRip and Avid DS exports.
  const bool warn = anyPageOutside(*state, {QBCaptionPositionBottomCenter, QBCaptionPositionTopCenter});
  runExport(pending, timecodeRows(pending, showTimecode, text, warn, QStringLiteral("exportiTunesTimedText")), text);
}

void ExportFrame::exportToAvidDS() {
  const AppState* state = services_.state;
  const QBFilePtr file = state ? state->currentFile() : nullptr;
  // The start timecode is a hard requirement here, so the export is refused before any panel
  // opens. No open file ends in the same alert.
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
  // The state can be used without another test: a null state would have left the file null and
  // returned above.
  const bool warn = anyPageOutside(*state, {QBCaptionPositionBottomCenter});
  runExport(pending, timecodeRows(pending, showTimecode, positionsWarning(), warn, QStringLiteral("exportAvidDS")),
            positionsWarning());
}

// Decides how frames are counted and returns whether the user has to be asked. There are three
// sources, in this order: the file's own timecode, a rate derived from the video, and the pop-up.
// Whenever it returns true the timing stays unset, which is how finishExport() knows to take the
// chosen row instead.
bool ExportFrame::settleTiming(const std::shared_ptr<Pending>& pending, bool timecodeComplete) {
  const QBFilePtr& file = pending->file;
  // Complete timecode counts only with a frame duration that frames can be counted in.
  if (timecodeComplete && exporttext::isCountableFrameDuration(file->timecodeFrameDuration())) {
    // The drop-frame flag comes from the same timecode as the duration. This is the one path
    // without a question on which drop frame can be on.
    pending->timing = {file->timecodeFrameDuration(), file->timecodeIsDropFrame()};
    return false;
  }
  MediaTime derived;
  const bool ambiguous = deriveExportFrameDuration(&derived, file->videoFrameDuration());
  const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
  if (ambiguous) {
    // Suggests the drop-frame row and leaves the decision to the user. A derived 1001/60000 gives
    // "59.94DF", which is row 8 of the Timed Text table and row 10 of the Avid DS one; hence the
    // search by title.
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
  // The rate is known and not one of the two ambiguous ones, so it is counted without dropped
  // frames. At 1/25 the user sees no timecode pop-up at all.
  pending->timing = {derived, false};
  return false;
}

QList<ExportOptionRow> ExportFrame::timecodeRows(const std::shared_ptr<Pending>& pending, bool showTimecode,
                                                 const QString& warningText, bool warn, const QString& prefix) {
  // With nothing to ask and nothing to warn about, the panel gets no options. If just one of the
  // two applies, both rows are still returned and the other is hidden.
  if (!showTimecode && !warn) return {};
  ExportOptionRow popUp;
  popUp.kind = ExportOptionRow::Kind::PopUp;
  popUp.name = prefix + QStringLiteral("Timecode");
  popUp.visible = showTimecode;
  const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
  // The value of each item is its row index, which the change handler below writes to selectedRow.
  // The items must therefore keep the order of the table.
  for (int i = 0; i < choices.size(); ++i) popUp.items << ExportOptionItem{choices.at(i).title, i};
  popUp.selectedIndex = pending->selectedRow;
  // Held weakly, so that the row does not keep the export alive by itself; a change that arrives
  // after the export is gone is ignored.
  std::weak_ptr<Pending> weak = pending;
  popUp.changed = [weak](const QVariant& value) {
    if (auto p = weak.lock()) p->selectedRow = value.toInt();
  };
  // The 12 points separate the warning from the pop-up above it; when the pop-up is hidden the
  // warning starts at the top.
  ExportOptionRow warning = warningRow(warningText, warn, showTimecode ? 12 : 0);
  warning.name = prefix + QStringLiteral("PositionWarning");
  return {popUp, warning};
}

// Opens the save panel and returns. What happens next is in the callback, so callers must have
// filled the Pending before this call, apart from the row the user can still change.
void ExportFrame::runExport(const std::shared_ptr<Pending>& pending, const QList<ExportOptionRow>& options,
                            const QString& labelText) {
  ExportSavePanelRequest request;
  request.proposedName = proposedName(pending->file->name());
  request.extension = pending->writer->extension();
  request.options = options;
  request.height = pending->optionsHeight;
  if (!options.isEmpty()) {
    const double natural = services_.panels->naturalLabelWidth(labelText);
    // Half of the label's natural width, but at least 150: a width of 420 gives 210, and one of
    // 250 is raised to 300 and gives 150. Rounding up avoids a fractional column.
    request.columnWidth = std::ceil(std::max(300.0, natural) * 0.5);
  }
  // The callback owns a share of the Pending but holds the frame as a plain pointer, so the frame
  // must live until the panel has answered. No path means the user cancelled, and then nothing is
  // written, marked or counted.
  services_.panels->runSavePanel(request, [this, pending](std::optional<QString> path) {
    if (path) finishExport(pending, *path);
  });
}

void ExportFrame::finishExport(const std::shared_ptr<Pending>& pending, const QString& path) {
  // Entered only by the exports with a timecode pop-up, and only when settleTiming() left the
  // timing open. A settled timing passes by without a look at the row.
  if (pending->timecode && !exporttext::isCountableFrameDuration(pending->timing.frameDuration)) {
    const QList<ExportTimecodeChoice>& choices = pending->timecode->choices();
    const int row = pending->selectedRow;
    // Row 0 is "Not Set". The upper bound keeps a row number outside this export's table from
    // being used as an index.
    if (row <= 0 || row >= choices.size()) {
      services_.panels->beep();
      // Copied out so that the alert's callback needs just the frame and the command, not the
      // refused Pending.
      const auto restart = pending->restart;
      services_.panels->runAlert({tr("Export error"), tr(pending->timecode->notSetText)}, [this, restart] {
        if (restart) (this->*restart)();
      });
      return;
    }
    pending->timing = {choices.at(row).frameDuration, choices.at(row).dropFrame};
    // The title is stored, not the row number, because the same number names different rates in
    // the two tables.
    services_.defaults->setString(QString::fromLatin1(pending->timecode->defaultsKey), choices.at(row).title);
  }

  // Made after the panel has closed, so the document holds the captions and names as they are at
  // this moment, not as they were when the command was chosen.
  ExportDocument document = snapshot(pending->withPages);
  document.timing = pending->timing;
  // Runs after snapshot() because it adds to that document. The transcript exports read their word
  // and time stamp settings here, which lets choices made in the panel take effect.
  if (pending->prepare) pending->prepare(document);
  if (pending->type == QBExportTypeSubRip) {
    // Any other stored value, an unset one included, leaves the times absolute.
    document.subRipTimecodeMode =
        services_.defaults->stringForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipTimestampSource)) ==
        QLatin1String("timecode");
    document.subRipStyling = services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportSubRipIncludeStyling));
  }
  // A writer reports its failure in the result. No file is then touched, and the writer's error
  // goes into the same alert as a failed save.
  const ExportBytes bytes = pending->writer->write(document);
  // Written first: the file is marked Exported and counted only once it is really on disk.
  const QString failure = bytes.ok() ? writeExportFile(path, bytes.bytes) : bytes.error;
  if (!failure.isEmpty()) {
    services_.panels->runAlert({tr("Export failed"), failure}, {});
    return;
  }
  // The status change is optional, but the count below is not tied to it. Both use the file the
  // command started with.
  if (services_.changeFileStatus) services_.changeFileStatus(pending->file, kStatusExported);
  incrementExportCountForType(pending->type, pending->file);
}

// --- The transcript exports ---

namespace {

// The two applications sendToFinalCutProX() tries, the full one first.
constexpr const char* kEditorApplicationId = "com.apple.FinalCut";
constexpr const char* kEditorTrialApplicationId = "com.apple.FinalCutTrial";

QString defaultsString(const UserDefaults& defaults, const char* key) {
  return defaults.stringForKey(QString::fromLatin1(key));
}

// Builds a pop-up whose items carry the stored text as their value, so a title can be translated
// without affecting what is saved. The handler receives the value, not the title.
ExportOptionRow textPopUp(const char* name, const QString& title, const QList<ExportOptionItem>& items,
                          const QString& stored, std::function<void(const QVariant&)> changed) {
  ExportOptionRow row;
  row.kind = ExportOptionRow::Kind::PopUp;
  row.name = QString::fromLatin1(name);
  row.text = title;
  row.items = items;
  row.selectedIndex = 0;  // the first item when the stored value names none
  for (int i = 0; i < items.size(); ++i) {
    if (items.at(i).value.toString() == stored) row.selectedIndex = i;
  }
  row.changed = std::move(changed);
  return row;
}

std::optional<QBColor> speakerColor(const AppState& state, const QString& name) {
  // The speakers' own palette; "lyrics" is the Lyrics speaker's grey.
  if (name == QLatin1String("lyrics")) return QBColor{0.5, 0.5, 0.5, 1.0};
  // A colour name missing from the palette gives no colour instead of a substitute, so the writer
  // can tell it from a real one.
  const auto found = state.speakerColorPalette().find(name);
  if (found == state.speakerColorPalette().end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Builds the transcript part of a document from the current words and speaker ranges. "clean"
// selects both the cleaned word list and the clean text of each word; the time stamp setting comes
// from the defaults. Without an open file only the paper is filled in.
ExportTranscript ExportFrame::transcriptSnapshot(bool clean) const {
  ExportTranscript transcript;
  // The US default applies only when there are no shared print settings.
  transcript.paper = services_.printSettings ? services_.printSettings->paper() : PrintSettings::defaultPaper(QLocale::ImperialUSSystem);
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return transcript;
  const QBFilePtr& file = state->currentFile();
  transcript.useTimecode = file->timecodeStart().isValid();
  transcript.timecode = QBTimecodeFields::of(*file);
  transcript.textSize = state->textSizeExport();
  transcript.lineFragmentPadding = state->lineFragmentPadding();
  if (services_.defaults) {
    // Matches two values; anything else, an empty setting included, keeps the default of no time
    // stamps.
    const QString stamps = defaultsString(*services_.defaults, DefaultsKeys::QBExportPlainTextTimestamps);
    if (stamps == QLatin1String("changeOfSpeaker")) transcript.timestamps = ExportTimestamps::ChangeOfSpeaker;
    if (stamps == QLatin1String("startOfSentence")) transcript.timestamps = ExportTimestamps::StartOfSentence;
  }

  // Unloaded ranges are treated as an empty list. Since words are output only inside a range, the
  // transcript is then empty even if words exist.
  const std::vector<QBSpeakerRangePtr> ranges = state->speakerRanges().value_or(std::vector<QBSpeakerRangePtr>{});
  const std::vector<QBWordPtr> allWords = state->words().value_or(std::vector<QBWordPtr>{});
  const std::vector<QBWordPtr> words =
      clean ? captionwords::createCleanTranscriptData(allWords, ranges, file->language()) : allWords;
  // Carried on from one range to the next, so the words are walked once in total instead of once
  // per range. This relies on both lists being sorted by start time.
  size_t next = 0;
  for (const QBSpeakerRangePtr& range : ranges) {
    if (!range) continue;
    const int64_t end = captionwords::getEndTimeForSpeakerRange(range, ranges);
    ExportSpeakerRange out;
    out.start = range->start();
    if (const QBSpeakerPtr& speaker = range->speaker()) {
      out.speakerName = speaker->name();
      out.speakerColor = speakerColor(*state, speaker->color());
    }
    // Both lists are in time order: a word before this range belongs to none.
    while (next < words.size() && (!words[next] || words[next]->start() < range->start())) ++next;
    // The end is exclusive. With an end of 5000, a word starting at 4800 belongs to this range,
    // while one starting at 5000 is left for the next. A word is placed by its start alone, even
    // if it lasts beyond the end.
    for (; next < words.size() && words[next] && words[next]->start() < end; ++next) {
      const QBWord& word = *words[next];
      out.words << ExportWord{clean ? word.nameClean() : word.name(), word.start(), word.end(), word.newParagraph(),
                              word.bold(), word.italic(), word.favorite()};
    }
    transcript.ranges << std::move(out);
  }
  return transcript;
}

// Collects what the FCPXML needs to know about the media. It fills in as much as it can: without
// an asset just the address, the name and the video flag, without a video track also the duration.
// The remaining fields keep their defaults.
ExportMedia ExportFrame::mediaOf(const QUrl& url, const std::shared_ptr<MediaAsset>& asset, bool hasVideo) {
  ExportMedia media;
  media.url = QString::fromUtf8(url.toEncoded(QUrl::FullyEncoded));
  // Only the last extension is removed, so "Day.1.cut.mov" gives "Day.1.cut". An address that is
  // not a local file uses its decoded path.
  media.clipName = QFileInfo(url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded)).completeBaseName();
  media.hasVideo = hasVideo;
  if (!asset) return media;
  media.duration = asset->duration();
  if (!hasVideo) return media;
  const std::vector<AssetTrackPtr> tracks = asset->tracksWithMediaType(MediaType::Video);
  if (tracks.empty() || !tracks.front()) return media;
  // Later video tracks are not looked at; size, field order and rate all come from this one.
  const AssetTrack& track = *tracks.front();
  media.width = track.encodedDimensions.width();
  media.height = track.encodedDimensions.height();
  media.interlaced = track.fieldCount == 2;
  media.dvFormatName = track.formatName;
  media.pixelAspectRatio = track.pixelAspectRatio;
  media.nominalFrameRate = track.nominalFrameRate;
  return media;
}

// Shared by the plain-text and Word exports, which differ just in type and writer. Both therefore
// show the same options and use the same stored settings.
void ExportFrame::exportTranscriptText(int32_t type, std::unique_ptr<FormatWriter> writer) {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(type, std::move(writer), state->currentFile());
  pending->optionsHeight = 90;
  pending->withPages = false;
  // Not run here but in finishExport(), after the user has confirmed, so it sees the choices made
  // in the panel.
  pending->prepare = [this](ExportDocument& document) {
    // Anything but "verbatim" means clean, an unset value included. This agrees with the pop-up,
    // which shows its first item, "Clean", in that case.
    const bool verbatim =
        defaultsString(*services_.defaults, DefaultsKeys::QBExportPlainTextWords) == QLatin1String("verbatim");
    document.transcript = transcriptSnapshot(!verbatim);
  };
  const QList<ExportOptionRow> rows{
      textPopUp("exportTextWords", tr("Words:"),
                {{tr("Clean"), QStringLiteral("clean")}, {tr("Verbatim"), QStringLiteral("verbatim")}},
                defaultsString(*services_.defaults, DefaultsKeys::QBExportPlainTextWords),
                [this](const QVariant& value) { changeExportTextWords(value.toString()); }),
      textPopUp("exportTextTimeStamps", tr("Timestamps:"),
                {{tr("None"), QStringLiteral("none")},
                 {tr("Change of Speaker"), QStringLiteral("changeOfSpeaker")},
                 {tr("Start of Sentence"), QStringLiteral("startOfSentence")}},
                defaultsString(*services_.defaults, DefaultsKeys::QBExportPlainTextTimestamps),
                [this](const QVariant& value) { changeExportTextTimestamps(value.toString()); }),
  };
  runExport(pending, rows, {});
}

void ExportFrame::exportToPlainText() { exportTranscriptText(QBExportTypePlainText, std::make_unique<PlainTextWriter>()); }
void ExportFrame::exportToWord() { exportTranscriptText(QBExportTypeWord, std::make_unique<DocxWriter>()); }

void ExportFrame::exportToAvidScript() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  auto pending = Pending::make(QBExportTypeAvidScript, std::make_unique<AvidScriptWriter>(), state->currentFile());
  pending->withPages = false;
  // Verbatim words, always: the script follows what was said.
  pending->prepare = [this](ExportDocument& document) { document.transcript = transcriptSnapshot(false); };
  runExport(pending, {}, {});
}

void ExportFrame::alertMissingMedia() {
  ExportAlert alert{tr("Final Cut Pro XML file could not be generated because the media file is missing"),
                    tr("Relink the media file and try again."), true};
  services_.panels->runAlert(alert, {});
}

// Used by both the file export and the direct send, so the two write the same content. It takes
// the verbatim words, and it needs an open file and the defaults, which it does not test for.
void ExportFrame::addFcpxml(ExportDocument* document, const QUrl& media) const {
  document->transcript = transcriptSnapshot(false);
  const QString type = defaultsString(*services_.defaults, DefaultsKeys::QBExportFCPXKeywordType);
  // An unset keyword type is written out as "auto", so the writer does not have to handle an empty
  // one.
  document->transcript.keywordType = type.isEmpty() ? QStringLiteral("auto") : type;
  document->transcript.favoriteRangesOnly =
      services_.defaults->boolForKey(QString::fromLatin1(DefaultsKeys::QBExportFCPXFavoriteRangesOnly));
  const QBFilePtr& file = services_.state->currentFile();
  document->transcript.media = mediaOf(media, file->asset(), file->hasVideo());
}

void ExportFrame::exportToFinalCutProXXML() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  // Checked before the save panel, so the user is not asked for a destination in vain. A missing
  // callback counts as missing media.
  const QUrl media = services_.firstMediaFileURL ? services_.firstMediaFileURL() : QUrl();
  if (media.isEmpty()) {
    alertMissingMedia();
    return;
  }
  auto pending = Pending::make(QBExportTypeFCPXXML, std::make_unique<FcpxmlWriter>(), state->currentFile());
  pending->withPages = false;
  // The media address is captured by value: the document points at the file found when the command
  // was chosen, while the words are read on confirmation.
  pending->prepare = [this, media](ExportDocument& document) { addFcpxml(&document, media); };
  runExport(pending, {}, {});
}

bool ExportFrame::canSendToEditor() const {
  return services_.editorLauncher && services_.editorLauncher->isConfigured();
}

// An empty result means that no folder is set up, which the send reports as a failed save. The
// file name is fixed, so each send replaces the document of the one before.
QString ExportFrame::editorTempFilePath() const {
  if (services_.editorTempFolder.isEmpty()) return {};
  return QDir(services_.editorTempFolder).filePath(QStringLiteral("Nivora.fcpxml"));
}

// Does without a save panel and a Pending: it checks, builds the document, writes it to the
// temporary path and opens it in the editor, all in one call. Each step depends on the one before,
// and each failure after the first check shows an alert and ends the send. Status and counter
// change only after the editor has taken the document.
void ExportFrame::sendToFinalCutProX() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile() || !canSendToEditor()) return;
  const QBFilePtr file = state->currentFile();
  // A clip identifier marks a file that came from the editor. It has to go back by way of its
  // library, as the alert explains.
  if (!file->fcpxUID().isEmpty()) {
    services_.panels->runAlert(
        {tr("This file was imported from Final Cut Pro and can't be sent back directly."),
         tr("To export the transcript with keywords on the clip,\ndrag the library to the %1 icon.")
             .arg(QStringLiteral("Nivora"))},
        {});
    return;
  }
  const QUrl media = services_.firstMediaFileURL ? services_.firstMediaFileURL() : QUrl();
  if (media.isEmpty()) {
    alertMissingMedia();
    return;
  }
  const QString path = editorTempFilePath();
  if (path.isEmpty()) {
    services_.panels->runAlert({tr("Transcript file could not be saved"),
                                tr("For assistance, please submit a support ticket from the Help menu."), true},
                               {});
    return;
  }
  ExportDocument document = snapshot(false);
  addFcpxml(&document, media);
  const ExportBytes bytes = FcpxmlWriter().write(document);
  // The editor is asked to open only a document really written now, never an earlier one. The
  // document is in the data folder, so it is the user's alone like the rest of it.
  const QString failure = bytes.ok() ? PrivateFiles::writeFile(path, bytes.bytes) : bytes.error;
  if (!failure.isEmpty()) {
    services_.panels->runAlert({tr("Transcript file could not be saved"), failure, true}, {});
    return;
  }
  EditorLauncher::Result result = services_.editorLauncher->open(QString::fromLatin1(kEditorApplicationId), path);
  // The trial is tried only when the full application was not found. For any other error the first
  // result is kept, so its message reaches the alert below.
  if (!result.ok && result.error == EditorLauncher::kApplicationNotFound) {
    result = services_.editorLauncher->open(QString::fromLatin1(kEditorTrialApplicationId), path);
  }
  if (!result.ok) {
    services_.panels->runAlert({tr("Transcript could not be sent to Final Cut Pro"), result.message, true}, {});
    return;
  }
  if (services_.changeFileStatus) services_.changeFileStatus(file, kStatusExported);
  // Counted under the same type as the XML file export, so the two share one counter.
  incrementExportCountForType(QBExportTypeFCPXXML, file);
}

// --- The transcript as printed pages ---

QFont ExportFrame::printFont() const {
  QFont font = TextMetrics::systemFontOfSize(12);
  // Replaces only the family; the size of 12 points stays. Without a configured family the system
  // font is used.
  if (!services_.printFontFamily.isEmpty()) font.setFamilies({services_.printFontFamily});
  return font;
}

bool ExportFrame::pdfAndPrintWordsAreClean() const {
  // Anything other than "verbatim" is clean, so an unset value agrees with the first item shown by
  // pdfAndPrintWordsRow().
  return defaultsString(*services_.defaults, DefaultsKeys::QBExportPDFAndPrintWords) != QLatin1String("verbatim");
}

ExportOptionRow ExportFrame::pdfAndPrintWordsRow() {
  // The PDF export and the print alert show the same row with the same stored value, so a choice
  // made in one is the starting choice in the other.
  return textPopUp("exportPDFAndPrintWords", tr("Words:"),
                   {{tr("Clean"), QStringLiteral("clean")}, {tr("Verbatim"), QStringLiteral("verbatim")}},
                   defaultsString(*services_.defaults, DefaultsKeys::QBExportPDFAndPrintWords),
                   [this](const QVariant& value) { changeExportPDFAndPrintWords(value.toString()); });
}

void ExportFrame::exportToPDF() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile()) return;
  // The font is fixed here, when the command is chosen, unlike the words and the paper, which are
  // read on confirmation.
  auto pending = Pending::make(QBExportTypePDF, std::make_unique<PdfWriter>(printFont()), state->currentFile());
  pending->optionsHeight = 60;
  pending->withPages = false;
  // The words and the shared paper as they are when the user confirms; the shared settings are
  // only read.
  pending->prepare = [this](ExportDocument& document) {
    document.transcript = transcriptSnapshot(pdfAndPrintWordsAreClean());
  };
  runExport(pending, {pdfAndPrintWordsRow()}, {});
}

void ExportFrame::printTranscript() {
  const AppState* state = services_.state;
  if (!state || !state->currentFile() || !services_.printPanels) return;
  const QBFilePtr file = state->currentFile();
  // Printing asks twice: first for the words in this alert, then in the print dialog opened by
  // print(). The file is captured so that the count goes to the one the command was chosen for.
  // Both callbacks also use the frame, which must live until they have run.
  services_.printPanels->runPrintAlert({pdfAndPrintWordsRow()}, [this, file](bool proceed) {
    if (!proceed) return;
    ExportDocument document = snapshot(false);
    document.transcript = transcriptSnapshot(pdfAndPrintWordsAreClean());
    // One font for both the layout and the job: the pages are laid out with it, so drawing them
    // with another would no longer fit the line breaks.
    const QFont font = printFont();
    PrintJob job;
    // Shared and constant, so copies of the job refer to one finished layout that none of them can
    // change.
    job.layout = std::make_shared<const PrintLayout>(PdfWriter(font).layout(document));
    job.font = font;
    job.paper = document.transcript.paper;
    job.documentName = document.fileName;
    services_.printPanels->print(job, [this, file](const PrintOutcome& outcome) {
      // Cancelling the print dialog prints and counts nothing.
      if (!outcome.accepted) return;
      // The paper chosen in the dialog becomes the shared one as soon as the dialog is accepted,
      // even if the printing then fails. The next PDF export or print starts from it.
      if (services_.printSettings) services_.printSettings->setPaper(outcome.paper);
      // Counted only once the pages went out; the file's status stays as it is.
      if (outcome.error.isEmpty()) incrementExportCountForType(QBExportTypePrint, file);
    });
  });
}
