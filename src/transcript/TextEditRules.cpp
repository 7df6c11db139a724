/*
 * Decides which edits a transcript text view accepts while a stretch of its text is open for
 * editing, and repairs selections, pasted text and French spacing around that. The functions keep
 * no state: the gate state passed in gives the text and the span from the lower lock to the
 * editable end. judgeChange looks at the text as it stands before the replacement, whereas
 * frenchSpacingDeletion looks at text that already holds the edit.
 */
#include "TextEditRules.h"

#include "model/QBText.h"

#include <algorithm>

namespace textedit {
namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;

bool isBlankOrNoBreakSpace(QChar c) { return c == u' ' || c == kNoBreakSpace; }
bool isWhitespaceChar(QChar c) { return qbtext::isWhitespace(c.unicode()); }

}  // namespace

bool isLineBreak(QChar c) {
  switch (c.unicode()) {
    case 0x000A:  // line feed
    case 0x000B:  // vertical tab
    case 0x000C:  // form feed
    case 0x000D:  // carriage return
    case 0x0085:  // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
      return true;
    default:
      return false;
  }
}

bool containsLineBreak(const QString& text) { return std::any_of(text.begin(), text.end(), isLineBreak); }

// The first failing test decides, so order matters: the bounds test comes first and refuses
// without a beep, and the later tests index the text relying on it.
GateDecision judgeChange(const GateState& state, QBTextRun range, const QString& r) {
  const qint64 loc = range.location;
  const qint64 end = range.end();
  const qint64 editableEnd = state.editableEnd();
  const QString& text = state.text;

  // Nothing outside the edited words can change.
  if (!state.editOpen() || !state.isCurrentTextView || loc < state.lowerCharacterLock || range.length < 0 ||
      end > editableEnd || end > text.size())
    return {GateVerdict::Refuse};

  // The edited text never starts with a blank, and words hold no line break or tab.
  if (loc == state.lowerCharacterLock && qbtext::containsOnlyWhitespace(r)) return {GateVerdict::RefuseWithBeep};
  if (containsLineBreak(r)) return {GateVerdict::RefuseWithBeep};
  // Replacing or deleting an existing line break is refused as well, which keeps the lines of the
  // row from being joined.
  if (range.length > 0 && containsLineBreak(text.mid(loc, range.length))) return {GateVerdict::RefuseWithBeep};
  if (r == QLatin1String("\t")) return {GateVerdict::RefuseWithBeep};

  // A row never starts with a dash.
  if (loc == 0 && !r.isEmpty() && (r[0] == u'-' || r[0] == u'\u2013' || r[0] == u'\u2014'))
    return {GateVerdict::RefuseWithBeep};

  // No doubled blanks. After the range the test looks one character further than the next:
  // typing a blank before a blank is allowed unless the character beyond that one is whitespace.
  if (r.size() == 1 && isWhitespaceChar(r[0])) {
    if (loc > 0 && isWhitespaceChar(text[loc - 1])) return {GateVerdict::RefuseWithBeep};
    if (end + 1 < editableEnd && isWhitespaceChar(text[end + 1])) return {GateVerdict::RefuseWithBeep};
  }

  // Pieces between spaces are counted before any trimming: five words pass, six do not, and five
  // words with a trailing space also make six pieces.
  if (r.split(u' ').size() >= 6) return {GateVerdict::RefuseWithPasteLimit};

  // One or two characters go in as they are, so a typed blank survives. Longer text comes back
  // trimmed in the decision instead of being accepted.
  if (r.size() >= 3) {
    QString trimmed = qbtext::stripWhitespace(r);
    if (trimmed != r) return {GateVerdict::ReissueTrimmed, std::move(trimmed)};
  }
  return {GateVerdict::Accept};
}

// The character after the range must have a background, and so must the one before it unless the
// range starts the text. At the end of the text the answer is false, so the callback is not asked
// about an index past it.
bool typesOnBackground(QBTextRun range, qint64 textLength, const std::function<bool(qint64)>& hasBackground) {
  const qint64 end = range.end();
  if (end >= textLength || !hasBackground(end)) return false;
  return range.location == 0 || hasBackground(range.location - 1);
}

QBTextRun editableSpan(const GateState& state) {
  if (!state.editOpen()) return {};
  return {state.lowerCharacterLock, std::max<qint64>(0, state.editableEnd() - state.lowerCharacterLock)};
}

QBTextRun fenceSelection(const GateState& state, QBTextRun proposed) {
  if (!state.editOpen()) return proposed;
  const qint64 lower = state.lowerCharacterLock;
  const qint64 editableEnd = state.editableEnd();
  const qint64 a = proposed.location;
  const qint64 b = proposed.length;
  // With a span of 5 to 10, {2, 6} becomes {5, 3} and a caret at 12 becomes {10, 0}. A non-empty
  // selection that starts outside and ends past 10, such as {2, 10}, takes the whole span, {5, 5}.
  if (a < lower || a > editableEnd) {
    if (b > 0 && a + b > editableEnd) return editableSpan(state);
    const qint64 start = a < lower ? lower : std::min(a, editableEnd);
    const qint64 end = a + b < lower ? lower : std::min(a + b, editableEnd);
    return {start, std::max<qint64>(0, end - start)};
  }
  if (b > 0 && a + b > editableEnd) return {a, editableEnd - a};
  return proposed;
}

bool singleCharRangeisWithinEditingText(const GateState& state, QBTextRun range) {
  if (!state.editOpen() || !state.isCurrentTextView || range.location < state.lowerCharacterLock) return false;
  return range.end() <= state.editableEnd();
}

QString cleanPastedText(const QString& text) {
  QString withoutBreaks;
  withoutBreaks.reserve(text.size());
  // Line breaks are dropped, not turned into blanks, so "one", a break and "two" give "onetwo".
  // Later each run of whitespace becomes one ordinary space.
  for (QChar c : text)
    if (!isLineBreak(c)) withoutBreaks.append(c);
  const QString trimmed = qbtext::stripWhitespace(withoutBreaks);
  QString cleaned;
  cleaned.reserve(trimmed.size());
  bool inWhitespace = false;
  for (QChar c : trimmed) {
    if (isWhitespaceChar(c)) {
      if (!inWhitespace) cleaned.append(u' ');
      inWhitespace = true;
    } else {
      cleaned.append(c);
      inWhitespace = false;
    }
  }
  return cleaned;
}

// Returns the index of a surplus blank to delete, or -1. If " !" arrives at 4 after "oui ", the
// blank at 3 makes the one at 4 surplus, and 4 is returned.
qint64 frenchSpacingDeletion(const GateState& state, QBTextRun edited, qint64 changeInLength, bool isEditing,
                             const QString& fileLanguage) {
  const QString& text = state.text;
  const qint64 loc = edited.location;
  if (!isEditing || changeInLength < 0 || !qbtext::languageIs(fileLanguage, QStringLiteral("fr"))) return -1;
  if (edited.length != 2 || loc < 0 || edited.end() > text.size()) return -1;
  if (!isBlankOrNoBreakSpace(text[loc]) && !isBlankOrNoBreakSpace(text[loc + 1])) return -1;

  // A neighbouring blank outside the editable span does not count, so text beyond the lock never
  // causes a deletion.
  auto blankInSpan = [&](qint64 i) {
    return i >= 0 && i < text.size() && singleCharRangeisWithinEditingText(state, {i, 1}) &&
           isBlankOrNoBreakSpace(text[i]);
  };
  // The left neighbour is tested first, and one call names at most one character.
  if (blankInSpan(loc - 1) && isWhitespaceChar(text[loc])) return loc;
  if (blankInSpan(edited.end()) && isWhitespaceChar(text[loc + 1])) return loc + 1;
  return -1;
}

}  // namespace textedit
