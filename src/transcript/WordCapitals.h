#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <functional>

// The capital a word takes when it starts a sentence: whether any of some words could take one,
// and which word takes it. Pure: the words, ranges and the file's language come in as arguments,
// so the word commands and the speaker-range commands share them without the open file.
namespace wordcapitals {

// Some word with a non-empty text could have its first character raised: trimmed of whitespace and
// punctuation at both ends, it starts with a lower-case letter, or it has more than one character
// and an upper-case letter after the first.
bool canUppercaseFirstWords(const WordList& words);

// The speaker range holding a word (none before the first range).
using RangeOfWord = std::function<QBSpeakerRangePtr(const QBWordPtr& word)>;

// The word that receives a sentence-start capital for `word`: in a Dutch file, when the word is an
// apostrophe clitic ("'s", "’t") and the next word of `words` lies in the same range, that next
// word; otherwise the word itself.
QBWordPtr wordTakingCapitalForWord(const QBWordPtr& word, const WordList& words, const RangeOfWord& rangeOf,
                                   const QString& language);

}  // namespace wordcapitals
