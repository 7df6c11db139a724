#pragma once

#include "exchange/ExportDocument.h"

#include <QList>
#include <QString>

#include <functional>

// The caption text shared by the subtitle writers.
namespace exporttext {

// A caption line as the cue formats can carry it: a line break inside the line becomes a space
// (each break character one space, so styled runs keep their offsets). A line left blank would end
// a cue early in every cue format, so callers leave such lines out.
QString flattenLine(const QString& line);
bool isBlankLine(const QString& line);

// The page's lines that carry text, plain or styled, flattened. Empty for a page without text,
// which the writers skip (cue numbers stay consecutive).
QStringList plainLines(const ExportPage& page);
QList<QBStyledText> styledLines(const ExportPage& page);

// A styled line written run by run: a bold run opens with "<b>", an italic run is wrapped in
// "<i>" "</i>", a bold run closes with "</b>"; text outside the runs is written bare. `escape`
// is applied to the text only, never to the tags.
QString taggedLine(const QBStyledText& line, const std::function<QString(const QString&)>& escape = {});

// The rounded whole frame rate of a usable frame duration (half away from zero).
int64_t wholeFrameRate(const MediaTime& frameDuration);
// A usable positive frame duration: the only kind a timecode export may count in.
bool isCountableFrameDuration(const MediaTime& frameDuration);

// XML 1.0 has no form for C0 controls other than tab, line feed and carriage return, lone
// surrogates, U+FFFE and U+FFFF, not even as character references: the XML writers leave them out.
QString withoutForbiddenCharacters(const QString& text);

}  // namespace exporttext
