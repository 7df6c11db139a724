#pragma once

#include "exchange/ExportDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

// One keyword or rating range of an editor clip: the keyword (a speaker's name; empty for a
// rating), the words it covers joined by single spaces, and its time in the clip's time base.
struct QBExportFCPXRange {
  QString keyword;
  QString note;
  MediaTime start = MediaTime::invalid();
  MediaTime duration = MediaTime::invalid();
};

struct FcpxRanges {
  QList<QBExportFCPXRange> keywordRanges;
  QList<QBExportFCPXRange> ratingRanges;  // runs of favourite words, each inside one speaker range
  QStringList collections;                // speaker names in the order a file manager lists them
};

namespace fcpx {

// The keyword ranges of the speaker ranges (verbatim words): cut at speaker changes and new
// paragraphs, and by `keywordType`: "auto" also at a silence over one second and after pausing or
// stopping punctuation once the note is longer than 20 characters; "sentence" after stopping
// punctuation; anything else nowhere more. Times are `offset` + the words' milliseconds.
FcpxRanges buildRanges(const QList<ExportSpeakerRange>& ranges, const MediaTime& offset, const QString& keywordType);

// The editor's frame-rate class of a rate: 2398, 24, 25, 2997, 30, 50, 5994, 60; 30 for any other.
int convertFps(double rate);

// The editor's name of a video format; "FFVideoFormatRateUndefined" for a combination it lacks.
QString videoFormatName(int width, int height, int rateClass, bool isDV, bool isInterlaced, bool isWidescreenSD);

// The format name of the media a document points at; `timecodeStart` and `timecodeFrameDuration`
// decide a file without video.
QString videoFormatNameForMedia(const ExportMedia& media, const MediaTime& timecodeStart,
                                const MediaTime& timecodeFrameDuration);

}  // namespace fcpx
