#pragma once

#include "app/state/StateTypes.h"
#include "platform/clouddb/Database.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordRecordStore.h"

#include <QObject>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <unordered_map>
#include <vector>

class AppState;
namespace wordedits {
struct CaptionRecord;
struct TimingInput;
struct TimingResult;
}  // namespace wordedits
class UndoManager;
class WordEditingHost;

// A speaker range whose start a word edit moved, with the start it had before.
struct ModifiedSpeakerRange {
  QBSpeakerRangePtr speakerRange;
  qint64 originalStartTime = 0;
};

// What one step of the edit / undo / redo chain did, for the next step to reverse. The sets hold
// the live words themselves: a word one step deletes is the very object the next brings back.
struct QBWordEditUndoData {
  WordSet addedWords;    // added or brought back by the step; the reversing step deletes them
  WordSet deletedWords;  // deleted by the step; the reversing step brings them back
  // Index in originalWordsAsCopy of the first word the user had selected: where the player goes.
  qint64 firstSelectedWordOffset = 0;
  std::vector<ModifiedSpeakerRange> modifiedSpeakerRanges;
  // The step's words as they were before it, copied; matched to live words by uuid.
  WordList originalWordsAsCopy;
};

// Commits a word edit: typography, the kept, new and deleted words timed inside their gap, moved
// range starts, dissolved groups, caption pages, one write of the transcript node and one undo
// step "Edit Words"; undo and redo alternate on QBWordEditUndoData.
class WordEditsController : public QObject, public WordEditCommit {
  Q_OBJECT

 public:
  struct Hooks {
    // The in-place edit's cancel (puts the edit's words back) and its log upload.
    std::function<void()> editWordsCancel;
    std::function<void()> uploadDebugCharacterEditing;
    // The open file's stamp.
    std::function<void()> updateCurrentFileTimestamp;
    // The timing of the changed words; the real one when not given.
    std::function<wordedits::TimingResult(const wordedits::TimingInput&)> timing;
    // Deleting the selected words when an edit leaves no text (the word commands' deletion);
    // nothing when not given.
    std::function<void(const WordList&)> deleteWords;
  };

  WordEditsController(AppState& ad, WordEditingHost& host, UndoManager& undoManager, Hooks hooks,
                      QObject* parent = nullptr);

  std::optional<ProcessedEditedWords> processEditedWords() override;
  qint64 editWords(WordList selectedWords, WordList editedWords, bool selectionExtendedToPreviousWord) override;
  qint64 replaceWords(WordList selectedWords, WordList editedWords, bool selectionExtendedToPreviousWord,
                      std::unordered_map<QString, qint64> statusBefore) override;
  void deleteWords(const WordList& selectedWords) override;

  // The apply step: a new edit when originalData is null, else the redo of an undo.
  qint64 editWords(WordList oldWords, WordList newWords, bool selectionExtendedToPreviousWord,
                   const QBWordEditUndoData* originalData);
  void undoEditWords(WordList words, bool selectionExtendedToPreviousWord, const QBWordEditUndoData* data,
                     bool createRedo);

 private:
  // What reversing one step did: the words it worked on, their copies before it, the words it
  // brought back and removed, the ranges it moved back, and where the player goes.
  struct Reversal {
    WordList working;
    WordList nextCopies;
    WordSet returned;
    WordSet removed;
    std::vector<ModifiedSpeakerRange> ranges;
    qint64 seekTime = -1;
  };

  qint64 redoEditWords(WordList words, bool selectionExtendedToPreviousWord, const QBWordEditUndoData& data);
  Reversal reverse(WordList words, const QBWordEditUndoData& data, bool nameCaptionFromName);
  // The caption pages and the one named undo step shared by an edit and its redo; true when a page
  // changed.
  bool finishCommand(const WordList& edited, bool selectionExtendedToPreviousWord, const QBWordEditUndoData& undoData,
                     const std::vector<wordedits::CaptionRecord>& records, const WordList& touched);
  qint64 cancelEdit(const QString& reason, const WordList& newWords);
  qint64 failNoFit(const wordedits::TimingResult& timing, const WordList& newWords);
  qint64 failFinalCheck(const wordedits::TimingResult& timing, const WordList& oldWords, const WordList& newWords);
  void appendLog(const QString& text);
  WordList liveWords() const;
  // The same list without a copy: valid until the next change of the live words.
  const WordList& liveWordsRef() const;

  AppState& ad_;
  WordEditingHost& host_;
  UndoManager& undoManager_;
  Hooks hooks_;
  // The statuses before a replacement made without an open edit, for its undo.
  std::unordered_map<QString, qint64> replacedStatusBefore_;
  // Where the edit, its undo and redo write the records; it puts them back when one is refused.
  WordRecordStore records_;
};
