#pragma once

#include "model/QBModelFwd.h"

#include <QString>

#include <optional>

class AppState;
class UserDefaults;

// What building file records needs from the subsystems around it. The file-library controller
// and the captions manager implement these; tests give their own.

// The synced-transcript cache: transcripts kept current in the local cache for a while after
// their file changed elsewhere.
class SyncedTranscriptCache {
 public:
  // How long a file stays after its last use.
  static constexpr double kEvictionDelaySeconds = 900.0;

  virtual ~SyncedTranscriptCache() = default;
  virtual void addFileToSyncedTranscripts(const QBFilePtr& file) = 0;
  // The cache's clock in seconds since 1970: the system clock unless the cache has its own.
  virtual double nowSeconds() const { return systemNowSeconds(); }
  static double systemNowSeconds();
};

// The names of open-caption templates, as the captions manager knows them.
class OpenCaptionTemplateNames {
 public:
  virtual ~OpenCaptionTemplateNames() = default;
  // Only names are asked for, so that reading a file record makes no template.
  virtual std::optional<QString> openCaptionTemplateNameWithUUID(const QString& uuid) const = 0;
  virtual QString defaultOpenCaptionTemplateName() const = 0;
};

// The captions manager's answers over the built-in templates and the signed-in user's saved ones,
// with the default named by the user default QBCaptionsDefaultOpenTemplateUUID.
class BuiltInOpenCaptionTemplateNames : public OpenCaptionTemplateNames {
 public:
  BuiltInOpenCaptionTemplateNames(const AppState& ad, const UserDefaults& defaults) : ad_(ad), defaults_(defaults) {}
  std::optional<QString> openCaptionTemplateNameWithUUID(const QString& uuid) const override;
  QString defaultOpenCaptionTemplateName() const override;

 private:
  const AppState& ad_;
  const UserDefaults& defaults_;
};
