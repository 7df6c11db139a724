#pragma once

#include <QObject>

class AppState;

// Owns the waveform cache files and starts waveform generation for the open file's channels.
class QBWaveformManager : public QObject {
  Q_OBJECT

 public:
  explicit QBWaveformManager(AppState& ad, QObject* parent = nullptr) : QObject(parent), ad_(ad) {}
  AppState& ad() const { return ad_; }

 private:
  AppState& ad_;
};
