#pragma once

#include <QString>

// Small text operations shared by the caption engine, the clean transcript and word editing.
// They take the file's language explicitly so that they stay pure; the forms that read the open
// file live on the captions manager and the application state.
namespace captiontext {

// The key under which a word is looked up in the start-word tables: a text holding a character
// above U+007F or an upper-case ASCII letter is case-folded (locale-free); any other text is used
// as it is.
QString foldedStartWordKey(const QString& text);

// The text without whitespace (space separators and tab) and punctuation at either end.
QString trimmedWordText(const QString& text);

// The text with its first character upper-cased (in a Dutch file a leading "ij", in any case, as
// one letter), the rest lower-cased when `lowercasingRemainder`, else unchanged. A text no longer
// than the upper-cased part is upper-cased whole; an empty text comes back unchanged.
QString nameUppercasingFirstCharacter(const QString& text, bool lowercasingRemainder, const QString& language);

// A Dutch clitic such as "'s" or "’t": the language is "nl", the text has at least two characters
// and starts with an apostrophe (U+0027 or U+2019).
bool isDutchApostropheClitic(const QString& text, const QString& language);

}  // namespace captiontext
