/*
 * Writes a transcript as FCPXML for a video editor: one clip pointing at the media, with the
 * speakers' words as keyword ranges and runs of favourites as ratings. buildRanges does the
 * cutting, and the writer turns its result into elements after declaring the format and the asset
 * that the clip refers to by id. There is no failure path here: the error is left empty.
 */
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FcpxRanges.h"
#include "exchange/formats/FormatWriter.h"

#include "model/QBTimeConversions.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

// Values taken from the document go through here to be filtered; fixed literals can be set on the
// node directly.
void setAttribute(pugi::xml_node node, const char* name, const QString& value) {
  node.append_attribute(name).set_value(exporttext::withoutForbiddenCharacters(value).toUtf8().constData());
}

void setTimes(pugi::xml_node node, const QBExportFCPXRange& range) {
  setAttribute(node, "start", qbtime::convertToStringTime(range.start));
  setAttribute(node, "duration", qbtime::convertToStringTime(range.duration));
}

}  // namespace

ExportBytes FcpxmlWriter::write(const ExportDocument& document) const {
  const ExportTranscript& transcript = document.transcript;
  const ExportMedia& media = transcript.media;
  // An invalid start timecode counts as zero, matching the "0s" written as the asset's start, so
  // ranges and asset share one time base.
  const MediaTime offset = document.timecodeStart.isValid() ? document.timecodeStart : MediaTime::zero();
  const FcpxRanges ranges = fcpx::buildRanges(transcript.ranges, offset, transcript.keywordType);

  pugi::xml_document xml;
  pugi::xml_node declaration = xml.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  declaration.append_attribute("standalone").set_value("no");
  // The doctype has to stand between the declaration and the root element, and it names that root.
  xml.append_child(pugi::node_doctype).set_value("fcpxml");

  pugi::xml_node root = xml.append_child("fcpxml");
  root.append_attribute("version").set_value("1.6");
  pugi::xml_node resources = root.append_child("resources");
  pugi::xml_node format = resources.append_child("format");
  // The asset and the clip refer to r1, and the clip to r2, so an id must change together with its
  // references.
  format.append_attribute("id").set_value("r1");
  setAttribute(format, "name",
               fcpx::videoFormatNameForMedia(media, document.timecodeStart, transcript.timecode.frameDuration));
  pugi::xml_node asset = resources.append_child("asset");
  const bool hasDuration = media.duration.isNumeric();
  setAttribute(asset, "duration", hasDuration ? qbtime::convertToStringTime(media.duration) : QStringLiteral("0s"));
  asset.append_attribute("id").set_value("r2");
  setAttribute(asset, "name", media.clipName);
  setAttribute(asset, "src", media.url);
  setAttribute(asset, "start", document.timecodeStart.isValid() ? qbtime::convertToStringTime(document.timecodeStart)
                                                                : QStringLiteral("0s"));
  asset.append_attribute("format").set_value("r1");

  pugi::xml_node event = root.append_child("library").append_child("event");
  setAttribute(event, "name", document.productName);
  pugi::xml_node clip = event.append_child("asset-clip");
  setAttribute(clip, "name", media.clipName);
  clip.append_attribute("format").set_value("r1");
  clip.append_attribute("ref").set_value("r2");
  // Leaves out only the keywords; the ratings and the speaker collections below are still written.
  if (!transcript.favoriteRangesOnly) {
    for (const QBExportFCPXRange& range : ranges.keywordRanges) {
      pugi::xml_node keyword = clip.append_child("keyword");
      setTimes(keyword, range);
      setAttribute(keyword, "value", range.keyword);
      setAttribute(keyword, "note", range.note);
    }
  }
  for (const QBExportFCPXRange& range : ranges.ratingRanges) {
    pugi::xml_node rating = clip.append_child("rating");
    setTimes(rating, range);
    setAttribute(rating, "note", range.note);
    rating.append_attribute("value").set_value("favorite");
  }
  // Collections belong to the event, beside the clip rather than inside it.
  for (const QString& name : ranges.collections) setAttribute(event.append_child("keyword-collection"), "name", name);

  std::ostringstream out;
  xml.save(out, "    ", pugi::format_indent, pugi::encoding_utf8);
  return {QByteArray::fromStdString(out.str()), {}};
}
