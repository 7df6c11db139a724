// Typed changes in an edit of a word in the middle of the seeded two-hour transcript: every change
// goes through the edited tokens (classification, the tokens' own cases, realignment with the
// mirror) and its log lines are appended to the edit log, as an open edit takes each keystroke.
#include "BenchTranscript.h"

#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordTokens.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

enum class At { End, LastCharacter, LastWord, Start };

struct Typed {
  At at;
  const char* text;  // over the character or word `at` names; inserted at the end or the start
};

// Twenty changes as a user makes them on one word: letters after it, a space and a new word, a
// typo and its deletion, a pasted phrase, a suggested completion, a mark, and text at the start.
const std::vector<Typed> kTwentyChanges = {
    {At::End, "s"}, {At::End, "t"}, {At::End, "e"}, {At::End, "r"}, {At::End, " "},
    {At::End, "a"}, {At::End, "n"}, {At::End, "d"}, {At::End, "q"}, {At::LastCharacter, ""},
    {At::End, " "}, {At::End, "more of this"}, {At::End, " "}, {At::End, "w"}, {At::End, "o"},
    {At::LastWord, "words"}, {At::End, "."}, {At::Start, "y"}, {At::Start, "\u201C"}, {At::LastCharacter, "!"},
};

// The change as row offsets, on the span as it stands.
wordtokens::TypedChange changeFor(const Typed& t, const wordtokens::TokenSession& session) {
  const QString& span = session.editingText;
  const qint64 lower = session.lowerCharacterLock;
  const QString text = QString::fromUtf8(t.text);
  switch (t.at) {
    case At::End: return {lower + span.size(), 0, text};
    case At::LastCharacter: return {lower + span.size() - 1, 1, text};
    case At::LastWord: {
      const qint64 from = span.lastIndexOf(u' ') + 1;
      return {lower + from, span.size() - from, text};
    }
    case At::Start: return {lower, 0, text};
  }
  return {};
}

void BM_TypedChangesInTheMiddle(benchmark::State& s) {
  AppState state;
  loadBenchTranscript(state, false);
  TranscriptController transcript(state);
  const qint64 index = static_cast<qint64>(state.speakerRanges()->size() / 2);
  transcript.createAttributedStringForSpeakerRange(index);
  const QBSpeakerRangePtr range = state.speakerRanges()->at(static_cast<size_t>(index));
  const auto& rowWords = range->text()->words();
  const QBWordPtr word = rowWords.at(rowWords.size() / 2);
  const QString rowText = range->text()->string();
  const qint64 start = word->characterStart(), end = word->characterEnd(), status = word->status();
  wordtokens::ChangeContext context;
  context.textViewIdentity = QStringLiteral("0x1");

  for (auto _ : s) {
    s.PauseTiming();
    word->setCharacterStart(start);
    word->setCharacterEnd(end);
    word->setStatus(status);
    wordtokens::TokenSession session;
    session.tokens = wordtokens::createWordsEditing({word}, *state.words()).tokens;
    const size_t pieces = session.tokens.size();
    session.lowerCharacterLock = session.tokens.front()->characterStart();
    session.upperCharacterLock = rowText.size() - session.tokens.back()->characterEnd() - 1;
    session.editingText = rowText.mid(start, end - start + 1);
    QString log;
    s.ResumeTiming();
    for (const Typed& t : kTwentyChanges) {
      const wordtokens::ChangeResult r = wordtokens::applyTypedChange(session, changeFor(t, session), context);
      if (r.outcome == wordtokens::ChangeOutcome::InvalidRange) s.SkipWithError("a change met an invalid range");
      log += r.log;
    }
    benchmark::DoNotOptimize(log);
    // The word (or its pieces) and "and", "more", "of", "this" and "words".
    if (session.tokens.size() != pieces + 5) s.SkipWithError("the changes did not make the words they should");
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(kTwentyChanges.size()));
  s.counters["words"] = static_cast<double>(state.words()->size());
}

}  // namespace

BENCHMARK(BM_TypedChangesInTheMiddle)->Unit(benchmark::kMicrosecond);
