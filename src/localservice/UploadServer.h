#pragma once

#include "HttpLimits.h"
#include "UploadAccess.h"

#include "platform/clouddb/Store.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace localservice {

struct UploadServerOptions {
  QString bucketFolder;     // where objects are stored
  QString uploadersFolder;  // the account each object was first granted to (UploaderLedger)
  QByteArray secret;        // keys the upload signatures
  clouddb::IdTokenVerifier verifier;  // the account's ID-token check (any thread)
  // What the store holds for a file. Called on a server thread; blocks until it knows, or answers
  // nothing when the store cannot say (the request is then answered 503, as it is when unset).
  std::function<std::optional<StoredFile>(const QString& fileKey)> storedFile;
  qint64 maxBodyBytes = qint64(1) << 30;
  qint64 addressLifetimeSeconds = 15 * 60;
  std::function<qint64()> nowSeconds;  // epoch seconds; the system clock when unset
  HttpLimits limits;
};

// The HTTP side of the local transcription service, on 127.0.0.1 only:
//   GET  /health                                  200 "ok"
//   GET  /api/make-upload-request?file_name=N     (Bearer ID token) {"signed_request": address}
//   PUT  /bucket/N?uid=U&expires=E&signature=S    (audio/mp4) 200 with Etag "<md5>"
// An address is granted, and a PUT taken, only for an account that may upload the object
// (uploadAccess: the owner of the file's record, or before there is one the account first
// granted it; never once a job has taken the object); a refusal is 403 with {"error": message}.
// Bodies stream to a temporary file beside the object, capped at maxBodyBytes, and are renamed
// over the object only when complete. Connections are kept within `limits` (HttpConnections). No
// token or signed address is ever logged.
class UploadServer {
 public:
  explicit UploadServer(UploadServerOptions options);
  ~UploadServer();
  UploadServer(const UploadServer&) = delete;
  UploadServer& operator=(const UploadServer&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port) and serves on its own threads.
  bool start(int port = 0);
  void stop();
  int port() const;
  QString apiBase() const;     // http://127.0.0.1:PORT/api
  QString bucketBase() const;  // http://127.0.0.1:PORT/bucket

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace localservice
