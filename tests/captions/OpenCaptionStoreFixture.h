#pragma once

// The open-caption file of the tests of open-caption changes, stored: an engine that lays each
// batch out in pages of three words and counts what is asked of it (layouts, timings, dropped
// bakes) and records the style previews it bakes, the file those tests start from, and the mixin
// that installs it with its page records and settings saved.

#include "CaptionFixture.h"
#include "CaptionStoreFixture.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "platform/system/UndoManager.h"
#include "captions/OpenCaptionEngine.h"
#include "model/QBCaptionPage.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <algorithm>
#include <vector>

namespace captionstoretest {

class CountingOpenEngine : public OpenCaptionEngine {
 public:
  explicit CountingOpenEngine(QBCaptionContextPtr context) : context_(std::move(context)) {}
  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages) override {
    ++layouts;
    for (size_t i = 0; i < words.size(); i += 3) {
      const size_t end = std::min(words.size(), i + 3);
      auto page = captionfixture::buildPage(context_, {QList<QBWordPtr>(words.begin() + long(i), words.begin() + long(end))},
                                            i == 0 ? speakerName : QString());
      page->setStartFrame(words[i]->start() / 40);
      page->setEndFrame(words[end - 1]->end() / 40);
      pages.push_back(page);
    }
  }
  void recomputeTimingForCaptionPages(const std::vector<QBCaptionPagePtr>&) override { ++timings; }
  void invalidateOpenCaptionBakes() override { ++invalidations; }
  bool bakeStylePreviewOfCaptionPage(const QBCaptionPagePtr& page, const QBOpenCaptionTemplatePtr& style) override {
    scratchPages.push_back(page);
    scratchStyles.push_back(style->copy());
    return true;
  }
  int layouts = 0;
  int timings = 0;
  int invalidations = 0;
  std::vector<QBCaptionPagePtr> scratchPages;
  std::vector<QBOpenCaptionTemplatePtr> scratchStyles;

 private:
  QBCaptionContextPtr context_;
};

// An open-caption file at 25 frames a second, twelve words on two one-line pages, installed as
// files/F in the stored fixture, its engine laid in, its page records and
// settings saved; what one call registers is one undo step, as in the application.
struct StoredOpenCaptionFile : StoredCaptionEditing {
  bool setUpOpenFile(AppState& state, QBCaptionsManager& manager, const QString& name) {
    connectStoredEditing(state, manager, name);
    undo.setGroupsByEvent(true);
    std::optional<captionfixture::CaptionFixture> parsed = installFileF(state, *db, manager, twoPageCaptionFile("open").constData());
    if (!parsed) return false;
    fixture = *parsed;
    engine = std::make_unique<CountingOpenEngine>(manager.captionContext());
    manager.setOpenLayoutEngine(engine.get());
    editing->saveAllCaptionPages();
    editing->persistCaptionSettingsForCurrentFile();
    return true;
  }
  void tearDownOpenFile(QBCaptionsManager& manager) {
    manager.setOpenLayoutEngine(nullptr);
    manager.setCaptionEditing(nullptr);
    editing.reset();
    db.reset();
  }
  captionfixture::CaptionFixture fixture;
  std::unique_ptr<CountingOpenEngine> engine;
};

}  // namespace captionstoretest
