#pragma once

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

// Who may upload the audio object of a file. An object belongs to the account that owns the
// file's record; before the record exists (the application writes it only once its upload is
// verified) it belongs to the first account that was granted an address for it. Once a job has
// taken the object, it is no longer replaced by anyone.
namespace localservice {

// What the store holds for a file, as far as its upload goes.
struct StoredFile {
  bool exists = false;  // files/<key> holds a record
  QString owner;        // files/<key>/owner
  qint64 status = 0;    // files/<key>/status
  // A completion time or transcript nodes: the object was transcribed.
  bool transcribed = false;
};

enum class UploadAccess {
  Allowed,
  OtherAccount,        // the record, or the object's first grant, is another account's
  AlreadyTranscribed,  // a job has taken the object (status past 10, or a transcript exists)
};

// Whether account `uid` may upload the object of `file`, whose first grant went to `uploader`
// (empty: none yet). An upload is allowed while no job has taken the object, so a retry after a
// cut-off or unverified upload works (the record is not written yet, or waits at 10), and the
// transcript never stops matching its audio.
UploadAccess uploadAccess(const StoredFile& file, const QString& uploader, const QString& uid);

// The message of a refusal, for the JSON body of the 403.
QString uploadRefusal(UploadAccess access);

// The account each object was first granted to: one small file per object, named by its file key,
// in a folder of the service. The first grant of an object records its account; later grants
// only read it. Thread-safe.
class UploaderLedger {
 public:
  explicit UploaderLedger(QString folder);

  // What `decide` (given the recorded account, empty for none) says; when it allows and no account
  // is recorded yet, `uid` is recorded, under one lock, so that two first grants cannot both pass.
  // An entry that cannot be read or is damaged refuses everyone; nothing when the record of a new
  // entry fails.
  std::optional<UploadAccess> grant(const QString& fileKey, const QString& uid,
                                    const std::function<UploadAccess(const QString& uploader)>& decide);

 private:
  QString folder_;
  std::mutex mutex_;
};

}  // namespace localservice
