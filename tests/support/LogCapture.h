#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Every log line written while it lives, so a test can say what never reached the log.
class LogCapture {
 public:
  LogCapture() {
    current() = this;
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
      if (current()) current()->lines.append(text);
    });
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  bool contains(const QString& text) const { return !text.isEmpty() && lines.join('\n').contains(text); }
  bool contains(const QByteArray& bytes) const { return contains(QString::fromLatin1(bytes)); }
  QStringList lines;

 private:
  static LogCapture*& current() {
    static LogCapture* capture = nullptr;
    return capture;
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
