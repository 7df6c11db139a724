#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <QtGlobal>

#include <vector>

// The edited tokens of a word edit, kept in step with every change typed in the edited span.
//
// A token is a QBWord: either a selected word itself (it keeps that word's identity and timing
// when the edit is committed) or a new word made for a piece of a selected word or for typed
// text. Its namePending is one separator-delimited piece of the span, and characterStart /
// characterEnd (inclusive) locate that piece in the row text. Separators are the blank and the
// no-break space; a line feed stands where a paragraph starts.
//
// These functions are pure: they read and write only the tokens and the session handed to them
// and say what the caller must do (log lines, alerts, cancelling the edit). Offsets are row
// offsets in UTF-16 units.
namespace wordtokens {

// The tokens an edit of the selected words starts from.
struct TokenStart {
  std::vector<QBWordPtr> tokens;  // in text order
  // Detached copies (uuid, name, character range, paragraph flag) of the selected words and of
  // the words just before and after them, so a cancel can put back what the commit touched.
  WordSet originalData;
  bool startsWithNewParagraph = false;  // the first selected word's paragraph flag
  QString log;                          // lines for the edit log
};

// Builds the tokens of the selected words (non-empty, in text order, with the character ranges
// of their row). `words` is the transcript in order, where the neighbours are looked up.
// A word whose text is punctuation pieces around at most one piece with letters or digits ("so —")
// becomes one token per piece: the word keeps its core piece, the others are new words.
TokenStart createWordsEditing(const WordList& selectedWords, const WordList& words);

// The state one typed change works on and updates.
struct TokenSession {
  std::vector<QBWordPtr> tokens;  // wordsEditing
  QString editingText;            // the mirror of the edited span
  qint64 lowerCharacterLock = -1;  // row offset of the span's first character
  qint64 upperCharacterLock = -1;  // for the log only
  bool startsWithNewParagraph = false;
  // Set when a change replaces (almost) the whole span of several selected words: the commit
  // then keeps no neighbour's timing locked.
  bool disallowLockTimingOnEditedWords = false;
};

// What the caller knows beside the session.
struct ChangeContext {
  QString fileLanguage;                   // a French file trims a typed blank beside a blank
  bool hasMultipleWordsSelected = false;  // several words were selected when the edit opened
  bool isEditing = true;                  // for the log
  QString textViewIdentity;               // how the log names the row's text view
};

// One change of the row text, in row offsets as the text stood before it.
struct TypedChange {
  qint64 location = 0;
  qint64 length = 0;
  QString replacement;
};

enum class ChangeOutcome {
  Applied,                 // tokens and mirror follow the change
  SeparatorOverSeparator,  // a blank typed over a blank: nothing to follow
  InvalidRange,            // a position outside a token's text: the edit must be cancelled
};

struct ChangeResult {
  ChangeOutcome outcome = ChangeOutcome::Applied;
  QString replacement;  // the replacement as the tokens took it (a French blank trimmed)
  QString log;          // lines for the edit log, in order
  // InvalidRange: the lines that describe the fault, appended after the cancel.
  QString errorLog;
};

// Follows one accepted change of the edited span in the session. The caller applies the change
// to the text view itself. On InvalidRange the session is left part-way and must be discarded:
// show kWordEditingErrorTitle / kInvalidRangeInformativeText, append kInvalidRangeCancelLogLine
// (while editing), cancel, append `errorLog`, and upload the log.
ChangeResult applyTypedChange(TokenSession& session, const TypedChange& change, const ChangeContext& context);

// Texts of the invalid-range error path.
extern const char* const kWordEditingErrorTitle;
extern const char* const kInvalidRangeInformativeText;
extern const char* const kInvalidRangeCancelLogLine;

}  // namespace wordtokens
