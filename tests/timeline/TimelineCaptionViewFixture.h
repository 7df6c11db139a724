#pragma once

// A small file for the caption views' drawing: words at 25 fps (320 ms each, one every 400 ms, so
// word i covers frames 10i to 10i + 8), Anna from word 1 (word 0 has no speaker) and Ben from word
// 10, six pages of at most two lines, one of them custom; words 14 and 15 (frames 200-218) are in
// no page, for a words override to take.
//
//   page  frames    lines (word indexes)     speaker
//   p0    0-40      [0-1] [2-3]              (none) / Anna
//   p1    40-60     [4-5]                    Anna
//   p2    60-100    [6-7] [8-9]              Anna
//   p3    100-120   [10-11]                  Ben
//   p4    125-160   custom "[Music]"
//   p5    170-190   [12-13]                  Ben   (word 12 starts after a pause, at frame 170)

#include "CaptionFixture.h"
#include "TimelineFixture.h"

#include "captions/CaptionEditingController.h"
#include "model/QBCaptionLine.h"
#include "model/QBCaptionWordsOverride.h"

inline const QByteArray kCaptionViewFixture = R"({
  "file": {"caption_type": "closed", "frame_rate": 25, "words_mode": "verbatim"},
  "settings": {"max_characters_per_line": 42, "max_lines_per_page": 2, "min_gap_frames": 2},
  "speakers": [{"uuid": "anna", "name": "Anna", "color": "red"}, {"uuid": "ben", "name": "Ben", "color": "blue"}],
  "ranges": [{"speaker": "anna", "at_word": 1}, {"speaker": "ben", "at_word": 10}],
  "word_ms": 320, "gap_ms": 80,
  "words": [{"name": "One", "start": 0, "end": 320}, "two", "three", "four", "five", "six", "seven", "eight",
            "nine", "ten", "eleven", "twelve", {"name": "thirteen", "pause_ms": 2000}, "fourteen",
            {"name": "fifteen", "start": 8000, "end": 8320}, {"name": "sixteen", "start": 8400, "end": 8720}],
  "pages": [{"lines": [[0, 1], [2, 3]], "start_frame": 0, "end_frame": 40, "uuid": "p0"},
            {"lines": [[4, 5]], "start_frame": 40, "end_frame": 60, "uuid": "p1"},
            {"lines": [[6, 7], [8, 9]], "start_frame": 60, "end_frame": 100, "uuid": "p2"},
            {"lines": [[10, 11]], "start_frame": 100, "end_frame": 120, "uuid": "p3"},
            {"lines": [[12, 13]], "start_frame": 170, "end_frame": 190, "uuid": "p5"}],
  "custom_pages": [{"text": "[Music]", "start_frame": 125, "end_frame": 160, "uuid": "p4"}],
  "duration_ms": 60000
})";

// Line starts of custom pages of a words override, as hand-set line starts will give them: the
// page's start, then a given frame per line.
class FakeLineStartsEditing : public CaptionEditingController {
 public:
  using CaptionEditingController::CaptionEditingController;
  qint64 customCaptionLineStartFrameForPage(const QBCaptionPagePtr& page, qint64 lineIndex) const override {
    return lineIndex < starts.size() ? starts[lineIndex] : page->startFrame();
  }
  QBCaptionPagePtr captionToolbarContextPage() const override { return contextPage; }
  QList<int64_t> starts;
  QBCaptionPagePtr contextPage;
};

class CaptionViewFile {
 public:
  CaptionViewFile()
      : defaults_(dir_.filePath(QStringLiteral("defaults.ini"))), captions_(state_, defaults_),
        editing_(state_, captions_) {
    QString error;
    auto fixture = captionfixture::parseFixture(kCaptionViewFixture, &error);
    EXPECT_TRUE(fixture) << error.toStdString();
    captionfixture::installFixture(state_, *fixture, captions_.captionContext());
    state_.setSpeakerColorPalette({{QStringLiteral("red"), QBColor{1, 0, 0, 1}}, {QStringLiteral("blue"), QBColor{0, 0, 1, 1}}});
    state_.setBrandColor(QBColor{0.18, 0.5, 0.92, 1});
    state_.setCaptionsManager(&captions_);
    state_.setTimelineManager(&timeline_);
    captions_.setFile(state_.currentFile());
    captions_.setCaptionEditing(&editing_);
    captions_.updateNameCaptionForWords(*state_.words());
    timeline_.setAd(&state_);
    timeline_.bindTimeline(nullptr, &surface_, nullptr, nullptr);
    captions_.setTimelineViews(&timeline_);
  }
  virtual ~CaptionViewFile() { QCoreApplication::sendPostedEvents(); }

  const std::vector<QBWordPtr>& words() const { return *state_.words(); }
  QBCaptionPagePtr page(const QString& uuid) const {
    for (const QBCaptionPagePtr& p : *state_.captionPages())
      if (p->uuid() == uuid) return p;
    return nullptr;
  }
  QBCaptionPagePtr customPage() const {
    for (const QBCaptionPagePtr& p : *state_.captionPages())
      if (captions_.isCustomCaptionPage(p)) return p;
    return nullptr;
  }
  static QBTimelineCaptionView* viewOf(const QBCaptionPagePtr& page) {
    return page ? qobject_cast<QBTimelineCaptionView*>(page->timelineCaptionView().data()) : nullptr;
  }
  void placeAt(int64_t milliseconds) {
    timeline_.resetTimelineStateForCurrentFile();
    timeline_.invalidateTimelinePosition();
    timeline_.updateTimelinePosition(MediaTime::make(milliseconds, 1000));
  }

  // A custom page of a words override over frames, with one custom line per text, placed on the
  // timeline in the tile of its start.
  QBCaptionPagePtr addOverridePage(int64_t startFrame, int64_t endFrame, const QStringList& lines) {
    auto page = std::make_shared<QBCaptionPage>(captions_.captionContext());
    page->setUuid(QStringLiteral("override"));
    page->setStartFrame(startFrame);
    page->setEndFrame(endFrame);
    QList<QBCaptionLinePtr> captionLines;
    for (const QString& text : lines) {
      auto line = std::make_shared<QBCaptionLine>(captions_.captionContext());
      line->setCustomText(QBStyledText(text));
      captionLines.append(line);
    }
    page->setCaptionLines(captionLines);
    override_ = std::make_shared<QBCaptionWordsOverride>();
    override_->setOverriddenWords({words()[0], words()[1]});
    override_->setCaptionPages({page});
    page->setWordsOverride(override_);
    return page;
  }

  QTemporaryDir dir_;
  AppState state_;
  UserDefaults defaults_;
  QBCaptionsManager captions_;
  FakeLineStartsEditing editing_;
  RecordingSurface surface_;
  QBTimelineManager timeline_;
  QBCaptionWordsOverridePtr override_;
};
