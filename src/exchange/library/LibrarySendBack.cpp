/*
 * Prepares a library document for its return to the editor by changing its tree in place. One part
 * joins stored word, speaker and range records by start time into speaker ranges; another writes
 * timed ranges into a clip as keyword and rating elements; two more advance or strip the status
 * keyword. Trimming matches clips by node, so its two sets must hold elements of the same
 * document. Rendering copies the tree out as bytes, so edits made after it are not in the result.
 */
#include "exchange/library/LibrarySendBack.h"

#include "exchange/formats/CaptionText.h"
#include "exchange/library/LibraryDrop.h"
#include "model/QBTimeConversions.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <limits>

namespace sendback {

namespace {

struct RangeRecord {
  int64_t start = 0;
  QString speakerUuid;
};

bool isDeleted(const clouddb::Snapshot& record) { return record.childSnapshot(QStringLiteral("deleted")).boolValue(); }

QString withoutForbidden(const QString& text) { return exporttext::withoutForbiddenCharacters(text); }

// Inserts new children at one child index taken once (before `reference`, so each new one goes in
// front of the ones made before it), or appends them in order without a reference.
class Inserter {
 public:
  // A null `before_` can mean two things: there is no reference, or the reference is the first
  // child. `atStart_` tells them apart, so the second case prepends instead of appending.
  Inserter(pugi::xml_node parent, pugi::xml_node reference)
      : parent_(parent), before_(reference ? reference.previous_sibling() : pugi::xml_node()), atStart_(reference && !before_) {}
  // `before_` never moves, which is what reverses the order: with children A, R and reference R,
  // adding K1 and then K2 gives A, K2, K1, R.
  pugi::xml_node add(const char* name) {
    if (atStart_) return parent_.prepend_child(name);
    if (before_) return parent_.insert_child_after(name, before_);
    return parent_.append_child(name);
  }

 private:
  pugi::xml_node parent_;
  pugi::xml_node before_;
  bool atStart_;
};

// Gives a null node, which tests false, when the parent has no such child; writeRanges relies on
// that to pick a fallback.
pugi::xml_node lastChild(pugi::xml_node parent, const char* name) {
  pugi::xml_node found;
  for (pugi::xml_node child : parent.children(name)) found = child;
  return found;
}

// Appends without looking for an existing attribute, so it suits freshly made elements; a second
// call with the same name would leave a duplicate. The order of calls is the order in the output.
void setAttribute(pugi::xml_node node, const char* name, const QString& value) {
  node.append_attribute(name).set_value(withoutForbidden(value).toUtf8().constData());
}

// A new element of a range with its time attributes first, as the editor lists them.
pugi::xml_node addTimed(Inserter& inserter, const char* name, const QBExportFCPXRange& range) {
  const pugi::xml_node node = inserter.add(name);
  setAttribute(node, "start", qbtime::convertToStringTime(range.start));
  setAttribute(node, "duration", qbtime::convertToStringTime(range.duration));
  return node;
}

// The direct keyword children whose value contains `marker`.
std::vector<pugi::xml_node> markedKeywords(pugi::xml_node clip, const char* marker) {
  // Gathered into a list first, so a caller can remove or rewrite keywords without disturbing the
  // walk over the clip's children.
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node keyword : clip.children("keyword")) {
    if (std::strstr(keyword.attribute("value").value(), marker)) out.push_back(keyword);
  }
  return out;
}

// Compares node identity, not content: two clips with equal attributes are still different. Null
// entries are skipped.
bool isIn(const std::vector<XmlElementPtr>& set, pugi::xml_node node) {
  return std::any_of(set.begin(), set.end(), [&](const XmlElementPtr& e) { return e && e->node() == node; });
}

bool onlyKeywordCollections(pugi::xml_node event) {
  bool onlyCollections = true;
  struct Walker : pugi::xml_tree_walker {
    bool* only;
    bool for_each(pugi::xml_node& node) override {
      // The walk covers descendants at every depth but not the event itself. Text and comments
      // don't count, and an event without children passes.
      if (node.type() == pugi::node_element && std::strcmp(node.name(), "keyword-collection") != 0) {
        *only = false;
        return false;
      }
      return true;
    }
  } walker;
  walker.only = &onlyCollections;
  event.traverse(walker);
  return onlyCollections;
}

}  // namespace

QList<ExportSpeakerRange> speakerRangesFromRecords(const clouddb::Snapshot& words, const clouddb::Snapshot& speakers,
                                                   const clouddb::Snapshot& speakerRanges) {
  QList<ExportWord> keptWords;
  for (const clouddb::Snapshot& record : words.children()) {
    if (!record.hasChild(QStringLiteral("name")) || isDeleted(record)) continue;
    ExportWord word;
    word.text = record.childSnapshot(QStringLiteral("name")).stringValue();
    word.start = record.childSnapshot(QStringLiteral("start")).intValue();
    word.end = record.childSnapshot(QStringLiteral("end")).intValue();
    word.favorite = record.childSnapshot(QStringLiteral("favorite")).boolValue();
    word.newParagraph = record.childSnapshot(QStringLiteral("new_paragraph")).boolValue();
    keptWords << word;
  }
  // Stable, so words with the same start keep their record order.
  std::stable_sort(keptWords.begin(), keptWords.end(),
                   [](const ExportWord& a, const ExportWord& b) { return a.start < b.start; });

  QHash<QString, QString> speakerNames;  // uuid → name, kept speakers only
  for (const clouddb::Snapshot& record : speakers.children()) {
    if (isDeleted(record)) continue;
    QString name = record.childSnapshot(QStringLiteral("name")).stringValue();
    // Done while building the map, so a kept speaker without a name still counts as found below;
    // only a missing or deleted one drops its range.
    if (name.isEmpty()) name = QStringLiteral("Unknown");
    speakerNames.insert(record.key(), name);
  }

  QList<RangeRecord> keptRanges;
  for (const clouddb::Snapshot& record : speakerRanges.children()) {
    if (isDeleted(record)) continue;
    keptRanges << RangeRecord{record.childSnapshot(QStringLiteral("start")).intValue(),
                              record.childSnapshot(QStringLiteral("speaker")).stringValue()};
  }
  std::stable_sort(keptRanges.begin(), keptRanges.end(),
                   [](const RangeRecord& a, const RangeRecord& b) { return a.start < b.start; });

  QList<ExportSpeakerRange> out;
  for (qsizetype i = 0; i < keptRanges.size(); ++i) {
    const RangeRecord& range = keptRanges.at(i);
    const auto speaker = speakerNames.constFind(range.speakerUuid);
    if (speaker == speakerNames.constEnd()) continue;
    // Taken from the next kept range even if that one's speaker is gone. With ranges at 0, 500 and
    // 900 and no speaker for the second, a word at 600 goes into no range. The last range is
    // open-ended, and of two ranges with equal starts the first gets no words.
    const int64_t end = i + 1 < keptRanges.size() ? keptRanges.at(i + 1).start : std::numeric_limits<int64_t>::max();
    ExportSpeakerRange exported;
    exported.speakerName = *speaker;
    exported.start = range.start;
    for (const ExportWord& word : keptWords) {
      // Tests only the word's start, so a word running past the boundary stays whole in the range
      // where it begins. Words before the first range are left out.
      if (word.start >= range.start && word.start < end) exported.words << word;
    }
    out << exported;
  }
  return out;
}

QStringList speakerNamesInOrder(const QList<ExportSpeakerRange>& ranges) {
  QStringList names;
  for (const ExportSpeakerRange& range : ranges) {
    // Compares names, not speakers: A, B, A gives A, B, and two unnamed speakers share one
    // "Unknown".
    if (!names.contains(range.speakerName)) names << range.speakerName;
  }
  return names;
}

void writeRanges(pugi::xml_node clip, const FcpxRanges& ranges, bool favoritesOnly) {
  if (!favoritesOnly && !ranges.keywordRanges.isEmpty()) {
    pugi::xml_node reference = lastChild(clip, "keyword");
    // Without a keyword, the first of these kinds the clip has, in this order of preference.
    for (const char* name : {"audio-channel-source", "sync-source", "filter-video", "filter-video-mask",
                             "filter-audio", "metadata"}) {
      if (reference) break;
      reference = clip.child(name);
    }
    Inserter inserter(clip, reference);
    for (const QBExportFCPXRange& range : ranges.keywordRanges) {
      const pugi::xml_node keyword = addTimed(inserter, "keyword", range);
      setAttribute(keyword, "value", range.keyword);
      setAttribute(keyword, "note", range.note);
    }
  }
  if (!ranges.ratingRanges.isEmpty()) {
    pugi::xml_node reference = lastChild(clip, "rating");
    // Looked up after the keywords are written, so it can find one just added; new ratings then
    // stand in front of the first keyword.
    if (!reference) reference = clip.child("keyword");
    Inserter inserter(clip, reference);
    for (const QBExportFCPXRange& range : ranges.ratingRanges) {
      const pugi::xml_node rating = addTimed(inserter, "rating", range);
      setAttribute(rating, "note", range.note);
      setAttribute(rating, "value", QStringLiteral("favorite"));
    }
  }
}

bool markSubmitted(pugi::xml_node clip) {
  const std::vector<pugi::xml_node> keywords = markedKeywords(clip, librarydrop::kPendingKeyword);
  for (pugi::xml_node keyword : keywords) {
    QString value = fcpxml::text(keyword, "value");
    // Replaces inside the value, so other entries stay: "Interview, QB Pending" becomes
    // "Interview, QB Processing".
    value.replace(QLatin1String(librarydrop::kPendingKeyword), QLatin1String(librarydrop::kProcessingKeyword));
    keyword.attribute("value").set_value(value.toUtf8().constData());
  }
  return !keywords.empty();
}

bool removeProcessing(pugi::xml_node clip) {
  const std::vector<pugi::xml_node> keywords = markedKeywords(clip, librarydrop::kProcessingKeyword);
  const QString processing = QLatin1String(librarydrop::kProcessingKeyword);
  for (pugi::xml_node keyword : keywords) {
    const QString value = fcpxml::text(keyword, "value");
    if (value == processing) {
      clip.remove_child(keyword);
      continue;
    }
    // Drops the entry along with its separator: "Interview, QB Processing" becomes "Interview".
    QStringList parts = value.split(QStringLiteral(", "));
    parts.removeAll(processing);
    keyword.attribute("value").set_value(parts.join(QStringLiteral(", ")).toUtf8().constData());
  }
  return !keywords.empty();
}

void trimForSending(XmlDocument& document, const std::vector<XmlElementPtr>& toImport,
                    const std::vector<XmlElementPtr>& toExport, const QSet<QString>& usedIds) {
  pugi::xml_node root = document.root();
  pugi::xml_node library = root.child("library");
  for (pugi::xml_node event : library.children("event")) {
    // Removing a node destroys it, so nodes are collected during the loop and removed after it.
    std::vector<pugi::xml_node> leaving;
    for (pugi::xml_node child : event.children()) {
      const char* name = child.name();
      const auto is = [&](const char* kind) { return std::strcmp(name, kind) == 0; };
      if (is("audition") || is("project")) {
        leaving.push_back(child);
      } else if ((is("asset-clip") || is("clip") || is("mc-clip") || is("ref-clip") || is("sync-clip")) &&
                 !isIn(toImport, child) && !isIn(toExport, child)) {
        leaving.push_back(child);
      }
    }
    for (pugi::xml_node child : leaving) event.remove_child(child);
  }

  if (!usedIds.isEmpty()) {
    pugi::xml_node resources = root.child("resources");
    std::vector<pugi::xml_node> unused;
    for (pugi::xml_node resource : resources.children()) {
      const char* name = resource.name();
      // Resources of other kinds stay, whether or not their id is used.
      const bool filtered = std::strcmp(name, "asset") == 0 || std::strcmp(name, "effect") == 0 ||
                            std::strcmp(name, "format") == 0 || std::strcmp(name, "media") == 0;
      if (filtered && !usedIds.contains(fcpxml::text(resource, "id"))) unused.push_back(resource);
    }
    for (pugi::xml_node resource : unused) resources.remove_child(resource);
  }

  // Must follow the removal of clips: an event that held only unsent clips counts as empty only
  // now.
  std::vector<pugi::xml_node> emptyEvents;
  for (pugi::xml_node event : library.children("event")) {
    if (onlyKeywordCollections(event)) emptyEvents.push_back(event);
  }
  for (pugi::xml_node event : emptyEvents) library.remove_child(event);

  if (library) {
    pugi::xml_node options = root.prepend_child("import-options");
    pugi::xml_node option = options.append_child("option");
    option.append_attribute("key").set_value("library location");
    option.append_attribute("value").set_value(library.attribute("location").value());
  }
}

QByteArray render(const XmlDocument& document) {
  // Filters the whole text again, since values already in the received document never passed
  // through setAttribute.
  return withoutForbidden(QString::fromUtf8(document.toByteArray())).toUtf8();
}

}  // namespace sendback
