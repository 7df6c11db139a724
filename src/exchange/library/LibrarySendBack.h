#pragma once

#include "exchange/ExportDocument.h"
#include "exchange/formats/FcpxRanges.h"
#include "exchange/library/FcpxDocument.h"
#include "platform/clouddb/Database.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// Returning a dropped library to the editor: the status keywords rewritten, the transcripts written
// into their clips as keyword and rating elements, and the document cut down to what was sent.
// Pure edits of the document; the controller reads the transcripts and sends the result.
namespace sendback {

// The stored transcript of one file as its speaker ranges with their words. Words without a
// "name" and deleted records are dropped; a speaker without a name reads "Unknown". A range takes
// the words from its start up to the next kept range's start; a range whose speaker is gone is
// left out but still ends the one before it.
QList<ExportSpeakerRange> speakerRangesFromRecords(const clouddb::Snapshot& words, const clouddb::Snapshot& speakers,
                                                   const clouddb::Snapshot& speakerRanges);

// The speaker names of the ranges in the order they are first used.
QStringList speakerNamesInOrder(const QList<ExportSpeakerRange>& ranges);

// Writes the ranges into the clip: keyword elements (start, duration, value, note) unless
// `favoritesOnly`, then rating elements (start, duration, note, value "favorite"). Each kind goes
// in at the index of its reference element taken once, so the new elements stand before the
// reference in the reverse of their order; without a reference they are appended in order.
void writeRanges(pugi::xml_node clip, const FcpxRanges& ranges, bool favoritesOnly);

// A submitted clip: every "QB Pending" in its direct keywords reads "QB Processing". False when the
// clip has no such keyword (it is then left as it is).
bool markSubmitted(pugi::xml_node clip);

// An export clip: a keyword reading just "QB Processing" is removed, any other loses that part of
// its ", "-separated list. False when the clip had no such keyword.
bool removeProcessing(pugi::xml_node clip);

// Cuts the document down to what is sent back: auditions and projects, event clips in neither set,
// resources nobody sent uses (compared as values; none removed when `usedIds` is empty), and events
// left empty or holding only keyword collections go; a library gets its "library location" import
// option as the root's first child.
void trimForSending(XmlDocument& document, const std::vector<XmlElementPtr>& toImport,
                    const std::vector<XmlElementPtr>& toExport, const QSet<QString>& usedIds);

// The document as the editor reads it, without characters XML 1.0 cannot carry.
QByteArray render(const XmlDocument& document);

}  // namespace sendback
