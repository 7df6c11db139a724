#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

// The point from which a speaker talks. A range has no end of its own: it runs until the start
// of the next range, the last one to the end of the transcript.
class QBSpeakerRange {
 public:
  QBSpeakerRange() = default;
  QBSpeakerRange(const QBSpeakerRange&) = delete;
  QBSpeakerRange& operator=(const QBSpeakerRange&) = delete;

  QB_PROPERTY(bool, deleted, setDeleted)  // persisted as "deleted"
  QB_PROPERTY(bool, hideInCaptions, setHideInCaptions)  // persisted as "hide_in_captions"
  // Persisted as "speaker" (the speaker's uuid); null when that uuid names no loaded speaker.
  QB_PROPERTY(QBSpeakerPtr, speaker, setSpeaker)
  QB_PROPERTY(int64_t, start, setStart, 0)  // media milliseconds; persisted as "start"
  // The styled row text of the range's words, built and owned by the transcript view's code.
  QB_PROPERTY(QBRowTextPtr, text, setText)
  // The text view showing the range's words row; not owned.
  QB_PROPERTY(QPointer<QObject>, textView, setTextView)
  QB_PROPERTY(QString, uuid, setUuid)  // key under "speaker_ranges"
};
