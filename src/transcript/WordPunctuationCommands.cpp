/*
 * Applies typed punctuation and wraps to the live words of the open file as undoable edits. A
 * typed mark is routed to a wrap, to the hook that joins words, or to a text change on a single
 * word. Each text change keeps the old texts, renames the words, commits their records through one
 * writer, stamps the file, redraws and registers its inverse. Undo puts the kept texts back and
 * registers the original command again, so redo computes the edit afresh from the restored words.
 */
#include "transcript/WordPunctuationCommands.h"

#include "app/state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/EditGuards.h"
#include "transcript/WordCapitals.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

#include <algorithm>

namespace {

const QString kEditPunctuationAction = QStringLiteral("Edit Punctuation");

// Undo keeps the earlier texts in bare words that carry nothing else.
QBWordPtr holderOf(const QString& name) {
  // The text is taken at the time of the call, so a holder has to be made before the live word is
  // renamed.
  auto holder = std::make_shared<QBWord>();
  holder->setName(name);
  return holder;
}

// The em dash is not among these: given to two selected words it joins nothing, and editWords just
// resumes playback.
bool containsJoiningDash(const QString& text) {
  return text.contains(QChar(u'-')) || text.contains(QChar(u'\u2013'));
}

WordList withNext(WordList words, const QBWordPtr& next) {
  if (next) words.push_back(next);
  return words;
}

}  // namespace

WordPunctuationCommands::WordPunctuationCommands(WordCommandContext context, Hooks hooks)
    : c_(std::move(context)), hooks_(std::move(hooks)) {}

// Redo runs the same commands again but leaves playback alone; redraw moves to the edited word
// instead.
void WordPunctuationCommands::resumeUnlessRedoing() {
  if (!c_.undoManager.isRedoing()) c_.host.resumePlayback();
}

QBWordPtr WordPunctuationCommands::nextWordInRange(const QBWordPtr& word) const {
  if (!c_.ad.words()) return nullptr;
  const WordList& words = *c_.ad.words();
  const auto at = std::find(words.begin(), words.end(), word);
  if (at == words.end() || std::next(at) == words.end()) return nullptr;
  const auto rangeOf = [this](const QBWordPtr& w) { return c_.host.speakerRangeForWord(w); };
  // The direct neighbour is only where the search starts; the word that comes back may be another
  // one, so its range is checked below.
  const QBWordPtr next = wordcapitals::wordTakingCapitalForWord(*std::next(at), words, rangeOf, c_.language());
  const QBSpeakerRangePtr range = rangeOf(word);
  // A word without a range has no next word here; comparing alone would let two null ranges pass
  // as the same one.
  return next && range && rangeOf(next) == range ? next : nullptr;
}

void WordPunctuationCommands::changeNextWord(const QBWordPtr& next, wordcase::NextWordCase kind, Before& before,
                                             WordRecordWriter& writer) {
  // The word is restored by undo whether or not its case changes now.
  before.next = next;
  // The old name has to be read before the hook runs, as the hook may change it. The hook gets the
  // caller's writer, so its change can go into the same commit.
  before.nextName = next->name();
  if (hooks_.changeNextWordCase) hooks_.changeNextWordCase(next, kind, writer);
}

void WordPunctuationCommands::redraw(const WordList& words, const QBWordPtr& next, const QBWordPtr& locateTo) {
  // The next word takes part in the relayout because its text may have changed too; the result
  // decides whether the captions are reloaded.
  const bool pagesChanged = c_.host.relayoutCaptionPagesForEditedWords(withNext(words, next));
  c_.host.reloadRowsForWords(words);
  if (pagesChanged) c_.host.reloadCaptionsDisplay();
  if (locateTo) c_.host.locateMediaFileToMilliseconds(locateTo->start(), {});
}

void WordPunctuationCommands::editWords(const WordList& words, const QString& punctuation) {
  if (!EditGuards::fileIsEditable(c_.ad) || c_.ad.isBeforeFirstWord() || words.empty()) return;
  if (const std::optional<wordpunctuation::Wrap> wrap = wordpunctuation::wrapForPunctuation(punctuation)) {
    wrapWords(*wrap, words);
    return resumeUnlessRedoing();
  }
  // Two words with a hyphen or en dash go to the join hook. Any other mark on several words
  // changes nothing.
  if (words.size() == 2 && containsJoiningDash(punctuation) && hooks_.joinWords)
    hooks_.joinWords(words, punctuation);
  if (words.size() >= 2) return resumeUnlessRedoing();

  const QBWordPtr& word = words.front();
  // The day of a date joins its month only within one speaker's words.
  QBWordPtr following;
  if (c_.ad.words()) {
    const WordList& all = *c_.ad.words();
    const auto at = std::find(all.begin(), all.end(), word);
    if (at != all.end() && std::next(at) != all.end() &&
        c_.host.speakerRangeForWord(*std::next(at)) == c_.host.speakerRangeForWord(word))
      following = *std::next(at);
  }
  using Outcome = wordpunctuation::Punctuated::Outcome;
  const wordpunctuation::Punctuated result =
      wordpunctuation::punctuate(word->name(), punctuation, c_.language(), following ? following->name() : QString());
  switch (result.outcome) {
    case Outcome::Unchanged: return resumeUnlessRedoing();
    case Outcome::Beep:
      return c_.host.beep();
    case Outcome::OrdinalJoin:
      // This returns before the undo group below is opened, so a join adds no "Edit Punctuation"
      // step here.
      if (hooks_.joinWords) hooks_.joinWords({word, following}, result.applied);
      return resumeUnlessRedoing();
    case Outcome::Written: break;
  }

  UndoGroup group(&c_.undoManager, kEditPunctuationAction);
  Before before;
  before.first = holderOf(word->name());
  WordRecordWriter writer;
  word->setName(result.text);
  writer.writeName(*word);
  if (result.next != wordpunctuation::NextWordCase::Unchanged)
    if (const QBWordPtr next = nextWordInRange(word))
      changeNextWord(next,
                     result.next == wordpunctuation::NextWordCase::Capitalise ? wordcase::NextWordCase::Capitalise
                                                                               : wordcase::NextWordCase::Lowercase,
                     before, writer);
  writer.commit(c_.records);
  c_.stampFile();
  redraw(words, before.next, c_.undoManager.isRedoing() ? word : nullptr);
  const QString applied = result.applied;
  // The mark is kept as applied, not as typed, so a French "?" is redone with its no-break space.
  // `before` is captured by value and outlives this call.
  c_.undoManager.registerUndo(this, [this, words, applied, before] { undoPunctuation(words, applied, before); });
  resumeUnlessRedoing();
}

void WordPunctuationCommands::undoPunctuation(const WordList& words, const QString& applied, const Before& before) {
  const QBWordPtr& word = words.front();
  WordRecordWriter writer;
  word->setName(before.first->name());
  writer.writeName(*word);
  if (before.next) {
    before.next->setName(before.nextName);
    writer.writeName(*before.next);
  }
  writer.commit(c_.records);
  redraw(words, before.next, word);
  // The next word's case is not passed on: with the old texts back, editWords works it out again.
  c_.undoManager.registerUndo(this, [this, words, applied] { editWords(words, applied); });
  c_.stampFile();
}

void WordPunctuationCommands::wrapWords(wordpunctuation::Wrap wrap, const WordList& words) {
  if (!EditGuards::fileIsEditable(c_.ad) || words.empty()) return;
  const QBWordPtr& first = words.front();
  const QBWordPtr& last = words.back();
  const bool oneWord = words.size() == 1;
  const wordpunctuation::Wrapped wrapped =
      wordpunctuation::wrap(wrap, first->name(), oneWord ? QString() : last->name(), oneWord, c_.language());
  // With both Spanish marks already there, only the selection is cleared; no record is written and
  // no undo step is made.
  if (wrapped.unchanged) return c_.host.clearSelection();

  UndoGroup group(&c_.undoManager, wordpunctuation::actionNameForWrap(wrap, c_.language()));
  Before before;
  before.first = holderOf(first->name());
  // For one word `last` is the same object as `first`, so its holder stays null and unwrapWords
  // skips the second pair.
  if (!oneWord) before.last = holderOf(last->name());
  WordRecordWriter writer;
  if (wrapped.firstChanged) {
    first->setName(wrapped.first);
    writer.writeName(*first);
  }
  if (wrapped.lastChanged) {
    last->setName(wrapped.last);
    writer.writeName(*last);
  }
  // The search starts from the last selected word, since the closing mark is what makes the
  // following word begin a sentence.
  if (wrapped.capitaliseNext)
    if (const QBWordPtr next = nextWordInRange(last)) changeNextWord(next, wordcase::NextWordCase::Capitalise, before, writer);
  writer.commit(c_.records);
  c_.host.clearSelection();
  redraw(words, before.next, c_.undoManager.isRedoing() ? first : nullptr);
  c_.undoManager.registerUndo(this, [this, wrap, words, before] { unwrapWords(wrap, words, before); });
  c_.stampFile();
}

void WordPunctuationCommands::unwrapWords(wordpunctuation::Wrap wrap, const WordList& words, const Before& before) {
  WordRecordWriter writer;
  // Both holders are written back even if the wrap changed only one end; the other simply gets the
  // text it already has.
  for (const auto& [word, holder] : {std::pair{words.front(), before.first}, std::pair{words.back(), before.last}}) {
    if (!holder) continue;
    word->setName(holder->name());
    writer.writeName(*word);
  }
  if (before.next) {
    before.next->setName(before.nextName);
    writer.writeName(*before.next);
  }
  writer.commit(c_.records);
  redraw(words, before.next, words.front());
  c_.undoManager.registerUndo(this, [this, wrap, words] { wrapWords(wrap, words); });
  c_.stampFile();
}
