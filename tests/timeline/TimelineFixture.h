/*
 * Builds an in-memory transcript and drives a timeline manager over it without a window. The
 * constructor fills the app state with speakers, speaker ranges and words, has the captions
 * manager build pages from them, and then connects the timeline manager to a surface that merely
 * stores numbers. Tests then place the timeline at a time and read back tiles, pages or the
 * surface's values. State, captions manager and timeline manager hold plain pointers to one
 * another, so one object owns them all and sets the order in which they are built and destroyed.
 */
#pragma once

// A two-hour file at a frame rate for the timeline's tests: words of 300 ms every 500 ms, two
// speakers taking turns every minute, the caption engine's pages built over them, and a manager
// bound to a plain surface (or to the timeline view, in the widget tests).

#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionPage.h"
#include "model/QBCaptionSettings.h"
#include "model/QBFile.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "state/LaunchTables.h"
#include "state/StateTypes.h"
#include "timeline/QBTimelineManager.h"
#include "timeline/QBTimelineCaptionView.h"
#include "timeline/TimelineItemViews.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class RecordingSurface : public TimelineSurface {
 public:
  double origin() const override { return origin_; }
  void setOrigin(double origin) override { origin_ = origin; }
  double width() const override { return width_; }
  void setWidth(double width) override { width_ = width; }
  // Fixed sizes keep tile counts independent of a real window. At 25 fps and 12 points a frame, a
  // second is 300 points, so half the window is 3.2 s: with the timeline at 10 s, the left edge is
  // at 6.8 s.
  double visibleWidth() const override { return 1920; }
  double halfWindowWidth() const override { return 960; }

 private:
  double origin_ = 0;
  double width_ = 0;
};

constexpr int64_t kTwoHoursMs = 2 * 3600 * 1000;

class TwoHourTimelineFile {
 public:
  explicit TwoHourTimelineFile(const MediaTime& frameDuration = MediaTime::make(1, 25)) : defaults_(dir_.filePath(QStringLiteral("defaults.ini"))), captions_(state_, defaults_) {
    auto settings = std::make_shared<QBCaptionSettings>();
    settings->setMaxCharactersPerLine(42);
    settings->setMaxLinesPerPage(2);
    settings->setMinGapFrames(2);
    auto file = std::make_shared<QBFile>();
    file->setCaptionSettings(settings);
    file->setCaptionType(QStringLiteral("closed"));
    file->setCaptionsSpeakerMode(QStringLiteral("name"));
    file->setWordsMode(QStringLiteral("clean"));
    file->setLanguage(QStringLiteral("en-US"));
    file->setVideoFrameDuration(frameDuration);
    file->setDuration(kTwoHoursMs);
    for (const char* name : {"anna", "ben"}) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setUuid(QString::fromLatin1(name));
      speaker->setName(QString::fromLatin1(name));
      // The colour is a key, not a value: it has to match a name in the palette set further down.
      speaker->setColor(QString::fromLatin1(name) == QLatin1String("anna") ? QStringLiteral("red") : QStringLiteral("blue"));
      speakers_.push_back(speaker);
    }
    std::vector<QBSpeakerRangePtr> ranges;
    for (int64_t minute = 0; minute < 120; ++minute) {
      auto range = std::make_shared<QBSpeakerRange>();
      range->setUuid(QStringLiteral("r%1").arg(minute));
      range->setStart(minute * 60000);
      // Even minutes go to speakers_[0], odd ones to speakers_[1]. Ranges get a start but no end,
      // and each start falls exactly on a word's start, as 60000 is a multiple of 500.
      range->setSpeaker(speakers_[static_cast<size_t>(minute % 2)]);
      ranges.push_back(range);
    }
    std::vector<QBWordPtr> words;
    const QStringList texts = QStringLiteral("we went down to the river and the water was cold.").split(u' ');
    // The bound is on the word's end, so no word passes the file's duration: the last starts at
    // 7,199,500 and ends at 7,199,800, which makes 14,400 words.
    for (int64_t start = 0, i = 0; start + 300 <= kTwoHoursMs; start += 500, ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      // Eleven texts repeat, so a full stop comes every 5.5 s, at words 10, 21, 32 and so on.
      word->setName(texts[static_cast<qsizetype>(i % texts.size())]);
      word->setStart(start);
      word->setEnd(start + 300);
      // Marks words 5, 102, 199 and so on. As 97 and 11 share no factor, the marks fall on
      // different places in the sentence: "river" first, then "to".
      word->setVerbatimOnly(i % 97 == 5);
      words.push_back(word);
    }
    state_.setSpeakerColorPalette({{QStringLiteral("red"), QBColor{1, 0, 0, 1}}, {QStringLiteral("blue"), QBColor{0, 0, 1, 1}}});
    state_.setStartWords(LaunchTables::startWords());
    state_.setStartWordsStrong(LaunchTables::startWordsStrong());
    state_.setStartWordsUnitOpeners(LaunchTables::startWordsUnitOpeners());
    state_.setCurrentFile(file);
    state_.setSpeakers(SpeakerSet(speakers_.begin(), speakers_.end()));
    state_.setWords(std::move(words));
    state_.setSpeakerRanges(std::move(ranges));
    state_.setCaptionsManager(&captions_);
    captions_.setFile(file);
    // Runs after the settings, start words, speakers, words and ranges are in place, and before
    // the captions manager is given the timeline.
    captions_.createAllCaptionPages();
    state_.setBrandColor(QBColor{0.18, 0.5, 0.92, 1});
    state_.setTimelineManager(&timeline_);
    timeline_.setAd(&state_);
    timeline_.bindTimeline(nullptr, &surface_, nullptr, nullptr);
    captions_.setTimelineViews(&timeline_);
  }
  virtual ~TwoHourTimelineFile() = default;

  const std::vector<QBWordPtr>& words() const { return *state_.words(); }
  const std::vector<QBCaptionPagePtr>& pages() const { return *state_.captionPages(); }
  // The first page starting at or after a time.
  QBCaptionPagePtr firstPageFrom(int64_t milliseconds) const {
    // Takes the first match in list order, which is the earliest page only while the list is
    // sorted by start. Past the last page the result is null.
    for (const QBCaptionPagePtr& page : pages())
      if (page->start() >= milliseconds) return page;
    return nullptr;
  }
  std::vector<int64_t> tileIndexes() const {
    std::vector<int64_t> indexes;
    for (const auto& [index, tile] : timeline_.timelineTilesVisible()) indexes.push_back(index);
    return indexes;
  }
  // Opens the file and places the timeline at a time, as the load transition does.
  void placeAt(int64_t milliseconds) {
    timeline_.resetTimelineStateForCurrentFile();
    timeline_.invalidateTimelinePosition();
    // The time is a count over a timescale of 1000, so 55000 means 55 s.
    timeline_.updateTimelinePosition(MediaTime::make(milliseconds, 1000));
  }

  // Binds the manager to another surface.
  void bindTo(QObject* timeline, TimelineSurface* surface) { timeline_.bindTimeline(timeline, surface, nullptr, nullptr); }

  // Declaration order matters: dir_ precedes defaults_, whose file lies in it, and state_ and
  // defaults_ precede captions_, which is built from both. timeline_ is last and so destroyed
  // first, while the state and surface it was given still exist.
  QTemporaryDir dir_;
  AppState state_;
  UserDefaults defaults_;
  QBCaptionsManager captions_;
  std::vector<QBSpeakerPtr> speakers_;
  RecordingSurface surface_;
  QBTimelineManager timeline_;
};

