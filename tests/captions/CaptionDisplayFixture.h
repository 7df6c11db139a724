#pragma once

// The open file, the pages and the fakes of the caption display tests: a closed-caption file at
// 25 frames per second (42 characters per line, 17 characters per second, 1.5 to 6 seconds), pages
// made by hand from custom line texts, a player whose rate and time the test sets, and a window
// that records what the display asks of it.

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "state/AppState.h"
#include "captions/CaptionDisplayView.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBStyledText.h"
#include "platform/system/UserDefaults.h"

namespace captiondisplaytest {

class FakePlayer : public CaptionDisplayPlayer {
 public:
  double rate() const override { return playRate; }
  MediaTime currentTime() const override { return time; }
  double playRate = 0;
  MediaTime time = MediaTime::zero();
};

// Records the statistics panel and position button updates (the page's first line, or "-" for
// none) and keeps the dual-preview panels' state.
class FakeView : public CaptionDisplayView {
 public:
  static QString name(const QBCaptionPagePtr& page) {
    return page && !page->assembledLines().isEmpty() ? page->assembledLines().first() : QStringLiteral("-");
  }
  void updateCaptionStatsForPage(const QBCaptionPagePtr& page) override { stats << name(page); }
  void updateCaptionStatsForLivePage(const QBCaptionPagePtr& page) override { livePages.push_back(page); }
  void updateCaptionPositionButtonForPage(const QBCaptionPagePtr& page) override { positions << name(page); }
  void placeOpenCaptionViews(const QRectF& rect) override { openViewsRect = rect; }
  bool hasDualPreviewPanels() const override { return made; }
  void makeDualPreviewPanels() override { made = true; }
  void updateDualPreviewGauge(Panel panel, const readingspeed::GaugeValues& values) override {
    (panel == Panel::Top ? top : bottom) = values;
  }
  void setDualPreviewPanelFrame(Panel panel, const QRectF& frame) override {
    (panel == Panel::Top ? topFrame : bottomFrame) = frame;
  }
  void setDualPreviewPanelsHidden(bool hidden) override { panelsHidden = hidden; }
  bool isDualPreviewTopPanelVisible() const override { return made && !panelsHidden; }

  QStringList stats;
  QStringList positions;
  std::vector<QBCaptionPagePtr> livePages;  // the pages being typed, in order
  QRectF openViewsRect;
  bool made = false;
  bool panelsHidden = true;
  readingspeed::GaugeValues top, bottom;
  QRectF topFrame, bottomFrame;
};

class DisplayFixture {
 public:
  DisplayFixture() {
    defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    settings->setMaxCharactersPerSecond(17);
    settings->setMaxWordsPerMinute(180);
    settings->setMinCaptionDurationSeconds(1.5);
    settings->setMaxCaptionDurationSeconds(6);
    file = std::make_shared<QBFile>();
    file->setCaptionSettings(settings);
    file->setCaptionType(QStringLiteral("closed"));
    file->setVideoFrameDuration(MediaTime::make(1, 25));
    state.setCurrentFile(file);
    manager->setFile(file);
    manager->setDisplayView(&view);
    manager->setDisplayPlayer(&player);
  }

  // A page of custom lines from `start` to `end` (frames) at a position.
  QBCaptionPagePtr page(int64_t start, int64_t end, const QStringList& lines, int32_t position = 1) const {
    auto p = std::make_shared<QBCaptionPage>(manager->captionContext());
    for (const QString& text : lines) {
      auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
      line->setCustomText(QBStyledText(text));
      p->captionLines().append(line);
    }
    p->setStartFrame(start);
    p->setEndFrame(end);
    p->setPosition(position);
    return p;
  }

  // The time of a frame's start plus `ms` milliseconds.
  static MediaTime atFrame(int64_t frame, int64_t ms = 0) { return MediaTime::make(frame * 40 + ms, 1000); }

  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  QBCaptionSettingsPtr settings;
  QBFilePtr file;
  FakePlayer player;
  FakeView view;
};

}  // namespace captiondisplaytest
