/*
 * Checks how the playback controller marks words as heard, steps the stored speed and reports on
 * its player. The heard-word tests share a fixture in which a database runs over an in-memory
 * store; results are read from the store itself, so a write must pass through the database before
 * it counts. Such writes and the player's loading and seeking finish later, so the tests wait for
 * them, while changes to the word, the settings and the rate are checked at once. Settings live in
 * a temporary file made for each test.
 */
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/media/MediaFixtures.h"
#include "platform/media/MediaPlayer.h"
#include "platform/system/UserDefaults.h"
#include "playback/PlaybackController.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using clouddb::Path;
using clouddb::Value;

// The order of the members matters, as they are destroyed from last to first: the state holding a
// database reference goes before the database, and the settings before the directory with their
// file. defaults_ also needs dir_ to exist when it is initialised.
class HeardWords : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeded before the database is opened on the store. The key W1 must match the uuid given to
    // word_ below, since the words reference and the uuid together lead to this entry.
    store_->setValueAt(Path{"transcripts", "F1", "words", "W1"}, Value(Value::Object{{"status", qint64{0}}}));
    store_->setValueAt(Path{"files", "F1", "updated"}, Value(qint64{1234}));
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("heard-words"));
    db_->setPrincipal(clouddb::Principal::service());
    const clouddb::Reference root = db_->rootReference();  // connects
    // A fatal failure in SetUp makes the test body be skipped, so no test runs without a
    // connection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return db_->isConnected(); }));
    ad_.setWordsMetadataRef(root.child(QStringLiteral("transcripts/F1/words")));
    word_->setUuid(QStringLiteral("W1"));
  }
  // Reads the store directly, past the database, so a value only pending in the connection is not
  // mistaken for a stored one.
  Value stored(const QString& path) const { return store_->valueAt(path.split(QLatin1Char('/'))); }

  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_ = std::make_shared<clouddb::MemoryStore>();
  std::unique_ptr<clouddb::Database> db_;
  AppState ad_;
  UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.ini"))};
  QBWordPtr word_ = std::make_shared<QBWord>();
};

TEST_F(HeardWords, OnlyOrdinaryForwardSpeedsMarkAWord) {
  PlaybackController playback(ad_, defaults_);
  // The same word goes through all three rates, so each must leave it untouched for the next check
  // to mean anything. They stand for too fast, stopped and backwards.
  for (double rate : {2.5, 0.0, -1.0}) {
    EXPECT_FALSE(playback.markWordHeard(word_, rate)) << rate;
    EXPECT_EQ(word_->status(), QBWordStatusNotHeard) << rate;
  }
  // 2.0 still counts. The word changes at once, but the store follows later, hence the wait.
  EXPECT_TRUE(playback.markWordHeard(word_, 2.0));
  EXPECT_EQ(word_->status(), QBWordStatusHeard);
  ASSERT_TRUE(testsupport::waitUntil([&] { return stored("transcripts/F1/words/W1/status") == Value(qint64{1}); }));
  // Marking a word heard is not an edit: the file's stamp stays.
  EXPECT_EQ(stored("files/F1/updated"), Value(qint64{1234}));
  // Without a player the rate is 0: the highlight's call changes nothing.
  auto other = std::make_shared<QBWord>();
  playback.wordHasPlayed(other);
  EXPECT_EQ(other->status(), QBWordStatusNotHeard);
}

TEST_F(HeardWords, AViewingComputerMarksLocallyAndWritesNothing) {
  PlaybackController playback(ad_, defaults_);
  // Set after the controller was built, and it still takes effect for the next word.
  ad_.setIsViewingOnly(true);
  EXPECT_TRUE(playback.markWordHeard(word_, 1.0));
  EXPECT_EQ(word_->status(), QBWordStatusHeard);
  // A later write through the same connection lands, so the heard-status write would have too.
  db_->rootReference().child(QStringLiteral("transcripts/F1/marker")).setValue(Value(true));
  ASSERT_TRUE(testsupport::waitUntil([&] { return stored("transcripts/F1/marker") == Value(true); }));
  EXPECT_EQ(stored("transcripts/F1/words/W1/status"), Value(qint64{0}));
}

}  // namespace

// The limit is compared with the stored value before the step. At 200 there is no faster step, so
// nothing is written or signalled. 125 is above 100 and moves to 125 - 50 = 75; from 75 there is
// no slower step, so the signal count stays at 1.
TEST(PlaybackSpeedKeys, StepWithinTheLimitsAndLeaveTheDefaultAtThem) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  AppState ad;
  PlaybackController playback(ad, defaults);
  QSignalSpy changes(&playback, &PlaybackController::playbackRateChanged);
  defaults.setInteger(DefaultsKeys::QBPlaybackRate, 200);
  playback.playbackRateFaster();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(defaults.integerForKey(DefaultsKeys::QBPlaybackRate), 200);
  // A stored value off the steps moves by a step as it is.
  defaults.setInteger(DefaultsKeys::QBPlaybackRate, 125);
  playback.playbackRateSlower();
  EXPECT_EQ(defaults.integerForKey(DefaultsKeys::QBPlaybackRate), 75);
  ASSERT_EQ(changes.count(), 1);
  EXPECT_EQ(changes.at(0).at(0).toLongLong(), 75);
  playback.playbackRateSlower();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(defaults.integerForKey(DefaultsKeys::QBPlaybackRate), 75);
}

TEST(PlaybackPlayer, MadeOnceSignalsItsChangesAndAnswersThePosition) {
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
  AppState ad;
  PlaybackController playback(ad, defaults);
  // Asked before the first call of player(), these must still give an answer: no item, time zero,
  // length zero.
  EXPECT_FALSE(playback.hasCurrentItem());
  EXPECT_EQ(playback.currentTime(), MediaTime::zero());
  EXPECT_EQ(playback.durationSeconds(), 0.0);
  MediaPlayer* player = playback.player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(playback.player(), player);

  // The spies listen to the controller, not the player, so they show that it passes the player's
  // changes on. They are attached before the item is set so as not to miss its status.
  QSignalSpy statuses(&playback, &PlaybackController::playerItemStatusChanged);
  QSignalSpy rates(&playback, &PlaybackController::playerRateChanged);
  const MediaAssetPtr asset = MediaAsset::assetWithPath(mediafixtures::sineWav());
  player->replaceCurrentItemWithPlayerItem(MediaPlayerItem::playerItemWithAsset(asset));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !statuses.isEmpty(); }));
  EXPECT_EQ(statuses.last().at(0).toInt(), 1);
  EXPECT_TRUE(playback.hasCurrentItem());
  EXPECT_EQ(playback.currentItemAsset(), asset);
  EXPECT_GT(playback.durationSeconds(), 0.0);

  bool sought = false;
  // Zero tolerance on both sides asks for exactly this time, which lets the position be compared
  // for equality afterwards.
  player->seekToTime(MediaTime::make(500, 1000), MediaTime::zero(), MediaTime::zero(), [&](bool) { sought = true; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return sought; }));
  EXPECT_EQ(playback.currentTime(), MediaTime::make(500, 1000));
  EXPECT_DOUBLE_EQ(playback.currentTimeSeconds(), 0.5);

  player->setRate(1.0f);
  // Checked without waiting: the signal is sent within the call that changes the rate, once for
  // each change.
  EXPECT_EQ(rates.count(), 1);
  EXPECT_EQ(playback.playerRate(), 1.0);
  player->pause();
  EXPECT_EQ(rates.count(), 2);
  EXPECT_EQ(playback.playerRate(), 0.0);
}
