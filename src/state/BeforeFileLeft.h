#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

// What must reach the open file before it is left, by another file opened over it or by the
// application quitting: a part that keeps a change pending for the open file (a delayed apply, a
// preview) adds its step once, and whoever leaves the file runs them all first, while the file is
// still the open one. Steps run in the order added; a step whose owner is gone is skipped.
class BeforeFileLeft {
 public:
  void add(QObject* owner, std::function<void()> step) { steps_.push_back({owner, std::move(step)}); }
  void run() const {
    const std::vector<Step> steps = steps_;
    for (const Step& s : steps) {
      if (s.owner) s.step();
    }
  }

 private:
  struct Step {
    QPointer<QObject> owner;
    std::function<void()> step;
  };
  std::vector<Step> steps_;
};
