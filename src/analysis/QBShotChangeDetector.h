#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

class AppState;

// One shot-change detection of the open file's video. Its workers stop at their next check once
// it is cancelled.
class QBShotChangeDetector {
 public:
  // The frames stored when a detection finds no cut: a single -1.
  static constexpr qint64 kNoShotChangesMarker = -1;

  explicit QBShotChangeDetector(AppState& ad) : ad_(ad) {}

  void cancel() { cancelled_.store(true); }
  bool isCancelled() const { return cancelled_.load(); }

  // On the main thread: stores the result in shotChangeFrames (the frames found, the marker when
  // none were found, nothing when cancelled) and calls `completion` with the error, if any.
  void dispatchCompletionWithCutFrames(std::vector<qint64> cutFrames, const QString& error,
                                       const std::function<void(const QString& error)>& completion);

 private:
  AppState& ad_;
  std::atomic<bool> cancelled_{false};
};
