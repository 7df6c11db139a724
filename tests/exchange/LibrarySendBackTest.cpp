// Sending a dropped library back to the editor: the transcript records read back, the keyword and
// rating elements and where they go, the status keywords, the trimmed document, and the controller
// sending it through a recording launcher with the status and counts only after the editor took it.

#include "ExportTestSupport.h"
#include "LibraryFixture.h"

#include "cloud/DatabaseReference.h"
#include "exchange/ExchangeController.h"
#include "exchange/ExportFrame.h"
#include "exchange/library/LibraryDropPanels.h"
#include "exchange/library/LibrarySendBack.h"
#include "exchange/library/RelinkClips.h"
#include "model/QBFile.h"
#include "model/QBTimeConversions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace libraryfixture;
using namespace exporttest;

namespace {

// One stored word of a test transcript, with times in milliseconds. The tables below fill it by
// position, so the order of the fields matters: {"a", 0, 100, false, true} is a word that is no
// favourite but starts a paragraph.
struct W {
  QString name;
  int64_t start = 0;
  int64_t end = 0;
  bool favorite = false;
  bool paragraph = false;
};

clouddb::Value::Object object(std::initializer_list<std::pair<const char*, clouddb::Value>> members) {
  clouddb::Value::Object out;
  for (const auto& [key, value] : members) out.emplace(QString::fromLatin1(key), value);
  return out;
}

// Writes words in the shape of the stored transcript records. The keys are padded to three digits,
// as in w007, so their text order equals the list order for up to 1000 words.
clouddb::Value wordsValue(const QList<W>& words) {
  clouddb::Value::Object out;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const W& w = words.at(i);
    out.emplace(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')),
                object({{"name", w.name}, {"start", w.start}, {"end", w.end}, {"status", 1},
                        {"favorite", w.favorite}, {"deleted", false}, {"new_paragraph", w.paragraph}}));
  }
  return out;
}

// One speaker "Ann" (S1) over all the words.
clouddb::Value oneSpeaker() { return object({{"S1", object({{"name", QStringLiteral("Ann")}, {"color", QStringLiteral("blue")}})}}); }
// The range has a start but no end. A range runs until the next one starts, so this single one
// takes in all the words of a test.
clouddb::Value oneRange() { return object({{"R1", object({{"start", 0}, {"speaker", QStringLiteral("S1")}})}}); }

// Wraps a bare value with an empty path, so the record readers can be tested without a store or a
// connection.
clouddb::Snapshot snapshot(const clouddb::Value& value) { return clouddb::Snapshot({}, clouddb::Path{}, value); }

QStringList notes(const QList<QBExportFCPXRange>& ranges) {
  QStringList out;
  for (const QBExportFCPXRange& range : ranges) out << range.note;
  return out;
}

// "name:note" per child element, or "name:value" for one without a note.
QStringList childrenOf(pugi::xml_node clip) {
  QStringList out;
  for (pugi::xml_node child : clip.children()) {
    // The note wins where both attributes exist, which tells written keywords from the clip's own:
    // a new one shows its transcript text, an old one its value. An element with neither gives an
    // empty label, such as "video:".
    const char* label = child.attribute("note") ? child.attribute("note").value() : child.attribute("value").value();
    out << QStringLiteral("%1:%2").arg(QString::fromUtf8(child.name()), QString::fromUtf8(label));
  }
  return out;
}

// Keeps the order in the document, so a test can check the order of attributes as well as their
// presence.
QStringList attributeNames(pugi::xml_node node) {
  QStringList out;
  for (pugi::xml_attribute attribute : node.attributes()) out << QString::fromUtf8(attribute.name());
  return out;
}

}  // namespace

// Reads hand-made records in which some words, speakers and ranges must fall away, and checks what
// remains and in which order.
TEST(LibrarySendBack, TranscriptRecordsKeepNamedLiveWordsAndSpeakers) {
  using clouddb::Value;
  // The keys are deliberately not in time order: "there." at 600 comes under a, "Hello" at 0 under
  // d. The result has to be ordered by start time, not by key.
  const Value words = object({
      {"a", object({{"name", QStringLiteral("there.")}, {"start", 600}, {"end", 900}})},
      {"b", object({{"start", 500}, {"end", 550}})},  // no name: not a word
      {"c", object({{"name", QStringLiteral("gone")}, {"start", 700}, {"end", 800}, {"deleted", true}})},
      {"d", object({{"name", QStringLiteral("Hello")}, {"start", 0}, {"end", 400}, {"favorite", true}})},
      {"e", object({{"name", QStringLiteral("Skipped")}, {"start", 2000}, {"end", 2300}})},
      {"f", object({{"name", QStringLiteral("Bye")}, {"start", 5000}, {"end", 5200}, {"new_paragraph", true}})},
  });
  // One speaker with a name, one whose name is empty and one that is deleted; a range that points
  // to each of them is treated differently.
  const Value speakers = object({{"S1", object({{"name", QStringLiteral("Ann")}})},
                                 {"S2", object({{"name", QString()}})},
                                 {"S3", object({{"name", QStringLiteral("Del")}, {"deleted", true}})}});
  const Value ranges = object({{"R1", object({{"start", 0}, {"speaker", QStringLiteral("S1")}})},
                               // Its speaker is deleted: left out, but it still ends Ann's range.
                               {"R2", object({{"start", 1500}, {"speaker", QStringLiteral("S3")}})},
                               {"R3", object({{"start", 4000}, {"speaker", QStringLiteral("S2")}})},
                               {"R4", object({{"start", 3000}, {"speaker", QStringLiteral("S1")}, {"deleted", true}})},
                               {"R5", object({{"start", 4500}, {"speaker", QStringLiteral("nobody")}})}});
  // Ann's range runs from 0 to 1500 and gets "Hello" and "there."; "Skipped" at 2000 lies in the
  // range of the deleted speaker and goes with it. The unnamed speaker's range runs from 4000 to
  // 4500, where the range of an unknown speaker begins, so "Bye" at 5000 is outside it.
  const QList<ExportSpeakerRange> read =
      sendback::speakerRangesFromRecords(snapshot(words), snapshot(speakers), snapshot(ranges));
  // Of the five ranges only R1 and R3 remain: R2 has a deleted speaker, R4 is deleted itself and
  // R5 names a speaker that has no record.
  ASSERT_EQ(read.size(), 2);
  EXPECT_EQ(read[0].speakerName, QStringLiteral("Ann"));
  ASSERT_EQ(read[0].words.size(), 2);
  EXPECT_EQ(read[0].words[0].text, QStringLiteral("Hello"));
  EXPECT_TRUE(read[0].words[0].favorite);
  EXPECT_EQ(read[0].words[1].text, QStringLiteral("there."));
  // The unnamed speaker reads "Unknown"; its range ends at the next range, even one left out.
  EXPECT_EQ(read[1].speakerName, QStringLiteral("Unknown"));
  EXPECT_TRUE(read[1].words.isEmpty());
  EXPECT_EQ(sendback::speakerNamesInOrder(read), (QStringList{"Ann", "Unknown"}));

  // Empty nodes give nothing to write.
  EXPECT_TRUE(sendback::speakerRangesFromRecords(snapshot(Value()), snapshot(speakers), snapshot(ranges))[0].words.isEmpty());
  // Without speaker records no range can be given a speaker, so none is returned, although the
  // words and ranges are there.
  EXPECT_TRUE(sendback::speakerRangesFromRecords(snapshot(words), snapshot(Value()), snapshot(ranges)).isEmpty());
}

// Takes words through the record reader and then the range builder, so the table covers the whole
// way from stored transcript to the texts of keywords and ratings.
TEST(LibrarySendBack, CutsAndRatingsFromStoredWords) {
  struct Case {
    const char* name;
    const char* keywordType;
    QList<W> words;
    QStringList keywords;
    QStringList ratings;
  };
  // In the first row "three." ends at 1000 and "Four" starts at 2500, a gap of 1500 ms that cuts;
  // in the second the gap is exactly 1000 and does not. In the comma row "Absolutely," has 11
  // characters and stays open, while "Absolutely, certainly," has 22 and is cut. In the
  // speakerRange row neither the full stop after b nor the 8700 ms before d cuts, only the new
  // paragraph at c.
  const QList<Case> cases = {
      {"a silence of 1.5 s cuts", "auto",
       {{"One", 0, 300}, {"two", 400, 700}, {"three.", 800, 1000}, {"Four", 2500, 2800}},
       {"One two three.", "Four"}, {}},
      {"exactly 1 s does not", "auto",
       {{"One", 0, 300}, {"two", 400, 700}, {"three.", 800, 1000}, {"Four", 2000, 2800}},
       {"One two three. Four"}, {}},
      {"a comma cuts past 20 characters", "auto",
       {{"Absolutely,", 0, 100}, {"certainly,", 100, 200}, {"yes", 200, 300}},
       {"Absolutely, certainly,", "yes"}, {}},
      {"every sentence end cuts, no comma", "sentence",
       {{"Well,", 0, 100}, {"yes.", 100, 200}, {"No.", 5000, 5100}},
       {"Well, yes.", "No."}, {}},
      {"a new paragraph cuts in any type, not at the start", "speakerRange",
       {{"a", 0, 100, false, true}, {"b.", 100, 200}, {"c", 200, 300, false, true}, {"d", 9000, 9100}},
       {"a b.", "c d"}, {}},
      {"favourites 3 to 5 are one rating", "speakerRange",
       {{"a", 0, 100}, {"b", 100, 200}, {"c", 200, 300, true}, {"d", 300, 400, true}, {"e", 400, 500, true}, {"f", 500, 600}},
       {"a b c d e f"}, {"c d e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One speaker and one range hold all the words, so a cut in the result can come only from the
    // words and the keyword type.
    const auto ranges = sendback::speakerRangesFromRecords(snapshot(wordsValue(c.words)), snapshot(oneSpeaker()),
                                                           snapshot(oneRange()));
    const FcpxRanges built = fcpx::buildRanges(ranges, MediaTime::zero(), QString::fromLatin1(c.keywordType));
    EXPECT_EQ(notes(built.keywordRanges), c.keywords);
    EXPECT_EQ(notes(built.ratingRanges), c.ratings);
  }

  // Favourites at the end of one speaker's range and the start of the next are two ratings.
  const clouddb::Value speakers = object({{"S1", object({{"name", QStringLiteral("Ann")}})},
                                          {"S2", object({{"name", QStringLiteral("Bo")}})}});
  const clouddb::Value ranges = object({{"R1", object({{"start", 0}, {"speaker", QStringLiteral("S1")}})},
                                        {"R2", object({{"start", 1000}, {"speaker", QStringLiteral("S2")}})}});
  // The favourites b and c are neighbours only 100 ms apart, but c starts at 1000, where the
  // second speaker's range begins. A rating does not reach across that border.
  const QList<W> words = {{"a", 0, 100}, {"b", 500, 900, true}, {"c", 1000, 1100, true}, {"d", 1100, 1200}};
  const FcpxRanges built = fcpx::buildRanges(
      sendback::speakerRangesFromRecords(snapshot(wordsValue(words)), snapshot(speakers), snapshot(ranges)),
      MediaTime::zero(), QStringLiteral("auto"));
  EXPECT_EQ(notes(built.ratingRanges), (QStringList{"b", "c"}));
}

// Runs writeRanges on small clips and compares the complete list of children, so the place of new
// elements and the untouched order of the old ones are checked together.
TEST(LibrarySendBack, NewElementsStandBeforeTheirReferenceInReverse) {
  // Every range has the same name and times; only the note differs, so the notes alone show where
  // each one ended up.
  const auto range = [](const char* note) {
    return QBExportFCPXRange{QStringLiteral("Ann"), QString::fromLatin1(note), MediaTime::make(1, 1), MediaTime::make(2, 1)};
  };
  FcpxRanges ranges;
  ranges.keywordRanges = {range("R1"), range("R2"), range("R3")};
  ranges.ratingRanges = {range("F1"), range("F2")};
  struct Case {
    const char* name;
    const char* children;
    bool favoritesOnly;
    QStringList expected;
  };
  // New keywords go before the last existing keyword, else before the audio-channel-source, and
  // come out reversed: R3, R2, R1. With neither present they are appended in their own order.
  // Ratings go before the last existing rating, else before the first keyword, which may be a new
  // one, as in the row with only a video. In the last row there is no reference at all, so F1 and
  // F2 are appended unreversed.
  const Case cases[] = {
      {"between two keywords", R"(<keyword value="A"/><keyword value="B"/>)", false,
       {"rating:F2", "rating:F1", "keyword:A", "keyword:R3", "keyword:R2", "keyword:R1", "keyword:B"}},
      {"before the audio-channel-source", R"(<video ref="r1"/><audio-channel-source/><metadata/>)", false,
       {"video:", "rating:F2", "rating:F1", "keyword:R3", "keyword:R2", "keyword:R1", "audio-channel-source:", "metadata:"}},
      {"the audio-channel-source before an earlier metadata", R"(<metadata/><filter-audio/><audio-channel-source/>)", false,
       {"metadata:", "filter-audio:", "rating:F2", "rating:F1", "keyword:R3", "keyword:R2", "keyword:R1", "audio-channel-source:"}},
      {"appended without a reference", R"(<video ref="r1"/>)", false,
       {"video:", "rating:F2", "rating:F1", "keyword:R1", "keyword:R2", "keyword:R3"}},
      {"ratings before the last rating", R"(<keyword value="A"/><rating value="favorite" note="old"/>)", false,
       {"keyword:R3", "keyword:R2", "keyword:R1", "keyword:A", "rating:F2", "rating:F1", "rating:old"}},
      {"favourites only", R"(<keyword value="A"/>)", true, {"rating:F2", "rating:F1", "keyword:A"}},
      {"favourites only, nothing else there", "", true, {"rating:F1", "rating:F2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string((std::string("<asset-clip>") + c.children + "</asset-clip>").c_str()));
    // A pugi node is a handle into its document, so what writeRanges does through it changes the
    // document that is checked afterwards.
    const pugi::xml_node clip = document.document_element();
    sendback::writeRanges(clip, ranges, c.favoritesOnly);
    EXPECT_EQ(childrenOf(clip), c.expected);
  }

  pugi::xml_document document;
  // An empty clip is enough here, since this part looks at the attributes of the written elements
  // rather than at their place.
  document.load_string("<clip/>");
  sendback::writeRanges(document.document_element(), ranges, false);
  const pugi::xml_node keyword = document.document_element().find_child_by_attribute("keyword", "note", "R1");
  EXPECT_EQ(attributeNames(keyword), (QStringList{"start", "duration", "value", "note"}));
  EXPECT_STREQ(keyword.attribute("start").value(), "1s");
  EXPECT_STREQ(keyword.attribute("value").value(), "Ann");
  const pugi::xml_node rating = document.document_element().child("rating");
  // A rating has its note before its value, a keyword the other way round. The comparison is by
  // order, so swapping the two in the writer fails here.
  EXPECT_EQ(attributeNames(rating), (QStringList{"start", "duration", "note", "value"}));
  EXPECT_STREQ(rating.attribute("value").value(), "favorite");
}

// Covers the two rewrites of a clip's status: a submitted clip moves from pending to processing,
// an export clip loses the processing status. Both work on a comma-separated keyword value and
// must leave its other entries alone.
TEST(LibrarySendBack, StatusKeywordsAreRewritten) {
  struct Case {
    const char* value;
    bool submitted;  // else an export clip
    bool changed;
    const char* after;  // null: removed
  };
  // With several entries only the status itself goes, every time it occurs: "QB Processing,
  // Interview, QB Processing" becomes "Interview". In "QB Processing later" the status is only
  // part of a longer entry, so the value stays, while the call still returns true.
  const Case cases[] = {
      {"QB Pending", true, true, "QB Processing"},
      {"Interview, QB Pending", true, true, "Interview, QB Processing"},
      {"Interview", true, false, "Interview"},
      {"QB Processing", false, true, nullptr},
      {"Interview, QB Processing", false, true, "Interview"},
      {"QB Processing, Interview, QB Processing", false, true, "Interview"},
      {"QB Processing later", false, true, "QB Processing later"},
      {"Interview", false, false, "Interview"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    pugi::xml_document document;
    pugi::xml_node clip = document.append_child("clip");
    clip.append_child("keyword").append_attribute("value").set_value(c.value);
    const bool changed = c.submitted ? sendback::markSubmitted(clip) : sendback::removeProcessing(clip);
    EXPECT_EQ(changed, c.changed);
    // When the status was the only entry the whole keyword element has to go; one with an empty
    // value would not pass.
    if (c.after) {
      EXPECT_STREQ(clip.child("keyword").attribute("value").value(), c.after);
    } else {
      EXPECT_FALSE(clip.child("keyword"));
    }
  }
}

// ---------------------------------------------------------------- the controller

namespace {

// The three application ids in the order the controller tries them. The tests compare the recorded
// launcher calls with lists of these, so the order counts.
const QString kApp = QStringLiteral("com.apple.FinalCutApp");
const QString kEditor = QStringLiteral("com.apple.FinalCut");
const QString kTrial = QStringLiteral("com.apple.FinalCutTrial");

// Answers the relink sheet from a script; alerts are cancelled.
class RelinkPanels : public LibraryDropPanels {
 public:
  void runLibraryAlert(const librarydrop::Alert&, std::function<void(librarydrop::Action)> done) override {
    if (done) done(librarydrop::Action::Cancel);
  }
  // Keeps the request for the test to look at and answers within the same call, so no event loop
  // is needed.
  void runRelinkClipsSheet(const relinkclips::Request& request,
                           std::function<void(std::optional<std::vector<int>>)> done) override {
    requests << request;
    if (done) done(answer);
  }
  // One entry per file row, holding the index of the chosen clip or kNotSet. No value at all means
  // the sheet was cancelled.
  std::optional<std::vector<int>> answer;
  QList<relinkclips::Request> requests;
};

struct SendBackRig {
  SendBackRig() {
    store = std::make_shared<clouddb::MemoryStore>();
    // Both files are given to u1, the user the database signs in as below. The records go straight
    // into the store, before a database exists on top of it.
    for (const char* uuid : {"FA", "FB"})
      store->setValueAt({QStringLiteral("files"), QString::fromLatin1(uuid), QStringLiteral("owner")}, QStringLiteral("u1"));
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("sendback"));
    db->setPrincipal(clouddb::Principal::user(QStringLiteral("u1")));
    db->rootReference();
    // Only remembered here, because a gtest ASSERT cannot be used in a constructor; tests check
    // the flag themselves.
    connected = testsupport::advanceUntil(clock, [&] { return db->isConnected(); });
    state.setStatsMetadataRef(db->rootReference().child(QStringLiteral("stats")));
    state.setTranscriptsMetadataRef(db->rootReference().child(QStringLiteral("transcripts")));
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    // Only the path is set and nothing is created. A test may change it, but has to do so before
    // make(), which copies it into the services.
    folder = dir.filePath(QStringLiteral("FCPX Temp Files"));
  }

  // Makes the model object only and writes nothing to the store. A file is matched to a clip by
  // its uid, or by event and clip name when the uid is empty. It starts at status 40, so the
  // change to 50 after a send is visible.
  QBFilePtr file(const char* uuid, const QString& uid, const QString& event = {}, const QString& clip = {}) {
    auto f = std::make_shared<QBFile>();
    f->setUuid(QString::fromLatin1(uuid));
    f->setName(QString::fromLatin1(uuid));
    f->setStatus(40);
    f->setFcpxUID(uid);
    f->setFcpxEventName(event);
    f->setFcpxClipName(clip);
    f->setFileMetadataRef(makeDatabaseReference(db->rootReference().child(QStringLiteral("files/%1").arg(uuid))));
    return f;
  }

  // Written directly to the store, so no pending write of the database is involved and the
  // transcript is there before the controller asks for it.
  void storeTranscript(const char* uuid, const QList<W>& words) {
    store->setValueAt({QStringLiteral("transcripts"), QString::fromLatin1(uuid)},
                      object({{"words", wordsValue(words)}, {"speakers", oneSpeaker()}, {"speaker_ranges", oneRange()}}));
  }

  void make() {
    ExportServices services;
    services.state = &state;
    services.defaults = defaults.get();
    services.panels = &panels;
    // Does the status change on the model and notes the file, so tests see both the new status and
    // the order in which files were changed.
    services.changeFileStatus = [this](const QBFilePtr& f, qint64 status) {
      f->setStatus(status);
      statusChanges << f->uuid();
    };
    // The launcher and the panels are passed by address, so a test may set their answers before or
    // after make().
    services.editorLauncher = &launcher;
    services.editorTempFolder = folder;
    controller.setExportServices(services);
    ExchangeController::LibraryDropServices dropServices;
    dropServices.panels = &relinkPanels;
    dropServices.reloadFilesList = [this] { ++reloads; };
    controller.setLibraryDropServices(dropServices);
  }

  // Takes the library as a drop would have sorted it.
  void drop(const QByteArray& xml, const QStringList& toImport, const QStringList& toExport,
            const QStringList& toRelink = {}) {
    // A failed ASSERT returns from drop() only, not from the test that called it; the failure is
    // still reported.
    const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(xml));
    ASSERT_TRUE(document);
    const auto clips = [&](const QStringList& names) {
      std::vector<XmlElementPtr> out;
      for (const QString& name : names) {
        // Takes the first element in document order with this name and a keyword child. The
        // keyword is needed because resources also carry names, and the clips a drop sorts are
        // those with a status keyword.
        const pugi::xml_node clip = document->root().find_node([&](pugi::xml_node node) {
          return QString::fromUtf8(node.attribute("name").value()) == name && node.child("keyword");
        });
        // An EXPECT rather than an ASSERT, since this lambda returns a value. The name is printed
        // to show which clip was not found.
        EXPECT_TRUE(clip) << name.toStdString();
        out.push_back(document->element(clip));
      }
      return out;
    };
    state.setDroppedXMLDoc(document);
    state.setDroppedClipsToImport(clips(toImport));
    state.setDroppedClipsToExport(clips(toExport));
    state.setDroppedClipsToRelink(clips(toRelink));
  }

  // The controller, and one export clip "A" whose file FA has a transcript of one word.
  QBFilePtr makeWithOneExportClip();

  // A send back is over when the state has let go of the dropped document and the database has no
  // write left. The second condition matters for count(), which reads the store and would
  // otherwise miss writes still on their way.
  bool settle() {
    return testsupport::advanceUntil(clock, [&] { return !state.droppedXMLDoc() && db->pendingWriteCount() == 0; });
  }
  // Reads the store itself rather than the database on top of it, so only a write that arrived is
  // counted. A file never sent has no such record and gives 0.
  qint64 count(const char* uuid) {
    return store
        ->valueAt({QStringLiteral("files"), QString::fromLatin1(uuid), QStringLiteral("export_count"),
                   QStringLiteral("fcpx_roundtrip")})
        .toInt(0);
  }

  // Declared first and so destroyed last: the folder stays until the objects that use files in it
  // are gone.
  QTemporaryDir dir;
  QString folder;
  VirtualClock clock;
  AppState state;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  bool connected = false;
  std::unique_ptr<UserDefaults> defaults;
  ScriptedPanels panels;
  RecordingLauncher launcher;
  RelinkPanels relinkPanels;
  // Built from state, so it has to be declared after it. Being declared after the panels and the
  // launcher as well, it is destroyed before the objects it was given pointers to.
  ExchangeController controller{state};
  QStringList statusChanges;
  int reloads = 0;
};

// Two export clips (one matched by its asset's uid and transcribed, a multicam clip matched by its
// names with no transcript stored) and one submitted clip, in an event beside one nobody sends.
QByteArray exportLibrary(const QString& folder) {
  // Ids follow the order of the calls: the format is r1, asset a r2, angle r3, the multicam r4, i
  // r5 and unused r6. The clips refer to resources by the returned ids, so calls can be added or
  // moved without renumbering.
  LibraryFixture fixture(folder);
  const QString format = fixture.addFormat();
  const QString a = fixture.addAsset(QStringLiteral("a"), options([](AssetOptions& o) { o.uid = QStringLiteral("UID-A"); }));
  const QString angle = fixture.addAsset(QStringLiteral("angle"));
  const QString multicam = fixture.addMulticam(QStringLiteral("MC"), {{assetClip(QStringLiteral("angle"), angle)}}, format);
  const QString i = fixture.addAsset(QStringLiteral("i"));
  // Used only by the clips "Other" and "Alone", which no test sends, so it has to disappear from
  // the resources of a trimmed document.
  const QString unused = fixture.addAsset(QStringLiteral("unused"));
  fixture.beginEvent(QStringLiteral("Day 1"), QStringLiteral("EV1"));
  // The first keyword mixes a status with one of the user's own, to show that only the status is
  // removed. The second gives new keywords a last keyword to stand before.
  fixture.addClip(assetClip(QStringLiteral("A"), a, QStringLiteral("0s"), QStringLiteral("10s"),
                            {keyword(QStringLiteral("Interview, QB Processing")), keyword(QStringLiteral("Zed"))}));
  fixture.addClip(mcClip(QStringLiteral("Multi"), multicam, QStringLiteral("10s"), {keyword(QStringLiteral("QB Processing"))}));
  fixture.addClip(assetClip(QStringLiteral("I"), i, QStringLiteral("0s"), QStringLiteral("10s"),
                            {keyword(QStringLiteral("QB Pending"))}));
  fixture.addClip(assetClip(QStringLiteral("Other"), unused));
  // A project beside the clips, to check that a kept event is stripped of everything but the sent
  // clips.
  fixture.addRaw(QStringLiteral("<project name=\"Cut\"/>"));
  fixture.beginEvent(QStringLiteral("Day 2"), QStringLiteral("EV2"));
  fixture.addClip(assetClip(QStringLiteral("Alone"), unused));
  fixture.beginEvent(QStringLiteral("Collections"), QStringLiteral("EV3"));
  // Carries the pending text outside any clip. A search of the sent bytes for that text finds it
  // if this event was not dropped.
  fixture.addRaw(QStringLiteral("<keyword-collection name=\"QB Pending\"/>"));
  return fixture.xml();
}

}  // namespace

// Calls make() itself, so a changed folder has to be set beforehand. The one word has a start of
// 500, and nothing is submitted, so the send has a transcript to read first.
QBFilePtr SendBackRig::makeWithOneExportClip() {
  make();
  const QBFilePtr fa = file("FA", QStringLiteral("UID-A"));
  state.setFiles({fa});
  storeTranscript("FA", {{"Hello", 500, 900}});
  drop(exportLibrary(dir.path()), {}, {QStringLiteral("A")});
  return fa;
}

// Sends the same library against different launcher answers and checks that files are marked and
// counted only when one application took the document.
TEST(LibrarySendBackController, SendsOnceTheEditorTakesItAndOnlyThenCounts) {
  using Result = EditorLauncher::Result;
  struct Case {
    const char* name;
    QMap<QString, Result> answers;
    QStringList calls;
    const char* reason;  // null: sent
  };
  // An id without an answer stands for an application that is not installed, and the next id is
  // tried. Any other error ends the attempts: in the last row the second application would accept,
  // yet only the first is called.
  const Case cases[] = {
      {"the application", {{kApp, Result{true, 0, {}}}}, {kApp}, nullptr},
      {"the second id after -1728", {{kEditor, Result{true, 0, {}}}}, {kApp, kEditor}, nullptr},
      {"the third after two", {{kTrial, Result{true, 0, {}}}}, {kApp, kEditor, kTrial}, nullptr},
      {"none installed", {}, {kApp, kEditor, kTrial}, "not found"},
      {"another error stops at once", {{kApp, Result{false, -600, QStringLiteral("not running")}}, {kEditor, Result{true, 0, {}}}},
       {kApp}, "not running"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendBackRig rig;
    ASSERT_TRUE(rig.connected);
    rig.launcher.answers = c.answers;
    rig.make();
    const QBFilePtr fa = rig.file("FA", QStringLiteral("UID-A"));
    // Has no uid, because its clip is a multicam; it is found by event and clip name instead. No
    // transcript is stored for it, and it is still marked and counted as sent.
    const QBFilePtr fb = rig.file("FB", {}, QStringLiteral("Day 1"), QStringLiteral("Multi"));
    rig.state.setFiles({fa, fb});
    // The words are 100 ms apart and only "there." ends a sentence, so they make one keyword,
    // "Hello there.". Only the first is a favourite, which gives the rating "Hello".
    rig.storeTranscript("FA", {{"Hello", 500, 900, true}, {"there.", 1000, 1400}});
    rig.drop(exportLibrary(rig.dir.path()), {QStringLiteral("I")}, {QStringLiteral("A"), QStringLiteral("Multi")});
    rig.controller.sendBackDroppedXML();
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.launcher.ids(), c.calls);
    EXPECT_EQ(rig.reloads, 1);
    EXPECT_EQ(rig.state.droppedClipsToExportRemaining(), 0);
    // Checked before the outcome is looked at: the event's keyword collections, both status words
    // and the speaker's name, are the same whether or not the editor took the document.
    EXPECT_EQ(rig.state.keywordCollections().value(QStringLiteral("EV1")),
              (QStringList{"QB Pending", "QB Processing", "Ann"}));
    if (c.reason) {
      ASSERT_EQ(rig.panels.alerts.size(), 1);
      EXPECT_EQ(rig.panels.alerts.front().message, QStringLiteral("Transcript could not be sent to Final Cut Pro"));
      EXPECT_EQ(rig.panels.alerts.front().informativeText, QString::fromLatin1(c.reason));
      // After a refusal the files must look untouched, so that they can be sent again: no status
      // change and no count.
      EXPECT_TRUE(rig.statusChanges.isEmpty());
      EXPECT_EQ(rig.count("FA"), 0);
      EXPECT_EQ(rig.count("FB"), 0);
      continue;
    }
    EXPECT_TRUE(rig.panels.alerts.isEmpty());
    EXPECT_EQ(rig.statusChanges, (QStringList{"FA", "FB"}));
    EXPECT_EQ(fa->status(), 50);
    EXPECT_EQ(rig.count("FA"), 1);
    EXPECT_EQ(rig.count("FB"), 1);

    // The last call is the one that succeeded; the ones before it were tries with ids that are not
    // installed.
    const QByteArray sent = rig.launcher.calls.back().document;
    const QString path = rig.dir.filePath(QStringLiteral("sent.fcpxml"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(sent);
    out.close();
    // With --noout xmllint prints nothing but errors, and a non-zero exit code means that the
    // document is not well formed. This is a check by a parser other than the one used below.
    const ToolResult lint = runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), fileUrlArgument(path)});
    EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();

    const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(sent));
    ASSERT_TRUE(document);
    const pugi::xml_node root = document->root();
    EXPECT_STREQ(root.first_child().name(), "import-options");
    EXPECT_STREQ(root.first_child().child("option").attribute("key").value(), "library location");
    const pugi::xml_node library = root.child("library");
    QStringList events;
    for (pugi::xml_node event : library.children("event")) events << QString::fromUtf8(event.attribute("name").value());
    // "Day 2" and "Collections" hold no sent clip and are left out as whole events.
    EXPECT_EQ(events, QStringList{"Day 1"});
    const pugi::xml_node event = library.child("event");
    EXPECT_FALSE(event.child("project"));
    EXPECT_FALSE(event.find_child_by_attribute("name", "Other"));
    // Covers two things at once: the submitted clip's keyword was rewritten, and the keyword
    // collection with the same text is gone.
    EXPECT_FALSE(sent.contains("QB Pending"));
    const pugi::xml_node a = event.find_child_by_attribute("asset-clip", "name", "A");
    // "Interview" has lost its status entry, the new keyword stands before the last one, "Zed",
    // and the rating stands before the first keyword.
    EXPECT_EQ(childrenOf(a), (QStringList{"rating:Hello", "keyword:Interview", "keyword:Hello there.", "keyword:Zed"}));
    // The status was its only keyword and there was no transcript to write, so the clip goes back
    // without children.
    EXPECT_EQ(childrenOf(event.find_child_by_attribute("mc-clip", "name", "Multi")), QStringList{});
    EXPECT_EQ(childrenOf(event.find_child_by_attribute("asset-clip", "name", "I")), QStringList{"keyword:QB Processing"});
    // The resources the sent clips use stay, the one only the left-out clips used goes.
    QStringList resources;
    for (pugi::xml_node resource : root.child("resources").children()) resources << QString::fromUtf8(resource.name());
    // The three are a, i and angle. No sent clip names angle directly; it is reached through the
    // multicam, so the trimming has to follow references inside media as well.
    EXPECT_EQ(resources.count(QStringLiteral("asset")), 3) << resources.join(u',').toStdString();
    EXPECT_EQ(resources.count(QStringLiteral("media")), 1);
    EXPECT_EQ(resources.count(QStringLiteral("format")), 1);
  }
}

// With no export clip there is no transcript to read, so the whole send runs inside the call. That
// is why no settle() comes before the checks.
TEST(LibrarySendBackController, ASubmittedClipAloneGoesBackAtOnce) {
  SendBackRig rig;
  rig.launcher.answers = {{kApp, EditorLauncher::Result{true, 0, {}}}};
  rig.make();
  rig.drop(exportLibrary(rig.dir.path()), {QStringLiteral("I")}, {});
  rig.controller.sendBackDroppedXML();
  // Nothing to read: sent before the call returns.
  ASSERT_EQ(rig.launcher.calls.size(), 1);
  EXPECT_FALSE(rig.state.droppedXMLDoc());
  const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(rig.launcher.calls[0].document));
  ASSERT_TRUE(document);
  const pugi::xml_node event = document->root().child("library").child("event");
  QStringList clips;
  for (pugi::xml_node clip : event.children()) clips << QString::fromUtf8(clip.attribute("name").value());
  EXPECT_EQ(clips, QStringList{"I"});
  // Only the event of the sent clip remains, and within it only that clip.
  EXPECT_FALSE(event.next_sibling("event"));
  QStringList assets;
  for (pugi::xml_node asset : document->root().child("resources").children("asset"))
    assets << QString::fromUtf8(asset.attribute("name").value());
  // The clip uses a single asset; those of the other clips, and the multicam's, are trimmed away.
  EXPECT_EQ(assets.size(), 1);
  EXPECT_TRUE(rig.statusChanges.isEmpty());

  // Nothing submitted and nothing to export: the drop ends, nothing is sent.
  SendBackRig quiet;
  quiet.make();
  quiet.drop(exportLibrary(quiet.dir.path()), {}, {});
  quiet.controller.sendBackDroppedXML();
  EXPECT_TRUE(quiet.launcher.calls.isEmpty());
  EXPECT_FALSE(quiet.state.droppedXMLDoc());
}

// When the document cannot be written there is nothing for the editor to open, so the launcher
// must not be called, even though it would accept here.
TEST(LibrarySendBackController, AFailedWriteLaunchesNothingAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(SendBackRig&)> setUp;
  };
  const Case cases[] = {
      {"a folder under a plain file",
       [](SendBackRig& r) {
         // A plain file takes the place of the parent folder, so the folder below it cannot be
         // created. This fails on every platform without touching permissions.
         QFile plain(r.dir.filePath(QStringLiteral("plain")));
         ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
         r.folder = r.dir.filePath(QStringLiteral("plain/FCPX Temp Files"));
       }},
      {"no data folder", [](SendBackRig& r) { r.folder.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendBackRig rig;
    // Has to run before makeWithOneExportClip(), because make() copies the folder into the
    // services and later changes would have no effect.
    c.setUp(rig);
    rig.launcher.answers = {{kApp, EditorLauncher::Result{true, 0, {}}}};
    const QBFilePtr fa = rig.makeWithOneExportClip();
    rig.controller.sendBackDroppedXML();
    ASSERT_TRUE(rig.settle());
    EXPECT_TRUE(rig.launcher.calls.isEmpty());
    ASSERT_EQ(rig.panels.alerts.size(), 1);
    EXPECT_EQ(rig.panels.alerts.front().message, QStringLiteral("Transcript file could not be saved"));
    // The text comes from whatever went wrong and differs between the cases, so only its presence
    // is checked.
    EXPECT_FALSE(rig.panels.alerts.front().informativeText.isEmpty());
    EXPECT_TRUE(rig.statusChanges.isEmpty());
    EXPECT_EQ(fa->status(), 40);
    EXPECT_EQ(rig.count("FA"), 0);
  }
}

// A file with a timecode writes its keywords at the timecode plus the words' times; a clip
// without its file goes back with its processing keyword removed and no transcript keywords.
TEST(LibrarySendBackController, TimecodeStartAndAClipWithoutItsFile) {
  SendBackRig rig;
  rig.launcher.answers = {{kApp, EditorLauncher::Result{true, 0, {}}}};
  rig.make();
  const QBFilePtr fa = rig.file("FA", QStringLiteral("UID-A"));
  // 90000/25 is 3600 seconds, one hour.
  fa->setTimecodeStart(MediaTime::make(90000, 25));  // 01:00:00:00 at 25 fps
  rig.state.setFiles({fa});
  rig.storeTranscript("FA", {{"Hello", 500, 900}});
  // Both clips are to be exported, but only FA is among the files. "Multi" has no match and must
  // not hold up the other clip.
  rig.drop(exportLibrary(rig.dir.path()), {}, {QStringLiteral("A"), QStringLiteral("Multi")});
  rig.controller.sendBackDroppedXML();
  ASSERT_TRUE(rig.settle());
  ASSERT_EQ(rig.launcher.calls.size(), 1);
  const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(rig.launcher.calls[0].document));
  ASSERT_TRUE(document);
  const pugi::xml_node event = document->root().child("library").child("event");
  const pugi::xml_node keyword = event.find_child_by_attribute("asset-clip", "name", "A").find_child_by_attribute("keyword", "value", "Ann");
  const MediaTime start = qbtime::convertTimestringToCMTime(QString::fromUtf8(keyword.attribute("start").value()));
  // The word starts at 500 ms and the file at 3600 s, so the keyword starts at 3600.5 s, or
  // 36005/10. Comparing times rather than text leaves the writer free in its choice of time base.
  EXPECT_EQ(MediaTime::compare(start, MediaTime::make(36005, 10)), 0) << keyword.attribute("start").value();
  EXPECT_EQ(childrenOf(event.find_child_by_attribute("mc-clip", "name", "Multi")), QStringList{});
  EXPECT_EQ(rig.statusChanges, QStringList{"FA"});
}

// choose() takes a file row and a clip, and returns the rows it had to reset to keep every clip in
// one row at most.
TEST(LibraryRelinkClips, AClipIsPairedWithOneFileAtMost) {
  relinkclips::Pairing pairing(3);
  EXPECT_EQ(pairing.choices(), (std::vector<int>{-1, -1, -1}));
  EXPECT_TRUE(pairing.choose(0, 1).empty());
  EXPECT_TRUE(pairing.choose(1, 0).empty());
  // The same clip in a second row sets the first back to "Not Set".
  EXPECT_EQ(pairing.choose(2, 1), std::vector<int>{0});
  EXPECT_EQ(pairing.choices(), (std::vector<int>{-1, 0, 1}));
  // Clearing a row takes no clip from another, so nothing is returned. Several rows may be unset
  // together, as rows 0 and 1 are in the end.
  EXPECT_TRUE(pairing.choose(1, relinkclips::kNotSet).empty());
  EXPECT_TRUE(pairing.choose(0, relinkclips::kNotSet).empty());
  EXPECT_EQ(pairing.choices(), (std::vector<int>{-1, -1, 1}));
}

// Goes from the relink sheet to the sent document: the chosen pair is stored in the file's record,
// and the send back that follows must find the file by it.
TEST(LibraryRelinkClipsController, ExportStoresTheNamesAndSendsBack) {
  struct Case {
    const char* name;
    std::optional<std::vector<int>> answer;
    bool sent;
  };
  // The answer has a row for FA and one for FB. In the first case FA stays unset and FB gets clip
  // 0, the only one offered, "Multi".
  const Case cases[] = {
      {"one pair", std::vector<int>{relinkclips::kNotSet, 0}, true},
      {"no pair ends the drop", std::vector<int>{relinkclips::kNotSet, relinkclips::kNotSet}, false},
      {"cancel ends the drop", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendBackRig rig;
    ASSERT_TRUE(rig.connected);
    rig.launcher.answers = {{kApp, EditorLauncher::Result{true, 0, {}}}};
    rig.relinkPanels.answer = c.answer;
    rig.make();
    // The file() helper writes nothing to the store, so the old uid is put there by hand.
    // Otherwise the check that relinking removes it would pass without any removal.
    rig.store->setValueAt({QStringLiteral("files"), QStringLiteral("FB"), QStringLiteral("fcpx_uid")}, QStringLiteral("OLD-UID"));
    const QBFilePtr fa = rig.file("FA", {}, QStringLiteral("Other"), QStringLiteral("Other"));
    const QBFilePtr fb = rig.file("FB", QStringLiteral("OLD-UID"), QStringLiteral("Other"), QStringLiteral("Other"));
    rig.state.setFiles({fa, fb});
    rig.storeTranscript("FB", {{"Hello", 500, 900}});
    // The clip is only in the relink list, not in the export list, so it can be sent only if the
    // relinking moves it on.
    rig.drop(exportLibrary(rig.dir.path()), {}, {}, {QStringLiteral("Multi")});
    rig.state.setFilesToRelink(std::vector<QBFilePtr>{fa, fb});
    rig.controller.showRelinkSynchronizedClipsWindow();
    ASSERT_TRUE(rig.settle());
    ASSERT_EQ(rig.relinkPanels.requests.size(), 1);
    EXPECT_EQ(rig.relinkPanels.requests[0].fileNames, (QStringList{"FA", "FB"}));
    EXPECT_EQ(rig.relinkPanels.requests[0].clipNames, QStringList{"Multi"});
    EXPECT_FALSE(rig.state.filesToRelink());
    EXPECT_TRUE(rig.state.droppedClipsToRelink().empty());
    const clouddb::Value record = rig.store->valueAt({QStringLiteral("files"), QStringLiteral("FB")});
    if (!c.sent) {
      EXPECT_TRUE(rig.launcher.calls.isEmpty());
      // When nothing was paired the record keeps its old uid and the file its old names.
      EXPECT_EQ(record.toObject().count(QStringLiteral("fcpx_uid")), 1u);
      EXPECT_EQ(fb->fcpxClipName(), QStringLiteral("Other"));
      continue;
    }
    EXPECT_EQ(fb->fcpxEventName(), QStringLiteral("Day 1"));
    EXPECT_EQ(fb->fcpxClipName(), QStringLiteral("Multi"));
    // The old uid has to go both from the model and from the record; the file is matched by its
    // names from here on.
    EXPECT_TRUE(fb->fcpxUID().isEmpty());
    EXPECT_EQ(record.toObject().at(QStringLiteral("fcpx_event_name")).toString(), QStringLiteral("Day 1"));
    EXPECT_EQ(record.toObject().at(QStringLiteral("fcpx_clip_name")).toString(), QStringLiteral("Multi"));
    EXPECT_EQ(record.toObject().count(QStringLiteral("fcpx_uid")), 0u);
    // The row left unset keeps its names.
    EXPECT_EQ(fa->fcpxClipName(), QStringLiteral("Other"));
    // The send back now finds the file by the stored names and writes its transcript in.
    ASSERT_EQ(rig.launcher.calls.size(), 1);
    const XmlDocumentPtr document = XmlDocument::parse(QString::fromUtf8(rig.launcher.calls[0].document));
    ASSERT_TRUE(document);
    const pugi::xml_node multi =
        document->root().child("library").child("event").find_child_by_attribute("mc-clip", "name", "Multi");
    // The processing keyword is gone and FB's transcript stands in its place, labelled by its
    // note.
    EXPECT_EQ(childrenOf(multi), QStringList{"keyword:Hello"});
    EXPECT_EQ(rig.statusChanges, QStringList{"FB"});
  }
}

// The pending list lets a finished drop's document go when it refreshes; a send back already
// reading transcripts still sends the library it started with.
TEST(LibrarySendBackController, TheDocumentLetGoWhileReadingIsStillSent) {
  SendBackRig rig;
  rig.launcher.answers = {{kApp, EditorLauncher::Result{true, 0, {}}}};
  const QBFilePtr fa = rig.makeWithOneExportClip();
  rig.controller.sendBackDroppedXML();
  // Happens between the start of the send and the arrival of the transcript, since the clock has
  // not moved yet. The controller has to hold the document itself for the rest of the way.
  rig.state.setDroppedXMLDoc(nullptr);
  // settle() would not do here: its first condition, that the document is let go, is already met.
  // Waiting for the launcher call shows that the send really went on.
  ASSERT_TRUE(testsupport::advanceUntil(rig.clock, [&] { return !rig.launcher.calls.isEmpty(); }));
  // The note holds the word read from the transcript, so the document was completed after it had
  // been let go.
  EXPECT_TRUE(rig.launcher.calls[0].document.contains("note=\"Hello\""));
  EXPECT_EQ(rig.statusChanges, QStringList{"FA"});
}
