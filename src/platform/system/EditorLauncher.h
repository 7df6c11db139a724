#pragma once

#include <QMap>
#include <QString>

// Asks a video editor to open a document. Each application id maps to a program, started with
// the document's path as its one argument (no shell reads either).
class EditorLauncher {
 public:
  // The error an application id without an installed program gives.
  static constexpr int kApplicationNotFound = -1728;

  struct Result {
    bool ok = false;
    int error = 0;    // when not ok
    QString message;  // when not ok, for the user
  };

  virtual ~EditorLauncher() = default;
  // Whether any editor is set up at all.
  virtual bool isConfigured() const = 0;
  virtual Result open(const QString& applicationId, const QString& path) = 0;
};

// The launcher the application uses: application id → program, from the backend settings.
class ProcessEditorLauncher final : public EditorLauncher {
 public:
  explicit ProcessEditorLauncher(QMap<QString, QString> programs) : programs_(std::move(programs)) {}
  bool isConfigured() const override { return !programs_.isEmpty(); }
  Result open(const QString& applicationId, const QString& path) override;

 private:
  QMap<QString, QString> programs_;
};
