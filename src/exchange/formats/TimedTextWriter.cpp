/*
 * Builds a TTML document as a pugixml tree and saves it as UTF-8 bytes. The frame duration is
 * tested first, because each cue time is written as a frame timecode; if it cannot be counted, an
 * error text comes back without bytes. The head defines one style and two regions. Each page with
 * lines then becomes a paragraph that names its region and holds one span, with line breaks
 * between lines and nested spans for styled runs.
 */
#include "exchange/ExportFrame.h"
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FormatWriter.h"

#include "model/QBTimeConversions.h"

#include <pugixml.hpp>

#include <sstream>

namespace {

const char* const kTTMLNamespace = "http://www.w3.org/ns/ttml";

void setAttribute(pugi::xml_node node, const char* name, const QString& value) {
  // pugixml copies the value, so the temporary UTF-8 buffer may end with this statement.
  node.append_attribute(name).set_value(value.toUtf8().constData());
}

// Adds no node when nothing is left to write, so the zero-length gaps between neighbouring runs
// leave no empty text nodes.
void appendText(pugi::xml_node node, const QString& text) {
  const QString kept = exporttext::withoutForbiddenCharacters(text);
  if (!kept.isEmpty()) node.append_child(pugi::node_pcdata).set_value(kept.toUtf8().constData());
}

// A styled line into the page span: plain text directly, bold or italic runs as nested spans.
void appendLine(pugi::xml_node span, const QBStyledText& line) {
  // Sorted on a copy: the line is const, and the walk below needs the runs in ascending order of
  // start.
  QList<QBStyledTextRun> runs = line.runs;
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  // The end of the text written so far. Clamping each run to it keeps overlapping runs from
  // repeating characters: in "abcdef" with runs 0+3 and 2+2, the second is cut to 3..4, so "c" is
  // written once. Runs reaching past the line are cut at its end.
  qsizetype at = 0;
  for (const QBStyledTextRun& run : runs) {
    const qsizetype start = std::clamp<qsizetype>(run.start, at, line.text.size());
    const qsizetype end = std::clamp<qsizetype>(run.start + run.length, start, line.text.size());
    appendText(span, line.text.mid(at, start - at));
    const QString body = line.text.mid(start, end - start);
    if (run.bold || run.italic) {
      pugi::xml_node styled = span.append_child("span");
      if (run.bold) styled.append_attribute("tts:fontWeight").set_value("bold");
      if (run.italic) styled.append_attribute("tts:fontStyle").set_value("italic");
      appendText(styled, body);
    } else {
      appendText(span, body);
    }
    at = end;
  }
  // The rest after the last run, or the whole line when it has no runs.
  appendText(span, line.text.mid(at));
}

QString timecode(int64_t milliseconds, const ExportTiming& timing, uint32_t rate) {
  return qbtime::timecodeFromCMTime(MediaTime::make(milliseconds, 1000), timing.frameDuration, rate, timing.dropFrame,
                                    MediaTime::invalid(), false);
}

}  // namespace

ExportBytes TimedTextWriter::write(const ExportDocument& document) const {
  const ExportTiming& timing = document.timing;
  if (!exporttext::isCountableFrameDuration(timing.frameDuration))
    return {{}, QStringLiteral("The timecode type of the export is not set.")};
  // The same whole rate goes into ttp:frameRate and into each cue time, so the frame numbers agree
  // with the rate the file declares.
  const auto rate = uint32_t(exporttext::wholeFrameRate(timing.frameDuration));
  const QString ns = QString::fromLatin1(kTTMLNamespace);

  pugi::xml_document xml;
  pugi::xml_node declaration = xml.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  declaration.append_attribute("standalone").set_value("yes");

  pugi::xml_node tt = xml.append_child("tt");
  tt.append_attribute("ttp:dropMode").set_value(timing.dropFrame ? "dropNTSC" : "nonDrop");
  setAttribute(tt, "ttp:frameRate", QString::number(rate));
  // Any rate n x 1000/1001 counts with the multiplier, however its duration is written (1001/30000
  // or 100/2997): without it the cues drift against the media.
  tt.append_attribute("ttp:frameRateMultiplier")
      .set_value(ExportFrame::isNTSCFrameDuration(timing.frameDuration) ? "1000 1001" : "1 1");
  tt.append_attribute("ttp:timeBase").set_value("smpte");
  setAttribute(tt, "xml:lang", exporttext::withoutForbiddenCharacters(document.language));
  setAttribute(tt, "xmlns", ns);
  setAttribute(tt, "xmlns:tt", ns);
  setAttribute(tt, "xmlns:tt_extension", ns + QStringLiteral("/extension/"));
  setAttribute(tt, "xmlns:tt_feature", ns + QStringLiteral("/feature/"));
  setAttribute(tt, "xmlns:tt_profile", ns + QStringLiteral("/profile/"));
  setAttribute(tt, "xmlns:ttm", ns + QStringLiteral("#metadata"));
  setAttribute(tt, "xmlns:ttp", ns + QStringLiteral("#parameter"));
  setAttribute(tt, "xmlns:tts", ns + QStringLiteral("#styling"));
  tt.append_attribute("xmlns:xsi").set_value("http://www.w3.org/2001/XMLSchema-instance");

  pugi::xml_node head = tt.append_child("head");
  pugi::xml_node style = head.append_child("styling").append_child("style");
  style.append_attribute("tts:color").set_value("white");
  style.append_attribute("tts:fontFamily").set_value("sansSerif");
  style.append_attribute("tts:fontSize").set_value("100%");
  style.append_attribute("tts:fontStyle").set_value("normal");
  style.append_attribute("tts:fontWeight").set_value("normal");
  style.append_attribute("xml:id").set_value("normal");
  pugi::xml_node layout = head.append_child("layout");
  // The bottom region starts at 85% and is 15% high, so it ends at the lower edge, and "after"
  // sets its text against that edge. The xml:id values are what the body and the paragraphs refer
  // to.
  for (const bool bottom : {true, false}) {
    pugi::xml_node region = layout.append_child("region");
    region.append_attribute("tts:displayAlign").set_value(bottom ? "after" : "before");
    region.append_attribute("tts:extent").set_value("100% 15%");
    region.append_attribute("tts:origin").set_value(bottom ? "0% 85%" : "0% 0%");
    region.append_attribute("tts:textAlign").set_value("center");
    region.append_attribute("xml:id").set_value(bottom ? "bottom" : "top");
  }

  pugi::xml_node body = tt.append_child("body");
  body.append_attribute("style").set_value("normal");
  // A default for the body; each paragraph below names its own region and so overrides it.
  body.append_attribute("region").set_value("bottom");
  pugi::xml_node div = body.append_child("div");
  for (const ExportPage& page : document.pages) {
    const QList<QBStyledText> lines = exporttext::styledLines(page);
    if (lines.isEmpty()) continue;
    pugi::xml_node p = div.append_child("p");
    setAttribute(p, "begin", timecode(page.start, timing, rate));
    setAttribute(p, "end", timecode(page.end, timing, rate));
    // With two regions there is no middle: positions 10 to 12, which WebVTTWriter puts at half
    // height, go to the top here, as does any other value outside 0 to 2.
    const bool bottomRow = page.position >= 0 && page.position <= 2;
    p.append_attribute("region").set_value(bottomRow ? "bottom" : "top");
    pugi::xml_node span = p.append_child("span");
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) span.append_child("br");
      appendLine(span, lines.at(i));
    }
  }

  std::ostringstream out;
  // Raw output adds no indentation or line breaks, which inside the spans would become part of the
  // caption text.
  xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return {QByteArray::fromStdString(out.str()), {}};
}
