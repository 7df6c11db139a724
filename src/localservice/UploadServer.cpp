/*
 * Serves uploads over HTTP in two steps: a caller with a valid ID token gets a signed address for
 * one object, then PUTs the audio to that address. Both steps run the same authorize() check,
 * which combines the file's stored record with the ledger of who was first granted the object. The
 * second step carries no token; the signature in the query stands in for it. The handlers share
 * one Impl through a raw pointer, so the connections must stop before it is destroyed. The port
 * must be bound before any address is built, because base() puts it in the address.
 */
#include "UploadServer.h"

#include "HttpConnections.h"
#include "UploadSigning.h"

#include "platform/clouddb/AccessRules.h"
#include "platform/system/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUpload, "nivora.localservice.http")

namespace localservice {

namespace {
constexpr char kHost[] = "127.0.0.1";
const QByteArray kPut = QByteArrayLiteral("PUT");

void answer(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain");
}

// A refusal the application may show: {"error": message}.
void refuse(httplib::Response& res, int status, const QString& message) {
  res.status = status;
  // Built through QJsonDocument so that quotes or line breaks in the message are escaped.
  res.set_content(QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact).toStdString(),
                  "application/json");
}

// Drops the four characters of ".m4a", leaving the 32-digit key. Call it only with a name
// isValidObjectName has accepted.
QString fileKeyOf(const QString& objectName) { return objectName.chopped(4); }

}  // namespace

// Member order matters: signer, ledger and connections are built from options and routes, so those
// must be declared before them. Being last, connections is also destroyed first.
struct UploadServer::Impl {
  UploadServerOptions options;
  UploadSigner signer;
  UploaderLedger ledger;
  HttpRoutes routes;
  HttpConnections connections;
  int port = 0;

  explicit Impl(UploadServerOptions o)
      : options(std::move(o)), signer(options.secret), ledger(options.uploadersFolder), connections(routes, options.limits) {
    // Filled in once here, so the handlers can call nowSeconds without testing whether it is set.
    if (!options.nowSeconds) options.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
  }

  QString base() const { return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(kHost)).arg(port); }

  // Whether `uid` may upload the object of `fileKey` now (recording the first grant); when not,
  // `res` holds the refusal.
  bool authorize(const QString& fileKey, const QString& uid, httplib::Response& res) {
    const std::optional<StoredFile> file = options.storedFile ? options.storedFile(fileKey) : std::nullopt;
    if (!file) {
      refuse(res, 503, QStringLiteral("The file's record cannot be read now. Try again shortly."));
      return false;
    }
    // The ledger passes the callback the uploader to judge by, and the callback weighs that
    // account and the file's record against uid. An empty result means the ledger gave no
    // decision, which is answered as a server error and not as a refusal.
    const std::optional<UploadAccess> access =
        ledger.grant(fileKey, uid, [&](const QString& uploader) { return uploadAccess(*file, uploader, uid); });
    if (!access) {
      refuse(res, 500, QStringLiteral("The upload cannot be recorded."));
      return false;
    }
    if (*access != UploadAccess::Allowed) {
      refuse(res, 403, uploadRefusal(*access));
      return false;
    }
    return true;
  }

  void makeUploadRequest(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // rfind with position 0 only tests the start of the header, so this is a prefix check. Any
    // other scheme, or a missing header, gives an empty token and ends in 401.
    const QByteArray token =
        auth.rfind(prefix, 0) == 0 ? QByteArray::fromStdString(auth.substr(prefix.size())) : QByteArray();
    // Without a verifier nobody counts as signed in, so each request for an address gets 401.
    const std::optional<QString> uid = !token.isEmpty() && options.verifier ? options.verifier(token) : std::nullopt;
    if (!uid || !clouddb::rules::isUidForm(*uid)) return answer(res, 401, "not signed in");
    const QString name = QString::fromStdString(req.get_param_value("file_name"));
    // Must come before authorize(), since fileKeyOf cuts four characters without looking at them.
    if (!isValidObjectName(name)) return answer(res, 400, "bad file name");
    if (!authorize(fileKeyOf(name), *uid, res)) return;
    // With the default lifetime of 900 seconds, a grant at time 1000 carries expiry 1900; verify()
    // still accepts it at 1900 and rejects it at 1901.
    const qint64 expires = options.nowSeconds() + options.addressLifetimeSeconds;
    const QJsonObject body{{QStringLiteral("signed_request"),
                            signer.signedAddress(base() + QStringLiteral("/bucket"), kPut, name, *uid, expires)}};
    res.status = 200;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  }

  // Checks run from cheap to costly: name, signature, type and declared length come before the
  // record lookup, and the body is read only once all of them pass.
  void put(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    const QString name = QString::fromStdString(req.matches[1]);
    if (!isValidObjectName(name)) return answer(res, 400, "bad object name");
    bool expiresOk = false;
    // toLongLong returns 0 for text that is not a number, so the flag is needed to tell that from
    // a real 0.
    const qint64 expires = QString::fromStdString(req.get_param_value("expires")).toLongLong(&expiresOk);
    const QString uid = QString::fromStdString(req.get_param_value("uid"));
    const QByteArray signature = QByteArray::fromStdString(req.get_param_value("signature"));
    // A bad signature and an expired one get the same answer, so the caller cannot tell which it
    // was.
    if (!expiresOk || !clouddb::rules::isUidForm(uid) ||
        signer.verify(kPut, name, uid, expires, signature, options.nowSeconds()) != UploadSigner::Check::Valid) {
      return refuse(res, 403, QStringLiteral("The upload address is not valid or has expired."));
    }
    if (req.get_header_value("Content-Type") != "audio/mp4") return answer(res, 415, "audio/mp4 only");
    // HttpConnections has already refused any length that is not plain digits.
    if (req.has_header("Content-Length") &&
        QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong() > options.maxBodyBytes) {
      return answer(res, 413, "too large");
    }
    // Checked again at the upload, not only at the grant: the record may have moved on since.
    if (!authorize(fileKeyOf(name), uid, res)) return;
    // Written beside the object, private from its first byte, and renamed over it on commit; a
    // failed or cut-off upload leaves the previous object (or none) and no partial file.
    PrivateFiles::SaveFile file(QDir(options.bucketFolder).filePath(name));
    if (!file.open()) return answer(res, 500, "cannot store");
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 received = 0;
    bool tooLarge = false;
    // The body arrives in pieces that are counted, hashed and written in turn, so it is never held
    // whole in memory. Returning false stops the reading, whether for size or for a failed write.
    const bool read = reader([&](const char* data, size_t length) {
      received += qint64(length);
      if (received > options.maxBodyBytes) {
        tooLarge = true;
        return false;
      }
      md5.addData(QByteArrayView(data, qsizetype(length)));
      return file.write(data, qint64(length));
    });
    // Tested before read, because going over the limit also makes the reader fail and would
    // otherwise be reported as 500.
    if (tooLarge) return answer(res, 413, "too large");
    if (!read || !file.commit()) return answer(res, 500, "upload incomplete");
    res.status = 200;
    // The MD5 of the bytes received, in hexadecimal and inside the double quotes an ETag requires.
    res.set_header("Etag", "\"" + md5.result().toHex().toStdString() + "\"");
  }
};

UploadServer::UploadServer(UploadServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  HttpRoutes& s = impl_->routes;
  Impl* impl = impl_.get();
  // Gives the HTTP library the same limit that put() enforces itself.
  s.set_payload_max_length(static_cast<size_t>(impl->options.maxBodyBytes));
  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only: queries hold signatures, headers hold tokens.
    qCDebug(lcUpload) << req.method.c_str() << req.path.c_str() << res.status;
  });
  s.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  s.Get("/api/make-upload-request",
        [impl](const httplib::Request& req, httplib::Response& res) { impl->makeUploadRequest(req, res); });
  // The pattern also matches names with slashes or none at all; put() answers those with 400.
  // Taking a ContentReader lets the handler check the request before the body is read.
  s.Put(R"(/bucket/(.*))", [impl](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) { impl->put(req, res, reader); });
}

// The route handlers hold a raw pointer to Impl, so serving has to end before impl_ is released.
// This may be a second stop() if the owner has already called it.
UploadServer::~UploadServer() { stop(); }

bool UploadServer::start(int port) {
  // Stored before the connections start, so a handler building an address already sees the real
  // port, including when 0 was asked for. On failure port() returns the non-positive result.
  impl_->port = impl_->connections.bind(kHost, port);
  if (impl_->port <= 0) return false;
  impl_->connections.start();
  return true;
}

void UploadServer::stop() { impl_->connections.stop(); }

int UploadServer::port() const { return impl_->port; }
QString UploadServer::apiBase() const { return impl_->base() + QStringLiteral("/api"); }
QString UploadServer::bucketBase() const { return impl_->base() + QStringLiteral("/bucket"); }

}  // namespace localservice
