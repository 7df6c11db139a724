#include "WordTokens.h"

#include "model/QBText.h"
#include "model/QBTimeConversions.h"
#include "model/QBWord.h"

#include <QStringList>

#include <algorithm>

namespace wordtokens {

const char* const kWordEditingErrorTitle = "Word Editing Error";
const char* const kInvalidRangeInformativeText =
    "Error was created during word editing that would have crashed the app. Your actions taken to this point have "
    "been recorded and sent automatically so this can be fixed in a future version. Please try another way to make "
    "the desired change.";
const char* const kInvalidRangeCancelLogLine =
    "\n\neditWordsCancel called from willEditTextView:affectedCharRange:replacementString because of invalid range "
    "on line 17396\n\n";

namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;

bool isSeparator(QChar c) { return c == u' ' || c == kNoBreakSpace; }
bool isSeparatorText(const QString& s) { return s.size() == 1 && isSeparator(s[0]); }
bool isLineFeed(QChar c) { return c == u'\n'; }
bool validRange(qint64 location, qint64 length, qint64 size) {
  return location >= 0 && length >= 0 && location + length <= size;
}
// An empty piece counts as punctuation: it holds no letter or digit.
bool isPunctuationPiece(const QString& piece) {
  return piece.isEmpty() || qbtext::containsOnlyPunctuationOrSymbols(piece);
}

QString number(qint64 n) { return QString::number(n); }

// The copy a cancel puts back: identity, text, status, row location and paragraph flag. Typing
// marks a kept word changed at once; the status before the edit lives only here.
QBWordPtr detachedCopy(const QBWord& word) {
  auto copy = std::make_shared<QBWord>();
  copy->setUuid(word.uuid());
  copy->setName(word.name());
  copy->setStatus(word.status());
  copy->setCharacterStart(word.characterStart());
  copy->setCharacterEnd(word.characterEnd());
  copy->setNewParagraph(word.newParagraph());
  return copy;
}

void place(QBWord& token, qint64 start) {
  token.setCharacterStart(start);
  token.setCharacterEnd(start + token.namePending().size() - 1);
}

// A word made during the edit: created by the user, untimed.
QBWordPtr newToken(const QString& text, qint64 start) {
  auto token = std::make_shared<QBWord>();
  token->setNamePending(text);
  token->setStatus(QBWordStatusCreatedByUser);
  token->setUuid(createUUID());
  place(*token, start);
  return token;
}

// A stored word whose text the edit touched is changed by the user; a word never timed stays as
// it is.
void applyStatusRule(QBWord& token) {
  if (token.status() != QBWordStatusCreatedByUser && token.start() != 0 && token.end() != 0)
    token.setStatus(QBWordStatusChanged);
}

// The text split at whitespace (the no-break space included), keeping empty pieces.
QStringList splitAtWhitespace(const QString& text) {
  QStringList pieces;
  QString piece;
  for (QChar c : text) {
    if (qbtext::isWhitespace(c.unicode())) {
      pieces.append(piece);
      piece.clear();
    } else {
      piece.append(c);
    }
  }
  pieces.append(piece);
  return pieces;
}

QStringList splitAtSeparators(const QString& text) {
  QStringList pieces;
  QString piece;
  for (QChar c : text) {
    if (isSeparator(c)) {
      pieces.append(piece);
      piece.clear();
    } else {
      piece.append(c);
    }
  }
  pieces.append(piece);
  return pieces;
}

using Tokens = std::vector<QBWordPtr>;

bool holds(const Tokens& list, const QBWordPtr& token) { return std::find(list.begin(), list.end(), token) != list.end(); }
void addOnce(Tokens& list, const QBWordPtr& token) {
  if (token && !holds(list, token)) list.push_back(token);
}
void take(Tokens& list, const QBWordPtr& token) { list.erase(std::remove(list.begin(), list.end(), token), list.end()); }
qint64 indexOf(const Tokens& list, const QBWordPtr& token) {
  const auto it = std::find(list.begin(), list.end(), token);
  return it == list.end() ? -1 : it - list.begin();
}
QBWordPtr tokenContaining(const Tokens& tokens, qint64 position) {
  for (const QBWordPtr& t : tokens)
    if (t->characterStart() <= position && position <= t->characterEnd()) return t;
  return nullptr;
}

void logTokens(QString& log, const char* heading, const Tokens& tokens) {
  log += QStringLiteral("wordsEditing %1 contains %2 namePending items:\n").arg(QLatin1String(heading)).arg(tokens.size());
  for (const QBWordPtr& t : tokens)
    log += t->namePending() + u'|' + number(t->characterStart()) + u'|' + number(t->characterEnd()) + u'\n';
}

// The values of one change, as the text stood before it.
struct Change {
  qint64 lower = 0;
  qint64 loc = 0;
  qint64 len0 = 0;
  qint64 end = 0;
  qint64 local = 0;
  qint64 len = 0;
  QString before;
  // A separator between words just before / after the range.
  bool separatorBefore = false;
  bool separatorAfter = false;
  // Any separator there, a word's own included.
  bool blankBefore = false;
  bool blankAfter = false;
  QString replaced;
  QString replacement;
  bool replacementIsSeparator = false;
  QStringList pieces;
};

Change describe(const TokenSession& session, const TypedChange& typed, const ChangeContext& context) {
  Change c;
  c.lower = session.lowerCharacterLock;
  c.loc = typed.location;
  c.len0 = typed.length;
  c.end = c.loc + c.len0;
  c.local = c.loc - c.lower;
  c.before = session.editingText;
  const qint64 size = c.before.size();
  c.len = c.len0 == 0 ? 0 : std::clamp<qint64>(std::min(c.len0, size - c.local), 0, c.len0);
  // A separator of a token's own text ("12 000") is inside that word, not a gap between words:
  // a change beside it cuts into the token, as a change beside any other character of it would.
  const auto gapAt = [&](qint64 i) {
    if (i < 0 || i >= size || !isSeparator(c.before[i])) return false;
    const qint64 at = c.lower + i;
    return std::none_of(session.tokens.begin(), session.tokens.end(),
                        [&](const QBWordPtr& t) { return t->characterStart() < at && at < t->characterEnd(); });
  };
  c.blankBefore = c.local - 1 >= 0 && c.local - 1 < size && isSeparator(c.before[c.local - 1]);
  c.blankAfter = c.local + c.len >= 0 && c.local + c.len < size && isSeparator(c.before[c.local + c.len]);
  c.separatorBefore = gapAt(c.local - 1);
  c.separatorAfter = gapAt(c.local + c.len);

  // In a French file a blank typed beside a blank is already there: the view drops the doubled one.
  c.replacement = typed.replacement;
  const QString& r = c.replacement;
  if (qbtext::languageIs(context.fileLanguage, QStringLiteral("fr")) && r.size() == 2 &&
      (isSeparator(r[0]) || isSeparator(r[1])) &&
      ((qbtext::isWhitespace(r[0].unicode()) && c.blankBefore) ||
       (qbtext::isWhitespace(r[1].unicode()) && c.blankAfter)))
    c.replacement = qbtext::stripWhitespace(r);

  if (validRange(c.local, c.len, size)) c.replaced = c.before.mid(c.local, c.len);
  c.replacementIsSeparator = isSeparatorText(c.replacement);
  return c;
}

// Which tokens a change touches.
struct Classification {
  Tokens affected;  // in token order
  Tokens removed;
  qint64 insertionIndex = -1;
};

void insertNewPieces(Tokens& tokens, const Change& c, Classification& k) {
  // Pieces typed in a gap (or past the last token) become new tokens where they stand.
  qint64 index = std::find_if(tokens.begin(), tokens.end(), [&](const QBWordPtr& t) { return t->characterStart() > c.loc; }) -
                 tokens.begin();
  qint64 position = c.loc;
  for (const QString& piece : c.pieces) {
    // An empty piece makes no token: it would have no run of the span, and the tokens after it
    // would take their runs one place early.
    if (piece.isEmpty()) continue;
    auto token = newToken(piece, position);
    tokens.insert(tokens.begin() + index++, token);
    position = token->characterEnd() + 2;
  }
  k.insertionIndex = index;
}

Classification classifyInsertion(Tokens& tokens, const Change& c) {
  Classification k;
  const bool separatorOrEmpty = c.replacementIsSeparator || c.replacement.isEmpty();
  qint64 previousEnd = std::max<qint64>(c.lower, 2) - 2;
  for (qint64 i = 0; i < qint64(tokens.size()); ++i) {
    const QBWordPtr& t = tokens[i];
    if (t->characterStart() <= c.loc && c.loc <= t->characterEnd() + 1) {
      // A blank typed beside a blank, even one of the token's own text, only widens that gap.
      if ((c.blankBefore || c.blankAfter) && separatorOrEmpty) {
        k.insertionIndex = c.loc == t->characterStart() ? i : c.loc == t->characterEnd() + 1 ? i + 1 : -1;
      } else {
        k.affected.push_back(t);
        k.insertionIndex = i + 1;
      }
      return k;
    }
    if (previousEnd < c.loc && c.loc < t->characterStart()) {
      if (c.replacementIsSeparator)
        k.insertionIndex = i;
      else
        insertNewPieces(tokens, c, k);
      return k;
    }
    previousEnd = t->characterEnd();
  }
  if (c.replacementIsSeparator)
    k.insertionIndex = -1;
  else
    insertNewPieces(tokens, c, k);
  return k;
}

Classification classifyReplacement(const Tokens& tokens, const Change& c) {
  Classification k;
  const bool typesText = !c.replacementIsSeparator && !c.replacement.isEmpty();
  qint64 previousEnd = std::max<qint64>(c.lower, 1) - 2;
  for (qint64 i = 0; i < qint64(tokens.size()); ++i) {
    const QBWordPtr& t = tokens[i];
    const qint64 start = t->characterStart();
    const qint64 last = t->characterEnd();
    const bool intersects = std::max(start, c.loc) < std::min(last + 1, c.end);
    if (!intersects) {
      if (previousEnd < c.loc && c.loc < start && start >= c.end) {
        k.insertionIndex = i;
        break;
      }
      if (c.loc == last + 1 && typesText) {
        k.affected.push_back(t);
        if (k.insertionIndex < 0) k.insertionIndex = i + 1;
      }
    } else if (start < c.loc || last >= c.end) {
      k.affected.push_back(t);
      if (k.insertionIndex < 0) k.insertionIndex = i + 1;
    } else {
      k.removed.push_back(t);
      if (k.insertionIndex < 0) k.insertionIndex = i;
    }
    previousEnd = last;
  }
  // A range wholly in the gap after the last token: typed text there follows it (else it would
  // be in the span without a token, and lost at the commit).
  if (k.insertionIndex < 0 && k.affected.empty() && k.removed.empty() &&
      (tokens.empty() || c.loc > tokens.back()->characterEnd()))
    k.insertionIndex = tokens.size();

  // A deleted separator before the next word joins the typed text to it: after removed words,
  // or when text goes over the separator.
  if ((!k.removed.empty() || typesText) && !c.replaced.isEmpty() && isSeparator(c.replaced.back()) &&
      !c.separatorAfter) {
    for (const QBWordPtr& t : tokens)
      if (t->characterStart() == c.end) addOnce(k.affected, t);
  }
  // A separator replaced by text joins the words on either side of it: the piece typed over it
  // or, for a phrase, its first and last pieces.
  if (std::any_of(c.replaced.begin(), c.replaced.end(), isSeparator) && !c.separatorBefore && !c.separatorAfter &&
      !c.replacementIsSeparator) {
    k.affected.clear();
    addOnce(k.affected, tokenContaining(tokens, c.loc - 1));
    addOnce(k.affected, tokenContaining(tokens, c.loc + c.len));
  }
  return k;
}

// The error path's description of the fault, logged after the cancel.
QString invalidRangeLog(const QString& pending, qint64 s, qint64 cut, const Change& c, const QBWord& token) {
  return QStringLiteral("ERROR: invalid range on line 17396\n") + QStringLiteral("originalNamePending:\n") + pending +
         u'\n' + QStringLiteral("selectionWordLocalRange:\n") + number(s) + u'-' + number(cut) + u'\n' +
         QStringLiteral("replacementString:\n") + c.replacement + u'\n' + QStringLiteral("selectionStart:\n") +
         number(c.loc) + u'\n' + QStringLiteral("selectionEnd:\n") + number(c.end) + u'\n' +
         QStringLiteral("thisWord.characterStart:\n") + number(token.characterStart()) + u'\n' +
         QStringLiteral("thisWord.characterEnd:\n") + number(token.characterEnd()) + u'\n';
}

// Inserts a new token for each non-empty piece at `index`, placed from `position` on; answers the
// position after the last one and moves `index` past them.
qint64 insertPieces(Tokens& tokens, qint64& index, const QStringList& pieces, qint64 position) {
  for (const QString& piece : pieces) {
    if (piece.isEmpty()) continue;
    auto token = newToken(piece, position);
    tokens.insert(tokens.begin() + index++, token);
    position = token->characterEnd() + 2;
  }
  return position;
}

// A pasted or suggested phrase of several pieces lands on the token.
void changeTokenByPhrase(Tokens& tokens, const QBWordPtr& token, const Change& c, qint64 r, qint64 s, qint64 e) {
  const QString pending = token->namePending();
  const qint64 cut = e - s;
  const qint64 position = token->characterStart() + std::min<qint64>(r, 0);
  qint64 index = indexOf(tokens, token);
  if (r < 1) {
    // The token keeps its identity behind the last piece.
    const qint64 reached = insertPieces(tokens, index, c.pieces.mid(0, c.pieces.size() - 1), position);
    token->setNamePending(c.pieces.back() + pending.mid(cut));
    place(*token, reached);
    applyStatusRule(*token);
  } else if (s == pending.size()) {
    token->setNamePending(pending + c.pieces.front());
    place(*token, token->characterStart());
    applyStatusRule(*token);
    ++index;
    insertPieces(tokens, index, c.pieces.mid(1), token->characterEnd() + 2);
  } else {
    // Typed inside the token: its two ends join the outer pieces and every piece is new.
    QStringList pieces = c.pieces;
    pieces.front().prepend(pending.left(s));
    if (e < pending.size()) pieces.back().append(pending.mid(e));
    take(tokens, token);
    insertPieces(tokens, index, pieces, position);
  }
}

// A separator typed inside the token splits it; the token keeps the part that is still its word.
void splitToken(Tokens& tokens, const QBWordPtr& token, qint64 s, qint64 e) {
  const QString pending = token->namePending();
  const QString head = pending.left(s);
  const QString tail = pending.mid(e);
  const QString& stored = token->nameWithoutPunctuation();
  const auto isStored = [&](const QString& part) {
    return !stored.isNull() && qbtext::stripPunctuationSymbolsAndWhitespace(part) == stored;
  };
  const bool keepsTail = isStored(tail) ? true : isStored(head) ? false : s < pending.size() / 2;
  const qint64 start = token->characterStart();
  const qint64 index = indexOf(tokens, token);
  if (keepsTail) {
    tokens.insert(tokens.begin() + index, newToken(head, start));
    token->setNamePending(tail);
    place(*token, start + head.size() + 1);
  } else {
    token->setNamePending(head);
    place(*token, start);
    tokens.insert(tokens.begin() + index + 1, newToken(tail, token->characterEnd() + 2));
  }
  applyStatusRule(*token);
}

// Tokens whose text keeps a separator of its own ("12 000"): a change beside that separator can
// leave a token's text beginning or ending with a separator, which the mirror shows as a gap, or
// leave the mirror without the token's whole text in one place. Before the runs are handed out,
// a token's text loses its outer separators (a token left empty goes), and a token whose text the
// mirror no longer holds whole keeps its first piece while each further piece becomes a new token
// after it, so every run of the mirror still has its token.
void settleOwnSeparators(Tokens& tokens, const QString& text) {
  const auto isGap = [](QChar ch) { return isSeparator(ch) || isLineFeed(ch); };
  for (qsizetype k = 0; k < qsizetype(tokens.size());) {
    QString pending = tokens[k]->namePending();
    qsizetype from = 0, to = pending.size();
    while (from < to && isGap(pending[from])) ++from;
    while (to > from && isGap(pending[to - 1])) --to;
    if (from == 0 && to == pending.size()) {
      ++k;
      continue;
    }
    if (from == to) {
      tokens.erase(tokens.begin() + k);
      continue;
    }
    tokens[k]->setNamePending(pending.mid(from, to - from));
    applyStatusRule(*tokens[k]);
    ++k;
  }
  std::vector<std::pair<qsizetype, qsizetype>> runs;  // first index and length
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (isGap(text[i])) continue;
    if (i == 0 || isGap(text[i - 1])) runs.push_back({i, 0});
    ++runs.back().second;
  }
  size_t r = 0;
  for (size_t k = 0; k < tokens.size(); ++k) {
    const QString pending = tokens[k]->namePending();
    QStringList pieces;
    QString piece;
    for (const QChar ch : pending) {
      if (isGap(ch)) {
        if (!piece.isEmpty()) pieces.append(piece);
        piece.clear();
      } else {
        piece.append(ch);
      }
    }
    if (!piece.isEmpty()) pieces.append(piece);
    const size_t count = size_t(pieces.size());
    if (count > 1 && r + count <= runs.size() &&
        QStringView(text).mid(runs[r].first, pending.size()) == pending &&
        runs[r + count - 1].first + runs[r + count - 1].second == runs[r].first + pending.size()) {
      r += count;
      continue;
    }
    if (count > 1) {
      tokens[k]->setNamePending(pieces.front());
      applyStatusRule(*tokens[k]);
      for (qsizetype p = 1; p < pieces.size(); ++p)
        tokens.insert(tokens.begin() + qsizetype(k) + p, newToken(pieces[p], tokens[k]->characterEnd() + 2));
      k += count - 1;
    }
    r += count;
  }
}

// Step through the mirror and give the k-th run of word characters to the k-th token, with the
// paragraph change its preceding run of separators and line feeds makes.
void realign(Tokens& tokens, const QString& text, qint64 lower, bool startsWithNewParagraph) {
  const qint64 count = tokens.size();
  qint64 t = 0;
  qint64 lineFeeds = 0;
  bool insideToken = false;  // the last separator belongs to the current token's text
  qint64 runStart = 0;        // where the current token's text begins in `text`
  const auto isGap = [](QChar ch) { return isSeparator(ch) || isLineFeed(ch); };
  for (qint64 i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    const bool followsGap = i > 0 && isGap(text[i - 1]);
    if (isGap(ch)) {
      // A separator of the token's own text (a stored "12 000" keeps its no-break space) joins
      // the runs on either side of it into the token, when the text from the token's start on is
      // the token's whole text: judged on the mirror, not on the token's range, which a change
      // beside that separator may have left behind.
      if (i > 0 && !followsGap && t < count && isSeparator(ch) && i + 1 < text.size() && !isGap(text[i + 1])) {
        const QString& pending = tokens[t]->namePending();
        const qint64 at = i - runStart;
        const qint64 endOfToken = runStart + pending.size();
        if (at > 0 && at + 1 < pending.size() && QStringView(text).mid(runStart, pending.size()) == pending &&
            (endOfToken == text.size() || isGap(text[endOfToken]))) {
          insideToken = true;
          continue;
        }
      }
      if (i > 0 && !followsGap) {
        if (t < count) tokens[t]->setCharacterEnd(lower + i - 1);
        ++t;
      }
      if (isLineFeed(ch)) ++lineFeeds;
      continue;
    }
    const bool continuesToken = followsGap && insideToken;
    if (i == 0 || (followsGap && !insideToken)) runStart = i;
    if (i == 0) {
      if (count > 0) {
        tokens[0]->setCharacterStart(lower);
        if (startsWithNewParagraph) tokens[0]->setNewParagraphPendingChange(1);
      }
    } else if (continuesToken) {
      insideToken = false;
    } else if (followsGap) {
      if (t < count) {
        QBWord& token = *tokens[t];
        token.setCharacterStart(lower + i);
        const bool breaks = lineFeeds > 0;
        token.setNewParagraphPendingChange(token.newParagraph() && !breaks ? -1 : !token.newParagraph() && breaks ? 1 : 0);
        if (token.namePending().size() == 1) token.setCharacterEnd(token.characterStart());
      }
      lineFeeds = 0;
    }
    if (i == text.size() - 1 && (!followsGap || continuesToken) && t < count) tokens[t]->setCharacterEnd(lower + i);
  }
}

}  // namespace

TokenStart createWordsEditing(const WordList& selectedWords, const WordList& words) {
  TokenStart result;
  result.log = QStringLiteral("*****\nin createWordsEditing: self.wordsEditing was reset\n");
  if (selectedWords.empty()) return result;
  const QBWordPtr& first = selectedWords.front();
  const QBWordPtr& last = selectedWords.back();
  result.startsWithNewParagraph = first->newParagraph();

  const auto firstAt = std::find(words.begin(), words.end(), first);
  if (firstAt != words.end() && firstAt != words.begin()) result.originalData.insert(detachedCopy(**(firstAt - 1)));
  const auto lastAt = std::find(firstAt, words.end(), last);
  if (lastAt != words.end() && lastAt + 1 != words.end()) result.originalData.insert(detachedCopy(**(lastAt + 1)));

  for (const QBWordPtr& word : selectedWords) {
    result.originalData.insert(detachedCopy(*word));
    const QStringList pieces = splitAtWhitespace(word->name());
    const qint64 cores = std::count_if(pieces.begin(), pieces.end(), [](const QString& p) { return !isPunctuationPiece(p); });
    if (pieces.size() == 1 || cores > 1) {
      word->setNamePending(word->name());
      result.tokens.push_back(word);
      continue;
    }
    // Punctuation pieces around at most one core: one token per piece, the word keeping its core.
    qint64 offset = word->characterStart();
    bool coreSeen = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
      const QString& piece = pieces[i];
      const qint64 length = piece.size();
      if (piece.isEmpty()) {
        // A doubled blank in a stored name: no token without text.
        offset += 1;
        continue;
      }
      if (isPunctuationPiece(piece)) {
        auto token = std::make_shared<QBWord>();
        token->setNamePending(piece);
        token->setCharacterStart(offset);
        token->setCharacterEnd(offset + length - 1);
        if (!coreSeen && word->newParagraph()) {
          token->setNewParagraph(true);
          token->setNewParagraphPendingChange(0);
        }
        token->setStatus(word->status());
        token->setUuid(createUUID());
        result.tokens.push_back(token);
      } else {
        word->setNamePending(piece);
        word->setCharacterStart(offset);
        word->setCharacterEnd(offset + length - 1);
        if (i == 0) {
          if (word->newParagraph()) word->setNewParagraphPendingChange(0);
        } else {
          word->setNewParagraphPendingChange(word->newParagraph() ? -1 : 0);
        }
        result.tokens.push_back(word);
        coreSeen = true;
      }
      offset += length + 1;
    }
  }
  return result;
}

ChangeResult applyTypedChange(TokenSession& session, const TypedChange& typed, const ChangeContext& context) {
  ChangeResult result;
  QString& log = result.log;
  log += QStringLiteral("\nwillEditTextView called with isEditing = %1\n").arg(context.isEditing ? 1 : 0);
  Change c = describe(session, typed, context);
  result.replacement = c.replacement;
  Tokens& tokens = session.tokens;

  if (!session.disallowLockTimingOnEditedWords && context.hasMultipleWordsSelected &&
      (c.before.size() - c.len == 0 || c.before.size() - c.len == 1))
    session.disallowLockTimingOnEditedWords = true;

  if (isSeparatorText(c.replaced) && c.replacementIsSeparator) {
    result.outcome = ChangeOutcome::SeparatorOverSeparator;
    return result;
  }

  log += QStringLiteral("\noriginalString:\n") + c.before + u'\n';
  log += QStringLiteral("self.currentTextView: ") + context.textViewIdentity + u'\n';
  log += QStringLiteral("lower/upperCharacterLocks:%1/%2\n").arg(session.lowerCharacterLock).arg(session.upperCharacterLock);
  log += QStringLiteral("selectionLocalRange:\n{%1, %2}\n").arg(c.local).arg(c.len);
  log += QStringLiteral("replacementString:") + c.replacement + u'\n';
  log += QStringLiteral("disallowLockTimingOnEditedWords:%1\n").arg(session.disallowLockTimingOnEditedWords ? 1 : 0);
  logTokens(log, "BEFORE", tokens);

  if (validRange(c.local, c.len, session.editingText.size())) session.editingText.replace(c.local, c.len, c.replacement);

  c.pieces = splitAtSeparators(c.replacement);
  if (c.pieces.size() > 1 && c.replacementIsSeparator) c.pieces = QStringList{QStringLiteral(" ")};

  Classification k = c.len0 == 0 ? classifyInsertion(tokens, c) : classifyReplacement(tokens, c);

  // Two tokens meet: the one that is only punctuation, or else the second, joins the other.
  if (k.affected.size() == 2 && !c.replacementIsSeparator) {
    const QBWordPtr a = k.affected[0];
    const QBWordPtr b = k.affected[1];
    if (qbtext::containsOnlyPunctuationOrSymbols(a->namePending())) {
      const qint64 cut = c.loc - a->characterStart();
      if (!validRange(0, cut, a->namePending().size())) {
        result.outcome = ChangeOutcome::InvalidRange;
        result.errorLog = invalidRangeLog(a->namePending(), 0, cut, c, *a);
        return result;
      }
      const QString head = a->namePending().left(cut);
      c.pieces.front().prepend(head);
      c.replacement.prepend(head);
      take(k.affected, a);
      k.removed.push_back(a);
    } else {
      const qint64 from = c.end - b->characterStart();
      if (!validRange(from, 0, b->namePending().size())) {
        result.outcome = ChangeOutcome::InvalidRange;
        result.errorLog = invalidRangeLog(b->namePending(), from, 0, c, *b);
        return result;
      }
      const QString tail = b->namePending().mid(from);
      c.pieces.back().append(tail);
      c.replacement.append(tail);
      take(k.affected, b);
      k.removed.push_back(b);
    }
  }

  // A whole word overtyped keeps its identity.
  const bool boundaryBefore = c.separatorBefore || c.loc == c.lower ||
                              (c.local - 1 >= 0 && c.local - 1 < c.before.size() && isLineFeed(c.before[c.local - 1]));
  const bool boundaryAfter = c.separatorAfter || c.local + c.len >= c.before.size() ||
                             (c.local + c.len >= 0 && isLineFeed(c.before[c.local + c.len]));
  if (k.removed.size() == 1 && !c.replacement.isEmpty() && boundaryBefore && boundaryAfter) {
    addOnce(k.affected, k.removed.front());
    std::sort(k.affected.begin(), k.affected.end(),
              [&](const QBWordPtr& x, const QBWordPtr& y) { return indexOf(tokens, x) < indexOf(tokens, y); });
    k.removed.clear();
    k.insertionIndex = -1;
  }

  for (const QBWordPtr& gone : k.removed) {
    const qint64 index = indexOf(tokens, gone);
    if (index < 0) continue;
    if (index < k.insertionIndex) --k.insertionIndex;
    tokens.erase(tokens.begin() + index);
  }

  for (const QBWordPtr& token : k.affected) {
    const QString pending = token->namePending();
    const qint64 r = c.loc - token->characterStart();
    const qint64 s = std::max<qint64>(r, 0);
    const qint64 e = std::min<qint64>(c.end - token->characterStart(), pending.size());
    const qint64 cut = e - s;
    // Every position that cuts the token's text must lie in it; one outside means the tokens no
    // longer match the text, and the edit cannot go on.
    if (!validRange(s, cut, pending.size())) {
      result.outcome = ChangeOutcome::InvalidRange;
      result.errorLog = invalidRangeLog(pending, s, cut, c, *token);
      return result;
    }
    if (!c.replacementIsSeparator && c.pieces.size() == 1) {
      token->setNamePending(QString(pending).replace(s, cut, c.replacement));
      applyStatusRule(*token);
      place(*token, token->characterStart() + std::min<qint64>(r, 0));
    } else if (!c.replacementIsSeparator) {
      changeTokenByPhrase(tokens, token, c, r, s, e);
    } else if (r < 1) {
      token->setNamePending(pending.mid(cut));
      place(*token, token->characterStart() + 1);
      applyStatusRule(*token);
    } else if (e < pending.size()) {
      splitToken(tokens, token, s, e);
    } else {
      token->setNamePending(QString(pending).remove(s, cut));
      place(*token, token->characterStart());
      applyStatusRule(*token);
    }
  }

  const bool typesText = !c.replacement.isEmpty() && !c.replacementIsSeparator;
  if (tokens.empty() && typesText) {
    qint64 index = 0;
    insertPieces(tokens, index, c.pieces, c.loc);
    k.insertionIndex = -1;
  } else if (k.affected.empty() && c.len != 0 && typesText && k.insertionIndex >= 0) {
    insertPieces(tokens, k.insertionIndex, c.pieces, c.loc);
  }

  log += QStringLiteral("firstEditedWordIndex:\n%1\ncharacterIndexOffset:\n%2\n")
             .arg(k.insertionIndex)
             .arg(qint64(c.replacement.size()) - c.len);

  settleOwnSeparators(tokens, session.editingText);
  if (!tokens.empty()) realign(tokens, session.editingText, c.lower, session.startsWithNewParagraph);

  logTokens(log, "AFTER", tokens);
  log += QStringLiteral("self.editingText:\n") + session.editingText + QStringLiteral("\n\n*****\n\n");
  return result;
}

}  // namespace wordtokens
