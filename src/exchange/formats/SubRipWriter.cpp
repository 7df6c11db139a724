#include "exchange/formats/FormatWriter.h"

ExportBytes SubRipWriter::write(const ExportDocument&) const { return {QByteArray("\n"), {}}; }
ExportBytes WebVTTWriter::write(const ExportDocument&) const { return {QByteArray("WEBVTT\n"), {}}; }
QString WebVTTWriter::cueSettings(int32_t) { return {}; }
