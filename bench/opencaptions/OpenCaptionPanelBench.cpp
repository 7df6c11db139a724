// The style panel's template thumbnails, the template browser's first build and a panel refresh:
// what the user waits for when the pane shows, the browser slides in or a style changes.

#include "../BenchMain.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "opencaptions/OpenCaptionTemplateBrowser.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using Browser = QBOpenCaptionTemplateBrowserViewController;

// An open-caption file in Social Bro at 25 frames a second, without words: the panel reads only
// its settings.
struct PanelFile {
  PanelFile() : defaults(dir.filePath(QStringLiteral("defaults.ini"))), manager(state, defaults) {
    file = std::make_shared<QBFile>();
    file->setCaptionType(QStringLiteral("open"));
    file->setVideoFrameDuration(MediaTime::make(1, 25));
    file->setOpenCaptionSettings(QBOpenCaptionTemplate::builtInTemplateWithUUID(QStringLiteral("open-social-bro")));
    state.setCurrentFile(file);
    state.setCaptionsManager(&manager);
    manager.setFile(file);
  }
  ~PanelFile() { state.setCaptionsManager(nullptr); }
  QTemporaryDir dir;
  AppState state;
  UserDefaults defaults;
  QBCaptionsManager manager;
  QBFilePtr file;
};

void forgetThumbnails(const std::vector<QBOpenCaptionTemplatePtr>& saved) {
  for (const auto& t : QBOpenCaptionTemplate::builtInTemplates()) Browser::invalidateCachedThumbnailForTemplateUUID(t->uuid());
  for (const auto& t : saved) Browser::invalidateCachedThumbnailForTemplateUUID(t->uuid());
}

void BM_TemplateThumbnail(benchmark::State& state) {
  PanelFile f;
  const QBOpenCaptionTemplatePtr style = QBOpenCaptionTemplate::builtInTemplates().at(int(state.range(0)));
  state.SetLabel(style->name().toStdString());
  for (auto _ : state) benchmark::DoNotOptimize(openCaptionTemplateBrowser::thumbnailForTemplate(f.manager, *style));
}
BENCHMARK(BM_TemplateThumbnail)->DenseRange(0, 23)->Unit(benchmark::kMillisecond);

// 24 built-ins and 10 saved templates, every thumbnail drawn (the cache emptied before each run).
void BM_BrowserFirstBuild(benchmark::State& state) {
  PanelFile f;
  std::vector<QBOpenCaptionTemplatePtr> saved;
  const auto builtIns = QBOpenCaptionTemplate::builtInTemplates();
  for (int i = 0; i < 10; ++i) {
    QBOpenCaptionTemplatePtr t = builtIns.at(i * 2)->copy();
    t->setUuid(QStringLiteral("SAVED%1").arg(i));
    t->setName(QStringLiteral("Saved %1").arg(i));
    saved.push_back(t);
  }
  f.state.setOpenCaptionTemplatesUser(saved);
  for (auto _ : state) {
    state.PauseTiming();
    forgetThumbnails(saved);
    state.ResumeTiming();
    Browser browser(f.state);
    benchmark::DoNotOptimize(browser.thumbnailButtons().size());
  }
}
BENCHMARK(BM_BrowserFirstBuild)->Unit(benchmark::kMillisecond);

// A whole refresh of the panel; arg 1 has the file's template modified, so its thumbnail is drawn
// again every time.
void BM_PanelRefresh(benchmark::State& state) {
  PanelFile f;
  if (state.range(0)) {
    QBOpenCaptionTemplatePtr changed = f.file->openCaptionSettings()->copy();
    changed->setTextSize(0.06);
    f.file->setOpenCaptionSettings(changed);
  }
  QBOpenCaptionStyleControls panel;
  panel.setState(&f.state);
  QBCaptionsManager* manager = &f.manager;
  panel.setTemplateThumbnailProvider([manager](const QBOpenCaptionTemplatePtr& style, bool fresh) {
    return fresh ? openCaptionTemplateBrowser::thumbnailForTemplate(*manager, *style) : Browser::cachedThumbnailForTemplate(*manager, style);
  });
  panel.resize(300, 900);
  panel.refresh();  // the tabs, the browser and the cached thumbnail made once
  for (auto _ : state) panel.refresh();
}
BENCHMARK(BM_PanelRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runBenchmarks<QApplication>(argc, argv); }
