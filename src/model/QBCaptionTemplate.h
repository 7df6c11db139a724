#pragma once

#include "model/QBCaptionSettings.h"

#include <QString>
#include <QVariantMap>

#include <vector>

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

// Sorts templates by name in ascending order, compared the way the user's language sorts and
// without regard to case; templates with equal names keep their order.
void sortCaptionTemplatesByName(std::vector<QBCaptionTemplatePtr>& templates);
