/*
 * Answers questions about clips, assets and keywords by walking the pugixml tree directly.
 * References are resolved by one search through the resources sections, and the asset data, the
 * media lookup and the reference collector build on it. The keyword range check falls back on the
 * asset data where the clip lacks its own times. The XML is only read; some functions still need a
 * non-const document because asking for an element handle can fill its cache.
 */
#include "exchange/library/FcpxLookups.h"

#include "cloud/SecurityBookmark.h"
#include "model/QBTimeConversions.h"

#include <QFileInfo>

#include <cstring>

namespace fcpxlookup {

namespace {

bool idEquals(pugi::xml_node node, const QByteArray& id) {
  const pugi::xml_attribute attribute = node.attribute("id");
  // A missing attribute reads as "", which would equal an empty id, so its presence is tested
  // first.
  return !attribute.empty() && std::strcmp(attribute.value(), id.constData()) == 0;
}

// The first resource among `names` with this id, in document order.
pugi::xml_node firstResource(const XmlDocument& document, const QString& id, std::initializer_list<const char*> names) {
  const pugi::xml_node root = document.root();
  if (!root) return {};
  const QByteArray bytes = id.toUtf8();
  // Several resources sections may follow each other; they are searched in order and the first
  // match ends the search.
  for (pugi::xml_node resources = root.child("resources"); resources; resources = resources.next_sibling("resources")) {
    for (pugi::xml_node child = resources.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      for (const char* name : names) {
        if (std::strcmp(child.name(), name) == 0 && idEquals(child, bytes)) return child;
      }
    }
  }
  return {};
}

pugi::xml_node firstElementChild(pugi::xml_node parent, const char* name) { return parent.child(name); }

}  // namespace

bool boolValue(const QString& text) {
  // " +01" passes the blank, the sign and the zero, stops at "1" and is true; "00" runs off the
  // end and is false; "no" stops at "n" and is false.
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  while (i < text.size() && text[i] == u'0') ++i;
  if (i >= text.size()) return false;
  const QChar c = text[i];
  return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

QString getAssetRefFromClip(pugi::xml_node clip) {
  if (!clip) return {};
  // A ref that is present counts even when its text is empty; the children are then not looked at.
  if (const pugi::xml_attribute ref = clip.attribute("ref")) return fcpxml::text(ref);
  // The first audio or video child in document order.
  for (pugi::xml_node child = clip.first_child(); child; child = child.next_sibling()) {
    if (std::strcmp(child.name(), "audio") == 0 || std::strcmp(child.name(), "video") == 0) {
      const pugi::xml_attribute ref = child.attribute("ref");
      // The first audio or video child decides, even without a ref; later siblings are not tried.
      return ref ? fcpxml::text(ref) : QString();
    }
  }
  return {};
}

std::optional<QBClipAssetData> getDataFromAssetRef(XmlDocument& document, const QString& assetId) {
  const pugi::xml_node asset = firstResource(document, assetId, {"asset"});
  if (!asset) return std::nullopt;
  // A bookmark directly under the asset wins. Otherwise the first original-media entry is the one
  // consulted, and the search stops there even if that entry has no bookmark.
  pugi::xml_node bookmark = firstElementChild(asset, "bookmark");
  if (!bookmark) {
    for (pugi::xml_node rep = asset.child("media-rep"); rep; rep = rep.next_sibling("media-rep")) {
      if (std::strcmp(rep.attribute("kind").value(), "original-media") == 0) {
        bookmark = firstElementChild(rep, "bookmark");
        break;
      }
    }
  }
  if (!bookmark) return std::nullopt;
  // Characters outside the alphabet (line breaks, blanks) are skipped.
  const QByteArray data = QByteArray::fromBase64(QByteArray(bookmark.child_value()));
  const std::optional<QString> path = securityBookmark::bookmarkedPath(data);
  if (!path) return std::nullopt;

  QBClipAssetData out;
  out.assetElement = document.element(asset);
  out.duration = fcpxml::text(asset, "duration");
  out.format = fcpxml::text(asset, "format");
  out.hasVideo = boolValue(fcpxml::text(asset, "hasVideo"));
  const QFileInfo info(*path);
  // An unreadable file still gives asset data, which lets sortClips report its path instead of
  // treating the clip as having no asset.
  out.mediaOnline = info.exists() && info.isReadable() ? 1 : 0;
  out.start = asset.attribute("start") ? fcpxml::text(asset, "start") : QStringLiteral("0s");
  if (asset.attribute("uid")) out.uid = fcpxml::text(asset, "uid");
  out.url = QUrl::fromLocalFile(*path);
  return out;
}

pugi::xml_node getEventForClip(pugi::xml_node clip) {
  // Starts at the parent, so an event passed in is not its own answer. The parent of the document
  // node is null, which ends the loop.
  for (pugi::xml_node node = clip ? clip.parent() : pugi::xml_node(); node; node = node.parent()) {
    if (std::strcmp(node.name(), "event") == 0) return node;
  }
  return {};
}

std::optional<QString> getEventNameForClip(pugi::xml_node clip) {
  const pugi::xml_node event = getEventForClip(clip);
  if (!event) return std::nullopt;
  // An event without a name attribute gives empty text here, not none; a caller that cares has to
  // test the attribute itself.
  return fcpxml::text(event, "name");
}

pugi::xml_node getAssetOrMediaElementForRef(const XmlDocument& document, const QString& id) {
  return firstResource(document, id, {"asset", "media"});
}

pugi::xml_node getMediaElementFromCompoundOrMulticamClip(const XmlDocument& document, pugi::xml_node clip) {
  const QString ref = getAssetRefFromClip(clip);
  // An empty reference stops here, as the search could otherwise match a resource whose id is
  // empty.
  return ref.isEmpty() ? pugi::xml_node() : getAssetOrMediaElementForRef(document, ref);
}

pugi::xml_node getSpineElementFromMediaElement(pugi::xml_node media) {
  // pugixml returns a null node for a child of a null node, so a missing sequence needs no test of
  // its own.
  return media ? media.child("sequence").child("spine") : pugi::xml_node();
}

namespace {

// `out` takes the ids written under this element, `usedIds` those found behind them. If a clip
// refers to media r2, and a clip inside r2 refers to asset r3, then r2 goes to `out` and r3 to
// `usedIds`; r2 itself is not added to `usedIds` by that step.
void collectResourceRefs(const XmlDocument& document, pugi::xml_node element, QStringList& out, QSet<QString>& usedIds,
                         QSet<const void*>& visiting) {
  // Pre-order: each element's own attributes in their order, then its children.
  for (pugi::xml_node node = element; node;) {
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
      const bool isFormat = std::strcmp(attribute.name(), "format") == 0;
      const bool isRef = std::strcmp(attribute.name(), "ref") == 0;
      if (!isFormat && !isRef) continue;
      out.append(fcpxml::text(attribute));
      // A format id is recorded but not followed; only a ref leads on to a resource.
      if (!isRef) continue;
      const pugi::xml_node resource = getAssetOrMediaElementForRef(document, fcpxml::text(attribute));
      // A resource that refers back to itself is followed once.
      if (!resource || visiting.contains(resource.internal_object())) continue;
      // Holds just the chain now being followed and is undone after the call, so two refs to one
      // asset are both followed while a cycle ends.
      visiting.insert(resource.internal_object());
      QStringList inner;
      collectResourceRefs(document, resource, inner, usedIds, visiting);
      visiting.remove(resource.internal_object());
      for (const QString& id : inner) usedIds.insert(id);
    }
    // Next node of the subtree in document order.
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != element && !node.next_sibling()) node = node.parent();
    // Back at the starting element the walk is over; going on would reach that element's siblings.
    if (!node || node == element) break;
    node = node.next_sibling();
  }
}

}  // namespace

QStringList getAllResourceRefsFromElement(const XmlDocument& document, pugi::xml_node element, QSet<QString>& usedIds) {
  QStringList out;
  if (!element) return out;
  QSet<const void*> visiting;
  collectResourceRefs(document, element, out, usedIds, visiting);
  return out;
}

bool rangeIsValidForKeyword(XmlDocument& document, pugi::xml_node keyword, pugi::xml_node clip) {
  if (!keyword || !clip) return false;
  const std::optional<QBClipAssetData> asset = getDataFromAssetRef(document, getAssetRefFromClip(clip));
  // The clip's own start comes first, then the asset's, then zero.
  MediaTime clipStart = MediaTime::zero();
  if (clip.attribute("start")) {
    clipStart = qbtime::convertTimestringToCMTime(fcpxml::text(clip, "start"));
  } else if (asset) {
    clipStart = qbtime::convertTimestringToCMTime(asset->start);
  }
  MediaTime clipDuration;
  if (clip.attribute("duration")) {
    clipDuration = qbtime::convertTimestringToCMTime(fcpxml::text(clip, "duration"));
  } else if (asset && !asset->duration.isEmpty()) {
    clipDuration = qbtime::convertTimestringToCMTime(asset->duration);
  } else {
    // Without a duration from the clip or the asset there is no end to test against.
    return false;
  }
  if (!keyword.attribute("start")) return false;
  const MediaTime keywordStart = qbtime::convertTimestringToCMTime(fcpxml::text(keyword, "start"));
  if (!clipStart.isNumeric() || !clipDuration.isNumeric() || !keywordStart.isNumeric()) return false;
  // For a clip starting at 10 s and lasting 5 s, a keyword at 14.999 s passes, since its end is
  // exactly 15 s; one at 15 s fails, since 15.001 s lies past the clip.
  const MediaTime keywordEnd = MediaTime::add(keywordStart, MediaTime::make(1, 1000));
  const MediaTime clipEnd = MediaTime::add(clipStart, clipDuration);
  if (!keywordEnd.isNumeric() || !clipEnd.isNumeric()) return false;
  return MediaTime::compare(clipStart, keywordStart) <= 0 && MediaTime::compare(keywordEnd, clipEnd) <= 0;
}

}  // namespace fcpxlookup
