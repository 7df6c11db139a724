/*
 * Builds a Word document from a transcript in memory. The transcript is first flattened into
 * styled runs whose text may contain line feeds; the document part then cuts those runs at the
 * line feeds into paragraphs, so until then paragraph structure exists only as characters in the
 * text. Font and size are not written on the runs but come from the styles part. The parts are
 * zipped under fixed names that the content types and relationship strings repeat, so a renamed
 * part has to change in each place. Zipping is the step that reports errors, and its message
 * reaches the caller in the result.
 */
#include "exchange/formats/CaptionText.h"
#include "exchange/formats/FormatWriter.h"
#include "exchange/formats/TranscriptText.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

// A WordprocessingML package of our own: the content types, the package relationships, the main
// document with its relationships and the styles that make Helvetica the body font. Each "\n" of
// the text ends a paragraph, runs keep their spaces, sizes are in half-points and page measures in
// twentieths of a point.

namespace {

const char* const kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kBodyFont = "Helvetica";

// One run of the text: what Word calls a run, with the marks that can differ between runs.
struct Run {
  QString text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<QBColor> color;
};

// A run of plain text.
Run plain(QString text) {
  Run run;
  run.text = std::move(text);
  return run;
}

// The marks of each character of a range's paragraph, merged into runs where they agree.
struct ParagraphMarks {
  std::vector<uint8_t> bold, italic, underline;
  void resize(qsizetype size) {
    bold.resize(size_t(size));
    italic.resize(size_t(size));
    underline.resize(size_t(size));
  }
  // Covers `from` up to but not including `to`. resize() has to come first, as the write is by
  // plain index.
  static void mark(std::vector<uint8_t>& marks, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) marks[size_t(i)] = 1;
  }
};

// Closes a run wherever a mark changes. The loop goes one step past the last character so that the
// end of the text closes the last run, and the size test comes first to keep that step from
// reading the marks out of range. With "ab cd" and bold on 3 to 5, i = 3 emits "ab " and i = 5
// emits "cd" in bold. An empty text adds nothing.
void appendParagraphRuns(const QString& text, const ParagraphMarks& marks, std::vector<Run>* runs) {
  qsizetype from = 0;
  for (qsizetype i = 1; i <= text.size(); ++i) {
    const size_t a = size_t(from), b = size_t(i);
    if (i < text.size() && marks.bold[a] == marks.bold[b] && marks.italic[a] == marks.italic[b] &&
        marks.underline[a] == marks.underline[b]) {
      continue;
    }
    runs->push_back({text.mid(from, i - from), marks.bold[a] != 0, marks.italic[a] != 0, marks.underline[a] != 0, {}});
    from = i;
  }
}

// The transcript as runs: per speaker range the name line, then the words with " " before a
// paragraph break and the stamp after it; favourites underlined, runs of them under one line.
std::vector<Run> transcriptRuns(const ExportTranscript& transcript) {
  std::vector<Run> runs;
  bool empty = true;
  for (const ExportSpeakerRange& range : transcript.ranges) {
    if (!empty) runs.push_back(plain(QStringLiteral("\n\n")));
    runs.push_back({range.speakerName, true, false, false, range.speakerColor});
    if (transcript.timestamps == ExportTimestamps::ChangeOfSpeaker) {
      runs.push_back(plain(QStringLiteral(" [%1]").arg(exporttext::timeText(transcript, range.start))));
    }
    runs.push_back(plain(QStringLiteral("\n")));
    empty = false;
    if (range.words.isEmpty()) continue;

    QString paragraph;
    exporttext::SentenceTail tail;
    struct Span {
      qsizetype from, to;
    };
    std::vector<Span> underlines;
    std::vector<std::pair<Span, const ExportWord*>> styled;
    bool previousFavorite = false;
    for (const ExportWord& word : range.words) {
      // Asked before the separator is added, while the text still ends with the previous word. The
      // first word of a range counts as a sentence start.
      const bool opensSentence = paragraph.isEmpty() || tail.endsSentence(paragraph);
      if (!paragraph.isEmpty()) {
        paragraph += QLatin1Char(' ');
        if (word.newParagraph) paragraph += QStringLiteral("\n\n");
      }
      bool stamped = false;
      if (transcript.timestamps == ExportTimestamps::StartOfSentence && opensSentence) {
        paragraph += QStringLiteral("[%1] ").arg(exporttext::timeText(transcript, word.start));
        stamped = true;
      }
      // Measured after the separator and the stamp, so the marks cover the word alone.
      const Span span{paragraph.size(), paragraph.size() + word.text.size()};
      paragraph += word.text;
      tail.appended(paragraph, span.from, word.text);
      // Bold and italic spans are not joined across words: two bold words "big dog" give the runs
      // "big", " " and "dog", and the space between them is not bold.
      if (word.bold || word.italic) styled.push_back({span, &word});
      if (word.favorite) {
        // Consecutive favourites extend the last span, so the space between is underlined too:
        // "big" at 0 to 3 and "dog" at 4 to 7 become one span 0 to 7. A stamp in between starts a
        // new span, which keeps the stamp itself free of underline.
        if (previousFavorite && !stamped && !underlines.empty()) {
          underlines.back().to = span.to;
        } else {
          underlines.push_back(span);
        }
      }
      previousFavorite = word.favorite;
    }
    ParagraphMarks marks;
    marks.resize(paragraph.size());
    for (const Span& span : underlines) ParagraphMarks::mark(marks.underline, span.from, span.to);
    for (const auto& [span, word] : styled) {
      if (word->bold) ParagraphMarks::mark(marks.bold, span.from, span.to);
      if (word->italic) ParagraphMarks::mark(marks.italic, span.from, span.to);
    }
    appendParagraphRuns(paragraph, marks, &runs);
  }
  return runs;
}

// Six upper-case hex digits, red first. Components are clamped to 0 to 1 before scaling, so each
// fits two digits: 0.5 gives 127.5, rounded to 128, "80"; 0.02 gives 5, padded to "05".
QString hexColor(const QBColor& color) {
  const auto component = [](double value) { return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
  return QStringLiteral("%1%2%3")
      .arg(component(color.red), 2, 16, QLatin1Char('0'))
      .arg(component(color.green), 2, 16, QLatin1Char('0'))
      .arg(component(color.blue), 2, 16, QLatin1Char('0'))
      .toUpper();
}

// Does not filter characters, so it suits values made of digits and hex colours, as the callers
// here pass.
void setValue(pugi::xml_node node, const char* name, const QString& value) {
  node.append_attribute(name).set_value(value.toUtf8().constData());
}

void appendRun(pugi::xml_node paragraph, const Run& run, const QString& text) {
  pugi::xml_node r = paragraph.append_child("w:r");
  if (run.bold || run.italic || run.underline || run.color) {
    pugi::xml_node properties = r.append_child("w:rPr");
    // In the order the schema gives them.
    if (run.bold) properties.append_child("w:b");
    if (run.italic) properties.append_child("w:i");
    if (run.color) setValue(properties.append_child("w:color"), "w:val", hexColor(*run.color));
    if (run.underline) properties.append_child("w:u").append_attribute("w:val").set_value("single");
  }
  pugi::xml_node t = r.append_child("w:t");
  // Without this Word trims spaces at the ends of a text element, and runs that hold just the
  // space between two words would vanish.
  t.append_attribute("xml:space").set_value("preserve");
  t.text().set(exporttext::withoutForbiddenCharacters(text).toUtf8().constData());
}

pugi::xml_document partDocument(const char* rootName, const char* ns, const char* nsAttribute = "xmlns") {
  pugi::xml_document xml;
  pugi::xml_node declaration = xml.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  declaration.append_attribute("standalone").set_value("yes");
  xml.append_child(rootName).append_attribute(nsAttribute).set_value(ns);
  return xml;
}

QByteArray serialise(const pugi::xml_document& xml) {
  std::ostringstream out;
  xml.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return QByteArray::fromStdString(out.str());
}

// The size is rounded to whole half-points: 12 gives "24", 12.25 gives "25". Font and size go into
// both the document defaults and the default paragraph style, because the runs name neither.
QByteArray stylesXml(double textSize) {
  pugi::xml_document xml = partDocument("w:styles", kWordNamespace, "xmlns:w");
  const QString halfPoints = QString::number(std::lround(textSize * 2));
  const auto bodyProperties = [&](pugi::xml_node rPr) {
    pugi::xml_node fonts = rPr.append_child("w:rFonts");
    for (const char* which : {"w:ascii", "w:hAnsi", "w:eastAsia", "w:cs"}) fonts.append_attribute(which).set_value(kBodyFont);
    setValue(rPr.append_child("w:sz"), "w:val", halfPoints);
    setValue(rPr.append_child("w:szCs"), "w:val", halfPoints);
  };
  pugi::xml_node styles = xml.document_element();
  bodyProperties(styles.append_child("w:docDefaults").append_child("w:rPrDefault").append_child("w:rPr"));
  pugi::xml_node normal = styles.append_child("w:style");
  normal.append_attribute("w:type").set_value("paragraph");
  normal.append_attribute("w:default").set_value("1");
  normal.append_attribute("w:styleId").set_value("Normal");
  normal.append_child("w:name").append_attribute("w:val").set_value("Normal");
  bodyProperties(normal.append_child("w:rPr"));
  return serialise(xml);
}

// Each part needs a type here: the two defaults go by extension, the overrides by absolute part
// name, which must match the entry names in write() with a leading slash.
const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";
const char* const kPackageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
// The target is relative to the word folder, so it resolves to word/styles.xml. Without this link
// Word would not apply the styles.
const char* const kDocumentRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// A fixed entry time, so the same transcript gives the same bytes (a day after the format's
// first date, safe from any time zone).
constexpr time_t kEntryTime = 315619200;  // 1980-01-02 00:00 UTC

struct ZipSourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Zips the parts in memory, deflated. Returns the archive's bytes, or sets `error`.
QByteArray zipParts(const std::vector<std::pair<const char*, QByteArray>>& parts, QString* error) {
  zip_error_t zipError;
  zip_error_init(&zipError);
  std::unique_ptr<zip_source_t, ZipSourceDeleter> buffer(zip_source_buffer_create(nullptr, 0, 0, &zipError));
  // On success the archive owns the reference passed in, which is why another is taken below. On
  // failure it stays with `buffer`.
  zip_t* archive = buffer ? zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zipError) : nullptr;
  if (!archive) {
    *error = QString::fromUtf8(zip_error_strerror(&zipError));
    zip_error_fini(&zipError);
    return {};
  }
  zip_error_fini(&zipError);
  // The archive takes a reference on close; ours keeps the written bytes readable after it.
  zip_source_keep(buffer.get());
  // The bytes are not copied (the last argument leaves them with the caller) and are read when the
  // archive closes, so `parts` must live until then.
  for (const auto& [name, bytes] : parts) {
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t index = source ? zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // Once zip_file_add succeeds the archive owns the source; only after a failure must it be
      // released here.
      if (source) zip_source_free(source);
      *error = QString::fromUtf8(zip_strerror(archive));
      zip_discard(archive);
      return {};
    }
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
    zip_file_set_mtime(archive, zip_uint64_t(index), kEntryTime, 0);
  }
  // Compression and writing happen here. When closing fails the archive is still open and has to
  // be discarded, after its message has been copied.
  if (zip_close(archive) != 0) {
    *error = QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    return {};
  }
  // The archive is gone now; the finished bytes are read back through the kept reference, which
  // must be opened first.
  zip_stat_t stat;
  QByteArray out;
  if (zip_source_stat(buffer.get(), &stat) != 0 || zip_source_open(buffer.get()) != 0) {
    *error = QString::fromUtf8(zip_error_strerror(zip_source_error(buffer.get())));
    return {};
  }
  out.resize(qsizetype(stat.size));
  const zip_int64_t read = zip_source_read(buffer.get(), out.data(), stat.size);
  zip_source_close(buffer.get());
  if (read != zip_int64_t(stat.size)) {
    *error = QString::fromUtf8(zip_error_strerror(zip_source_error(buffer.get())));
    return {};
  }
  return out;
}

}  // namespace

// Starts with one open paragraph, and each line feed opens the next, so runs on the same line land
// in the same paragraph. Pieces of a split run keep its marks.
QByteArray DocxWriter::documentXml(const ExportTranscript& transcript) {
  pugi::xml_document xml = partDocument("w:document", kWordNamespace, "xmlns:w");
  pugi::xml_node body = xml.document_element().append_child("w:body");
  pugi::xml_node paragraph = body.append_child("w:p");
  for (const Run& run : transcriptRuns(transcript)) {
    qsizetype from = 0;
    // For a run of two line feeds the pieces around them are empty and add no run, but each feed
    // opens a paragraph, which leaves one blank. A length of -1 takes the rest after the last
    // feed.
    for (;;) {
      const qsizetype lineFeed = run.text.indexOf(QLatin1Char('\n'), from);
      const QString piece = run.text.mid(from, lineFeed < 0 ? -1 : lineFeed - from);
      if (!piece.isEmpty()) appendRun(paragraph, run, piece);
      if (lineFeed < 0) break;
      paragraph = body.append_child("w:p");
      from = lineFeed + 1;
    }
  }
  // Section properties must be the last child of the body.
  pugi::xml_node section = body.append_child("w:sectPr");
  pugi::xml_node size = section.append_child("w:pgSz");
  // Paper is in points: a width of 612 becomes 12240.
  setValue(size, "w:w", QString::number(std::lround(transcript.paper.width * 20)));
  setValue(size, "w:h", QString::number(std::lround(transcript.paper.height * 20)));
  pugi::xml_node margins = section.append_child("w:pgMar");
  for (const char* side : {"w:top", "w:right", "w:bottom", "w:left"}) margins.append_attribute(side).set_value("1440");
  margins.append_attribute("w:header").set_value("720");
  margins.append_attribute("w:footer").set_value("720");
  margins.append_attribute("w:gutter").set_value("0");
  return serialise(xml);
}

ExportBytes DocxWriter::write(const ExportDocument& document) const {
  QString error;
  // The temporary byte arrays live until this full statement ends, which covers the zip_close
  // inside zipParts that reads them. `error` stays empty on success, and that is what ok() tests.
  const QByteArray bytes = zipParts({{"[Content_Types].xml", QByteArray(kContentTypes)},
                                     {"_rels/.rels", QByteArray(kPackageRelationships)},
                                     {"word/_rels/document.xml.rels", QByteArray(kDocumentRelationships)},
                                     {"word/document.xml", documentXml(document.transcript)},
                                     {"word/styles.xml", stylesXml(document.transcript.textSize)}},
                                    &error);
  return {bytes, error};
}
