// Caption editing's lyrics format (the undoable change and the pop-up's choices) and the insertion
// of a page at its place among the open file's pages.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "CaptionFixture.h"
#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/LyricsFormatItems.h"
#include "captions/QBCaptionsManager.h"
#include "cloud/DatabaseReference.h"
#include "model/QBFile.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"

namespace {

class CaptionLyricsFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed fatal assertion here makes GoogleTest skip the test body, so no test runs on a
    // half-built fixture.
    ASSERT_TRUE(dir.isValid());
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setUndoManager(&undo);
    undo.setGroupsByEvent(false);  // every registration here must come in an explicit group
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("lyricsformat"));
    db->setPrincipal(clouddb::Principal::service());
    db->rootReference();  // the client connects on first use
    ASSERT_TRUE(testsupport::waitUntil([&] { return db->isConnected(); }));
    file = std::make_shared<QBFile>();
    // The file has to point at files/F before a test changes it, because stored() looks under that
    // same path.
    file->setFileMetadataRef(makeDatabaseReference(db->reference(QStringLiteral("files/F"))));
    state.setCurrentFile(file);
  }

  // Reads the store directly instead of asking the file, so a match proves that the change got as
  // far as the database. A missing value comes back as an empty string.
  QString stored() const { return store->valueAt({QStringLiteral("files"), QStringLiteral("F"), QStringLiteral("caption_lyrics_format")}).toString(); }

  // Members are destroyed in reverse order, so keep this sequence: the controller goes before the
  // manager, undo manager and state it was given, and the directory outlives the defaults kept in
  // it.
  QTemporaryDir dir;
  std::unique_ptr<UserDefaults> defaults;
  AppState state;
  UndoManager undo;
  std::unique_ptr<QBCaptionsManager> manager;
  std::unique_ptr<CaptionEditingController> editing;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  QBFilePtr file;
};

}  // namespace

// Spies on the signals, the undo stack, the file and the store are checked together through
// change, repeat, undo and redo, so each count builds on the steps before it.
TEST_F(CaptionLyricsFormatTest, ChangeIsOneUndoableStepThatRelaysNothing) {
  QSignalSpy timeline(editing.get(), &CaptionEditingController::timelineItemsReloadRequested);
  QSignalSpy popUp(editing.get(), &CaptionEditingController::lyricsFormatPopUpRefreshRequested);
  QSignalSpy stamp(editing.get(), &CaptionEditingController::currentFileTimestampUpdateRequested);
  QSignalSpy display(manager.get(), &QBCaptionsManager::captionDisplayChanged);

  // No format counts as "single": choosing it changes nothing, and so does no format at all.
  editing->changeCaptionsLyricsFormat(QStringLiteral("single"));
  editing->changeCaptionsLyricsFormat(QString());
  EXPECT_EQ(undo.undoCount(), 0u);
  EXPECT_TRUE(file->captionsLyricsFormat().isNull());
  // Counts cannot be negative, so a sum of zero means that none of the four signals fired.
  EXPECT_EQ(timeline.count() + popUp.count() + stamp.count() + display.count(), 0);

  editing->changeCaptionsLyricsFormat(QStringLiteral("double"));
  EXPECT_EQ(file->captionsLyricsFormat(), QStringLiteral("double"));
  // The store is polled because the write may arrive after the call returns, while the file's own
  // value is expected at once.
  EXPECT_TRUE(testsupport::waitUntil([&] { return stored() == QLatin1String("double"); }));
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change Lyrics Format"));
  EXPECT_EQ(timeline.count(), 1);
  EXPECT_EQ(popUp.count(), 1);
  EXPECT_EQ(stamp.count(), 1);
  EXPECT_EQ(display.count(), 1);

  // The same format again is no change.
  editing->changeCaptionsLyricsFormat(QStringLiteral("double"));
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(stamp.count(), 1);

  undo.undo();
  // The file began with a null format, yet undo leaves an explicit "single", which is also written
  // to the store.
  EXPECT_EQ(file->captionsLyricsFormat(), QStringLiteral("single"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return stored() == QLatin1String("single"); }));
  EXPECT_EQ(undo.redoActionName(), QStringLiteral("Change Lyrics Format"));
  undo.redo();
  EXPECT_EQ(file->captionsLyricsFormat(), QStringLiteral("double"));
  EXPECT_TRUE(testsupport::waitUntil([&] { return stored() == QLatin1String("double"); }));
  EXPECT_EQ(undo.undoCount(), 1u);
  EXPECT_EQ(undo.undoActionName(), QStringLiteral("Change Lyrics Format"));
  // One stamp each for the change, the undo and the redo; the repeated "double" added none.
  EXPECT_EQ(stamp.count(), 3);

  // Without an open file nothing happens.
  state.setCurrentFile(nullptr);
  editing->changeCaptionsLyricsFormat(QStringLiteral("singleItalic"));
  // The one remaining entry is the redone change to "double".
  EXPECT_EQ(undo.undoCount(), 1u);
}

TEST_F(CaptionLyricsFormatTest, PopUpChoices) {
  const auto items = lyricsFormatPopUpItems();
  // Fatal on purpose: the loop indexes the four expected formats by item position, so a longer
  // list would read past their end.
  ASSERT_EQ(items.size(), 4);
  const QString single(QChar(0x266A));
  const QString beamed(QChar(0x266B));
  const QStringList formats{"single", "singleItalic", "double", "doubleItalic"};
  for (qsizetype i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    // The first two items are the single-note formats and the last two the beamed ones; within
    // each pair the odd index is the italic one.
    const QString note = i < 2 ? single : beamed;
    EXPECT_EQ(items[i].format, formats[i]);
    // Each note is one QChar, so "Lyrics" starts at index 2 and is 6 characters long, which is the
    // range the italic check below expects.
    EXPECT_EQ(items[i].title, note + QStringLiteral(" Lyrics ") + note);
    EXPECT_EQ(items[i].italic, i % 2 == 1);
    // The italic range is the word between the blanks.
    if (items[i].italic) {
      EXPECT_EQ(items[i].title.mid(items[i].italicStart, items[i].italicLength), "Lyrics");
    }
  }
}

TEST_F(CaptionLyricsFormatTest, PagesInsertAtTheirPlace) {
  // Pages are made with the manager's own caption context and carry just a start frame and a uuid,
  // the uuid serving as a readable label.
  auto pageAt = [&](int64_t start, const QString& uuid) {
    auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
    page->setStartFrame(start);
    page->setUuid(uuid);
    return page;
  };
  auto order = [&] {
    QStringList uuids;
    // The state may hold no page list at all, which is read here as an empty one.
    for (const auto& page : state.captionPages().value_or(std::vector<QBCaptionPagePtr>{})) uuids << page->uuid();
    return uuids.join(QLatin1Char(' '));
  };
  // The calls run out of order so that each meets a different case: an empty list, the end, a tie,
  // the front, the end again and a gap in the middle.
  editing->insertCaptionPageAtCorrectPosition(pageAt(10, "a"));  // into no pages at all
  editing->insertCaptionPageAtCorrectPosition(pageAt(30, "c"));
  editing->insertCaptionPageAtCorrectPosition(pageAt(10, "a2"));  // an equal start goes after
  editing->insertCaptionPageAtCorrectPosition(pageAt(5, "first"));
  editing->insertCaptionPageAtCorrectPosition(pageAt(40, "last"));
  editing->insertCaptionPageAtCorrectPosition(pageAt(20, "b"));
  // The start frames read 5, 10, 10, 20, 30, 40; "a2" stands behind "a" because it was inserted
  // later with the same start.
  EXPECT_EQ(order(), QStringLiteral("first a a2 b c last"));
}
