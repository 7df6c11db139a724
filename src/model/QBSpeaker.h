#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QString>

#include <cstdint>

// A person, or the built-in Lyrics speaker (uuid "lyrics").
class QBSpeaker {
 public:
  QBSpeaker() = default;
  QBSpeaker(const QBSpeaker&) = delete;
  QBSpeaker& operator=(const QBSpeaker&) = delete;

  // The uuid of the built-in Lyrics speaker.
  static QString lyricsUUID() { return QStringLiteral("lyrics"); }

  QB_PROPERTY(QString, color, setColor)  // palette colour name; persisted as "color"
  QB_PROPERTY(bool, deleted, setDeleted)  // persisted as "deleted"
  QB_PROPERTY(bool, hideInCaptions, setHideInCaptions)  // persisted as "hide_in_captions"
  QB_PROPERTY(QString, name, setName)  // persisted as "name"
  // Live (not deleted) speaker ranges of this speaker, kept by the range operations.
  QB_PROPERTY(int64_t, rangeCount, setRangeCount, 0)
  QB_PROPERTY(QString, uuid, setUuid)  // key under "speakers"

 public:
  // True when the uuid is exactly "lyrics" (case-sensitive).
  bool isLyrics() const { return m_uuid == lyricsUUID(); }
};
