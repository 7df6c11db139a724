// A library from the editor: the lookups of its elements, the reading of the pasteboard, the sorting
// of its marked clips, the alert that tells the user, and the controller carrying out the choice.

#include "LibraryFixture.h"

#include "exchange/ExchangeController.h"
#include "exchange/library/FcpxLookups.h"
#include "exchange/library/LibraryDrop.h"
#include "exchange/library/LibraryDropPanels.h"
#include "model/QBFile.h"
#include "model/QBFilePending.h"
#include "platform/auth/AuthClient.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "state/AppState.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libraryfixture;
using librarydrop::Action;

namespace {

QString kPending() { return QStringLiteral("QB Pending"); }
QString kProcessing() { return QStringLiteral("QB Processing"); }

// Reports malformed XML at the point of parsing. The tests use the result right away, so they must
// pass well-formed text here.
XmlDocumentPtr parse(const QByteArray& xml) {
  XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(xml));
  EXPECT_TRUE(document);
  return document;
}

// Finds the first node of that name in document order. Events, assets and media are passed over
// because the fixtures often give an asset or a media element the same name as the clip that plays
// it, and resources come before the library.
pugi::xml_node clipNamed(const XmlDocument& document, const char* name) {
  return document.root().find_node([&](pugi::xml_node node) {
    return std::strcmp(node.attribute("name").value(), name) == 0 && std::strcmp(node.name(), "event") != 0 &&
           std::strcmp(node.name(), "asset") != 0 && std::strcmp(node.name(), "media") != 0;
  });
}

// A simple file, type 0 in these tests, is matched by its uid; the complex ones of types 3 and 4
// are matched by the event and clip names together, so a test fills in one or the other.
QBFilePtr verifiedFile(const QString& name, qint64 type, const QString& uid, const QString& event = {},
                       const QString& clip = {}) {
  auto file = std::make_shared<QBFile>();
  file->setName(name);
  file->setFileType(type);
  file->setStatus(40);
  file->setFcpxUID(uid);
  file->setFcpxEventName(event);
  file->setFcpxClipName(clip);
  return file;
}

QStringList namesOf(const std::vector<XmlElementPtr>& clips) {
  QStringList out;
  for (const XmlElementPtr& clip : clips) out << clip->attribute("name");
  return out;
}

struct Library {
  // Declared before the fixture, which is built on its path and writes its media there.
  QTemporaryDir dir;
  LibraryFixture fixture{dir.path()};
};

}  // namespace

// ---------------------------------------------------------------- lookups

TEST(FcpxLookups, AssetReferenceOfAClip) {
  const XmlDocumentPtr document = parse(
      "<fcpxml><resources/><library><event name=\"E\">"
      "<asset-clip name=\"own\" ref=\"r1\"><video ref=\"r9\"/></asset-clip>"
      "<sync-clip name=\"child\"><video ref=\"r2\"/><audio ref=\"r3\"/></sync-clip>"
      "<sync-clip name=\"neither\"><spine/></sync-clip>"
      "</event></library></fcpxml>");
  // The clip's own reference wins over the one of its child. A clip without one takes the
  // reference of its child, here r2 of the video that comes before the audio, and a clip with
  // neither gives an empty string.
  EXPECT_EQ(fcpxlookup::getAssetRefFromClip(clipNamed(*document, "own")), QStringLiteral("r1"));
  EXPECT_EQ(fcpxlookup::getAssetRefFromClip(clipNamed(*document, "child")), QStringLiteral("r2"));
  EXPECT_TRUE(fcpxlookup::getAssetRefFromClip(clipNamed(*document, "neither")).isEmpty());
}

TEST(FcpxLookups, AssetDataFromTheBookmark) {
  Library library;
  AssetOptions direct;
  direct.uid = QStringLiteral("UID-1");
  direct.start = QStringLiteral("3600s");
  direct.hasVideo = true;
  direct.format = QStringLiteral("r0");
  const QString a = library.fixture.addAsset(QStringLiteral("direct"), direct);
  AssetOptions inRep;
  // The bookmark sits in the media-rep child here and not in the asset itself; the lookup has to
  // reach the same file either way. With duration and start cleared, the read must also cope with
  // their absence.
  inRep.bookmarkInMediaRep = true;
  inRep.duration.clear();
  inRep.start.clear();
  const QString b = library.fixture.addAsset(QStringLiteral("in rep"), inRep);
  AssetOptions none;
  // Without a bookmark there is no data at all, even though the uid is set. An offline asset
  // differs: it still has a bookmark, so it gives data with its path and mediaOnline 0, and the
  // path can be shown to the user.
  none.noBookmark = true;
  none.uid = QStringLiteral("complete");
  const QString c = library.fixture.addAsset(QStringLiteral("none"), none);
  AssetOptions offline;
  offline.offline = true;
  const QString d = library.fixture.addAsset(QStringLiteral("offline"), offline);
  const XmlDocumentPtr document = parse(library.fixture.xml());

  const auto direct_ = fcpxlookup::getDataFromAssetRef(*document, a);
  ASSERT_TRUE(direct_);
  EXPECT_EQ(direct_->url.toLocalFile(), library.fixture.pathOf(a));
  EXPECT_EQ(direct_->mediaOnline, 1);
  EXPECT_EQ(direct_->uid, QStringLiteral("UID-1"));
  EXPECT_EQ(direct_->start, QStringLiteral("3600s"));
  EXPECT_EQ(direct_->duration, QStringLiteral("10s"));
  EXPECT_EQ(direct_->format, QStringLiteral("r0"));
  EXPECT_TRUE(direct_->hasVideo);
  EXPECT_EQ(direct_->assetElement->attribute("id"), a);

  const auto rep = fcpxlookup::getDataFromAssetRef(*document, b);
  ASSERT_TRUE(rep);
  EXPECT_EQ(rep->url.toLocalFile(), library.fixture.pathOf(b));
  EXPECT_EQ(rep->duration, QString());
  // The uid is optional, so an asset without one is told apart from an asset with an empty one;
  // duration and format are plain strings that come back empty.
  EXPECT_FALSE(rep->uid);
  EXPECT_FALSE(rep->hasVideo);
  EXPECT_TRUE(rep->format.isEmpty());

  EXPECT_FALSE(fcpxlookup::getDataFromAssetRef(*document, c));
  const auto gone = fcpxlookup::getDataFromAssetRef(*document, d);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->mediaOnline, 0);
  EXPECT_EQ(gone->url.toLocalFile(), library.fixture.pathOf(d));
  // An id that no asset carries gives an empty result, not an asset that happens to be there.
  EXPECT_FALSE(fcpxlookup::getDataFromAssetRef(*document, QStringLiteral("r999")));
}

TEST(FcpxLookups, IdsAreComparedAsValues) {
  Library library;
  AssetOptions options;
  options.uid = QStringLiteral("quoted");
  // This id holds a quote and a bracket, the characters that would end a string or a condition in
  // an XPath query, and it still has to find its own asset.
  const QString quoted = library.fixture.addAsset(QStringLiteral("quoted"), options, QStringLiteral("a'b]"));
  options.uid = QStringLiteral("plain");
  // The plain id gives a loosely matched lookup something to hit; without this asset the empty
  // results below would prove little.
  library.fixture.addAsset(QStringLiteral("plain"), options, QStringLiteral("a"));
  const XmlDocumentPtr document = parse(library.fixture.xml());

  const auto found = fcpxlookup::getDataFromAssetRef(*document, quoted);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->uid, QStringLiteral("quoted"));
  EXPECT_EQ(fcpxml::text(fcpxlookup::getAssetOrMediaElementForRef(*document, quoted), "uid"), QStringLiteral("quoted"));
  // What would widen a query spliced together from text finds nothing.
  for (const char* id : {"a'] | //asset[@id='a", "a' or '1'='1", "a'b", "*"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(fcpxlookup::getDataFromAssetRef(*document, QString::fromUtf8(id)));
    // The general lookup of assets and media has to hold to the same rule as the one that reads
    // asset data.
    EXPECT_FALSE(fcpxlookup::getAssetOrMediaElementForRef(*document, QString::fromUtf8(id)));
  }
}

TEST(FcpxLookups, EventsMediaAndSpine) {
  const XmlDocumentPtr document = parse(
      "<fcpxml><resources><media id=\"m1\"><sequence><spine><asset-clip name=\"in\"/></spine></sequence></media>"
      "<media id=\"m2\"><multicam/></media></resources>"
      "<library><event name=\"Day 1\"><mc-clip name=\"mc\" ref=\"m1\"><keyword start=\"0s\"/></mc-clip>"
      "<asset-clip name=\"plays nothing\" ref=\"zz\"/></event>"
      "<asset-clip name=\"outside\"/></library></fcpxml>");
  const pugi::xml_node mc = clipNamed(*document, "mc");
  EXPECT_EQ(fcpxlookup::getEventNameForClip(mc), QStringLiteral("Day 1"));
  // The search climbs through the ancestors, so a node within a clip finds the same event as the
  // clip.
  EXPECT_EQ(fcpxlookup::getEventNameForClip(mc.child("keyword")), QStringLiteral("Day 1"));
  // A clip directly under the library has no event above it: the node lookup gives an empty node
  // and the name lookup an empty optional.
  EXPECT_FALSE(fcpxlookup::getEventForClip(clipNamed(*document, "outside")));
  EXPECT_FALSE(fcpxlookup::getEventNameForClip(clipNamed(*document, "outside")));
  // The clip's ref leads to the media element m1 among the resources, and from there the spine is
  // reached through the sequence.
  const pugi::xml_node media = fcpxlookup::getMediaElementFromCompoundOrMulticamClip(*document, mc);
  EXPECT_EQ(fcpxml::text(media, "id"), QStringLiteral("m1"));
  EXPECT_EQ(fcpxml::text(fcpxlookup::getSpineElementFromMediaElement(media).first_child(), "name"), QStringLiteral("in"));
  // The second media element holds a multicam without a sequence, so there is no spine to give.
  EXPECT_FALSE(fcpxlookup::getSpineElementFromMediaElement(
      fcpxlookup::getAssetOrMediaElementForRef(*document, QStringLiteral("m2"))));
  // The reference zz names no resource, and the lookup answers with an empty node.
  EXPECT_FALSE(fcpxlookup::getMediaElementFromCompoundOrMulticamClip(*document, clipNamed(*document, "plays nothing")));
}

TEST(FcpxLookups, ResourceIdsOfACompoundClip) {
  Library library;
  const QString format = library.fixture.addFormat();
  const QString effect = library.fixture.addEffect(QStringLiteral("Blur"));
  const QString a1 = library.fixture.addAsset(QStringLiteral("one"), options([&](AssetOptions& o) { o.format = format; }));
  const QString a2 = library.fixture.addAsset(QStringLiteral("two"));
  // The effect hangs on a filter inside the second clip, so it is found only if the search goes
  // below the clips of the compound.
  Clip withEffect = assetClip(QStringLiteral("two"), a2);
  withEffect.children << QStringLiteral("<filter-video ref=\"%1\"/>").arg(effect);
  const QString media = library.fixture.addCompound(QStringLiteral("Compound"), {assetClip(QStringLiteral("one"), a1), withEffect}, format);
  library.fixture.beginEvent(QStringLiteral("E"));
  library.fixture.addClip(refClip(QStringLiteral("Compound"), media));
  const XmlDocumentPtr document = parse(library.fixture.xml());

  QSet<QString> used;
  // Refs written in the element itself are returned, and those reached by following them are
  // gathered in the set. For the clip that means its media is returned while the format, both
  // assets and the effect land in the set.
  const QStringList listed = fcpxlookup::getAllResourceRefsFromElement(*document, clipNamed(*document, "Compound"), used);
  EXPECT_EQ(listed, QStringList{media});
  EXPECT_EQ(used, (QSet<QString>{format, a1, a2, effect}));

  // Listed in document order, duplicates kept; an asset's format is reached through its ref.
  QSet<QString> usedByMedia;
  const QStringList inMedia = fcpxlookup::getAllResourceRefsFromElement(
      *document, fcpxlookup::getAssetOrMediaElementForRef(*document, media), usedByMedia);
  // The list is spelled with the media first and then cut by one, which states that the element's
  // own id is not among its references.
  EXPECT_EQ(inMedia, (QStringList{media, format, a1, a2, effect}).mid(1));
  EXPECT_TRUE(usedByMedia.contains(format));
}

// A keyword counts when it starts at or after the start of the clip and at least 1/1000 s before
// its end. With a start of 10 s and a duration of 2 s, 11999/1000 s is still in, while 23999/2000
// s, or 11.9995 s, is too close to the end.
TEST(FcpxLookups, KeywordRangeValidity) {
  Library library;
  // The asset's range stands in for a clip that gives none: 5 s plus 20 s ends at 25 s, so a
  // keyword at 24 s is in and one at 25 s is out.
  const QString withDuration = library.fixture.addAsset(QStringLiteral("long"), options([&](AssetOptions& o) { o.start = QStringLiteral("5s"); o.duration = QStringLiteral("20s"); }));
  // With no duration here, a clip has to bring its own or its keyword is not valid.
  const QString withoutDuration = library.fixture.addAsset(QStringLiteral("short"), options([&](AssetOptions& o) { o.duration = QString(); }));
  struct Case {
    const char* what;
    QString clip;
    bool valid;
  };
  // A null start leaves the attribute out altogether, which is how the "no keyword start" row is
  // made.
  const auto clip = [](const QString& attrs, const QString& keywordStart) {
    return QStringLiteral("<asset-clip name=\"c\" %1>%2</asset-clip>")
        .arg(attrs, keywordStart.isNull() ? QStringLiteral("<keyword value=\"QB Pending\"/>")
                                          : keyword(QStringLiteral("QB Pending"), keywordStart));
  };
  const QString own = QStringLiteral("ref=\"%1\" start=\"10s\" duration=\"2s\"").arg(withDuration);
  const std::vector<Case> cases = {
      {"at the clip start", clip(own, QStringLiteral("10s")), true},
      {"before the clip start", clip(own, QStringLiteral("9999/1000s")), false},
      {"1/1000 s before the end", clip(own, QStringLiteral("11999/1000s")), true},
      {"less than 1/1000 s before the end", clip(own, QStringLiteral("23999/2000s")), false},
      {"at the end", clip(own, QStringLiteral("12s")), false},
      {"no keyword start", clip(own, QString()), false},
      {"the asset's start and duration", clip(QStringLiteral("ref=\"%1\"").arg(withDuration), QStringLiteral("24s")), true},
      {"past the asset's range", clip(QStringLiteral("ref=\"%1\"").arg(withDuration), QStringLiteral("25s")), false},
      {"the clip's own duration, no asset duration",
       clip(QStringLiteral("ref=\"%1\" duration=\"1s\"").arg(withoutDuration), QStringLiteral("0s")), true},
      {"no duration anywhere", clip(QStringLiteral("ref=\"%1\"").arg(withoutDuration), QStringLiteral("0s")), false},
      {"no asset, own range", clip(QStringLiteral("duration=\"1s\""), QStringLiteral("0s")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    library.fixture.beginEvent(QStringLiteral("E"));
    LibraryFixture& f = library.fixture;
    f.addRaw(c.clip);
    const XmlDocumentPtr document = parse(f.xml());
    // The cases share one library and each adds an event at its end, so the last event holds the
    // clip of the current case as its first child.
    pugi::xml_node event = document->root().child("library").last_child();
    const pugi::xml_node clipNode = event.first_child();
    EXPECT_EQ(fcpxlookup::rangeIsValidForKeyword(*document, clipNode.child("keyword"), clipNode), c.valid);
  }
}

// The reading follows NSString's boolValue: leading space, sign and zeros are skipped, then a
// digit from 1 to 9 or a leading Y or T means true. So " +007" is true, while "00" and an empty
// text are false.
TEST(FcpxLookups, BooleanAttributes) {
  for (const auto& [text, value] : std::vector<std::pair<const char*, bool>>{
           {"1", true}, {"0", false}, {"YES", true}, {"true", true}, {"no", false}, {"", false}, {" +007", true}, {"00", false}}) {
    EXPECT_EQ(fcpxlookup::boolValue(QString::fromLatin1(text)), value) << text;
  }
}

// ---------------------------------------------------------------- reading the pasteboard

TEST(LibraryRead, TheEditorTypeAndItsFallbacks) {
  Library library;
  library.fixture.beginEvent(QStringLiteral("E"));
  const QByteArray good = library.fixture.xml();
  // The bytes ff and fe cannot occur in UTF-8, so this text is present on the pasteboard but
  // cannot be decoded.
  const QByteArray notUtf8("\xff\xfe<x", 4);
  struct Case {
    const char* what;
    librarydrop::Pasteboard pasteboard;
    bool document;
    QString log;
    QString alertText;
  };
  // The three entries are the editor type, the plain text and the string type, tried in that
  // order. Using a fallback still leaves a log, with one line for each fallback type: its length
  // when readable, "string is nil" when it cannot be decoded, "not found" when it is absent. The
  // length counts the decoded characters and not the bytes.
  const std::vector<Case> cases = {
      {"the editor type", {good, std::nullopt, std::nullopt}, true, {}, {}},
      {"empty editor text, plain text read",
       {QByteArray(), good, QByteArray("abc")},
       true,
       QStringLiteral("error on drag and drop with missing string for com.apple.finalcutpro.xml type\n"
                      "public.utf8-plain-text length = %1\nNSStringPboardType length = 3\n")
           .arg(QString::fromUtf8(good).size()),
       {}},
      {"unreadable editor text, the string type read",
       {notUtf8, notUtf8, good},
       true,
       QStringLiteral("error on drag and drop with missing string for com.apple.finalcutpro.xml type\n"
                      "public.utf8-plain-text string is nil\nNSStringPboardType length = %1\n")
           .arg(QString::fromUtf8(good).size()),
       {}},
      {"nothing readable",
       {QByteArray(), std::nullopt, std::nullopt},
       false,
       QStringLiteral("error on drag and drop with missing string for com.apple.finalcutpro.xml type\n"
                      "public.utf8-plain-text not found\nNSStringPboardType not found\n"),
       QStringLiteral("Final Cut Pro library could not be imported. The relevant data has been sent automatically to help "
                      "fix this issue in a future version. Please try dragging the library again.")},
      {"not XML",
       {QByteArray("<fcpxml><library>"), std::nullopt, std::nullopt},
       false,
       QStringLiteral("error on drag and drop: could not create NSXMLDocument from string\n"),
       QStringLiteral("Final Cut Pro library could not be imported. The relevant data has been sent automatically to help "
                      "fix this issue in a future version. Please try dragging the library again.")},
      {"no library", {library.fixture.xml(false, true), std::nullopt, std::nullopt}, false, {},
       QStringLiteral("Dragging other items does not provide enough information for Nivora to add transcript keywords "
                      "to the clip.")},
      {"no resources",
       {library.fixture.xml(true, false), std::nullopt, std::nullopt},
       false,
       QStringLiteral("error on drag and drop: resources node does not exist\n"),
       QStringLiteral("Final Cut Pro library could not be imported due to lack of resources data in XML. The relevant "
                      "data has been sent automatically to help fix this issue in a future version. Please try "
                      "dragging the library again.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const librarydrop::ReadResult read = librarydrop::readLibrary(c.pasteboard);
    EXPECT_EQ(bool(read.document), c.document);
    EXPECT_EQ(read.log, c.log);
    // A read without an alert is compared as an empty text, so the rows that succeed also prove
    // that nothing is shown to the user.
    EXPECT_EQ(read.alert ? read.alert->informativeText : QString(), c.alertText);
  }
  // This log is for a pasteboard without the editor type, where the rows above had it empty or
  // unreadable. It names the string type first: 2 for "ab", then 4 for "abcd".
  EXPECT_EQ(librarydrop::missingEditorTypeLog({std::nullopt, QByteArray("abcd"), QByteArray("ab")}),
            QStringLiteral("error on drag and drop with missing com.apple.finalcutpro.xml data\n"
                           "NSStringPboardTypeLength: 2\nPlainTextTypeLength: 4\n"));
  // The header goes in front of the collected lines, with the three parts of the system version
  // joined by dots.
  EXPECT_EQ(librarydrop::diagnosticLog(QStringLiteral("1.2 (34)"), {14, 2, 1}, QStringLiteral("line\n")),
            QStringLiteral("*****\nApp Version: 1.2 (34)\nOS Version: 14.2.1\nline\n"));
}

// ---------------------------------------------------------------- sorting and the decision

namespace {

// A library of simple clips, each with its own online asset, marked by `value` at 0 s.
struct SimpleLibrary : Library {
  // Returns the asset's id so that a test can ask the fixture for the path of its media, as the
  // offline case does. The clip goes into the event begun last.
  QString add(const QString& name, const QString& value, AssetOptions options = {}) {
    const QString asset = fixture.addAsset(name, options);
    fixture.addClip(assetClip(name, asset, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(value)}));
    return asset;
  }
  // Builds the XML afresh on each call, so clips added later are not in a document taken earlier.
  XmlDocumentPtr document() { return parse(fixture.xml()); }
};

// Runs the two stages as one: the clips are first sorted by their keywords and matched with the
// files, then the decision is made from that sorting. A service value of -1 stands for import
// being unavailable. sortingOut lets a test look at the stage in between.
librarydrop::Decision sortAndDecide(XmlDocument& document, const std::vector<QBFilePtr>& files = {},
                                    qint64 service = 0, librarydrop::Sorting* sortingOut = nullptr) {
  const librarydrop::Sorting sorting = librarydrop::sortClips(document, files);
  if (sortingOut) *sortingOut = sorting;
  return librarydrop::decide(sorting, service, files);
}

}  // namespace

TEST(LibraryDropSorting, NothingMarked) {
  SimpleLibrary library;
  library.fixture.beginEvent(QStringLiteral("E"));
  // The clip has a keyword, but not one of the two marks, so it has to count as unmarked.
  library.add(QStringLiteral("a"), QStringLiteral("Interview"));
  const XmlDocumentPtr document = library.document();
  const librarydrop::Decision decision = sortAndDecide(*document);
  EXPECT_EQ(decision.kind, librarydrop::Decision::Kind::NothingFound);
  ASSERT_TRUE(decision.alert);
  EXPECT_EQ(decision.alert->message, QStringLiteral("Final Cut Pro Integration"));
  EXPECT_EQ(decision.alert->buttons, QStringList{QStringLiteral("OK")});
  EXPECT_EQ(decision.alert->informativeText,
            QStringLiteral("No clips were identified for import or export in this Library.\n\nNote that Final Cut Pro "
                           "does not provide optimized or proxy file locations to third party apps so original media "
                           "must be available."));
}

TEST(LibraryDropSorting, PendingKeywordsByContainmentAndRange) {
  SimpleLibrary library;
  library.fixture.beginEvent(QStringLiteral("E"));
  // The mark is one entry in a longer keyword list, so the value has to be searched and not
  // compared as a whole.
  library.add(QStringLiteral("listed after another"), QStringLiteral("Interview, QB Pending"));
  const QString asset = library.fixture.addAsset(QStringLiteral("outside"));
  // The keyword has the right name but starts a second before the clip does, outside the valid
  // range.
  library.fixture.addClip(assetClip(QStringLiteral("outside"), asset, QStringLiteral("0s"), QStringLiteral("10s"),
                                    {keyword(kPending(), QStringLiteral("-1s"))}));
  // Two keywords on one clip take it once; a clip without a name is passed over.
  const QString twice = library.fixture.addAsset(QStringLiteral("twice"));
  // Both keywords lie within the clip's ten seconds, so each of them alone would be enough to take
  // it.
  library.fixture.addClip(assetClip(QStringLiteral("twice"), twice, QStringLiteral("0s"), QStringLiteral("10s"),
                                    {keyword(kPending()), keyword(kPending(), QStringLiteral("2s"))}));
  const QString nameless = library.fixture.addAsset(QStringLiteral("nameless"));
  library.fixture.addRaw(QStringLiteral("<asset-clip ref=\"%1\" duration=\"10s\">%2</asset-clip>").arg(nameless, keyword(kPending())));
  // No asset reference: passed over silently.
  library.fixture.addRaw(QStringLiteral("<clip name=\"no ref\" duration=\"10s\">%1</clip>").arg(keyword(kPending())));
  const XmlDocumentPtr document = library.document();
  librarydrop::Sorting sorting;
  const librarydrop::Decision decision = sortAndDecide(*document, {}, 0, &sorting);
  EXPECT_EQ(namesOf(sorting.toImport), (QStringList{QStringLiteral("listed after another"), QStringLiteral("twice")}));
  // The clips passed over are not reported as lacking audio either; they leave no trace in the
  // sorting.
  EXPECT_TRUE(sorting.withoutAudio.isEmpty());
  // Two clips to import and nothing else to tell lead straight to the import, with no alert.
  EXPECT_EQ(decision.kind, librarydrop::Decision::Kind::ImportDirectly);
  EXPECT_FALSE(decision.alert);
}

TEST(LibraryDropSorting, UpToFourOnlineClipsAreImportedWithoutAsking) {
  // Four is the largest number imported without a question, five the first that asks.
  for (int count : {4, 5}) {
    SCOPED_TRACE(count);
    SimpleLibrary library;
    library.fixture.beginEvent(QStringLiteral("E"));
    // Added from the highest number down, so the document order is the reverse of the name order
    // and the two cannot be mistaken for each other: the import keeps the first, the alert's list
    // uses the second.
    for (int i = count; i >= 1; --i) library.add(QStringLiteral("Clip %1").arg(i), kPending());
    const XmlDocumentPtr document = library.document();
    const librarydrop::Decision decision = sortAndDecide(*document);
    EXPECT_EQ(decision.toImport.size(), size_t(count));
    // Document order for the import itself.
    EXPECT_EQ(decision.toImport.front()->attribute("name"), QStringLiteral("Clip %1").arg(count));
    // There is no alert in this case, so the checks on its buttons and text have to be left out.
    if (count == 4) {
      EXPECT_EQ(decision.kind, librarydrop::Decision::Kind::ImportDirectly);
      continue;
    }
    ASSERT_TRUE(decision.alert);
    EXPECT_EQ(decision.alert->buttons, (QStringList{QStringLiteral("Import"), QStringLiteral("Cancel")}));
    EXPECT_EQ(decision.alert->informativeText,
              QStringLiteral("5 clips are pending and can be imported:\n• Clip 1\n• Clip 2\n• Clip 3\n• Clip 4\n• Clip 5"));
  }
}

TEST(LibraryDropSorting, MissingMediaAndClipsWithoutAudioAreListed) {
  SimpleLibrary library;
  library.fixture.beginEvent(QStringLiteral("E"));
  library.add(QStringLiteral("b good"), kPending());
  // An offline asset is listed by the path of its file, not by the clip's name, so the id is kept
  // to look the path up.
  const QString offline = library.add(QStringLiteral("gone"), kPending(), options([&](AssetOptions& o) { o.offline = true; }));
  library.add(QStringLiteral("A good"), kPending());
  // A clip whose asset has no bookmark yields no asset data and ends up among the clips without
  // audio, not among the missing files.
  library.add(QStringLiteral("no bookmark"), kPending(), options([&](AssetOptions& o) { o.noBookmark = true; }));
  // A synchronized clip without a connected clip on lane -1, and one whose audio is on lane -1.
  const QString syncAudio = library.fixture.addAsset(QStringLiteral("sync audio"));
  const QString syncVideo = library.fixture.addAsset(QStringLiteral("sync video"), options([&](AssetOptions& o) { o.hasVideo = true; }));
  // The asset has video and its one clip lies on lane 1, so there is nothing on lane -1 to take
  // the sound from.
  library.fixture.addRaw(QStringLiteral("<sync-clip name=\"silent sync\" duration=\"10s\"><spine><asset-clip ref=\"%1\" "
                                        "lane=\"1\" duration=\"10s\"/></spine>%2</sync-clip>")
                             .arg(syncVideo, keyword(kPending())));
  // The same video asset as before, now with an audio clip connected on lane -1, which is what
  // makes this clip importable.
  library.fixture.addRaw(QStringLiteral("<sync-clip name=\"sync\" duration=\"10s\"><spine><asset-clip ref=\"%1\" "
                                        "duration=\"10s\"><asset-clip ref=\"%2\" lane=\"-1\" duration=\"10s\"/></asset-clip>"
                                        "</spine>%3</sync-clip>")
                             .arg(syncVideo, syncAudio, keyword(kPending())));
  const XmlDocumentPtr document = library.document();
  librarydrop::Sorting sorting;
  const librarydrop::Decision decision = sortAndDecide(*document, {}, 0, &sorting);
  EXPECT_EQ(sorting.missingMedia, QStringList{library.fixture.pathOf(offline)});
  EXPECT_EQ(sorting.withoutAudio, (QStringList{QStringLiteral("no bookmark"), QStringLiteral("silent sync")}));
  // The import list keeps document order, while the alert below lists the same three clips sorted
  // by name.
  EXPECT_EQ(namesOf(decision.toImport), (QStringList{QStringLiteral("b good"), QStringLiteral("A good"), QStringLiteral("sync")}));
  // Three clips would be few enough to import directly, but the missing file and the clips without
  // audio have to be told, so the alert is shown all the same.
  ASSERT_TRUE(decision.alert);
  EXPECT_EQ(decision.alert->informativeText,
            QStringLiteral("3 clips are pending and can be imported:\n• A good\n• b good\n• sync"
                           "\n\n1 file is missing or unreadable and could not be imported:\n• %1"
                           "\n\n2 clips do not contain any audio tracks and could not be imported:\n• no bookmark\n• silent sync")
                .arg(library.fixture.pathOf(offline)));
}

TEST(LibraryDropSorting, ExportMatchesAndRelinks) {
  Library library;
  AssetOptions options;
  options.uid = QStringLiteral("UID-A");
  const QString simple = library.fixture.addAsset(QStringLiteral("simple"), options);
  const QString angle = library.fixture.addAsset(QStringLiteral("angle"));
  // The two multicam clips below play this one element; what tells them apart for matching is the
  // clip name within the event.
  const QString multicam = library.fixture.addMulticam(QStringLiteral("MC"), {{assetClip(QStringLiteral("angle"), angle)}});
  library.fixture.beginEvent(QStringLiteral("Day 1"));
  library.fixture.addClip(assetClip(QStringLiteral("simple"), simple, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kProcessing())}));
  library.fixture.addClip(mcClip(QStringLiteral("Twice"), multicam, QStringLiteral("10s"), {keyword(kProcessing())}));
  library.fixture.addClip(mcClip(QStringLiteral("Once"), multicam, QStringLiteral("10s"), {keyword(kProcessing())}));
  const XmlDocumentPtr document = parse(library.fixture.xml());

  const QBFilePtr deletedMatch = verifiedFile(QStringLiteral("deleted"), 0, QStringLiteral("UID-A"));
  // The deleted file comes first in the list and has the right uid, so the match has to pass over
  // it to reach the next one.
  deletedMatch->setDeleted(1);
  const QBFilePtr simpleMatch = verifiedFile(QStringLiteral("Simple file"), 0, QStringLiteral("UID-A"));
  // A second file with the same uid does not make a simple clip ambiguous: the first one that is
  // not deleted is taken.
  const QBFilePtr secondSimple = verifiedFile(QStringLiteral("second"), 0, QStringLiteral("UID-A"));
  const QBFilePtr once = verifiedFile(QStringLiteral("Once file"), 3, {}, QStringLiteral("Day 1"), QStringLiteral("Once"));
  const QBFilePtr twiceA = verifiedFile(QStringLiteral("Twice A"), 3, {}, QStringLiteral("Day 1"), QStringLiteral("Twice"));
  // Two verified files have the names of the clip "Twice", so the clip cannot be matched by itself
  // and goes to the list for relinking.
  const QBFilePtr twiceB = verifiedFile(QStringLiteral("Twice B"), 4, {}, QStringLiteral("Day 1"), QStringLiteral("Twice"));
  const QBFilePtr processing = verifiedFile(QStringLiteral("Processing"), 6, {}, QStringLiteral("Day 1"), QStringLiteral("Once"));
  // This file carries the names of the clip "Once" as well. At status 30 it is not counted; if it
  // were, that clip would have two matches and would need relinking too.
  processing->setStatus(30);
  const std::vector<QBFilePtr> files = {deletedMatch, simpleMatch, secondSimple, once, twiceA, twiceB, processing};

  librarydrop::Sorting sorting;
  const librarydrop::Decision decision = sortAndDecide(*document, files, 0, &sorting);
  EXPECT_EQ(namesOf(sorting.toExport), (QStringList{QStringLiteral("simple"), QStringLiteral("Once")}));
  // These are the names of the matched files, in the order of the clips to export, and they are
  // what the alert lists.
  EXPECT_EQ(sorting.exportNames, (QStringList{QStringLiteral("Simple file"), QStringLiteral("Once file")}));
  EXPECT_EQ(namesOf(sorting.toRelink), QStringList{QStringLiteral("Twice")});
  ASSERT_TRUE(decision.alert);
  EXPECT_EQ(decision.alert->buttons, (QStringList{QStringLiteral("Export"), QStringLiteral("Cancel")}));
  // The clip to relink is not mentioned here: with clips to export at hand, the alert offers just
  // those.
  EXPECT_EQ(decision.alert->informativeText,
            QStringLiteral("2 clips are verified and can be exported:\n• Once file\n• Simple file"));

  // Nothing else found: the verified complex files are offered for pairing by hand.
  const librarydrop::Decision relink = sortAndDecide(*document, {twiceA, twiceB, processing});
  EXPECT_EQ(relink.kind, librarydrop::Decision::Kind::NothingFound);
  // The file that is not yet verified is held back from the pairing, though it has the same event
  // name.
  EXPECT_EQ(relink.filesToRelink, (std::vector<QBFilePtr>{twiceA, twiceB}));
  ASSERT_TRUE(relink.alert);
  EXPECT_EQ(relink.alert->buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Relink Clips")}));
  EXPECT_TRUE(relink.alert->informativeText.contains(QStringLiteral("relink manually by clicking the button below")));
  // Without such files, OK only.
  const librarydrop::Decision plain = sortAndDecide(*document, {processing});
  EXPECT_EQ(plain.alert->buttons, QStringList{QStringLiteral("OK")});
}

TEST(LibraryDropSorting, BothSetsConflictAndService) {
  Library library;
  AssetOptions options;
  options.uid = QStringLiteral("UID-B");
  const QString both = library.fixture.addAsset(QStringLiteral("both"), options);
  options.uid = QStringLiteral("UID-C");
  const QString exported = library.fixture.addAsset(QStringLiteral("exported"), options);
  const QString imported = library.fixture.addAsset(QStringLiteral("imported"));
  library.fixture.beginEvent(QStringLiteral("E"));
  library.fixture.addClip(assetClip(QStringLiteral("exported"), exported, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kProcessing())}));
  library.fixture.addClip(assetClip(QStringLiteral("imported"), imported, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kPending())}));
  // Taken before the conflicting clip is added, so one fixture gives both the library that is
  // refused and the one that is summed up.
  const QByteArray withoutConflict = library.fixture.xml();
  // Both marks stand in a single keyword's value, so the conflict is found by what the value
  // contains, not by counting keyword elements.
  library.fixture.addClip(assetClip(QStringLiteral("both"), both, QStringLiteral("0s"), QStringLiteral("10s"),
                                    {keyword(QStringLiteral("QB Pending, QB Processing"))}));
  const std::vector<QBFilePtr> files = {verifiedFile(QStringLiteral("B"), 0, QStringLiteral("UID-B")),
                                        verifiedFile(QStringLiteral("C"), 0, QStringLiteral("UID-C"))};

  const XmlDocumentPtr conflicted = parse(library.fixture.xml());
  const librarydrop::Decision conflict = sortAndDecide(*conflicted, files);
  // One such clip refuses the whole library, although the other two could have been imported and
  // exported.
  EXPECT_EQ(conflict.kind, librarydrop::Decision::Kind::Conflict);
  EXPECT_EQ(conflict.alert->style, librarydrop::AlertStyle::Critical);
  EXPECT_EQ(conflict.alert->informativeText,
            QStringLiteral("The dragged Library could not be handled because the following clips(s) contain both \"QB "
                           "Pending\" and \"QB Processing\" keywords:\n\n• both\n\nRemove one of the keywords in Final "
                           "Cut Pro then drag the library to Nivora again."));

  const XmlDocumentPtr document = parse(withoutConflict);
  const librarydrop::Decision summary = sortAndDecide(*document, files);
  EXPECT_EQ(summary.alert->buttons,
            (QStringList{QStringLiteral("Both"), QStringLiteral("Export"), QStringLiteral("Import"), QStringLiteral("Cancel")}));
  // The actions run parallel to the buttons: a pressed button's index picks the action that is
  // carried out.
  EXPECT_EQ(summary.alert->actions, (std::vector<Action>{Action::Both, Action::Export, Action::Import, Action::Cancel}));
  // The pending clip goes by its name in the editor, the verified one by the name of its file,
  // "C", and not by its clip name "exported".
  EXPECT_EQ(summary.alert->informativeText,
            QStringLiteral("1 clip is pending and can be imported:\n• imported\n\n1 clip is verified and can be exported:\n• C"));

  // The service unavailable: nothing is offered for import, and nothing says so.
  const librarydrop::Decision unavailable = sortAndDecide(*document, files, -1);
  EXPECT_TRUE(unavailable.toImport.empty());
  EXPECT_EQ(unavailable.alert->buttons, (QStringList{QStringLiteral("Export"), QStringLiteral("Cancel")}));
}

// ---------------------------------------------------------------- the controller

namespace {

// Stands in for the alerts: each one is recorded and its callback held back, so a test can look at
// the state while the alert is open and then answer it with press.
class ScriptedDropPanels : public LibraryDropPanels {
 public:
  void runLibraryAlert(const librarydrop::Alert& alert, std::function<void(Action)> done) override {
    alerts.push_back(alert);
    pending = std::move(done);
  }
  // Presses the button of the last alert that maps to `action`.
  void press(Action action) {
    // The callback is taken out and the member cleared before the call, so an alert raised from
    // within it can store its own callback without being wiped afterwards. With no alert open,
    // press does nothing.
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(action);
  }
  std::vector<librarydrop::Alert> alerts;
  std::function<void(Action)> pending;
};

// A controller with a signed-in user U1, a database held in memory and a virtual clock that the
// tests advance by hand. Raising the window and going to the files are counted, and each import
// call is kept as its own list, so tests can tell one call with two clips from two calls.
struct DropController {
  DropController() {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("librarydrop"));
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("U1")));
    state.setFbRef(db->rootReference());
    // The connection is made before any test starts, by moving the virtual clock until it stands.
    EXPECT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));
    state.setCurrentUser(std::make_shared<auth::AuthUser>(QStringLiteral("U1"), QStringLiteral("u1@example.com"),
                                                           QStringList{QStringLiteral("password")}));
    // This version and the system version below appear word for word in the expected diagnostic
    // log.
    state.setAppVersionString(QStringLiteral("2.0 (7)"));
    state.setVersionOS({6, 1, 0});
    state.setCurrentMode(QBViewingModeFiles);
    ExchangeController::LibraryDropServices services;
    services.panels = &panels;
    services.raiseMainWindow = [this] { ++raised; };
    services.transitionToFiles = [this] { ++toFiles; };
    services.importClips = [this](const std::vector<XmlElementPtr>& clips) { imported.push_back(clips); };
    controller.setLibraryDropServices(services);
  }
  QTemporaryDir dir;
  VirtualClock clock;
  AppState state;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  // Declared after the state because it is constructed from it.
  ExchangeController controller{state};
  ScriptedDropPanels panels;
  int raised = 0;
  int toFiles = 0;
  std::vector<std::vector<XmlElementPtr>> imported;
};

}  // namespace

TEST(LibraryDropController, DiagnosticLogIsStoredUnderTheUser) {
  DropController drop;
  // The drop returns the reason it was refused; an empty string means that it was accepted.
  EXPECT_FALSE(drop.controller.dropFromFCPX(QByteArray("<fcpxml><library>")).isEmpty());
  ASSERT_EQ(drop.panels.alerts.size(), 1u);
  // This alert stands on its own, whereas the one about the pending list below is a sheet on the
  // window.
  EXPECT_FALSE(drop.panels.alerts[0].sheet);
  EXPECT_EQ(drop.panels.alerts[0].message, QStringLiteral("Library Import Error"));
  const QString expected = QStringLiteral("*****\nApp Version: 2.0 (7)\nOS Version: 6.1.0\n"
                                          "error on drag and drop: could not create NSXMLDocument from string\n");
  EXPECT_EQ(drop.state.debugCharacterEditing(), expected);
  // The store is read once no write is waiting any more; before that the entry may not have
  // arrived.
  ASSERT_TRUE(testsupport::advanceUntil(drop.clock, [&] { return drop.db->pendingWriteCount() == 0; }));
  const clouddb::Value node = drop.store->valueAt({QStringLiteral("debug_character_editing"), QStringLiteral("U1")});
  ASSERT_EQ(node.childCount(), 1);
  // The entry's key is not known to the test, so the single child is taken by its place.
  EXPECT_EQ(node.toObject().begin()->second.toString(), expected);
  // A library that could not be read leaves no document behind, so the next drop is not turned
  // away as a second one.
  EXPECT_FALSE(drop.state.droppedXMLDoc());

  // No editor type at all: the lengths are logged, as a second entry.
  librarydrop::Pasteboard plainOnly;
  // Only the plain text is set. The editor type is absent here, while the first drop had it with
  // broken XML, so the other form of the log is expected.
  plainOnly.plainText = QByteArray("xyz");
  drop.controller.dropFromFCPX(plainOnly);
  ASSERT_TRUE(testsupport::advanceUntil(drop.clock, [&] { return drop.db->pendingWriteCount() == 0; }));
  EXPECT_EQ(drop.store->valueAt({QStringLiteral("debug_character_editing"), QStringLiteral("U1")}).childCount(), 2);
  // The string type is absent and counts as length 0, the three letters of plain text as 3. The
  // end alone is compared, as the header was checked above.
  EXPECT_TRUE(drop.state.debugCharacterEditing().endsWith(QStringLiteral("NSStringPboardTypeLength: 0\nPlainTextTypeLength: 3\n")));
}

TEST(LibraryDropController, ImportDirectlyAndRefuseASecondLibrary) {
  DropController drop;
  LibraryFixture fixture(drop.dir.path());
  const QString a = fixture.addAsset(QStringLiteral("a"));
  fixture.beginEvent(QStringLiteral("E"));
  fixture.addClip(assetClip(QStringLiteral("a"), a, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kPending())}));
  // Starts outside the files mode so that the switch to it can be seen in the counter.
  drop.state.setCurrentMode(QBViewingModeTranscript);
  EXPECT_TRUE(drop.controller.dropFromFCPX(fixture.xml()).isEmpty());
  EXPECT_EQ(drop.raised, 1);
  EXPECT_EQ(drop.toFiles, 1);
  EXPECT_TRUE(drop.panels.alerts.empty());
  ASSERT_EQ(drop.imported.size(), 1u);
  ASSERT_EQ(drop.imported[0].size(), 1u);
  // The list in the state must be the same elements that were handed to the import, not copies
  // with equal content.
  EXPECT_EQ(drop.state.droppedClipsToImport(), drop.imported[0]);
  // Held on to so that the refusal below can be shown to leave this very document in place.
  const XmlDocumentPtr first = drop.state.droppedXMLDoc();
  ASSERT_TRUE(first);

  // While the clips wait, a second library is refused before anything of the first is touched.
  const QString refused = drop.controller.dropFromFCPX(fixture.xml());
  EXPECT_EQ(refused, QStringLiteral("A library from Final Cut Pro is already being handled."));
  EXPECT_EQ(drop.state.droppedXMLDoc(), first);
  EXPECT_EQ(drop.state.droppedClipsToImport(), drop.imported[0]);
  // A refused drop does not bring the window to the front again.
  EXPECT_EQ(drop.raised, 1);
}

TEST(LibraryDropController, PendingListMustBeEmpty) {
  DropController drop;
  // A single pending file is enough to refuse the drop.
  drop.state.setFilesPending({std::make_shared<QBFilePending>()});
  LibraryFixture fixture(drop.dir.path());
  // The event is empty, so a drop that got as far as sorting would say that nothing was found. The
  // alert expected below proves that the pending list is checked before that.
  fixture.beginEvent(QStringLiteral("E"));
  EXPECT_FALSE(drop.controller.dropFromFCPX(fixture.xml()).isEmpty());
  ASSERT_EQ(drop.panels.alerts.size(), 1u);
  EXPECT_EQ(drop.panels.alerts[0].message,
            QStringLiteral("Nivora can only import clips from Final Cut Pro if the imported files list is empty."));
  EXPECT_TRUE(drop.panels.alerts[0].sheet);
  EXPECT_FALSE(drop.state.droppedXMLDoc());
}

TEST(LibraryDropController, SummaryChoices) {
  // What each button leaves behind. Both and Import keep the document while the clips are on their
  // way in, and Both alone also keeps the clip to export for later. Export and Cancel import
  // nothing and end with an empty state.
  struct Case {
    Action action;
    bool imports;
    bool documentKept;
    size_t exportKept;
  };
  for (const Case& c : std::vector<Case>{{Action::Both, true, true, 1},
                                          {Action::Import, true, true, 0},
                                          {Action::Export, false, false, 0},
                                          {Action::Cancel, false, false, 0}}) {
    SCOPED_TRACE(int(c.action));
    // Every choice gets a new controller, since a document kept by the case before would make the
    // next drop be refused.
    DropController drop;
    LibraryFixture fixture(drop.dir.path());
    const QString e = fixture.addAsset(QStringLiteral("e"), options([&](AssetOptions& o) { o.uid = QStringLiteral("UID-E"); }));
    const QString i = fixture.addAsset(QStringLiteral("i"));
    fixture.beginEvent(QStringLiteral("E"));
    fixture.addClip(assetClip(QStringLiteral("e"), e, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kProcessing())}));
    fixture.addClip(assetClip(QStringLiteral("i"), i, QStringLiteral("0s"), QStringLiteral("10s"), {keyword(kPending())}));
    // The uid matches the asset of clip "e", which gives the library one clip to export next to
    // the one to import, and so all four buttons.
    drop.state.setFiles({verifiedFile(QStringLiteral("E file"), 0, QStringLiteral("UID-E"))});
    EXPECT_TRUE(drop.controller.dropFromFCPX(fixture.xml()).isEmpty());
    ASSERT_EQ(drop.panels.alerts.size(), 1u);
    EXPECT_EQ(drop.panels.alerts[0].buttons.size(), 4);
    // The document is held while the question is open; the choice then decides whether it stays.
    EXPECT_TRUE(drop.state.droppedXMLDoc());
    drop.panels.press(c.action);
    // "Export" sends the library back once the export clip's transcript read has answered.
    if (c.action == Action::Export)
      EXPECT_TRUE(testsupport::advanceUntil(drop.clock, [&] { return !drop.state.droppedXMLDoc(); }));
    EXPECT_EQ(!drop.imported.empty(), c.imports);
    EXPECT_EQ(bool(drop.state.droppedXMLDoc()), c.documentKept);
    EXPECT_EQ(drop.state.droppedClipsToExport().size(), c.exportKept);
  }
}

TEST(LibraryDropController, NothingFoundAndRelink) {
  for (Action action : {Action::Ok, Action::RelinkClips}) {
    DropController drop;
    LibraryFixture fixture(drop.dir.path());
    const QString angle = fixture.addAsset(QStringLiteral("angle"));
    const QString multicam = fixture.addMulticam(QStringLiteral("MC"), {{assetClip(QStringLiteral("angle"), angle)}});
    fixture.beginEvent(QStringLiteral("E"));
    fixture.addClip(mcClip(QStringLiteral("Unmatched"), multicam, QStringLiteral("10s"), {keyword(kProcessing())}));
    // A verified complex file whose event and clip names both differ from the dropped clip's: it
    // is no match, but it can be offered for pairing by hand.
    const QBFilePtr complex = verifiedFile(QStringLiteral("Complex"), 3, {}, QStringLiteral("Other"), QStringLiteral("Other"));
    drop.state.setFiles({complex});
    drop.controller.dropFromFCPX(fixture.xml());
    ASSERT_EQ(drop.panels.alerts.size(), 1u);
    EXPECT_EQ(drop.panels.alerts[0].objectName, QStringLiteral("libraryDropNothingFound"));
    // A clip without a match goes to the same list as one with several, and it stays there while
    // the alert is open.
    EXPECT_EQ(drop.state.droppedClipsToRelink().size(), 1u);
    // The list is optional and must be set before it is read; it is empty again once the drop has
    // ended.
    ASSERT_TRUE(drop.state.filesToRelink());
    EXPECT_EQ(*drop.state.filesToRelink(), std::vector<QBFilePtr>{complex});
    drop.panels.press(action);
    // Both end the drop: OK at once, "Relink Clips" when its sheet is cancelled (the scripted
    // panels cannot show it).
    EXPECT_FALSE(drop.state.droppedXMLDoc());
    EXPECT_FALSE(drop.state.filesToRelink());
  }
}
