/*
 * Checks that the word tokens of an open edit follow what is typed into their text. A Row lays out
 * a transcript line with known character offsets; an Edit turns its inner words into tokens
 * through createWordsEditing, then sends changes through applyTypedChange and repeats them on its
 * own copy of the visible text. The table tests replay short scripts and compare token texts,
 * identities, statuses, paragraph marks and logs, while tokensOutOfStep compares the tokens with
 * the session's text run by run. The last test passes seeded random changes through the textedit
 * gate before typing them. Order matters: a step's offset counts in the text left by earlier
 * steps, and stored words serve as tokens themselves, so an edit alters the words of its row.
 */
#include "model/QBWord.h"
#include "transcript/TextEditRules.h"
#include "transcript/WordTokens.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <random>
#include <sstream>

// Texts in failure messages as text.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the global
// namespace beside the Qt types and not in the unnamed namespace below.
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(QStringLiteral("|")).toStdString() << ']'; }

using wordtokens::ChangeOutcome;
using wordtokens::ChangeResult;
using wordtokens::TokenSession;
using wordtokens::TypedChange;

namespace {

const QChar kNoBreakSpace(0x00A0);

// These three characters are what divides runs in this test; a tab, for instance, counts as part
// of a word.
bool isGap(QChar c) { return c == u' ' || c == kNoBreakSpace || c == u'\n'; }

// A words row: "Say" (unless the row starts with the given words), the given words and "now", a
// word named "\nX" starting a paragraph.
// Every word is timed and heard, so an edit marks it changed.
struct Row {
  WordList words;
  QString text;

  explicit Row(const QStringList& names, bool startsWithThem = false) : first(startsWithThem ? 0 : 1) {
    QStringList all = names;
    if (!startsWithThem) all.prepend(QStringLiteral("Say"));
    all.append(QStringLiteral("now"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      auto w = std::make_shared<QBWord>();
      QString name = all[i];
      const bool paragraph = name.startsWith(u'\n');
      // The line feed in a given name is only a marker: it is removed here, set as the paragraph
      // flag, and put back into the text as the separator before the word.
      if (paragraph) name.remove(0, 1);
      w->setName(name);
      w->setNewParagraph(paragraph);
      // Two-character ids such as "W1" tell stored words from tokens made during an edit, whose
      // uuids the tests expect to be 32 characters long.
      w->setUuid(QStringLiteral("W%1").arg(i));
      // The start must not be 0: a word with start 0 counts as never timed and keeps its status
      // when edited.
      w->setStart(1000 * (i + 1));
      w->setEnd(1000 * (i + 1) + 500);
      w->setStatus(QBWordStatusHeard);
      // The separator goes in before the offsets are taken, so {"good", "bye"} gives "Say good bye
      // now" with good at 4-7 and bye at 9-11. The first word gets no separator, so a paragraph
      // word at the row start leaves no line feed in the text.
      if (!text.isEmpty()) text.append(paragraph ? u'\n' : u' ');
      w->setCharacterStart(text.size());
      text.append(name);
      // The end is the index of the last character, not one past it; length is therefore end -
      // start + 1.
      w->setCharacterEnd(text.size() - 1);
      words.push_back(w);
    }
  }
  // The words between "Say" and "now".
  WordList inner() const { return WordList(words.begin() + first, words.end() - 1); }
  // Index of the first inner word: 1 when "Say" leads the row, 0 when the given words do.
  qsizetype first;
};

// An open edit of the inner words of a row, with the row text as its view shows it.
struct Edit {
  // Must stay declared before the selection, which is initialised from it.
  Row row;
  WordList selected;
  TokenSession session;
  wordtokens::ChangeContext context;
  QString view;
  // Row offset where the span begins. Offsets passed to type() are relative to it, while token
  // ranges are row offsets.
  qint64 lower = 0;
  // Number of characters after the span, counted from the end of the row, so it stays right while
  // the span grows or shrinks. For "Say hi now", hi is at 4-5 and this is 10 - 5 - 1 = 4.
  qint64 upper = 0;

  explicit Edit(const QStringList& names, const QString& language = {}, bool atRowStart = false)
      : row(names, atRowStart), selected(row.inner()) {
    wordtokens::TokenStart start = wordtokens::createWordsEditing(selected, row.words);
    session.tokens = start.tokens;
    session.startsWithNewParagraph = start.startsWithNewParagraph;
    lower = session.tokens.front()->characterStart();
    upper = row.text.size() - session.tokens.back()->characterEnd() - 1;
    session.lowerCharacterLock = lower;
    session.upperCharacterLock = upper;
    // The session's mirror of the span, without the locked text on either side: with locks 4 and 4
    // in the ten characters of "Say hi now", mid(4, 2) gives "hi".
    session.editingText = row.text.mid(lower, row.text.size() - upper - lower);
    view = row.text;
    context.fileLanguage = language;
    // Counts stored words, not tokens: the single word "so —" becomes two tokens but is still one
    // selected word.
    context.hasMultipleWordsSelected = selected.size() > 1;
  }

  // A change at `local` (an offset in the span), applied to the tokens and then to the view.
  ChangeResult type(qint64 local, qint64 length, const QString& replacement) {
    // The session goes first and may take less than was typed, as with a trimmed French blank; the
    // result's replacement tells what it took. The view below gets the text as typed, so a caller
    // that compares the two must drop that blank from the view itself.
    ChangeResult result = wordtokens::applyTypedChange(session, {lower + local, length, replacement}, context);
    view.replace(lower + local, length, replacement);
    return result;
  }

  // Reads the pending names, where an edit puts its text; the stored names stay as the row set
  // them.
  QStringList texts() const {
    QStringList t;
    for (const QBWordPtr& w : session.tokens) t.append(w->namePending());
    return t;
  }
  const QBWord& token(qsizetype i) const { return *session.tokens.at(i); }
  // The stored word of the row with that name.
  QBWordPtr word(const QString& name) const {
    // Looks up by stored name, so "hello" is still found after its pending text became "helxlo".
    // With two equal names in a row the first one wins, so cases that check identity need distinct
    // names.
    for (const QBWordPtr& w : row.words)
      if (w->name() == name) return w;
    return nullptr;
  }
};

// Why the tokens do not match the mirror, or nothing: the k-th run of word characters of the
// span is the k-th token's text, at its character range (a token whose own text holds a
// separator, such as "12 000", takes as many runs as it has pieces).
std::optional<std::string> tokensOutOfStep(const TokenSession& s) {
  const QString& text = s.editingText;
  std::vector<std::pair<qint64, qint64>> runs;  // first and last index
  for (qint64 i = 0; i < text.size(); ++i) {
    if (isGap(text[i])) continue;
    // A run opens at the start of the text or right after a gap; the line below then moves its end
    // along with each further character.
    if (i == 0 || isGap(text[i - 1])) runs.push_back({i, i});
    runs.back().second = i;
  }
  std::ostringstream why;
  size_t r = 0;
  for (size_t k = 0; k < s.tokens.size(); ++k) {
    const QBWord& t = *s.tokens[k];
    // A text with n separators spans n + 1 runs: "12 000" takes 2, "good" takes 1.
    const size_t pieces = std::count_if(t.namePending().begin(), t.namePending().end(), [](QChar c) { return isGap(c); }) + 1;
    // Checked before runs is indexed below: a token with no run left is reported here instead of
    // reading past the end.
    if (r + pieces > runs.size()) {
      why << "no run for token " << k << " '" << t.namePending().toStdString() << "'";
      return why.str();
    }
    // With "12 000 euros" the runs are 0-1, 3-5 and 7-11. The number takes the first two, so the
    // compared text is 0-5 with its separator included, and euros is then checked against the
    // third.
    const qint64 first = runs[r].first;
    const qint64 last = runs[r + pieces - 1].second;
    r += pieces;
    const QString run = text.mid(first, last - first + 1);
    // Runs are offsets in the span and tokens hold row offsets, hence the lower lock is added
    // before comparing.
    if (t.namePending() != run || t.characterStart() != s.lowerCharacterLock + first ||
        t.characterEnd() != s.lowerCharacterLock + last) {
      why << "token " << k << " '" << t.namePending().toStdString() << "' " << t.characterStart() << "-"
          << t.characterEnd() << " against '" << run.toStdString() << "' " << s.lowerCharacterLock + first << "-"
          << s.lowerCharacterLock + last;
      return why.str();
    }
  }
  // Words in the text that no token claimed are a mismatch too, for example when a typed word
  // failed to get a token of its own.
  if (r != runs.size()) {
    why << runs.size() - r << " runs without a token";
    return why.str();
  }
  return std::nullopt;
}

// ---- Building the tokens ----

TEST(WordTokensStart, SelectedWordsBecomeTokensWithCopiesOfTheirNeighbours) {
  Row row({"good", "bye", "then"});
  const WordList selected(row.words.begin() + 1, row.words.begin() + 3);  // "good bye"
  selected[1]->setNewParagraphPendingChange(-1);  // left over from an earlier edit
  const wordtokens::TokenStart start = wordtokens::createWordsEditing(selected, row.words);

  // Compares pointers: the tokens are the stored words themselves, which is why the start also
  // hands out detached copies.
  ASSERT_EQ(start.tokens, selected);
  EXPECT_EQ(selected[0]->namePending(), "good");
  // "Say good bye then now" puts bye at 9-11, and building the tokens leaves that row offset as it
  // was.
  EXPECT_EQ(selected[1]->characterStart(), 9);
  EXPECT_FALSE(start.startsWithNewParagraph);
  EXPECT_EQ(start.log, "*****\nin createWordsEditing: self.wordsEditing was reset\n");

  // Copies of the two selected words and of "Say" and "then", detached from the words.
  QStringList copies;
  for (const QBWordPtr& c : start.originalData) {
    EXPECT_TRUE(std::none_of(row.words.begin(), row.words.end(), [&](const QBWordPtr& w) { return w == c; }));
    copies.append(c->uuid() + u':' + c->name() + u':' + QString::number(c->characterStart()) + u'-' +
                  QString::number(c->characterEnd()));
    EXPECT_EQ(c->start(), 0) << "a copy holds no timing";
  }
  // Sorted by uuid so that the check does not depend on the order in which the copies are
  // returned.
  copies.sort();
  EXPECT_EQ(copies, QStringList({"W0:Say:0-2", "W1:good:4-7", "W2:bye:9-11", "W3:then:13-16"}));
}

TEST(WordTokensStart, NoNeighbourCopiesAtTheEndsOfTheTranscript) {
  // Here all three words of "Say alone now" are selected, so there is no word on either side to
  // copy and the copies number exactly the selected words.
  Row row({"alone"});
  const wordtokens::TokenStart start = wordtokens::createWordsEditing(row.words, row.words);
  EXPECT_EQ(start.originalData.size(), row.words.size());
}

// A core is a piece with letters. One core with marks around it splits, and the core piece stays
// the stored word while the marks become new tokens; two cores stay together; with no core, none
// of the pieces is the stored word.
TEST(WordTokensStart, PunctuationPiecesAroundOneCoreSplitIntoTokens) {
  struct Case {
    const char* name;
    QString word;  // "\n" first: the word starts a paragraph
    QStringList tokens;
    std::vector<qint64> starts;                // row offsets
    std::vector<bool> isTheWord;               // which token is the stored word itself
    std::vector<qint64> pendingParagraph;      // newParagraphPendingChange
    std::vector<bool> newParagraph;
  };
  // The word starts at row offset 4, after "Say ", so "so —" gives so at 4 and the dash at 7. When
  // a mark comes before the core of a paragraph's first word, the mark takes over the paragraph
  // start and the stored word gets a pending change of -1. A 9 in the fourth list means that the
  // value set below was left alone.
  const std::vector<Case> cases = {
      {"dash after the core", "so —", {"so", "—"}, {4, 7}, {true, false}, {9, 0}, {false, false}},
      {"dash after the core, paragraph start", "\nso —", {"so", "—"}, {4, 7}, {true, false}, {0, 0}, {true, false}},
      {"mark before the core, paragraph start", "\n“ hello", {"“", "hello"}, {4, 6}, {false, true}, {0, -1}, {true, true}},
      {"mark before the core", "“ hello", {"“", "hello"}, {4, 6}, {false, true}, {0, 0}, {false, false}},
      {"no-break space before a mark", QStringLiteral("oui\u00A0!"), {"oui", "!"}, {4, 8}, {true, false}, {9, 0}, {false, false}},
      {"two cores stay one word", "New York", {"New York"}, {4}, {true}, {9}, {false}},
      {"no core: every piece is new", "— …", {"—", "…"}, {4, 6}, {false, false}, {0, 0}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Row row({c.word});
    const QBWordPtr word = row.words[1];
    word->setNewParagraphPendingChange(9);  // stands for a value no start sets
    const wordtokens::TokenStart start = wordtokens::createWordsEditing({word}, row.words);
    ASSERT_EQ(start.tokens.size(), size_t(c.tokens.size()));
    EXPECT_EQ(start.startsWithNewParagraph, word->newParagraph());
    for (size_t i = 0; i < start.tokens.size(); ++i) {
      const QBWord& t = *start.tokens[i];
      EXPECT_EQ(t.namePending(), c.tokens[i]) << i;
      EXPECT_EQ(t.characterStart(), c.starts[i]) << i;
      EXPECT_EQ(t.characterEnd(), c.starts[i] + c.tokens[i].size() - 1) << i;
      EXPECT_EQ(start.tokens[i] == word, c.isTheWord[i]) << i;
      EXPECT_EQ(t.newParagraphPendingChange(), c.pendingParagraph[i]) << i;
      EXPECT_EQ(t.newParagraph(), c.newParagraph[i]) << i;
      // New pieces carry the heard status of the word they were split from, not the one for words
      // created by the user.
      EXPECT_EQ(t.status(), QBWordStatusHeard) << i;
      if (!c.isTheWord[i]) {
        EXPECT_EQ(t.uuid().size(), 32) << "a new uuid";
      }
    }
    // The cancel can put the stored name and range back.
    const auto copy = std::find_if(start.originalData.begin(), start.originalData.end(),
                                   [&](const QBWordPtr& w) { return w->uuid() == word->uuid(); });
    // The copy keeps the whole word, not the core piece: for "so —" it has that full name and ends
    // at 4 + 4 - 1 = 7, although the token now holds just "so".
    ASSERT_NE(copy, start.originalData.end());
    EXPECT_EQ((*copy)->name(), word->name());
    EXPECT_EQ((*copy)->characterEnd(), 4 + word->name().size() - 1);
  }
}

// ---- Typed changes ----

struct Step {
  // Offset in the span, not in the row, and in the text as the previous steps left it: after a
  // blank at 4 in "word", the next letter is typed at 5.
  qint64 local;
  qint64 length;
  QString replacement;
};

// What the tokens should be after the steps: their texts, which stored word each is ("" for a
// new token), their statuses and paragraph changes (empty: not checked).
struct Expected {
  // The lists run in parallel, one entry per token. Statuses need as many entries as texts, and so
  // do words, with an empty string marking a new token.
  QStringList texts;
  QStringList words;
  std::vector<qint64> statuses;
  std::vector<qint64> paragraphChanges = {};
};

void expectTokens(const Edit& e, const Expected& x) {
  // Stops this helper when the texts differ, so the loop does not index tokens that are not there.
  // The calling test carries on with its own checks.
  ASSERT_EQ(e.texts(), x.texts);
  for (qsizetype i = 0; i < x.texts.size(); ++i) {
    const QBWordPtr& t = e.session.tokens[i];
    if (x.words[i].isEmpty()) {
      // The name lookup must find no row word, and the long uuid confirms that the token was made
      // during the edit.
      EXPECT_EQ(e.word(t->name()), nullptr) << "token " << i << " should be new";
      EXPECT_EQ(t->uuid().size(), 32) << i;
    } else {
      // Compares pointers, so a new token with the same text as the stored word would fail here.
      EXPECT_EQ(t, e.word(x.words[i])) << "token " << i;
    }
    EXPECT_EQ(t->status(), x.statuses[i]) << "token " << i;
    if (!x.paragraphChanges.empty()) {
      EXPECT_EQ(t->newParagraphPendingChange(), x.paragraphChanges[i]) << "token " << i;
    }
  }
}

TEST(WordTokensChange, FollowsEachKindOfChange) {
  // H marks a word the change did not touch, C a stored word that was edited, and N a token that
  // is no stored word.
  constexpr qint64 H = QBWordStatusHeard, C = QBWordStatusChanged, N = QBWordStatusCreatedByUser;
  struct Case {
    const char* name;
    QStringList words;
    std::vector<Step> steps;
    Expected expected;
    QString editingText;
  };
  // Most cases pin which token remains the stored word, since that decides what keeps its uuid and
  // timing. A blank at 2 in "hello" leaves it with "he", a blank at 1 leaves it with "ello", but a
  // side equal to the stored text wins whatever its length, as in "a hello". A join keeps the
  // first word. Overtyping one whole word keeps it, while overtyping two at once makes a new one.
  const std::vector<Case> cases = {
      {"a letter inside a word", {"hello"}, {{3, 0, "x"}}, {{"helxlo"}, {"hello"}, {C}}, "helxlo"},
      {"a blank past the middle keeps the head", {"hello"}, {{2, 0, " "}}, {{"he", "llo"}, {"hello", ""}, {C, N}}, "he llo"},
      {"a blank before the middle keeps the tail", {"hello"}, {{1, 0, " "}}, {{"h", "ello"}, {"", "hello"}, {N, C}}, "h ello"},
      {"a blank keeps the part that is the stored word",
       {"hello"},
       {{0, 0, "a"}, {1, 0, " "}},
       {{"a", "hello"}, {"", "hello"}, {N, C}},
       "a hello"},
      {"a mark split off a stored word keeps the word",
       {"hello,"},
       {{5, 0, " "}},
       {{"hello", ","}, {"hello,", ""}, {C, N}},
       "hello ,"},
      {"deleting the blank between two words joins them", {"good", "bye"}, {{4, 1, ""}}, {{"goodbye"}, {"good"}, {C}}, "goodbye"},
      {"typing over the blank between two words joins them",
       {"good", "bye"},
       {{4, 1, "-"}},
       {{"good-bye"}, {"good"}, {C}},
       "good-bye"},
      {"a selection across two words joins what is left",
       {"big", "dog"},
       {{2, 3, "x"}},
       {{"bixog"}, {"big"}, {C}},
       "bixog"},
      {"a mark joins the word after it", {"“ hello"}, {{1, 1, ""}}, {{"“hello"}, {"“ hello"}, {C}}, "“hello"},
      {"a whole word overtyped keeps its identity", {"cat"}, {{0, 3, "d"}}, {{"d"}, {"cat"}, {C}}, "d"},
      {"a whole word in the middle overtyped", {"a", "cat", "sat"}, {{2, 3, "dog"}}, {{"a", "dog", "sat"}, {"a", "cat", "sat"}, {H, C, H}}, "a dog sat"},
      {"two whole words overtyped make one new word", {"big", "dog"}, {{0, 7, "x"}}, {{"x"}, {""}, {N}}, "x"},
      {"a phrase typed inside a word makes new words", {"hello"}, {{2, 0, "a b"}}, {{"hea", "bllo"}, {"", ""}, {N, N}}, "hea bllo"},
      {"a phrase typed at the start of a word",
       {"hello"},
       {{0, 0, "oh well"}},
       {{"oh", "wellhello"}, {"", "hello"}, {N, C}},
       "oh wellhello"},
      {"a phrase typed at the end of a word",
       {"hello"},
       {{5, 0, "s and"}},
       {{"hellos", "and"}, {"hello", ""}, {C, N}},
       "hellos and"},
      {"a phrase over a whole word", {"a", "cat"}, {{2, 3, "big dog"}}, {{"a", "big", "dog"}, {"a", "", "cat"}, {H, N, C}}, "a big dog"},
      {"a blank at the end of the span makes no token", {"word"}, {{4, 0, " "}}, {{"word"}, {"word"}, {C}}, "word "},
      {"text after that blank is a new word",
       {"word"},
       {{4, 0, " "}, {5, 0, "x"}},
       {{"word", "x"}, {"word", ""}, {C, N}},
       "word x"},
      {"deleting a whole word and its blank", {"a", "big", "dog"}, {{2, 4, ""}}, {{"a", "dog"}, {"a", "dog"}, {H, C}}, "a dog"},
      {"text over a word and its blank joins the next word",
       {"a", "big", "dog"},
       {{2, 4, "x"}},
       {{"a", "xdog"}, {"a", "dog"}, {H, C}},
       "a xdog"},
      {"deleting the last character", {"cats"}, {{3, 1, ""}}, {{"cat"}, {"cats"}, {C}}, "cat"},
      {"a separator over a separator changes nothing", {"good", "bye"}, {{4, 1, "\u00A0"}}, {{"good", "bye"}, {"good", "bye"}, {H, H}}, "good bye"},
      // Text typed where a separator was always joins the words it touches, and text in the gap
      // after the last word becomes words of its own.
      {"text over the second of two trailing blanks",
       {"word"},
       {{4, 0, " "}, {4, 0, " "}, {5, 1, "x y"}},
       {{"word", "x", "y"}, {"word", "", ""}, {C, N, N}},
       "word x y"},
      {"a phrase over the blank between two words joins both",
       {"good", "bye"},
       {{4, 1, "s and"}},
       {{"goods", "andbye"}, {"good", ""}, {C, N}},
       "goods andbye"},
      {"text over the second of two blanks joins the next word",
       {"a", "big", "dog"},
       {{2, 3, ""}, {2, 1, "x"}},
       {{"a", "xdog"}, {"a", "dog"}, {H, C}},
       "a xdog"},
      {"a blank typed in a gap of two blanks",
       {"a", "big", "dog"},
       {{2, 3, ""}, {2, 0, " "}},
       {{"a", "dog"}, {"a", "dog"}, {H, H}},
       "a   dog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.words);
    for (const Step& s : c.steps) {
      const ChangeResult r = e.type(s.local, s.length, s.replacement);
      // Ends the whole test, not just this case, because the expectations below describe the state
      // after a complete run of the steps.
      ASSERT_NE(r.outcome, ChangeOutcome::InvalidRange) << r.errorLog.toStdString();
    }
    expectTokens(e, c.expected);
    EXPECT_EQ(e.session.editingText, c.editingText);
    // Catches wrong character ranges, which the texts and identities compared above would not
    // show.
    const auto why = tokensOutOfStep(e.session);
    EXPECT_FALSE(why) << *why;
  }
}

TEST(WordTokensChange, AWordNeverTimedKeepsItsStatus) {
  Edit e({"hello"});
  // The selected word is also the token, so clearing its start here reaches the session. The same
  // typing on a timed word gives the changed status.
  e.selected[0]->setStart(0);
  e.type(3, 0, "x");
  EXPECT_EQ(e.token(0).status(), QBWordStatusHeard);
}

TEST(WordTokensChange, ParagraphStartsFollowTheLineFeeds) {
  struct Case {
    const char* name;
    QStringList words;
    std::vector<Step> steps;
    QStringList texts;
    std::vector<qint64> paragraphChanges;
  };
  // A pending change of 1 makes a token start a paragraph, -1 takes the start away and 0 leaves
  // it. In "One\nTwo" the x typed at 4 first joins Two; the blank at 5 then splits it off as the
  // first word after the line feed, so x gets 1 and Two gets -1. The second case expects 1 on a
  // word that already starts a paragraph.
  const std::vector<Case> cases = {
      {"a new word before a paragraph's first word takes the paragraph",
       {"One", "\nTwo"},
       {{4, 0, "x"}, {5, 0, " "}},
       {"One", "x", "Two"},
       {0, 1, -1}},
      {"the first word of a span that starts a paragraph", {"\nOne", "two"}, {{0, 0, "x"}}, {"xOne", "two"}, {1, 0}},
      {"joining across the line feed is refused by the view; a word after it keeps its paragraph",
       {"One", "\nTwo"},
       {{7, 0, "s"}},
       {"One", "Twos"},
       {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.words);
    for (const Step& s : c.steps) e.type(s.local, s.length, s.replacement);
    ASSERT_EQ(e.texts(), c.texts);
    for (size_t i = 0; i < c.paragraphChanges.size(); ++i)
      EXPECT_EQ(e.token(i).newParagraphPendingChange(), c.paragraphChanges[i]) << i;
    const auto why = tokensOutOfStep(e.session);
    EXPECT_FALSE(why) << *why;
  }
}

TEST(WordTokensChange, LockTimingIsDisallowedWhenSeveralWordsAreAlmostWhollyReplaced) {
  struct Case {
    const char* name;
    QStringList words;
    Step step;
    bool disallowed;
  };
  // "big dog" is 7 characters: replacing 7 or 6 of them sets the flag, replacing 5 does not. A
  // single selected word leaves it unset even when wholly replaced.
  const std::vector<Case> cases = {
      {"the whole span of two words", {"big", "dog"}, {0, 7, "x"}, true},
      {"all of it but one character", {"big", "dog"}, {1, 6, "x"}, true},
      {"all of it but two characters", {"big", "dog"}, {1, 5, "x"}, false},
      {"the whole span of one word", {"cat"}, {0, 3, "x"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.words);
    e.type(c.step.local, c.step.length, c.step.replacement);
    EXPECT_EQ(e.session.disallowLockTimingOnEditedWords, c.disallowed);
  }
}

TEST(WordTokensChange, AFrenchBlankBesideABlankIsTrimmed) {
  struct Case {
    const char* language;
    QString replacement;
    QString taken;
    QString editingText;
  };
  const std::vector<Case> cases = {
      {"fr", " ;", ";", "bonjour ;"},
      {"fr", QStringLiteral("\u00A0;"), ";", "bonjour ;"},
      {"fr", ";x", ";x", "bonjour ;x"},  // no blank: as typed
      {"en", " ;", " ;", "bonjour  ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement.toStdString() + " in " + c.language);
    Edit e({"bonjour"}, QString::fromLatin1(c.language));
    // Puts a blank at the end first, so that the mark's own blank in the next change lands beside
    // it.
    e.type(7, 0, " ");
    const ChangeResult r = e.type(8, 0, c.replacement);
    // The result reports the text the session really took: ";" for " ;" in French, and the text
    // unchanged in English, where both blanks stay.
    EXPECT_EQ(r.replacement, c.taken);
    EXPECT_EQ(e.session.editingText, c.editingText);
    // Trimmed because a blank never belongs to the new token: in English " ;" is taken whole, yet
    // the token is ";".
    EXPECT_EQ(e.texts(), QStringList({"bonjour", c.taken.trimmed()}));
  }
}

TEST(WordTokensChange, ASeparatorOverASeparatorEndsTheCallWithoutLoggingTheState) {
  Edit e({"good", "bye"});
  const ChangeResult r = e.type(4, 1, " ");
  EXPECT_EQ(r.outcome, ChangeOutcome::SeparatorOverSeparator);
  // Just the opening line: the call returns before the state is written, unlike the full log in
  // the next test.
  EXPECT_EQ(r.log, "\nwillEditTextView called with isEditing = 1\n");
}

TEST(WordTokensChange, LogsTheStateBeforeAndAfter) {
  Edit e({"hi"});
  // A fixed value, since the log prints it and the whole text is compared.
  e.context.textViewIdentity = QStringLiteral("0x1234");
  const ChangeResult r = e.type(2, 0, "s");
  // Two kinds of offset appear here: the selection {2, 0} counts in the span, while "hi|4|5" and
  // "his|4|6" are row ranges. The end moves from 5 to 6 by the one character added, which is the
  // characterIndexOffset of 1.
  EXPECT_EQ(r.log,
            "\nwillEditTextView called with isEditing = 1\n"
            "\noriginalString:\nhi\n"
            "self.currentTextView: 0x1234\n"
            "lower/upperCharacterLocks:4/4\n"
            "selectionLocalRange:\n{2, 0}\n"
            "replacementString:s\n"
            "disallowLockTimingOnEditedWords:0\n"
            "wordsEditing BEFORE contains 1 namePending items:\nhi|4|5\n"
            "firstEditedWordIndex:\n1\ncharacterIndexOffset:\n1\n"
            "wordsEditing AFTER contains 1 namePending items:\nhis|4|6\n"
            "self.editingText:\nhis\n\n*****\n\n");
}

// An insertion in a gap whose phrase starts with a blank has an empty first piece: it makes no
// token, so the word typed after it is the token of the next run.
TEST(WordTokensChange, AnEmptyPieceOfAnInsertionMakesNoToken) {
  Edit e({"one", "two"});
  e.type(7, 0, " ");
  // The text is now "one two " and this makes it "one two  x": the phrase splits at its blank into
  // an empty piece and "x".
  e.type(8, 0, " x");
  EXPECT_EQ(e.texts(), QStringList({"one", "two", "x"}));
  const auto why = tokensOutOfStep(e.session);
  EXPECT_FALSE(why) << *why;
}

// A stored word whose text keeps a separator between two parts with letters or digits ("12 000"
// with its no-break space) is one token: it takes both runs, and the tokens after it keep theirs.
TEST(WordTokensChange, AWordWithItsOwnSeparatorStaysOneToken) {
  const QString number = QStringLiteral("12\u00A0000");
  struct Case {
    const char* name;
    Step step;
    QStringList texts;
    bool keepsWord = true;  // the second token is still the stored number
  };
  // The span is "costs 12 000 euros": costs at 0-4, the number at 6-11 with its separator at 8,
  // euros at 13-17. Typing 3 at 7 therefore gives "132 000", and deleting (8, 1) gives "12000".
  // Once the number falls apart into two tokens, as with a second blank at 8, the first part stays
  // the stored word unless a phrase was typed inside.
  const std::vector<Case> cases = {
      {"typing before it", {0, 0, "x"}, {"xcosts", number, "euros"}},
      {"typing in its first part", {7, 0, "3"}, {"costs", QStringLiteral("132\u00A0000"), "euros"}},
      {"typing in its second part", {10, 0, "5"}, {"costs", QStringLiteral("12\u00A00500"), "euros"}},
      {"typing after it", {18, 0, "s"}, {"costs", number, "euross"}},
      {"a blank typed in the word after it", {15, 0, " "}, {"costs", number, "eu", "ros"}},
      {"deleting its separator", {8, 1, ""}, {"costs", "12000", "euros"}},
      // Changes beside its own separator: the mirror then shows that separator as a gap.
      {"a phrase typed after its separator", {9, 0, " !"}, {"costs", "12", "!000", "euros"}, false},
      {"a second blank beside its separator", {8, 0, "\u00A0"}, {"costs", "12", "000", "euros"}},
      {"its first part deleted", {6, 2, ""}, {"costs", "000", "euros"}},
      {"its last part deleted", {9, 3, ""}, {"costs", "12", "euros"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e({"costs", number, "euros"});
    // The number has to enter as one token: both of its parts hold digits, so building the tokens
    // does not split it.
    ASSERT_EQ(e.session.tokens.size(), 3u);
    e.type(c.step.local, c.step.length, c.step.replacement);
    EXPECT_EQ(e.texts(), c.texts);
    // "Say" is W0 and costs is W1, so the number is W2.
    EXPECT_EQ(e.token(1).uuid() == "W2", c.keepsWord);
    const auto why = tokensOutOfStep(e.session);
    EXPECT_FALSE(why) << *why;
  }
}

// A change that cuts into such a word beside its own separator, or runs from it over the words
// after it, changes that word: its separator is not a gap between words there, so no word after it
// is taken as overtyped on its own and every run of the mirror keeps one token.
TEST(WordTokensChange, AChangeCuttingIntoAWordsOwnSeparatorChangesThatWord) {
  // One character replaces one character, so offsets counted in the readable '_' form hold for the
  // real text.
  const auto nb = [](QString text) { return text.replace(u'_', kNoBreakSpace); };
  struct Case {
    const char* name;
    QStringList words;  // '_' stands for the no-break space
    bool atRowStart;
    std::vector<Step> steps;
    QStringList texts;
    qsizetype number;  // the token that is still the stored number, or -1
  };
  // In the first case "6_807 nfh, rseq" loses the 8 characters 2-9, that is "807 nfh,", and
  // becomes "6_ferw rseq": the number absorbs the typed text and nfh, goes away. In the last, (3,
  // 9) removes "ts 12_000", so the number leaves no characters behind and is no longer a token.
  const std::vector<Case> cases = {
      {"text over its second part and the word after it",
       {"6_807", "nfh,", "rseq"}, false, {{2, 8, "ferw"}}, {"6_ferw", "rseq"}, 0},
      {"the same after changes elsewhere",
       {"q.", "lw.", "6_807", "nfh,", "rseq"}, false, {{5, 0, "y"}, {19, 0, "x"}, {10, 8, "ferw"}},
       {"q.", "lwy.", "6_ferw", "xrseq"}, 2},
      {"a phrase over its second part and the word after it",
       {"41_679", "sx", "“nprk", "—"}, false, {{3, 6, "kggvlv wnbus isq"}},
       {"41_kggvlv", "wnbus", "isq", "“nprk", "—"}, -1},  // typed inside a word: all new, as for any word
      {"its second part shortened, then typed over with the word after it",
       {"64_533", "cicze", "x.", "“sy"}, false, {{11, 0, " !"}, {4, 1, ""}, {3, 1, ""}, {3, 6, "lcrw"}},
       {"64_lcrw", "!e", "x.", "“sy"}, 0},
      {"a paragraph's number typed over from its second part to a mark after it",
       {"\n58_490"}, true, {{3, 0, "w"}, {3, 0, "z"}, {8, 0, " ;"}, {3, 7, "ur"}}, {"58_ur"}, 0},
      {"deleting its second part and the word after it",
       {"costs", "12_000", "euros", "left"}, false, {{9, 10, ""}}, {"costs", "12_left"}, 1},
      {"deleting from the word before it into its second part",
       {"costs", "12_000", "euros", "left"}, false, {{3, 9, ""}}, {"cos", "euros", "left"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList words;
    for (const QString& w : c.words) words.append(nb(w));
    Edit e(words, {}, c.atRowStart);
    // Found through the no-break space in its stored name, so each case needs exactly one such
    // word; the result is dereferenced without a check. Keeping the pointer lets the test
    // recognise the word after its text has changed.
    const QBWordPtr number = *std::find_if(e.row.words.begin(), e.row.words.end(),
                                           [](const QBWordPtr& w) { return w->name().contains(kNoBreakSpace); });
    std::optional<std::string> why;
    for (const Step& step : c.steps) {
      e.type(step.local, step.length, nb(step.replacement));
      // Checked after each step rather than at the end, so that a failure names the step that
      // broke the match and later steps do not run on a broken state.
      why = tokensOutOfStep(e.session);
      if (why) {
        ADD_FAILURE() << *why << " after (" << step.local << ", " << step.length << ")";
        break;
      }
    }
    if (why) continue;
    QStringList texts;
    for (const QString& t : c.texts) texts.append(nb(t));
    EXPECT_EQ(e.texts(), texts);
    const auto at = std::find(e.session.tokens.begin(), e.session.tokens.end(), number);
    // Pointer search: the position of the stored number among the tokens, or -1 once it is no
    // longer one of them.
    EXPECT_EQ(at == e.session.tokens.end() ? -1 : at - e.session.tokens.begin(), c.number);
  }
}

// Tokens whose ranges no longer match their texts: every position that would cut a token's text
// outside it takes the error path, which reports the token and the change.
TEST(WordTokensChange, APositionOutsideATokensTextTakesTheErrorPath) {
  struct Case {
    const char* name;
    QStringList words;
    qint64 token;       // the token whose range goes stale
    qint64 staleStart;  // its row start from now on
    qint64 staleEnd;
    Step step;
    QString pending;    // what the error log names
  };
  // In "hi you" hi really covers 4-5. Claiming 4-9 makes it the owner of row offset 8, where the x
  // of the first case goes, and that is position 4 in a text of two letters.
  const std::vector<Case> cases = {
      {"a letter past a token's text", {"hi", "you"}, 0, 4, 9, {4, 0, "x"}, "hi"},
      {"a mark that would join from outside its text", {"“ hello"}, 0, 2, 4, {1, 1, ""}, "“"},
      {"the word after a join cut outside its text", {"good", "bye"}, 1, 5, 9, {3, 2, "x"}, "bye"},
      {"a blank typed past a token's text", {"hi", "you"}, 0, 4, 9, {4, 0, " "}, "hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit e(c.words);
    // Only the range is altered and the text stays, which is the disagreement the error path has
    // to notice.
    QBWord& stale = *e.session.tokens[c.token];
    stale.setCharacterStart(c.staleStart);
    stale.setCharacterEnd(c.staleEnd);
    const ChangeResult r = e.type(c.step.local, c.step.length, c.step.replacement);
    ASSERT_EQ(r.outcome, ChangeOutcome::InvalidRange);
    // Checks just the beginning of the report, enough to show which token was blamed; the next
    // test compares all of it.
    EXPECT_TRUE(r.errorLog.startsWith("ERROR: invalid range on line 17396\noriginalNamePending:\n" + c.pending + "\n"))
        << r.errorLog.toStdString();
    EXPECT_FALSE(r.log.contains("AFTER")) << "the remaining steps are not run";
  }
}

TEST(WordTokensChange, TheErrorLogDescribesTheChange) {
  Edit e({"hi", "you"});
  e.session.tokens[0]->setCharacterEnd(9);  // "hi" now claims 4..9
  // Local 3 is row offset 4 + 3 = 7, the y of "you", which the widened range of "hi" now covers as
  // well. The selection in the report thus runs from 7 to 8, and the "ou" left after the y is
  // added to the typed x.
  const ChangeResult r = e.type(3, 1, "x");  // cuts (3, 1) of "hi"
  ASSERT_EQ(r.outcome, ChangeOutcome::InvalidRange);
  EXPECT_EQ(r.errorLog,
            "ERROR: invalid range on line 17396\n"
            "originalNamePending:\nhi\n"
            "selectionWordLocalRange:\n3--1\n"
            "replacementString:\nxou\n"  // with the rest of "you" it joins
            "selectionStart:\n7\n"
            "selectionEnd:\n8\n"
            "thisWord.characterStart:\n4\n"
            "thisWord.characterEnd:\n9\n");
}

}  // namespace

// ---- A seeded random run ----

namespace {

// Draws stored words and changes from one generator, so a seed fixes the whole run. The
// distribution's algorithm is left to the standard library, so the same seed may give another run
// on another platform. Adding or reordering a draw changes everything after it.
struct RandomEditor {
  std::mt19937 rng;
  explicit RandomEditor(unsigned seed) : rng(seed) {}

  // Both bounds are included, so lo must not be greater than hi.
  qint64 uniform(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); }
  bool chance(int percent) { return uniform(1, 100) <= percent; }

  QString letters() {
    QString w;
    const qint64 n = uniform(1, 6);
    for (qint64 i = 0; i < n; ++i) w.append(QChar(char16_t(u'a' + uniform(0, 25))));
    return w;
  }
  // Half of the digits give plain letters or, for 5, letters half the time. The others cover the
  // shapes that tokens treat specially: trailing and leading marks, a word with a separate dash
  // that splits in two, a lone dash without a core, and a number with its own separator.
  QString storedWord() {
    switch (uniform(0, 9)) {
      case 0: return letters() + u',';
      case 1: return letters() + u'.';
      case 2: return QStringLiteral("\u201C") + letters();
      case 3: return letters() + QStringLiteral(" \u2014");
      case 4: return QStringLiteral("\u2014");
      // A number stored with its own no-break space, as "12 000".
      case 5: return chance(50) ? QStringLiteral("%1\u00A0%2").arg(uniform(1, 99)).arg(uniform(100, 999)) : letters();
      default: return letters();
    }
  }
  QStringList span() {
    QStringList names;
    const qint64 n = uniform(1, 6);
    // The line feed is the paragraph marker that Row reads, so about one word in five starts a
    // paragraph.
    for (qint64 i = 0; i < n; ++i) names.append((chance(20) ? QStringLiteral("\n") : QString()) + storedWord());
    return names;
  }
  QString phrase() {
    QStringList parts;
    const qint64 n = uniform(1, 5);
    for (qint64 i = 0; i < n; ++i) parts.append(letters());
    return parts.join(u' ');
  }

  // A change the user could make in the span [lower, editableEnd) of the view.
  TypedChange next(const QString& view, qint64 lower, qint64 editableEnd) {
    const qint64 caret = uniform(lower, editableEnd);
    // Cuts the drawn length to what is left before the end of the span, so at the end itself it
    // yields 0.
    const auto rangeFrom = [&](qint64 at, qint64 maxLength) { return std::min(uniform(0, maxLength), editableEnd - at); };
    switch (uniform(0, 7)) {
      case 0:
      case 1: return {caret, 0, letters().left(1)};
      case 2: return {caret, 0, chance(80) ? QStringLiteral(" ") : QStringLiteral("\u00A0")};
      // A deletion needs at least one character, so with the caret at the end of the span the
      // range reaches one character past it. The caller puts each change before the gate, which
      // decides whether it is applied.
      case 3: return {caret, std::max<qint64>(1, rangeFrom(caret, 3)), QString()};
      // Goes through the paste cleaning, so the tokens get the phrase in the form that function
      // returns.
      case 4: return {caret, rangeFrom(caret, 6), textedit::cleanPastedText(phrase())};
      case 5: return {caret, rangeFrom(caret, 8), letters()};
      case 6: {
        // A French mark with its blank, as the keyboard types it.
        static const QStringList marks = {QStringLiteral(" ;"), QStringLiteral("\u00A0!"), QStringLiteral(" :"),
                                          QStringLiteral("?\u00A0")};
        return {caret, 0, marks[uniform(0, marks.size() - 1)]};
      }
      default: {
        // A suggested completion replaces the word typed so far before the caret.
        qint64 from = caret;
        while (from > lower && !isGap(view[from - 1])) --from;
        return {from, caret - from, letters()};
      }
    }
  }
};

// Prints row offsets, so the span's lower offset has to be subtracted before a step is replayed
// through Edit::type.
std::string describeSteps(const std::vector<TypedChange>& steps) {
  std::ostringstream os;
  for (const TypedChange& s : steps) os << "(" << s.location << ", " << s.length << ", '" << s.replacement.toStdString() << "') ";
  return os.str();
}

}  // namespace

// Makes 400 edits of up to 30 attempted changes each and checks after each applied change, unless
// it took the error path, that the mirror equals the visible span and that the tokens match the
// mirror.
TEST(WordTokensRandom, TokensStayInStepWithTheTypedText) {
  // WT_SEED replays another seed.
  RandomEditor random(qEnvironmentVariableIsSet("WT_SEED") ? qEnvironmentVariableIntValue("WT_SEED") : 20261216);
  int changes = 0;
  int errors = 0;
  int frenchBlanksDropped = 0;
  for (int edit = 0; edit < 400; ++edit) {
    const QStringList names = random.span();
    // One edit in four is of a French file: the view drops a blank typed beside a blank.
    const QString language = random.chance(25) ? QStringLiteral("fr") : QStringLiteral("en");
    Edit e(names, language, random.chance(25));
    std::vector<TypedChange> steps;
    for (int n = 0; n < 30; ++n) {
      TypedChange change = random.next(e.view, e.lower, e.view.size() - e.upper);
      // Built from the view before the change, because the gate judges a change that has not
      // happened yet.
      const textedit::GateState gate{e.view, e.lower, e.upper, true};
      textedit::GateDecision decision = textedit::judgeChange(gate, {change.location, change.length}, change.replacement);
      // The gate may ask for the change again with trimmed text; that text is judged anew, and it
      // is typed only if this second verdict accepts it.
      if (decision.verdict == textedit::GateVerdict::ReissueTrimmed) {
        change.replacement = decision.trimmed;
        decision = textedit::judgeChange(gate, {change.location, change.length}, change.replacement);
      }
      if (decision.verdict != textedit::GateVerdict::Accept) continue;
      // Recorded before it is applied, so the list in a failure message includes the step that
      // caused it.
      steps.push_back(change);
      const ChangeResult r = e.type(change.location - e.lower, change.length, change.replacement);
      ++changes;
      // Runs on the view after the change, where the replacement now lies at the change's
      // location; the size difference is the net growth. A negative answer means there is no blank
      // to drop.
      const qint64 doubled =
          textedit::frenchSpacingDeletion({e.view, e.lower, e.upper, true}, {change.location, change.replacement.size()},
                                          change.replacement.size() - change.length, true, language);
      if (doubled >= 0) {
        // The session has already left this blank out, so removing it here brings the view back in
        // line before the two are compared.
        e.view.remove(doubled, 1);
        ++frenchBlanksDropped;
      }
      // Nothing is compared after this outcome, because the remaining steps of the change were not
      // run. It is counted and the next edit starts afresh; the expectation at the end allows
      // none.
      if (r.outcome == ChangeOutcome::InvalidRange) {
        ++errors;
        break;  // the edit is cancelled
      }
      const QString span = e.view.mid(e.lower, e.view.size() - e.upper - e.lower);
      ASSERT_EQ(e.session.editingText, span) << language.toStdString() << " " << names.join(u'|').toStdString() << ": "
                                             << describeSteps(steps);
      const auto why = tokensOutOfStep(e.session);
      ASSERT_FALSE(why) << *why << " after " << names.join(u'|').toStdString() << ": " << describeSteps(steps);
    }
  }
  // Guards against an empty success: if the gate refused nearly everything, the checks above would
  // pass without testing much. At most 12000 changes are possible.
  EXPECT_GT(changes, 5000);
  // Likewise makes sure the French branch was really taken, since only about a quarter of the
  // edits use that language.
  EXPECT_GT(frenchBlanksDropped, 20);
  EXPECT_EQ(errors, 0);
}
