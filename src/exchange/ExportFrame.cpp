#include "exchange/ExportFrame.h"

#include "exchange/formats/FormatWriter.h"

ExportFrame::ExportFrame(ExportServices services) : services_(std::move(services)) {}
ExportFrame::~ExportFrame() = default;

QString ExportFrame::keyForExportType(int32_t) { return QStringLiteral("unknown"); }
bool ExportFrame::deriveExportFrameDuration(MediaTime* frameDuration, const MediaTime&) {
  if (frameDuration) *frameDuration = MediaTime::invalid();
  return false;
}
QString ExportFrame::proposedName(const QString& name) { return name; }
QString ExportFrame::writeExportFile(const QString&, const QByteArray&) { return QStringLiteral("not built yet"); }
const QList<ExportTimecodeChoice>& ExportFrame::iTunesTimedTextTimecodeChoices() {
  static const QList<ExportTimecodeChoice> rows;
  return rows;
}
const QList<ExportTimecodeChoice>& ExportFrame::avidDSTimecodeChoices() { return iTunesTimedTextTimecodeChoices(); }
bool ExportFrame::isNTSCFrameDuration(const MediaTime&) { return false; }
void ExportFrame::incrementExportCountForType(int32_t, const QBFilePtr&) {}
void ExportFrame::changeExportTextWords(const QString&) {}
void ExportFrame::changeExportTextTimestamps(const QString&) {}
void ExportFrame::changeExportPDFAndPrintWords(const QString&) {}
void ExportFrame::changeExportSubRipTimestampSource(const QString&) {}
void ExportFrame::changeExportSubRipIncludeStyling(bool) {}
ExportDocument ExportFrame::snapshot() const { return {}; }
void ExportFrame::exportToSubRip() {}
void ExportFrame::exportToWebVTT() {}
void ExportFrame::exportToiTunesTimedText() {}
void ExportFrame::exportToAvidDS() {}
