#pragma once

#include "model/MediaTime.h"
#include "model/QBColor.h"
#include "model/QBStyledText.h"
#include "model/QBTimeConversions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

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

// One transcript word as the transcript writers see it: the text is the clean or the verbatim
// form, as the export asked.
struct ExportWord {
  QString text;
  int64_t start = 0;  // media milliseconds
  int64_t end = 0;
  bool newParagraph = false;
  bool bold = false;
  bool italic = false;
  bool favorite = false;
};

// One speaker range with its words (start <= word start < the next range's start).
struct ExportSpeakerRange {
  QString speakerName;
  std::optional<QBColor> speakerColor;  // none for a colour name outside the palette
  int64_t start = 0;
  QList<ExportWord> words;
};

// Where the plain-text and Word exports put time stamps.
enum class ExportTimestamps { None, ChangeOfSpeaker, StartOfSentence };

// The paper of the shared print settings, in points.
struct ExportPaper {
  double width = 612;
  double height = 792;
};

// The media the FCPXML document points at, probed on the main thread.
struct ExportMedia {
  QString url;       // the first media file's URL text, fully percent-encoded; empty without one
  QString clipName;  // its decoded file name without extension
  MediaTime duration = MediaTime::invalid();
  bool hasVideo = false;
  // Of the first video track: encoded size, interlaced field order, DV format name, pixel aspect.
  int width = 0;
  int height = 0;
  bool interlaced = false;
  QString dvFormatName;
  double pixelAspectRatio = 1;
  double nominalFrameRate = 0;
};

// The transcript side of a snapshot, for the transcript formats.
struct ExportTranscript {
  QList<ExportSpeakerRange> ranges;
  ExportTimestamps timestamps = ExportTimestamps::None;
  bool useTimecode = false;  // time stamps count from the start timecode
  QBTimecodeFields timecode;
  double textSize = 12;  // Word body and speaker size, points
  double lineFragmentPadding = 0;  // the printed text's inset from its column's left edge
  ExportPaper paper;
  // FCPXML: "auto", "sentence", anything else cuts only at paragraphs and speakers.
  QString keywordType = QStringLiteral("auto");
  bool favoriteRangesOnly = false;
  ExportMedia media;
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
  ExportTranscript transcript;
};
