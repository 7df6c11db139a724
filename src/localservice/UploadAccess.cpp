/*
 * Decides whether an account may upload a file's audio and remembers who was granted it first.
 * UploaderLedger::grant() passes the recorded account to the caller's rule and records a first
 * grant, all under one mutex.
 */
#include "UploadAccess.h"

#include "JobRecords.h"

#include "platform/clouddb/AccessRules.h"
#include "platform/system/PrivateFiles.h"

#include <QDir>
#include <QFile>

namespace localservice {

UploadAccess uploadAccess(const StoredFile& file, const QString& uploader, const QString& uid) {
  if (uid.isEmpty()) return UploadAccess::OtherAccount;
  // Ownership is tested before progress, so another account does not learn that the file was
  // transcribed.
  if (file.exists && file.owner != uid) return UploadAccess::OtherAccount;
  if (!uploader.isEmpty() && uploader != uid) return UploadAccess::OtherAccount;
  // A status equal to kStatusWaiting still allows a retry; only a higher one refuses.
  if (file.exists && (file.status > kStatusWaiting || file.transcribed)) return UploadAccess::AlreadyTranscribed;
  return UploadAccess::Allowed;
}

QString uploadRefusal(UploadAccess access) {
  switch (access) {
    case UploadAccess::Allowed:
      break;
    case UploadAccess::OtherAccount:
      return QStringLiteral("This file belongs to another account.");
    case UploadAccess::AlreadyTranscribed:
      return QStringLiteral("This file's audio has been transcribed and can no longer be replaced.");
  }
  return {};
}

UploaderLedger::UploaderLedger(QString folder) : folder_(std::move(folder)) {}

std::optional<UploadAccess> UploaderLedger::grant(const QString& fileKey, const QString& uid,
                                                  const std::function<UploadAccess(const QString& uploader)>& decide) {
  // Held while `decide` runs, so `decide` must not call grant() on the same ledger.
  std::lock_guard lock(mutex_);
  const QString path = QDir(folder_).filePath(fileKey);
  QString recorded;
  if (QFile entry(path); entry.exists()) {
    if (!entry.open(QIODevice::ReadOnly)) return UploadAccess::OtherAccount;
    recorded = QString::fromLatin1(entry.read(64));
    if (!clouddb::rules::isUidForm(recorded)) return UploadAccess::OtherAccount;
  }
  const UploadAccess access = decide(recorded);
  // An existing entry is never rewritten.
  if (access != UploadAccess::Allowed || !recorded.isEmpty()) return access;
  // The same form is required when reading, so storing any other uid would shut everyone out
  // later.
  if (!clouddb::rules::isUidForm(uid)) return UploadAccess::OtherAccount;
  if (!PrivateFiles::writeFile(path, uid.toLatin1()).isEmpty()) return std::nullopt;
  return access;
}

}  // namespace localservice
