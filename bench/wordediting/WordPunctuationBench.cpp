// A full stop put on a word in the middle of the seeded two-hour transcript whose next word then
// takes a capital: from the command to the return of the one update of the transcript node (the
// store's answer is not awaited, as the command does not await it). Undo between runs puts the
// two texts back, outside the timing.
#include "BenchTranscript.h"

#include "captions/CaptionTextHelpers.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/UndoManager.h"
#include "transcript/SpeakerRangeEdits.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordPunctuationCommands.h"
#include "transcript/WordRecordWriter.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// The application around the command, doing nothing but finding a word's speaker range.
class SilentEditHost : public WordEditingHost {
 public:
  explicit SilentEditHost(const AppState& ad) : ad_(ad) {}
  EditableTextView* currentTextView() const override { return nullptr; }
  WordList selectedWords() const override { return {}; }
  bool hasMultipleWordsSelected() const override { return false; }
  void clearSelection() override {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& word) const override {
    return speakerrangeedits::speakerRangeAtTime(*ad_.speakerRanges(), word->start());
  }
  void reloadWordsRow(qint64) override {}
  double playerRate() const override { return 0; }
  void stopPlayback() override {}
  void resumePlayback() override {}
  void seekToMilliseconds(qint64, std::function<void()>) override {}
  void setSpeakersPanelEditable(bool) override {}
  void refreshSpeakerRangeChangesAllowed() override {}
  void refreshOverrideControls() override {}
  void reopenWordsOverrideForWord(const QBWordPtr&) override {}
  void setEditButtonOn(bool) override {}
  void refreshEditingOptions() override {}
  void setSearchFieldEnabled(bool) override {}
  void resetFocus() override {}
  void setArrowCursor() override {}
  void askToRetryOfflineCommit(std::function<void(bool)>) override {}
  void showWordEditingError(const QString&) override {}
  QString signedInUid() const override { return {}; }

 private:
  const AppState& ad_;
};

// A word of the middle ending in no mark, followed in its range by a word starting in lower case.
QBWordPtr plainWordInTheMiddle(const AppState& ad, const WordEditingHost& host) {
  const WordList& words = *ad.words();
  for (size_t i = words.size() / 2; i + 1 < words.size(); ++i) {
    const QString& name = words[i]->name();
    const QString& next = words[i + 1]->name();
    if (!name.isEmpty() && name.back().isLetter() && !next.isEmpty() && next.front().isLower() &&
        host.speakerRangeForWord(words[i]) == host.speakerRangeForWord(words[i + 1]))
      return words[i];
  }
  return nullptr;
}

void BM_FullStopCapitalisingTheNextWord(benchmark::State& s) {
  AppState ad;
  loadBenchTranscript(ad, false);
  ad.currentFile()->setUuid(QStringLiteral("bench"));
  ad.currentFile()->setLanguage(QStringLiteral("en-US"));
  auto store = std::make_shared<clouddb::MemoryStore>();
  clouddb::Database db(store, QStringLiteral("bench"));
  db.setPrincipal(clouddb::Principal::service());
  ad.setWordsMetadataRef(db.reference(QStringLiteral("transcripts/bench/words")));
  UndoManager undo;
  undo.setGroupsByEvent(false);
  SilentEditHost host(ad);

  WordPunctuationCommands::Hooks hooks;
  // The next word's capital as the case commands raise it: its first letter, the rest kept.
  hooks.changeNextWordCase = [&ad](const QBWordPtr& next, wordcase::NextWordCase,
                                   WordRecordWriter& writer) -> std::optional<wordcase::NameChange> {
    const QString before = next->name();
    next->setName(captiontext::nameUppercasingFirstCharacter(before, false, ad.currentFile()->language()));
    writer.writeName(*next);
    return wordcase::NameChange{next, before, next->name()};
  };
  WordPunctuationCommands commands(WordCommandContext{ad, host, undo, {}}, std::move(hooks));

  const QBWordPtr word = plainWordInTheMiddle(ad, host);
  if (!word) return s.SkipWithError("no plain word before a lower-case word");
  const QString before = word->name();
  for (auto _ : s) {
    commands.editWords({word}, QStringLiteral("."));
    s.PauseTiming();
    if (word->name() != before + '.') s.SkipWithError("the full stop was not put on");
    undo.undo();
    QCoreApplication::processEvents();  // the store's acknowledgements
    s.ResumeTiming();
  }
  s.counters["words"] = double(ad.words()->size());
}

BENCHMARK(BM_FullStopCapitalisingTheNextWord)->Unit(benchmark::kMillisecond);

}  // namespace
