#pragma once

#include "model/QBCaptionSettings.h"

#include <QString>
#include <QVariantMap>

// A named preset of closed-caption limits: built in, or one of the user's own.
class QBCaptionTemplate : public QBCaptionSettings {
 public:
  QBCaptionTemplate() = default;
  // From the dictionary form: name ("" when missing), the ten limits (0 or false when
  // missing), never built in.
  QBCaptionTemplate(const QString& uuid, const QVariantMap& dictionary);

  QB_PROPERTY(QString, uuid, setUuid)
  QB_PROPERTY(QString, name, setName)
  QB_PROPERTY(bool, isBuiltIn, setIsBuiltIn)

 public:
  // The dictionary form: exactly "name" and the ten limits (uuid and isBuiltIn left out).
  QVariantMap toDictionary() const;
};
