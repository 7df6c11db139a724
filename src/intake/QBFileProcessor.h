#pragma once

#include <QObject>
#include <QString>

class AppState;

// Converts pending files to compressed audio, uploads them and creates their file records, one at
// a time on its own serial queue.
class QBFileProcessor : public QObject {
  Q_OBJECT

 public:
  explicit QBFileProcessor(AppState& ad, QObject* parent = nullptr);

  AppState& ad() const { return ad_; }
  QString queueLabel() const { return queueLabel_; }
  // "Temporary Audio Files" in the application's data folder, created when missing.
  QString outputFolder() const { return outputFolder_; }

 private:
  AppState& ad_;
  QString queueLabel_;
  QString outputFolder_;
};
