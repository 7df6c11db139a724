/*
 * Builds a synthetic transcript from one seeded random engine. Words with their times come first,
 * then break weights over the finished list, then speaker ranges, a stretch of song and shot
 * changes. The word loop records where each sentence starts, and both the speaker turns and the
 * song are placed on those indexes. All stages draw from the same engine, so an added or removed
 * draw changes everything generated after it.
 */
#include "CaptionTranscriptGenerator.h"

#include "captions/CaptionWordText.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBText.h"
#include "model/QBWord.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <random>

namespace {

const QStringList& vocabulary() {
  static const QStringList words = QStringLiteral(
      "we went down to the river and people were there because it was warm that day so everyone came out with "
      "their families I think this is the most important thing about the town you know when the water rises "
      "the roads close and nobody can leave for weeks at a time which is why the council built a new bridge "
      "last year but it still floods sometimes if the rain keeps going into the spring she told me about her "
      "grandfather who worked on the boats for forty years before he retired to the coast they would load grain "
      "timber coal and sometimes livestock then sail north through the locks at night").split(' ');
  return words;
}

// Lower-case keys except "I"; the lookup in generateTranscript folds case the same way, so a new
// entry has to follow this form.
const QSet<QString>& strongStart() {
  static const QSet<QString> s{"a", "and", "the", "to", "of", "in", "with", "because", "but", "for", "if", "into",
                               "it's", "was", "were", "is", "we", "they", "she", "he", "I", "on", "at", "through"};
  return s;
}
const QSet<QString>& otherStart() {
  static const QSet<QString> s{"that", "this", "which", "when", "so", "then", "there", "what", "who", "how", "you"};
  return s;
}
// Each entry is also in strongStart, which the unit-opener flag requires as well.
const QSet<QString>& unitOpeners() {
  static const QSet<QString> s{"and", "because", "but", "if", "was", "were", "is"};
  return s;
}

}  // namespace

// Needs a word count of zero or more, and at least one speaker once there are words and ranges to
// make. With no words there are no ranges and no song, and the media lasts 2000 ms.
GeneratedTranscript generateTranscript(uint32_t seed, const TranscriptShape& shape) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, int(vocabulary().size()) - 1);
  std::uniform_int_distribution<int> percent(0, 999);
  std::uniform_int_distribution<int> sentenceLength(7, 17);
  GeneratedTranscript t;
  t.words.reserve(size_t(shape.wordCount));

  int64_t time = 500;
  int64_t wordsLeftInSentence = sentenceLength(rng);
  bool capital = true;
  // Word indexes. When the last word ends a sentence, the final entry equals the word count and
  // points past the list, so later uses check or clamp it.
  std::vector<int64_t> sentenceStarts{0};
  for (int64_t i = 0; i < shape.wordCount; ++i) {
    QString text = vocabulary()[pick(rng)];
    if (capital && !text.isEmpty()) text[0] = text[0].toUpper();
    capital = false;
    --wordsLeftInSentence;
    const bool endsSentence = wordsLeftInSentence == 0;
    // The same random draws with and without punctuation, so both shapes have the same words.
    const int mark = percent(rng);
    if (shape.punctuation) {
      // One sentence in ten ends with a question mark. Commas fall on about 11 % of the other
      // words, but not on the two words before the last one.
      if (endsSentence) text += mark < 100 ? QStringLiteral("?") : QStringLiteral(".");
      else if (wordsLeftInSentence > 2 && mark < 110) text += QStringLiteral(",");
    }
    if (endsSentence) {
      wordsLeftInSentence = sentenceLength(rng);
      capital = true;
      sentenceStarts.push_back(i + 1);
    }
    // The silence before the word: 10 % of 400 ms or more, 2 % of a second or more.
    int64_t gap = 0;
    const int roll = percent(rng);
    // Drawn even where the branch below ignores it, so that the shape's flags do not shift the
    // later draws.
    const int amount = percent(rng);
    if (i == 0) gap = 0;
    else if (roll < 20) gap = shape.longPauses ? 1000 + amount * 2 : 999;
    else if (roll < 100) gap = 400 + amount % 600;
    else gap = amount % 120;
    time += gap;
    auto word = std::make_shared<QBWord>();
    word->setUuid(QStringLiteral("w%1").arg(i));
    word->setName(text);
    word->setNameCaption(text);
    word->setStart(time);
    // Longer text takes longer to say, punctuation included: "river," has 6 characters, so 140 +
    // 108 = 248 ms plus 0 to 59. Shapes with and without punctuation therefore differ slightly in
    // their times.
    const int64_t duration = 140 + 18 * text.size() + percent(rng) % 60;
    time += duration;
    word->setEnd(time);
    word->setLayoutGapBeforeMs(gap);
    // Punctuation and the sentence capital must go before the lookup: "Because" becomes "because",
    // which is a strong start and a unit opener.
    const QString key = qbtext::trimWhitespaceAndPunctuation(text);
    const QString folded = key == QLatin1String("I") ? key : key.toLower();
    if (strongStart().contains(folded) || otherStart().contains(folded)) {
      word->setIsStartWord(true);
      word->setIsStrongStartWord(strongStart().contains(folded));
      word->setIsUnitOpenerStartWord(strongStart().contains(folded) && unitOpeners().contains(folded));
    }
    t.words.push_back(word);
  }
  // Sentence breaks and break weights as the preparation sets them.
  captionwords::calculateBreakWeightsForWords(t.words);
  // Speakers taking turns at sentence starts.
  std::vector<QBSpeakerPtr> speakers;
  for (int s = 0; s < shape.speakers; ++s) {
    auto speaker = std::make_shared<QBSpeaker>();
    speaker->setUuid(QStringLiteral("s%1").arg(s));
    speaker->setName(QStringList{"Host", "Guest", "Maria", "Tom"}.value(s, QStringLiteral("Speaker")));
    speakers.push_back(speaker);
  }
  const int64_t rangeCount = shape.singleRange ? 1 : shape.rangeCount;
  // Step between the sentences that open a range: 1,500 sentences over 300 ranges give every
  // fifth. The inner maximum avoids division by zero, the outer one a step of 0 that would never
  // advance.
  const int64_t every = std::max<int64_t>(1, int64_t(sentenceStarts.size()) / std::max<int64_t>(rangeCount, 1));
  int previousSpeaker = -1;
  for (size_t k = 0; k < sentenceStarts.size() && int64_t(t.ranges.size()) < rangeCount; k += size_t(every)) {
    if (sentenceStarts[k] >= int64_t(t.words.size())) break;
    auto range = std::make_shared<QBSpeakerRange>();
    int s = int(rng() % uint32_t(shape.speakers));
    // Moves on to the next speaker so that neighbouring ranges differ; with a single speaker the
    // index stays 0.
    if (s == previousSpeaker) s = (s + 1) % shape.speakers;
    previousSpeaker = s;
    range->setSpeaker(speakers[size_t(s)]);
    range->setStart(t.words[size_t(sentenceStarts[k])]->start());
    range->setUuid(QStringLiteral("r%1").arg(t.ranges.size()));
    t.ranges.push_back(range);
  }
  // A song mid-way: a Lyrics range from a sentence start to the first sentence start at least
  // `lyricsMs` later, where the speaker of that moment takes over again.
  if (shape.lyricsMs > 0 && !shape.singleRange && !t.ranges.empty()) {
    const auto middle = std::lower_bound(sentenceStarts.begin(), sentenceStarts.end(), int64_t(t.words.size()) / 2);
    const auto last = int64_t(t.words.size()) - 1;
    // Clamped to the last word, because the sentence start found may lie past the list or not
    // exist.
    const int64_t from = std::min<int64_t>(middle == sentenceStarts.end() ? last : *middle, last);
    const int64_t fromMs = t.words[size_t(from)]->start();
    // Stays -1 when no sentence starts late enough; the song then runs to the end of the
    // transcript.
    int64_t to = -1;
    for (int64_t s : sentenceStarts) {
      if (s < int64_t(t.words.size()) && t.words[size_t(s)]->start() >= fromMs + shape.lyricsMs) {
        to = s;
        break;
      }
    }
    const int64_t toMs = to >= 0 ? t.words[size_t(to)]->start() : std::numeric_limits<int64_t>::max();
    // The ranges are still in time order here, so the last match is the one in force at the song's
    // end. This has to be read before the erase below, which may remove that range.
    QBSpeakerPtr resumed = t.ranges.front()->speaker();
    for (const auto& range : t.ranges)
      if (range->start() <= toMs) resumed = range->speaker();
    // Both ends are inclusive: a range starting exactly with the song or at its end would
    // otherwise share its start with the one added below.
    std::erase_if(t.ranges, [&](const QBSpeakerRangePtr& r) { return r->start() >= fromMs && r->start() <= toMs; });
    auto lyrics = std::make_shared<QBSpeaker>();
    lyrics->setUuid(QStringLiteral("lyrics"));
    lyrics->setName(QStringLiteral("Lyrics"));
    lyrics->setColor(QStringLiteral("lyrics"));
    auto song = std::make_shared<QBSpeakerRange>();
    song->setSpeaker(lyrics);
    song->setStart(fromMs);
    song->setUuid(QStringLiteral("song"));
    t.ranges.push_back(song);
    if (to >= 0) {
      auto after = std::make_shared<QBSpeakerRange>();
      after->setSpeaker(resumed);
      after->setStart(toMs);
      after->setUuid(QStringLiteral("after-song"));
      t.ranges.push_back(after);
    }
    // The song and the range after it were appended at the end, while the layout benchmark walks
    // the ranges forward and needs ascending starts.
    std::sort(t.ranges.begin(), t.ranges.end(),
              [](const QBSpeakerRangePtr& a, const QBSpeakerRangePtr& b) { return a->start() < b->start(); });
  }

  t.durationMs = (t.words.empty() ? 0 : t.words.back()->end()) + 2000;
  // Shot changes: evenly spread with some jitter, so a cut now and then lands near a page edge.
  if (shape.shotChanges > 0) {
    const int64_t every = std::max<int64_t>(1, t.durationMs / shape.shotChanges);
    // Jitter of at most half a step keeps the cuts ascending: with a step of 5000 ms, cut 1 falls
    // in 5000 to 7500 and cut 2 in 10000 to 12500.
    std::uniform_int_distribution<int64_t> jitter(0, every / 2);
    for (int64_t k = 1; k < shape.shotChanges; ++k) t.shotChangeMs.push_back(k * every + jitter(rng));
  }
  return t;
}
