#pragma once

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "transcript/TranscriptSearchController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <algorithm>
#include <memory>
#include <vector>

namespace searchtest {

// A small transcript made of turns: each turn is a speaker range of speaker `speaker` holding the
// turn's words (split at spaces). Word k of the transcript starts at k seconds and lasts 400 ms.
struct Transcript {
  std::vector<QBSpeakerPtr> speakers;
  std::vector<QBSpeakerRangePtr> ranges;
  std::vector<QBWordPtr> words;

  explicit Transcript(int speakerCount = 2) {
    for (int s = 0; s < speakerCount; ++s) {
      auto speaker = std::make_shared<QBSpeaker>();
      speaker->setName(QStringLiteral("Speaker %1").arg(s + 1));
      speaker->setColor(QStringLiteral("c%1").arg(s));
      speakers.push_back(speaker);
    }
  }

  Transcript& turn(int speaker, const QString& text) {
    auto range = std::make_shared<QBSpeakerRange>();
    range->setStart(qint64(words.size()) * 1000);
    range->setSpeaker(speakers.at(size_t(speaker)));
    ranges.push_back(range);
    for (const QString& name : text.split(u' ', Qt::SkipEmptyParts)) {
      auto w = std::make_shared<QBWord>();
      w->setName(name);
      w->setStart(qint64(words.size()) * 1000);
      w->setEnd(w->start() + 400);
      w->setStatus(QBWordStatusHeard);
      words.push_back(w);
    }
    return *this;
  }

  // The range holding the word by its start, as the speakers panel finds it.
  QBSpeakerRangePtr rangeOf(const QBWordPtr& word) const {
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), word->start(),
                                        [](qint64 t, const QBSpeakerRangePtr& r) { return t < r->start(); });
    return after == ranges.begin() ? nullptr : *std::prev(after);
  }
};

// The player and transcript around the panel; a seek waits until the test completes it.
class FakeSearchNeighbours : public SearchNeighbours {
 public:
  explicit FakeSearchNeighbours(const Transcript& t) : t_(t) {}
  QBSpeakerRangePtr speakerRangeForWord(const QBWordPtr& w) const override { return t_.rangeOf(w); }
  std::vector<QBSpeakerPtr> speakersList() const override { return t_.speakers; }
  std::optional<QBColor> colorForColorName(const QString& name) const override {
    if (name == QStringLiteral("c0")) return QBColor{0.2, 0.6, 0.3, 1};
    if (name == QStringLiteral("c1")) return QBColor{1, 0, 0, 1};
    return std::nullopt;
  }
  void pausePlayer() override { calls << "pause"; }
  void resetCaptionFastHighlightTiming() override { calls << "resetTiming"; }
  void seekExactly(qint64 ms, std::function<void(bool)> completion) override {
    calls << QStringLiteral("seek %1").arg(ms);
    pendingSeek = std::move(completion);
  }
  void stopSelectionPlaybackAndHidePlayerLayer(bool hide, bool andPlayNormal) override {
    calls << QStringLiteral("stopSelection %1 %2").arg(hide).arg(andPlayNormal);
  }
  void highlightWordAtTime(qint64 ms) override { calls << QStringLiteral("highlight %1").arg(ms); }
  void playPauseToggleScrollToGrid(bool grid) override { calls << QStringLiteral("play %1").arg(grid); }
  void clearSelection() override { calls << "clearSelection"; }
  void resetFocus() override { calls << "resetFocus"; }

  QStringList calls;
  std::function<void(bool)> pendingSeek;

 private:
  const Transcript& t_;
};

}  // namespace searchtest
