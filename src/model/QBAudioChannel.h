#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

// One channel of an audio track, with whether it is used and its waveform.
class QBAudioChannel {
 public:
  QBAudioChannel() = default;
  QBAudioChannel(const QBAudioChannel&) = delete;
  QBAudioChannel& operator=(const QBAudioChannel&) = delete;

  // Below every generated waveform value (-50 at the least): "no waveform" reads as silent.
  static constexpr float kNoWaveformMax = -100.0f;

  // Check box in the pending file's audio configuration panel; not owned.
  QB_PROPERTY(QPointer<QObject>, enableButton, setEnableButton)
  // Used in the playback mix and in the audio sent for transcription.
  QB_PROPERTY(bool, enabled, setEnabled, true)
  QB_PROPERTY(QString, fcpxRole, setFcpxRole)  // audio role the editor gave this channel
  QB_PROPERTY(QString, iXMLName, setIXMLName)  // "ixml_name"
  // The track the channel belongs to; a back reference.
  QB_WEAK_PROPERTY(QBAudioTrack, parentAudioTrack, setParentAudioTrack)
  // 32-bit floats in dBFS, clamped to -50..0, 50 values a second of media.
  QB_MUTABLE_PROPERTY(QByteArray, waveformData, setWaveformData)
  QB_PROPERTY(float, waveformMax, setWaveformMax, kNoWaveformMax)
  QB_PROPERTY(int64_t, waveformSampleCount, setWaveformSampleCount, 0)
  // The view that draws the waveform; not owned.
  QB_PROPERTY(QPointer<QObject>, waveformView, setWaveformView)
};
