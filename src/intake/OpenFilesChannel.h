#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// Files opened while the application already runs: a second instance hands its paths to the first
// over a local socket only this user may reach, and exits.
class OpenFilesChannel : public QObject {
  Q_OBJECT

 public:
  explicit OpenFilesChannel(QObject* parent = nullptr);
  ~OpenFilesChannel() override;

  // The socket name of this user's instance on this data folder.
  static QString defaultServerName();
  // The files a command line names (the desktop entry passes them as %F): every argument after the
  // program's that is not an option, made absolute against the working folder.
  static QStringList pathsFromArguments(const QStringList& arguments);

  // Listens under `name` (a stale socket of a crashed instance is replaced); false when another
  // instance listens there or the socket cannot be made.
  bool listen(const QString& name);
  // Hands `paths` (made absolute by the caller) to the instance listening under `name`; true once
  // it acknowledged them within `timeoutMs`. False when none listens.
  static bool sendToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs = 3000);

 signals:
  // A second instance started with these paths (none: it was started without files).
  void filesOpened(const QStringList& paths);

 private:
  QLocalServer* server_ = nullptr;
};
