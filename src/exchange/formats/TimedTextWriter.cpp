#include "exchange/formats/FormatWriter.h"

ExportBytes TimedTextWriter::write(const ExportDocument&) const { return {{}, QStringLiteral("not built yet")}; }
