#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "QBOpenCaptionTemplate.h"

// A template file: a JSON document whose top level is one object, the template dictionary plus
// "uuid", "name", "type" ("open_caption_template") and "format_version" (1). Users export such
// files from the style panel and import them again, on this computer or another one, so a file is
// read with limits: at most kMaximumSize bytes, and a known type and version.
class QBOpenCaptionTemplateFile {
 public:
  static constexpr qint64 kMaximumSize = 65536;
  static constexpr qint64 kFormatVersion = 1;
  static constexpr qsizetype kMaximumUUIDLength = 64;
  static const QString kType;  // "open_caption_template"

  enum class Status {
    Read,
    NotATemplate,  // unreadable, too large, not a JSON object, or of another type
    TooNew,        // written by a newer version of the application
  };

  struct ReadResult {
    Status status = Status::NotATemplate;
    // The template the file describes (uuid and name empty), when it was read.
    QBOpenCaptionTemplatePtr openCaptionTemplate;
    // The file's "uuid" when it is a text of at most kMaximumUUIDLength characters, else empty.
    QString uuid;
  };

  // The file's top-level object for `openCaptionTemplate`.
  static QVariantMap fileObject(const QBOpenCaptionTemplate& openCaptionTemplate);
  // The file's contents: indented JSON with sorted keys, in UTF-8.
  static QByteArray fileData(const QBOpenCaptionTemplate& openCaptionTemplate);

  // Reads the file at `path`. Its size is checked before anything is read, and no more than one
  // byte beyond the limit is ever read.
  static ReadResult readFile(const QString& path);
  // Checks and reads a file's contents.
  static ReadResult readData(const QByteArray& data);

  // The message that tells the user why a file was refused ("The file is not a Nivora template.",
  // "This template needs a newer version of Nivora."); empty for Status::Read.
  static QString refusalMessage(Status status);
};
