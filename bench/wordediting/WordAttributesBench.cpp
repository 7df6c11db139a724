#include "BenchTranscript.h"
#include "BenchEditHost.h"

#include "model/QBFile.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "transcript/WordAttributeCommands.h"
#include "transcript/WordCommandContext.h"
#include "transcript/WordRecordStore.h"
#include "transcript/WordRemovals.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// The user confirms every file-wide removal at once.
class ConfirmingHost : public BenchEditHost {
 public:
  void confirmFileWideRemoval(const QString&, const QString&, const QString&, const QString&,
                              std::function<void()> remove) override {
    confirmed = std::move(remove);
  }
  std::function<void()> confirmed;
};

// The seeded two-hour transcript as the open file, written to an in-memory store.
struct AttributeBench {
  AppState state;
  std::shared_ptr<clouddb::MemoryStore> store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db{store, QStringLiteral("bench")};
  UndoManager undo;
  ConfirmingHost host;
  WordRecordStore records{state, host, undo};

  AttributeBench() {
    loadBenchTranscript(state, false);
    state.currentFile()->setUuid(QStringLiteral("bench"));
    state.currentFile()->setLanguage(QStringLiteral("en-US"));
    db.setPrincipal(clouddb::Principal::service());
    state.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/bench/words")));
    state.setWordsDeleted(WordSet{});
    undo.setGroupsByEvent(false);
  }
  WordCommandContext context() { return {state, host, undo, [] {}, records}; }
};

// Group Words pressed on one word of a group of three in the middle of the transcript: the whole
// file is searched for the group's other members, which are written in one update. From the
// command to the return of the update; the group is put back between iterations.
void BM_UngroupGroupOfThree(benchmark::State& s) {
  AttributeBench bench;
  WordAttributeCommands commands(bench.context(), {});
  const WordList& words = *bench.state.words();
  const size_t middle = words.size() / 2;
  const WordList group{words[middle], words[middle + 1], words[middle + 2]};
  for (const QBWordPtr& w : group) w->setGroupId(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
  for (auto _ : s) {
    commands.toggleGroupWordsForSelectedWords({group[1]}, wordattributes::kToggle, {});
    s.PauseTiming();
    if (!group[0]->groupId().isEmpty()) s.SkipWithError("the group was not dissolved");
    bench.undo.undo();
    bench.undo.removeAllActions();
    QCoreApplication::processEvents();  // the store's acknowledgements
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(words.size());
}

// Remove All Punctuation on the transcript's sentences, from the confirmation to the return of
// the update; the texts are put back between iterations.
void BM_RemovePunctuation(benchmark::State& s) {
  AttributeBench bench;
  WordRemovals removals(bench.context());
  const WordList& words = *bench.state.words();
  std::vector<QString> texts;
  qint64 fullStops = 0;
  for (const QBWordPtr& w : words) {
    texts.push_back(w->name());
    if (w->name().endsWith(QLatin1Char('.'))) ++fullStops;
  }
  for (auto _ : s) {
    s.PauseTiming();
    removals.removePunctuation();
    s.ResumeTiming();
    if (bench.host.confirmed) bench.host.confirmed();
    s.PauseTiming();
    size_t changed = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i]->name() == texts[i]) continue;
      ++changed;
      words[i]->setName(texts[i]);
    }
    if (changed == 0) s.SkipWithError("nothing was removed");
    QCoreApplication::processEvents();  // the store's acknowledgements and the table's reload
    s.ResumeTiming();
  }
  s.counters["words"] = static_cast<double>(words.size());
  s.counters["full_stops"] = static_cast<double>(fullStops);
}

}  // namespace

BENCHMARK(BM_UngroupGroupOfThree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemovePunctuation)->Unit(benchmark::kMillisecond);
