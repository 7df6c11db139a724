#pragma once

#include "state/StateTypes.h"
#include "transcript/WordEditCommit.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class AppState;
class WordEditingHost;

// The typography of a committed word edit: turns the edit's tokens into the words that replace
// the selection, following the dash, spacing, opening-mark, currency and no-break rules of the
// file's language, and checks that the words still hold the text the user typed.
//
// A token of punctuation only is attached to a neighbouring output word; when it belongs to a word
// outside the selection (a mark after the word before it, an opener before the word after it, a
// day before its month), that word is taken into the edit with lockTiming set so the apply step
// keeps its times. Only pending word state is changed (namePending, lockTiming, favorite,
// newParagraphPendingChange); nothing is written.
namespace wordedits {

struct TypographyInput {
  std::vector<QBWordPtr> tokens;  // the edit's tokens in text order (wordsEditing)
  QString editingText;            // the edited span as typed
  QString editingTextOriginal;    // the span when the edit opened
  bool startsWithNewParagraph = false;
  WordList selectedWords;             // the words the edit replaces, sorted by start
  const WordList* words = nullptr;    // every word of the open file in order
  QString fileLanguage;
  // The row's text view and its character locks: an edit is open only with a view and both
  // locks not -1. The identity names the view in the log.
  bool hasTextView = false;
  qint64 lowerCharacterLock = -1;
  qint64 upperCharacterLock = -1;
  QString textViewIdentity;
  // The speaker range holding a word; two words are in one range when it answers the same.
  std::function<QBSpeakerRangePtr(const QBWordPtr&)> speakerRangeForWord;
};

struct TypographyResult {
  // Nothing when the final text test failed; otherwise the words or an error ("NoChange",
  // "UnknownError").
  std::optional<ProcessedEditedWords> processed;
  QString log;  // lines for the edit log, in order
};

extern const char* const kNoChangeError;
extern const char* const kUnknownError;

TypographyResult processEditedWords(const TypographyInput& input);

// The same over the open edit of the application: reads the edit's state and the host, appends
// the log lines to the edit log.
std::optional<ProcessedEditedWords> processEditedWords(AppState& ad, const WordEditingHost& host);

}  // namespace wordedits
