// Preparation of caption source words on a two-hour transcript: about 18,000 words, 4 speakers,
// about 300 ranges, a Lyrics range, sentences of about 12 words with commas, some pauses and some
// verbatim-only fillers.
#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"

namespace {

// A complete in-memory file with its captions manager, ready for preparation. Member order
// matters: the manager is built from the state and the defaults and is destroyed before them, and
// the temporary folder outlives the defaults whose file path lies in it.
struct Transcript {
  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;

  // The mode changes only the file's setting, not the generated words.
  explicit Transcript(const QString& wordsMode) {
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("d.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    state.setAvailableLanguagesCodes(LaunchTables::availableLanguagesCodes());
    state.setAvailableLanguagesLyricsNames(LaunchTables::availableLanguagesLyricsNames());
    state.setStartWords(LaunchTables::startWords());
    state.setStartWordsStrong(LaunchTables::startWordsStrong());
    state.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
    auto file = std::make_shared<QBFile>();
    file->setLanguage(QStringLiteral("en-US"));
    file->setWordsMode(wordsMode);
    file->setCaptionType(QStringLiteral("closed"));
    state.setCurrentFile(file);

    // The fixed seed gives every benchmark here the same words and times, so verbatim and clean
    // results can be compared.
    QRandomGenerator random(42);
    const QStringList vocabulary{"the", "and", "which", "we", "said", "going", "to", "a", "really", "good",
                                 "thing", "that", "is", "what", "people", "think", "about", "it", "so", "when"};
    std::vector<QBSpeakerPtr> speakers;
    for (int i = 0; i < 4; ++i) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setUuid(QStringLiteral("s%1").arg(i));
      speakers.push_back(speaker);
    }
    auto lyrics = std::make_shared<QBSpeaker>();
    lyrics->setUuid(QStringLiteral("lyrics"));
    std::vector<QBWordPtr> words;
    std::vector<QBSpeakerRangePtr> ranges;
    int64_t t = 0;
    for (int i = 0; i < 18000; ++i) {
      // A new range every 60 words makes 300. As 60 is a multiple of the 12-word sentence, each
      // range opens with a sentence. It starts at the previous word's end, before the pause, so
      // its first word never precedes it.
      if (i % 60 == 0) {
        auto range = std::make_shared<QBSpeakerRange>();
        range->setStart(t);
        // Range 150, words 9000 to 9059, is the song; the others rotate through the four speakers.
        range->setSpeaker(i == 9000 ? lyrics : speakers[size_t((i / 60) % 4)]);
        ranges.push_back(range);
      }
      auto word = std::make_shared<QBWord>();
      QString name = vocabulary[int(random.bounded(vocabulary.size()))];
      const int position = i % 12;
      if (position == 0) name[0] = name[0].toUpper();
      if (position == 11) name += QLatin1Char('.');
      else if (position == 5) name += QLatin1Char(',');
      word->setName(name);
      word->setVerbatimOnly(random.bounded(20) == 0);
      // One word in ten follows a pause of 400 to 1199 ms, the rest 0 to 119 ms. With words of 250
      // to 399 ms, the whole comes to roughly 2.3 hours.
      const int pause = random.bounded(100) < 10 ? 400 + int(random.bounded(800)) : int(random.bounded(120));
      t += pause;
      word->setStart(t);
      t += 250 + int(random.bounded(150));
      word->setEnd(t);
      words.push_back(word);
    }
    state.setWords(std::move(words));
    state.setSpeakerRanges(std::move(ranges));
  }
};

// The transcript is built before the loop and so is not timed. Each iteration repeats the full
// preparation over the same words, from the second on over words already prepared once.
void BM_PrepareVerbatim(benchmark::State& bench) {
  Transcript transcript(QStringLiteral("verbatim"));
  for (auto _ : bench) {
    transcript.manager->prepareCaptionSourceWordsForLayout();
    benchmark::DoNotOptimize(transcript.manager->sourceWords().size());
  }
  // Reports throughput in words per second; the number must match the word count in Transcript.
  bench.SetItemsProcessed(int64_t(bench.iterations()) * 18000);
}
BENCHMARK(BM_PrepareVerbatim)->Unit(benchmark::kMillisecond);

// The same work on the same words in clean mode, so the difference from the verbatim run is the
// cost of the mode.
void BM_PrepareClean(benchmark::State& bench) {
  Transcript transcript(QStringLiteral("clean"));
  for (auto _ : bench) {
    transcript.manager->prepareCaptionSourceWordsForLayout();
    benchmark::DoNotOptimize(transcript.manager->sourceWords().size());
  }
  bench.SetItemsProcessed(int64_t(bench.iterations()) * 18000);
}
BENCHMARK(BM_PrepareClean)->Unit(benchmark::kMillisecond);

// A word edit refreshes a few words' caption text; in clean mode that rebuilds the clean text of
// the whole transcript.
void BM_UpdateNameCaptionForTenWordsClean(benchmark::State& bench) {
  Transcript transcript(QStringLiteral("clean"));
  // These ten words open the lyrics range. Their names are not changed between iterations, so each
  // call refreshes the same text.
  const std::vector<QBWordPtr> ten(transcript.state.words()->begin() + 9000, transcript.state.words()->begin() + 9010);
  for (auto _ : bench) transcript.manager->updateNameCaptionForWords(ten);
}
BENCHMARK(BM_UpdateNameCaptionForTenWordsClean)->Unit(benchmark::kMillisecond);

// Looks up the range at the start of a different word each time, using the ranges as the
// constructor set them, without a preparation first.
void BM_SpeakerRangeAtTime(benchmark::State& bench) {
  Transcript transcript(QStringLiteral("verbatim"));
  const auto& words = *transcript.state.words();
  size_t i = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(transcript.manager->speakerRangeAtTime(words[i]->start()));
    // 7919 shares no factor with 18,000, so the index visits every word once before repeating. It
    // jumps far each time (0, 7919, 15838, 5757), so successive lookups do not land in the same or
    // a neighbouring range.
    i = (i + 7919) % words.size();
  }
}
BENCHMARK(BM_SpeakerRangeAtTime);

}  // namespace

BENCHMARK_MAIN();
