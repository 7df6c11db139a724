#include "QBOpenCaptionTemplateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "model/StoredValues.h"

const QString QBOpenCaptionTemplateFile::kType = QStringLiteral("open_caption_template");

QVariantMap QBOpenCaptionTemplateFile::fileObject(const QBOpenCaptionTemplate& openCaptionTemplate) {
  QVariantMap object = openCaptionTemplate.serializedDictionary();
  object.insert(QStringLiteral("uuid"),
                openCaptionTemplate.uuid().isNull() ? QStringLiteral("") : openCaptionTemplate.uuid());
  object.insert(QStringLiteral("name"),
                openCaptionTemplate.name().isNull() ? QStringLiteral("") : openCaptionTemplate.name());
  object.insert(QStringLiteral("type"), kType);
  object.insert(QStringLiteral("format_version"), QVariant(qlonglong(kFormatVersion)));
  return object;
}

QByteArray QBOpenCaptionTemplateFile::fileData(const QBOpenCaptionTemplate& openCaptionTemplate) {
  // A JSON object keeps its keys sorted, so the file lists them in sorted order.
  return QJsonDocument(QJsonObject::fromVariantMap(fileObject(openCaptionTemplate))).toJson(QJsonDocument::Indented);
}

QBOpenCaptionTemplateFile::ReadResult QBOpenCaptionTemplateFile::readFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaximumSize) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The file may have grown since its size was checked: one byte beyond the limit is enough to
  // know that it is too large.
  const QByteArray data = file.read(kMaximumSize + 1);
  if (data.size() > kMaximumSize) return {};
  if (data.isEmpty() && file.error() != QFileDevice::NoError) return {};
  return readData(data);
}

QBOpenCaptionTemplateFile::ReadResult QBOpenCaptionTemplateFile::readData(const QByteArray& data) {
  ReadResult result;
  if (data.size() > kMaximumSize) return result;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(data, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return result;
  const QVariantMap object = document.object().toVariantMap();

  // The type is checked before the version: a file of another type is never "too new".
  const QVariant type = object.value(QStringLiteral("type"));
  if (type.metaType().id() != QMetaType::QString || type.toString() != kType) return result;

  // A missing version, or one that is not a number, counts as the current one. Any number whose
  // integer part is above the current version is too new, however large it is.
  if (const auto version = storedvalues::realFromValue(object.value(QStringLiteral("format_version")));
      version && *version >= double(kFormatVersion + 1)) {
    result.status = Status::TooNew;
    return result;
  }

  result.status = Status::Read;
  result.openCaptionTemplate = QBOpenCaptionTemplate::templateFromDictionary(object);
  const QVariant uuid = object.value(QStringLiteral("uuid"));
  if (uuid.metaType().id() == QMetaType::QString && uuid.toString().size() <= kMaximumUUIDLength)
    result.uuid = uuid.toString();
  return result;
}

QString QBOpenCaptionTemplateFile::refusalMessage(Status status) {
  switch (status) {
    case Status::Read:
      return {};
    case Status::NotATemplate:
      return QCoreApplication::translate("QBOpenCaptionTemplateFile", "The file is not a Nivora template.");
    case Status::TooNew:
      return QCoreApplication::translate("QBOpenCaptionTemplateFile", "This template needs a newer version of Nivora.");
  }
  return {};
}
