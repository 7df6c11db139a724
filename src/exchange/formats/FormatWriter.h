#pragma once

#include "exchange/ExportDocument.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The bytes of one export, or why there are none.
struct ExportBytes {
  QByteArray bytes;
  QString error;  // empty on success
  bool ok() const { return error.isEmpty(); }
};

// Turns a document snapshot into the bytes of one file format. Pure: no state, database or widget.
class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  virtual QString extension() const = 0;  // without the dot
  virtual ExportBytes write(const ExportDocument& document) const = 0;
};

class SubRipWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("srt"); }
  ExportBytes write(const ExportDocument& document) const override;
};

class WebVTTWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("vtt"); }
  ExportBytes write(const ExportDocument& document) const override;
  // The cue settings after the end time for a page position ("" for bottom centre and unknown).
  static QString cueSettings(int32_t position);
};

class TimedTextWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("itt"); }
  // Fails without a usable frame duration in the document's timing.
  ExportBytes write(const ExportDocument& document) const override;
};

class AvidDSWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("txt"); }
  // Fails without a usable frame duration or a valid start timecode.
  ExportBytes write(const ExportDocument& document) const override;
};

// The transcript formats read the document's transcript, not its caption pages.
class PlainTextWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("txt"); }
  ExportBytes write(const ExportDocument& document) const override;
};

class AvidScriptWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("txt"); }
  ExportBytes write(const ExportDocument& document) const override;
};

class DocxWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("docx"); }
  ExportBytes write(const ExportDocument& document) const override;
  // The main part, word/document.xml, on its own: what the package carries.
  static QByteArray documentXml(const ExportTranscript& transcript);
};

class FcpxmlWriter final : public FormatWriter {
 public:
  QString extension() const override { return QStringLiteral("fcpxml"); }
  ExportBytes write(const ExportDocument& document) const override;
};
