#pragma once

#include "model/QBModelFwd.h"
#include "model/QBProperty.h"

#include <QString>

// The rectangle of the video frame that open captions may fill, as four insets: shares of the
// frame kept free on each side. Nothing limits the insets; only the derived fractions are
// floored at 0. A plain copyable value with no equality of its own.
class QBOpenCaptionArea {
 public:
  QBOpenCaptionArea() = default;
  QBOpenCaptionArea(const QBOpenCaptionArea&) = default;
  QBOpenCaptionArea& operator=(const QBOpenCaptionArea&) = default;

  // A new shared copy carrying all six stored values.
  QBOpenCaptionAreaPtr copy() const { return std::make_shared<QBOpenCaptionArea>(*this); }

  static QString customUUID() { return QStringLiteral("area-custom"); }
  static QString builtInUUIDPrefix() { return QStringLiteral("area-built-in-"); }

  QB_PROPERTY(QString, presetUUID, setPresetUUID, QStringLiteral(""))
  QB_PROPERTY(QString, name, setName, QStringLiteral(""))
  QB_PROPERTY(double, topInset, setTopInset, 0.7)
  QB_PROPERTY(double, leftInset, setLeftInset, 0.1)
  QB_PROPERTY(double, bottomInset, setBottomInset, 0.1)
  QB_PROPERTY(double, rightInset, setRightInset, 0.1)

 public:
  bool isBuiltIn() const { return m_presetUUID.startsWith(builtInUUIDPrefix()); }
  bool isCustom() const { return m_presetUUID == customUUID(); }
  // 1 - left - right (1 - top - bottom), or 0 when that is not positive.
  double widthFraction() const;
  double heightFraction() const;
};
