#include "WordTokens.h"

#include "model/QBWord.h"

namespace wordtokens {

const char* const kWordEditingErrorTitle = "Word Editing Error";
const char* const kInvalidRangeInformativeText =
    "Error was created during word editing that would have crashed the app. Your actions taken to this point have "
    "been recorded and sent automatically so this can be fixed in a future version. Please try another way to make "
    "the desired change.";
const char* const kInvalidRangeCancelLogLine =
    "\n\neditWordsCancel called from willEditTextView:affectedCharRange:replacementString because of invalid range "
    "on line 17396\n\n";

TokenStart createWordsEditing(const WordList& selectedWords, const WordList&) {
  TokenStart start;
  start.tokens = selectedWords;
  return start;
}

ChangeResult applyTypedChange(TokenSession&, const TypedChange& change, const ChangeContext&) {
  ChangeResult result;
  result.replacement = change.replacement;
  return result;
}

}  // namespace wordtokens
