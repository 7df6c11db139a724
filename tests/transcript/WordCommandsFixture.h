/*
 * Sets up the state that a word command runs against and exposes each place where its effects can
 * be seen. open() builds the application state, undo manager, recording host and record store for
 * one file, and context() hands them to the command under test. setWords() or setTexts() then
 * fills the live list and the store with matching words. After a command, undo or redo, a test
 * compares live words, stored records, the host's call list and the stamp count. Reads of the
 * store go through record(), which settles outstanding writes first.
 */
#pragma once

// Word commands outside a typed edit over the in-memory store: words given by a small table, an
// application that records what it was asked, the undo manager grouping by hand.

#include "WordEditFixture.h"
#include "WordStoreFixture.h"

#include "state/AppState.h"
#include "model/QBCaptionPage.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "support/TestSupport.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordRecordStore.h"
#include "support/StoreValuePrinting.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one.
inline void PrintTo(const QString& text, std::ostream* os) { *os << text.toStdString(); }
// The application around the commands, its calls recorded in order. A locate lands at once unless
// the test holds it; the caption calls answer as the test sets them.
class CommandHost : public RecordingEditHost {
 public:
  CommandHost(AppState& ad, UndoManager& undo) : ad_(ad), undo_(undo) {}

  // One entry per recorded call, a short name followed by its arguments. Tests compare whole
  // entries and their order, so a change of wording here changes the expected lists too.
  QStringList calls;
  bool captionsMode = false;
  bool relayoutChangesPages = false;
  bool holdLocates = false;
  std::vector<std::function<void()>> heldLocates;

  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    // Looks the range up by the word's start in the live ranges, so the answer changes once a
    // command moves a range's start. This query leaves no entry in `calls`.
    return ad_.speakerRanges() ? speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), word->start()) : nullptr;
  }
  void clearSelection() override { calls << "clearSelection"; }
  void beep() override { calls << "beep"; }
  void resumePlayback() override { calls << "resume"; }
  bool isModeCaptions() const override { return captionsMode; }
  CaptionPagesSnapshot snapshotsForAllCaptionPages() override {
    calls << "snapshot";
    // The number carries no meaning; the host only checks whether the pointer is null.
    return std::make_shared<int>(1);
  }
  void registerCaptionPageRestore(const CaptionPagesSnapshot& before, qint64 seek, const QString& name,
                                  bool reverse) override {
    // Booleans print as 0 or 1, so a registration without a snapshot reads "registerPageRestore
    // none -1 Delete Word(s) 0".
    calls << QStringLiteral("registerPageRestore %1 %2 %3 %4").arg(before ? "snapshot" : "none").arg(seek).arg(name).arg(reverse);
    // The restore is a real undo action, so "pagesRestored" appears in `calls` at the point where
    // undo reaches it, which lets a test check its order against the command's own inverse.
    if (before) undo_.registerUndo([this] { calls << "pagesRestored"; });
  }
  bool relayoutCaptionPagesForEditedWords(const WordList& words) override {
    calls << "relayout " + uuids(words);
    return relayoutChangesPages;
  }
  void reloadCaptionsDisplay() override { calls << "reloadCaptions"; }
  void updateNameCaptionForWords(const WordList& words) override { calls << "nameCaptions " + uuids(words); }
  void reloadRowsForWords(const WordList& words) override { calls << "reloadRows " + uuids(words); }
  void locateMediaFileToMilliseconds(qint64 ms, std::function<void()> completion) override {
    calls << QStringLiteral("locate %1").arg(ms);
    // The request is recorded before this return, and an empty function never gets into
    // heldLocates, where calling it would throw.
    if (!completion) return;
    if (holdLocates)
      heldLocates.push_back(std::move(completion));
    else
      completion();
  }
  // The speakers and the table around a deletion of words.
  void reopenWordsOverrideForWord(const QBWordPtr& word) override { calls << "reopenOverride " + word->uuid(); }
  // Records the hand-over only. The range and its words stay in the state, so a test still finds
  // them all live afterwards.
  void deleteSpeakerRange(const QBSpeakerRangePtr& range) override { calls << "deleteSpeakerRange " + range->uuid(); }
  void consolidateSpeakersWithAnimation(bool animated) override { calls << QStringLiteral("consolidate %1").arg(animated); }
  void restoreSpeaker(const QBSpeakerPtr& speaker) override { calls << "restoreSpeaker " + speaker->uuid(); }
  void refreshSpeakersWithAnimation() override { calls << "refreshSpeakers"; }
  void resetDeleteSpeakerRangeButtonStateForRowIndexes(const std::vector<qint64>& rows) override {
    calls << "resetDeleteButtons " + numbers(rows);
  }
  void reloadRowsForTableViewIndexes(const std::vector<qint64>& rows) override { calls << "reloadTableRows " + numbers(rows); }
  void removeTableRows(const std::vector<qint64>& rows) override { calls << "removeRows " + numbers(rows); }
  void insertTableRows(const std::vector<qint64>& rows) override { calls << "insertRows " + numbers(rows); }
  void highlightWordAtPlayerTime() override { calls << "highlightAtPlayerTime"; }
  void locateMediaFileToWord(const QBWordPtr& word) override { calls << "locateWord " + word->uuid(); }
  void resetWordFastHighlightTiming() override { calls << "resetHighlightTiming"; }

  void landLocates() {
    // The list is emptied before the completions run. One that asks for another held locate adds
    // to the fresh list, not the one being walked, and waits for the next landLocates().
    for (auto& landed : std::exchange(heldLocates, {})) landed();
  }

  static QString numbers(const std::vector<qint64>& values) {
    // No rows give an empty string, so the recorded entry keeps its trailing space, as in
    // "resetDeleteButtons ".
    QStringList out;
    for (qint64 value : values) out << QString::number(value);
    return out.join(',');
  }
  static QString uuids(const WordList& words) {
    QStringList out;
    // A null word is spelled out, so it shows up in the compared call.
    for (const QBWordPtr& word : words) out << (word ? word->uuid() : QStringLiteral("null"));
    return out.join(',');
  }

 private:
  AppState& ad_;
  UndoManager& undo_;
};

// One word of a test transcript.
struct WordFields {
  const char* uuid;
  QString name;
  qint64 start = 0;
  // Zero means that no times are given; setWords() then ignores `start` as well.
  qint64 end = 0;
  QString groupId = {};
  bool newParagraph = false;
};

class WordCommandsFixture : public ::testing::Test, protected WordStoreFixture {
 protected:
  // A test may call this again halfway to start over; commands made from an earlier context() must
  // then be rebuilt, since open() replaces the objects behind it.
  void SetUp() override { open(QStringLiteral("en-US")); }

  void open(const QString& language) {
    connectStore(QStringLiteral("wordcommandstest"));
    // A fatal assertion only returns from the function it is in, so the failure has to be checked
    // here before db_ is used.
    if (::testing::Test::HasFatalFailure()) return;
    ad_ = std::make_unique<AppState>();
    auto file = std::make_shared<QBFile>();
    file->setUuid(QStringLiteral("F"));
    file->setLanguage(language);
    ad_->setCurrentFile(file);
    ad_->setWordsMetadataRef(db_->reference(QStringLiteral("transcripts/F/words")));
    // word() dereferences the deleted set unchecked, so it must exist even while empty.
    ad_->setWordsDeleted(WordSet{});
    undo_ = std::make_unique<UndoManager>();
    undo_->setGroupsByEvent(false);
    // The host and the record store take references to the objects made above, which fixes this
    // order of creation.
    host_ = std::make_unique<CommandHost>(*ad_, *undo_);
    records_ = std::make_unique<WordRecordStore>(*ad_, *host_, *undo_);
    stamps_ = 0;
  }

  // The callback counts its calls in stamps_; tests expect one for a command that changed
  // something and none for a refused one.
  WordCommandContext context() { return {*ad_, *host_, *undo_, [this] { ++stamps_; }, *records_}; }

  // Words one second apart unless their times are given; a range starts at each of `rangeStarts`.
  void setWords(const std::vector<WordFields>& entries, const std::vector<qint64>& rangeStarts = {0}) {
    WordList words;
    qint64 at = 0;
    for (const WordFields& entry : entries) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QString::fromLatin1(entry.uuid));
      word->setName(entry.name);
      // Untimed words run 0–600, 1000–1600, 2000–2600 and so on. After a word with given times
      // ending at 1500, the next untimed one starts at 1900.
      word->setStart(entry.end > 0 ? entry.start : at);
      word->setEnd(entry.end > 0 ? entry.end : at + 600);
      word->setStatus(QBWordStatusHeard);
      word->setGroupId(entry.groupId);
      word->setNewParagraph(entry.newParagraph);
      at = word->end() + 400;
      words.push_back(word);
      // The record leaves out the group and the paragraph break. A test that needs a stored break
      // writes "new_paragraph" itself.
      store_->setValueAt(path("transcripts/F/words/" + word->uuid()),
                         clouddb::Value(clouddb::Value::Object{{"name", word->name()},
                                                               {"start", word->start()},
                                                               {"end", word->end()},
                                                               {"status", 1}}));
    }
    ad_->setWords(words);
    std::vector<QBSpeakerRangePtr> ranges;
    for (qint64 start : rangeStarts) {
      auto range = std::make_shared<QBSpeakerRange>();
      // The uuid keeps the original start: a range made at 2000 and moved to 3000 is still
      // "r2000". Ranges are set up live only, with no record in the store.
      range->setUuid(QStringLiteral("r%1").arg(start));
      range->setStart(start);
      ranges.push_back(range);
    }
    ad_->setSpeakerRanges(ranges);
  }

  // Words "w0" … one second apart with these texts, stored, in a file of `language`; a range
  // starts at each of `rangeStarts`. The step history, the recorded calls and the stamps start
  // empty.
  void setTexts(const char* language, const QStringList& texts, const std::vector<qint64>& rangeStarts = {0}) {
    // The index is not checked against this table, so a test can pass at most eight texts.
    static const char* const kUuids[] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6", "w7"};
    std::vector<WordFields> entries;
    for (qsizetype i = 0; i < texts.size(); ++i) entries.push_back({kUuids[i], texts[i]});
    // No times are passed, so word i starts at i × 1000 ms; a range start of 3000 therefore falls
    // on "w3".
    setWords(entries, rangeStarts);
    ad_->currentFile()->setLanguage(QString::fromLatin1(language));
    reset();
  }
  void reset() {
    // Clears history left by the setup or an earlier case, so that undo counts start from zero.
    // Words, records and the host's mode flags stay as they are.
    undo_->removeAllActions();
    host_->calls.clear();
    stamps_ = 0;
  }
  // The live words at these indexes.
  WordList at(std::initializer_list<int> indices) const {
    WordList out;
    // Indexes count in the current live list: once "w1" is deleted, index 1 means "w2".
    for (int i : indices) out.push_back(allWords()[size_t(i)]);
    return out;
  }
  // The live texts, checked against the stored ones.
  QStringList texts() {
    const QStringList live = names();
    EXPECT_EQ(storedNames(), live);
    return live;
  }

  // Empty parts are kept by the split, so the text must have no slash at either end.
  static clouddb::Path path(const QString& text) { return text.split('/'); }

  QBWordPtr word(const QString& uuid) const {
    // The live list comes first because setWords() replaces it without emptying the deleted set,
    // where a word with the same uuid may remain from an earlier case.
    for (const WordList& list : {ad_->words().value_or(WordList{}),
                                 WordList(ad_->wordsDeleted()->begin(), ad_->wordsDeleted()->end())})
      for (const QBWordPtr& w : list)
        if (w->uuid() == uuid) return w;
    return nullptr;
  }
  WordList words(std::initializer_list<const char*> uuids) const {
    WordList out;
    // An unknown uuid puts a null pointer in the list.
    for (const char* uuid : uuids) out.push_back(word(QString::fromLatin1(uuid)));
    return out;
  }
  WordList allWords() const { return *ad_->words(); }

  clouddb::Value record(const QString& uuid) {
    // Writes still pending must reach the store before it is read. A test that expects a
    // pendingWriteCount() of 1 has to check it before calling this, texts() or storedName().
    settle();
    return store_->valueAt(path("transcripts/F/words/" + uuid));
  }
  QString storedName(const QString& uuid) { return record(uuid).child("name").toString(); }
  // The live texts in order, and the stored texts of the same words.
  QStringList names() const {
    QStringList out;
    for (const QBWordPtr& w : *ad_->words()) out << w->name();
    return out;
  }
  QStringList storedNames() {
    QStringList out;
    // Goes by the live list, so a deleted word's record is not covered here and has to be read
    // through record().
    for (const QBWordPtr& w : *ad_->words()) out << storedName(w->uuid());
    return out;
  }

  // Members are destroyed in reverse order, so the record store and the host go before the undo
  // manager and the state they refer to.
  std::unique_ptr<AppState> ad_;
  std::unique_ptr<UndoManager> undo_;
  std::unique_ptr<CommandHost> host_;
  std::unique_ptr<WordRecordStore> records_;  // where the commands write
  int stamps_ = 0;
};
