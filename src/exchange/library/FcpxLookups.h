#pragma once

#include "exchange/library/FcpxDocument.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The asset data of a dropped clip.
struct QBClipAssetData {
  XmlElementPtr assetElement;
  QString duration;            // the asset's duration text; empty when absent
  QString format;              // the asset's format id; empty when absent
  bool hasVideo = false;       // hasVideo read as a boolean; false when absent
  int mediaOnline = 0;         // 1 when a readable file is at the bookmarked path
  QString start;               // the asset's start text; "0s" when absent
  std::optional<QString> uid;  // the asset's uid; none when it has none
  QUrl url;                    // the media file the bookmark names
};

// Questions about the elements of a dropped library. Ids taken from the document are compared as
// values, never spliced into a query, so an id holding a quote or a bracket finds only itself.
// Nothing here fails: a missing element, attribute or bookmark gives nothing, empty text or false.
namespace fcpxlookup {

// The clip's own ref, else the ref of its first audio or video child; empty when neither has one.
QString getAssetRefFromClip(pugi::xml_node clip);
// The asset `assetId` of the document's resources with its media file, or none (no such asset, no
// bookmark, or one that names no path).
std::optional<QBClipAssetData> getDataFromAssetRef(XmlDocument& document, const QString& assetId);
// The nearest ancestor named "event"; null when there is none.
pugi::xml_node getEventForClip(pugi::xml_node clip);
// The event's name; none without an event.
std::optional<QString> getEventNameForClip(pugi::xml_node clip);
// The first asset or media resource with this id, in document order; null when none.
pugi::xml_node getAssetOrMediaElementForRef(const XmlDocument& document, const QString& id);
// The resource the clip refers to: the media of a multicam or compound clip, the asset of a clip
// that plays one; null when the reference names neither.
pugi::xml_node getMediaElementFromCompoundOrMulticamClip(const XmlDocument& document, pugi::xml_node clip);
// The media's sequence/spine; null when it has none.
pugi::xml_node getSpineElementFromMediaElement(pugi::xml_node media);
// Every format and ref id of the element and its descendants, in document order (duplicates kept).
// The ids of the assets and media those refs name are added to `usedIds` directly, and so on
// through what those resources refer to.
QStringList getAllResourceRefsFromElement(const XmlDocument& document, pugi::xml_node element, QSet<QString>& usedIds);
// True when the keyword starts inside its clip: clip start <= keyword start and keyword start +
// 1/1000 s <= clip end, exactly; the keyword's own duration does not count.
bool rangeIsValidForKeyword(XmlDocument& document, pugi::xml_node keyword, pugi::xml_node clip);

// A boolean attribute read the way the editor writes it ("1", "true", "YES"…): true at a first
// Y, T or non-zero digit after blanks, a sign and zeros.
bool boolValue(const QString& text);

}  // namespace fcpxlookup
