#pragma once

#include "model/MediaTime.h"
#include "model/QBStyledText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// One caption page as the writers see it, copied from the caption engine on the main thread.
struct ExportPage {
  int64_t start = 0;  // media milliseconds
  int64_t end = 0;
  int32_t position = 1;         // QBCaptionPosition
  QStringList lines;            // plain assembled text of each line
  QList<QBStyledText> styled;   // the same lines with their bold and italic runs
};

// The timing that the timecode-based writers count frames in.
struct ExportTiming {
  MediaTime frameDuration = MediaTime::invalid();  // usable (qbtime::isUsableFrameDuration) when settled
  bool dropFrame = false;
};

// A value snapshot of everything an export writes: made on the main thread, then handed to a
// writer that touches no state, database or widget.
struct ExportDocument {
  QString fileName;
  QString language;                                // language code of the open file
  MediaTime timecodeStart = MediaTime::invalid();  // the file's start timecode, when valid
  bool subRipTimecodeMode = false;                 // add the start timecode to SubRip times
  bool subRipStyling = false;                      // bold and italic tags in SubRip
  ExportTiming timing;                             // Timed Text and Avid DS
  QString productName = QStringLiteral("Nivora");
  QString websiteHost;  // Avid DS header; empty ends the header after the product name
  QList<ExportPage> pages;
};
