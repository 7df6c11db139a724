// The custom-words panel's refresh with 1,000 words shown: the whole grid rebuilt (a list first
// observed or a toggle), and one word coming in or going out (an observed change), each from the
// refresh call to the chips placed and the events it posted handled.

#include "../BenchMain.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "transcript/CustomWordsController.h"
#include "transcript/QBCustomWordsViewController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include <memory>

namespace {

struct Panel {
  AppState ad;
  std::unique_ptr<CustomWordsController> controller;
  std::unique_ptr<QBCustomWordsViewController> view;

  explicit Panel(int count) {
    auto file = std::make_shared<QBFile>();
    QMap<QString, QString> words;
    // Names of one to three words, as a vocabulary list holds.
    for (int i = 0; i < count; ++i) {
      const QString word = i % 3 == 0   ? QStringLiteral("Word%1").arg(i * 7919 % 100003)
                           : i % 3 == 1 ? QStringLiteral("New Name %1").arg(i)
                                        : QStringLiteral("Some Longer Phrase %1").arg(i);
      words.insert(QStringLiteral("k%1").arg(i, 6, 10, QLatin1Char('0')), word);
    }
    file->setCustomWords(words);
    ad.setCurrentFile(file);
    controller = std::make_unique<CustomWordsController>(ad, CustomWordsServices{});
    view = std::make_unique<QBCustomWordsViewController>();
    view->resize(320, 400);
    view->setController(controller.get(), nullptr);
    view->show();
  }
  QMap<QString, QString>& fileWords() { return ad.currentFile()->customWords(); }
};

void BM_CustomWordsRefreshRebuild1000(benchmark::State& state) {
  Panel panel(1000);
  for (auto _ : state) {
    // The refresh and the work it leaves for the event loop: the old chips deleted, the new ones
    // polished and laid out (painting is not counted).
    panel.controller->refreshCustomWordsDisplayWithAnimation(false);
    QCoreApplication::sendPostedEvents();
  }
  state.counters["chips"] = double(panel.view->items().size());
}
BENCHMARK(BM_CustomWordsRefreshRebuild1000)->Unit(benchmark::kMillisecond);

void BM_CustomWordsRefreshOneWord1000(benchmark::State& state) {
  Panel panel(1000);
  panel.controller->refreshCustomWordsDisplayWithAnimation(false);
  bool present = false;
  for (auto _ : state) {
    state.PauseTiming();
    if (present) {
      panel.fileWords().remove(QStringLiteral("added"));
    } else {
      panel.fileWords().insert(QStringLiteral("added"), QStringLiteral("Middle Word"));
    }
    present = !present;
    state.ResumeTiming();
    panel.controller->refreshCustomWordsDisplayWithAnimation(true);
    QCoreApplication::sendPostedEvents();
  }
  state.counters["chips"] = double(panel.view->items().size());
}
BENCHMARK(BM_CustomWordsRefreshOneWord1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
