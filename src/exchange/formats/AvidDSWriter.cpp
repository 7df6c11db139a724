#include "exchange/formats/FormatWriter.h"

ExportBytes AvidDSWriter::write(const ExportDocument&) const { return {{}, QStringLiteral("not built yet")}; }
