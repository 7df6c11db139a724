#pragma once

// Readable failures for tests that compare stored values: a value prints as its text, and a
// fixture value can be written as JSON.

#include "platform/clouddb/Value.h"

#include <QJsonDocument>
#include <QString>

#include <ostream>

namespace clouddb {
inline void PrintTo(const Value& value, std::ostream* os) { *os << value.debugText().toStdString(); }
}  // namespace clouddb

namespace testsupport {
inline clouddb::Value json(const char* text) {
  return clouddb::Value::fromVariant(QJsonDocument::fromJson(text).toVariant());
}
}  // namespace testsupport
