/*
 * Gives the speaker tests a complete environment: real controller, undo manager, captions manager
 * and database client, with the window replaced by a host that logs its calls. A test acts on the
 * controller, which changes the shared AppState, writes through the client to the store and calls
 * the host. The host registers its caption restores with the same undo manager as the controller,
 * so one undo can cover both. Queued work runs only when the virtual clock is advanced; `stored`
 * first waits for pending writes, while the host's log must be read after an explicit advance.
 */
#pragma once

// The open file's speakers over the in-memory store: ten words ("w0" … "w9", one a second), a
// range of Ada at 0 and one of Bob at 5 s, the controller with a recording host, on a virtual
// clock. The store answers on the main thread, so tests settle the clock before reading it.

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "transcript/SpeakersController.h"
#include "transcript/SpeakersHost.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace speakerstest {

// Lets a node be written as nested braces, for example obj({{"name", "w3"}, {"start", 3000}}).
// Comparing a whole node this way also catches children that should not be there.
inline clouddb::Value obj(std::initializer_list<std::pair<const QString, clouddb::Value>> items) {
  return clouddb::Value(clouddb::Value::Object(items));
}

// Records what the controller asks of the window and the other subsystems. Its caption pages are
// a list of texts: a relayout appends one, a snapshot copies the list, and a restore registered
// with a snapshot puts the copy back (and registers the way forward again), as the caption
// editing subsystem does.
class RecordingSpeakersHost : public SpeakersHost {
 public:
  // The undo manager is kept by reference and must outlive the host. It has to be the controller's
  // own, or the page restores would land in a different history.
  explicit RecordingSpeakersHost(UndoManager& undo) : undo_(undo) {}

  // One entry for each recorded call, in order of arrival, so tests can check the sequence as well
  // as the number. Plain queries such as the selection or the player time are not logged.
  QStringList calls;
  bool multipleSelected = false;
  WordList selected;
  QStringList pages;
  // The host keeps the completion and never runs it, so a test can decide when the player has
  // arrived, or drop it.
  std::function<void()> locateCompletion;
  // -1 means that no locate was requested, since 0 is a real position.
  qint64 lastLocate = -1;
  qint64 playerTime = 0;
  std::optional<HighlightPlace> highlightPlace;
  // Mutable because the query that records the index is const.
  mutable qint64 highlightPlaceAsked = -1;
  qint64 openedMenuIndex = -1;
  QString restoreActionName;
  WordList editedWords;
  // Chooses the outcome of the relayout of edited words: when true, a page is appended and the
  // relayout reports a change.
  bool editedWordsChangePages = false;
  // With the captions manager set, the gap-born flag as each relayout of edited words saw it.
  const QBCaptionsManager* captions = nullptr;
  std::vector<bool> gapBornFlags;
  // The open alert: its texts and buttons, answered by the test with `answerAlert`.
  QString alertName;
  QString alertMessage;
  QString alertInformative;
  QStringList alertButtons;
  std::function<void(int)> alertCompletion;
  std::vector<QBCaptionWordsOverridePtr> deletedOverrides;

  // Answers with the position of the button, so "OK" in a list holding only "OK" gives 0; a label
  // that is not there gives -1.
  void answerAlert(const QString& button) {
    ASSERT_TRUE(alertCompletion) << "no alert is open";
    // The stored completion is cleared before it runs, so if it opens another alert, the new
    // completion is not wiped out.
    auto completion = std::move(alertCompletion);
    alertCompletion = nullptr;
    completion(int(alertButtons.indexOf(button)));
  }

  // Matches whole entries, so count("rowNames") does not include "rowNames ADA".
  int count(const QString& call) const { return int(calls.count(call)); }

  void finishEditingIfNecessary() override { calls << "finishEditing"; }
  bool hasMultipleWordsSelected() const override { return multipleSelected; }
  WordList getSelectedWords() const override { return selected; }
  void clearSelection() override { calls << "clearSelection"; }
  void reloadTranscriptTable(const QBSpeakerRangePtr&) override { calls << "reloadTranscript"; }
  void openSpeakerMenuAtRangeIndex(qint64 index) override {
    calls << "openMenu";
    openedMenuIndex = index;
  }
  void reloadSpeakersTable() override { calls << "reloadSpeakers"; }
  void refreshSpeakersWithAnimation() override { calls << "refreshSpeakersAnimated"; }
  void rebuildSearchSpeakerMenu() override { calls << "searchMenu"; }
  void refreshSpeakerModePopUpForCurrentFile() override { calls << "speakerModePopUp"; }
  void buildVisibilityMenu() override { calls << "visibilityMenu"; }
  void changeSpeakerRangeCaptionVisibility(const QBSpeakerRangePtr& range, bool hidden) override {
    calls << QStringLiteral("captionVisibility %1 hidden=%2").arg(range ? range->uuid() : QString()).arg(hidden);
  }
  // The copy is fixed at the time of the call, so a snapshot has to be taken before the relayout
  // it is meant to reverse.
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override {
    calls << "snapshot";
    return std::make_shared<const QStringList>(pages);
  }
  void relayoutCaptionPagesForSpeakerRange(const QBSpeakerRangePtr& range) override {
    calls << "relayout";
    pages << "laid out for " + range->uuid();
  }
  void relayoutCaptionPagesForLyricsTransitionWithRangeWords(const WordList& words) override {
    calls << "relayoutLyrics";
    pages << QStringLiteral("lyrics laid out for %1 words").arg(words.size());
  }
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    calls << "relayoutEdited";
    editedWords = words;
    // The flag is read during the call, because a test looking at it afterwards could not tell
    // what it was while the relayout ran.
    if (captions) gapBornFlags.push_back(captions->gapBornWordsAreNewlyAuthored());
    if (editedWordsChangePages) pages << QStringLiteral("laid out without %1 words").arg(words.size());
    return editedWordsChangePages;
  }
  void refreshCaptionDisplayAfterSpeakerChange() override { calls << "refreshCaptionDisplay"; }
  void reloadCaptionsDisplay() override { calls << "reloadCaptionsDisplay"; }
  // A full rebuild also empties the undo history, so an operation that triggers one can no longer
  // be undone.
  void rebuildAllCaptionPages() override {
    calls << "rebuildPages";
    undo_.removeAllActions();
  }
  void updateNameCaptionForWords(const WordList&) override { calls << "nameCaptions"; }
  void deleteWordsOverride(const QBCaptionWordsOverridePtr& override) override {
    calls << "deleteOverride";
    deletedOverrides.push_back(override);
  }
  void highlightWordAtPlayerTime() override { calls << "highlightAtPlayerTime"; }
  void showAlert(const QString& objectName, const QString& message, const QString& informativeText,
                 const QStringList& buttons, std::function<void(int)> completion) override {
    calls << "alert";
    alertName = objectName;
    alertMessage = message;
    alertInformative = informativeText;
    alertButtons = buttons;
    alertCompletion = std::move(completion);
  }
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64, const QString& actionName,
                                  bool reverse) override {
    calls << "registerRestore";
    restoreActionName = actionName;
    // Without a snapshot the call is logged but nothing is registered.
    if (!before) return;
    // The snapshot type hides its content. The cast holds because this host's own snapshots are
    // string lists.
    const QStringList earlier = *std::static_pointer_cast<const QStringList>(before);
    // Compares with the pages as they are now, so the restore must be registered after the
    // relayout. With "page 1" before and "page 1", "laid out for B" now, it is registered; with
    // equal lists no empty undo step is added.
    if (earlier != pages) registerRestore(earlier, reverse);
  }
  qint64 playerCurrentTimeMilliseconds() const override { return playerTime; }
  // Records the target without moving `playerTime`, so a test that needs the player to have
  // arrived sets the time itself.
  void locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) override {
    calls << "locate";
    lastLocate = ms;
    locateCompletion = std::move(completion);
  }
  std::optional<HighlightPlace> highlightPlaceInRangeAtIndex(qint64 index) const override {
    highlightPlaceAsked = index;
    return highlightPlace;
  }
  void changeNextSpeakerRangeStartToCurrentWord() override { calls << "moveNextRangeStart"; }
  void resetFocus() override { calls << "resetFocus"; }
  void searchWithoutString() override { calls << "search"; }
  // The uuid in the entry tells a refresh of one speaker's rows from the refresh of all names,
  // which is logged without one.
  void reloadRowsSpeakerNamesForSpeaker(const QBSpeakerPtr& s) override { calls << "rowNames " + s->uuid(); }
  void reloadRowsAllSpeakerNames() override { calls << "rowNames"; }
  void reloadTimelineItemsForSpeaker(const QBSpeakerPtr& s) override { calls << "timelineItems " + s->uuid(); }
  // The null check keeps a null speaker from matching the empty default of `addWordsPending`.
  bool isAddWordsPendingSpeaker(const QBSpeakerPtr& s) const override { return s && s == addWordsPending; }
  void addWordsSpeakerDidRename(const QBSpeakerPtr& s) override { calls << "addWordsRenamed " + s->uuid(); }
  QBSpeakerPtr addWordsPending;
  void updateCurrentFileTimestamp() override { calls << "stamp"; }

 private:
  // Swaps two lists back and forth: undo puts `to` in place and registers the pages it replaced,
  // which become the redo, and so on. The new registration has to happen while the undo is running
  // to count as its opposite. With `reverse` false the restore works one way only.
  void registerRestore(QStringList to, bool reverse) {
    undo_.registerUndo([this, to, reverse] {
      const QStringList now = pages;
      pages = to;
      if (reverse) registerRestore(now, reverse);
    });
  }
  UndoManager& undo_;
};

// Owns the environment and rebuilds it for each test, and again for each case where a test calls
// SetUp itself. `ad_`, `undo_` and the clock survive such a call, so what they hold must be reset
// by hand.
class SpeakersFixture : public ::testing::Test {
 protected:
  // Also called again inside a test to start a case afresh.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The controller goes first, because it holds the host and references to the captions manager,
    // which are both replaced further down.
    speakers_.reset();
    // Registered restores hold a pointer to the old host, so they must be gone before it is
    // replaced.
    undo_.removeAllActions();
    ad_.setIsViewingOnly(false);
    // A new piece of AppState that the tests change needs a reset here too, or it leaks from one
    // case into the next.
    ad_.setCurrentWord(nullptr);
    ad_.setCurrentWordIndex(-1);
    ad_.setPendingNewSpeakerRange(nullptr);
    ad_.setPendingNewTailSpeakerRange(nullptr);
    ad_.setPendingSpeakerMenuRange(nullptr);
    ad_.setPendingOriginalPreviousWord(nullptr);
    ad_.setPendingOriginalCurrentWord(nullptr);
    ad_.setPendingOriginalLastWord(nullptr);
    ad_.setPendingOriginalNextWord(nullptr);
    ad_.setRowHeights({});
    ad_.setIsEditing(false);
    ad_.setPendingNewSpeakerRangesWereInserted(false);
    ad_.setCaptionWordsOverrides(std::nullopt);
    ad_.setCaptionPages(std::nullopt);
    store_ = std::make_shared<clouddb::MemoryStore>();
    db_ = std::make_unique<clouddb::Database>(store_, QStringLiteral("speakerstest"));
    db_->setPrincipal(clouddb::Principal::service());
    db_->rootReference();
    // The connection is also made on the virtual clock, so time has to be advanced until it is up.
    ASSERT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->isConnected(); }));
    defaults_ = std::make_unique<UserDefaults>(dir_.filePath(QStringLiteral("defaults.ini")));

    ad_.setSpeakerColorPalette(LaunchTables::makeSpeakerColorPalette());
    ad_.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
    ad_.setAvailableLanguagesNewSpeakerNames(LaunchTables::availableLanguagesNewSpeakerNames());
    ad_.setAvailableLanguagesLyricsNames(LaunchTables::availableLanguagesLyricsNames());
    file_ = std::make_shared<QBFile>();
    file_->setUuid(QStringLiteral("F"));
    file_->setLanguage(QStringLiteral("en-US"));
    ad_.setCurrentFile(file_);
    ad_.setCurrentMode(QBViewingModeTranscript);
    ad_.setSpeakersMetadataRef(db_->reference(QStringLiteral("transcripts/F/speakers")));
    ad_.setSpeakerRangesMetadataRef(db_->reference(QStringLiteral("transcripts/F/speaker_ranges")));
    ad_.setWordsMetadataRef(db_->reference(QStringLiteral("transcripts/F/words")));

    captions_ = std::make_unique<QBCaptionsManager>(ad_, *defaults_);
    undo_.setGroupsByEvent(false);  // every registration must come in the operation's own group
    host_ = std::make_unique<RecordingSpeakersHost>(undo_);
    speakers_ = std::make_unique<SpeakersController>(ad_, undo_, *captions_);
    speakers_->setHost(host_.get());
    int next = 0;
    // The counter starts again with each SetUp, so the first new uuid is R1 in every case.
    speakers_->setUUIDSource([next]() mutable { return QStringLiteral("R%1").arg(++next); });

    ada_ = makeSpeaker("ADA", "Ada", "blue");
    bob_ = makeSpeaker("BOB", "Bob", "red");
    ad_.setSpeakers(SpeakerSet{ada_, bob_});
    ad_.setSpeakersDeleted(SpeakerSet{});
    // Kept by hand: it must list the colours of the speakers created above, because makeSpeaker
    // does not add to it.
    ad_.setSpeakerColorUsed({"blue", "red"});
    WordList words;
    // Word i runs from i * 1000 to i * 1000 + 900, so w3 lasts from 3000 to 3900 and a gap of 100
    // ms follows. The end is set in memory only; the node has just the name and the start.
    for (int i = 0; i < 10; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("w%1").arg(i));
      word->setStart(i * 1000);
      word->setEnd(i * 1000 + 900);
      words.push_back(word);
      store_->setValueAt(path("transcripts/F/words/" + word->uuid()), obj({{"name", word->name()}, {"start", i * 1000}}));
    }
    ad_.setWords(words);
    ad_.setWordsDeleted(WordSet{});
    // Ada gets words 0 to 4 and Bob words 5 to 9, so a start of 5000 in the tests is the first
    // word of B.
    setRanges({{"A", ada_, 0}, {"B", bob_, 5000}});
    speakers_->buildSpeakersList();
  }

  void TearDown() override {
    // The controller is released before the database it writes through.
    speakers_.reset();
    db_.reset();
  }

  QBSpeakerPtr makeSpeaker(const QString& uuid, const QString& name, const QString& color) {
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setUuid(uuid);
    speaker->setName(name);
    speaker->setColor(color);
    // Writes straight to the store and not through the client, so seeding does not count as a
    // pending write. The speaker is not made live here.
    store_->setValueAt(path("transcripts/F/speakers/" + uuid), obj({{"color", color}, {"name", name}}));
    return speaker;
  }

  // A further live speaker of the file (with its node).
  QBSpeakerPtr addLiveSpeaker(const QString& uuid, const QString& name, const QString& color) {
    QBSpeakerPtr speaker = makeSpeaker(uuid, name, color);
    // The set is copied, extended and set back as a whole. The used colours are not touched, and
    // the speaker has no ranges until setRanges gives it some.
    SpeakerSet speakers = *ad_.speakers();
    speakers.insert(speaker);
    ad_.setSpeakers(speakers);
    return speaker;
  }

  struct RangeEntry {
    QString uuid;
    QBSpeakerPtr speaker;
    qint64 start;
  };
  // Replaces the live ranges (and their nodes) and counts each speaker's ranges again.
  void setRanges(const std::vector<RangeEntry>& entries) {
    std::vector<QBSpeakerRangePtr> ranges;
    // Counts are cleared for live speakers only, so a speaker named in the entries should already
    // be live, or its old count would be added to.
    for (const QBSpeakerPtr& s : ad_.speakers().value_or(SpeakerSet{})) s->setRangeCount(0);
    for (const RangeEntry& entry : entries) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setUuid(entry.uuid);
      range->setSpeaker(entry.speaker);
      range->setStart(entry.start);
      if (entry.speaker) entry.speaker->setRangeCount(entry.speaker->rangeCount() + 1);
      ranges.push_back(range);
      // Nodes are written under their uuid and others are left alone: setting A and C after the
      // setup leaves B's node in the store.
      store_->setValueAt(path("transcripts/F/speaker_ranges/" + entry.uuid),
                         obj({{"speaker", entry.speaker ? entry.speaker->uuid() : QString()}, {"start", entry.start}}));
    }
    ad_.setSpeakerRanges(ranges);
    ad_.setSpeakerRangesDeleted(SpeakerRangeSet{});
  }

  // The index is checked by at(), so a bad one throws, and -1 becomes a huge size. The reference
  // is into the current word list and should not be kept after the list is replaced.
  const QBWordPtr& word(int index) const { return ad_.words()->at(size_t(index)); }
  const std::vector<QBSpeakerRangePtr>& ranges() const { return *ad_.speakerRanges(); }
  QStringList rangeUUIDs() const {
    QStringList uuids;
    for (const QBSpeakerRangePtr& r : ranges()) uuids << r->uuid();
    return uuids;
  }
  void setCurrentWord(int index) {
    // The word and its index are separate state and have to be set together to agree.
    ad_.setCurrentWord(word(index));
    ad_.setCurrentWordIndex(index);
  }

  // Selects words `first` to `last` (the current word alone when they are equal) and inserts
  // ranges for them.
  void insertSelection(int first, int last, bool autoSelect) {
    setCurrentWord(first);
    // For a single word the list stays empty and the flag is false, so the controller has to work
    // from the current word. insertSelection(3, 4, false) instead selects w3 and w4.
    host_->selected.clear();
    if (last > first)
      for (int i = first; i <= last; ++i) host_->selected.push_back(word(i));
    host_->multipleSelected = last > first;
    speakers_->insertSpeakerRangesAutoSelect(autoSelect);
    // Runs what the insertion queued for the next turn, so callers see the finished state.
    clock_.advance(0);
  }
  QStringList wordNames() const {
    QStringList found;
    for (const QBWordPtr& w : *ad_.words()) found << w->name();
    return found;
  }

  // The text is split at each slash, so a leading one would add an empty first part.
  static clouddb::Path path(const QString& text) { return text.split('/'); }
  // What the store holds at transcripts/F/<relative>, once the client has delivered its writes.
  clouddb::Value stored(const QString& relative) {
    // Reading without this wait could return the value from before the latest write. A child that
    // was never written reads as an empty value.
    settle();
    return store_->valueAt(path("transcripts/F/" + relative));
  }
  void settle() {
    // Waits until the client has no unconfirmed writes; the advance by zero after it runs whatever
    // those confirmations queued.
    EXPECT_TRUE(testsupport::advanceUntil(clock_, [&] { return db_->pendingWriteCount() == 0; }));
    clock_.advance(0);
  }

  // First, so it outlives everything that schedules on it.
  VirtualClock clock_;
  QTemporaryDir dir_;
  std::shared_ptr<clouddb::MemoryStore> store_;
  std::unique_ptr<clouddb::Database> db_;
  // Declared before the captions manager and the controller, which are built on references to it.
  // Members are destroyed in reverse order, so it outlives both.
  AppState ad_;
  std::unique_ptr<UserDefaults> defaults_;
  std::unique_ptr<QBCaptionsManager> captions_;
  // Must stay above `host_`, which keeps a reference to it.
  UndoManager undo_;
  std::unique_ptr<RecordingSpeakersHost> host_;
  std::unique_ptr<SpeakersController> speakers_;
  QBFilePtr file_;
  QBSpeakerPtr ada_;
  QBSpeakerPtr bob_;
};

}  // namespace speakerstest
