#pragma once

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcLaunch)

// The steps the application took while starting, in order. Each step is also logged under the
// "nivora.launch" category, so a slow or failing start can be followed in the log.
class LaunchTrace {
 public:
  void record(const QString& step);
  const QStringList& steps() const { return steps_; }
  void clear() { steps_.clear(); }

 private:
  QStringList steps_;
};
