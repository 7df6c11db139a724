#include "UploadServer.h"

#include "UploadSigning.h"

#include "platform/system/PrivateFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

Q_LOGGING_CATEGORY(lcUpload, "nivora.localservice.http")

namespace localservice {

namespace {
constexpr char kHost[] = "127.0.0.1";
const QByteArray kPut = QByteArrayLiteral("PUT");
}  // namespace

struct UploadServer::Impl {
  UploadServerOptions options;
  UploadSigner signer;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  int port = 0;

  explicit Impl(UploadServerOptions o) : options(std::move(o)), signer(options.secret) {
    if (!options.nowSeconds) options.nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
  }

  QString base() const { return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(kHost)).arg(port); }

  static void answer(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain");
  }

  void makeUploadRequest(const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    const QByteArray token =
        auth.rfind(prefix, 0) == 0 ? QByteArray::fromStdString(auth.substr(prefix.size())) : QByteArray();
    if (token.isEmpty() || !options.verifier || !options.verifier(token)) return answer(res, 401, "not signed in");
    const QString name = QString::fromStdString(req.get_param_value("file_name"));
    if (!isValidObjectName(name)) return answer(res, 400, "bad file name");
    const qint64 expires = options.nowSeconds() + options.addressLifetimeSeconds;
    const QJsonObject body{{QStringLiteral("signed_request"),
                            signer.signedAddress(base() + QStringLiteral("/bucket"), kPut, name, expires)}};
    res.status = 200;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
  }

  void put(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    const QString name = QString::fromStdString(req.matches[1]);
    if (!isValidObjectName(name)) return answer(res, 400, "bad object name");
    bool expiresOk = false;
    const qint64 expires = QString::fromStdString(req.get_param_value("expires")).toLongLong(&expiresOk);
    const QByteArray signature = QByteArray::fromStdString(req.get_param_value("signature"));
    if (!expiresOk ||
        signer.verify(kPut, name, expires, signature, options.nowSeconds()) != UploadSigner::Check::Valid) {
      return answer(res, 403, "bad or expired signature");
    }
    if (req.get_header_value("Content-Type") != "audio/mp4") return answer(res, 415, "audio/mp4 only");
    if (req.has_header("Content-Length") &&
        QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong() > options.maxBodyBytes) {
      return answer(res, 413, "too large");
    }
    // Written beside the object, private from its first byte, and renamed over it on commit; a
    // failed or cut-off upload leaves the previous object (or none) and no partial file.
    PrivateFiles::SaveFile file(QDir(options.bucketFolder).filePath(name));
    if (!file.open()) return answer(res, 500, "cannot store");
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 received = 0;
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t length) {
      received += qint64(length);
      if (received > options.maxBodyBytes) {
        tooLarge = true;
        return false;
      }
      md5.addData(QByteArrayView(data, qsizetype(length)));
      return file.write(data, qint64(length));
    });
    if (tooLarge) return answer(res, 413, "too large");
    if (!read || !file.commit()) return answer(res, 500, "upload incomplete");
    res.status = 200;
    res.set_header("Etag", "\"" + md5.result().toHex().toStdString() + "\"");
  }
};

UploadServer::UploadServer(UploadServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  httplib::Server& s = impl_->server;
  Impl* impl = impl_.get();
  s.set_payload_max_length(static_cast<size_t>(impl->options.maxBodyBytes));
  s.set_read_timeout(30, 0);
  s.set_write_timeout(30, 0);
  s.set_keep_alive_timeout(5);
  s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only: queries hold signatures, headers hold tokens.
    qCDebug(lcUpload) << req.method.c_str() << req.path.c_str() << res.status;
  });
  s.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  s.Get("/api/make-upload-request",
        [impl](const httplib::Request& req, httplib::Response& res) { impl->makeUploadRequest(req, res); });
  s.Put(R"(/bucket/(.*))", [impl](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) { impl->put(req, res, reader); });
}

UploadServer::~UploadServer() { stop(); }

bool UploadServer::start(int port) {
  httplib::Server& s = impl_->server;
  if (port == 0) {
    impl_->port = s.bind_to_any_port(kHost);
  } else {
    impl_->port = s.bind_to_port(kHost, port) ? port : -1;
  }
  if (impl_->port <= 0) return false;
  impl_->listenEnded = false;
  impl_->thread = std::thread([this, &s] {
    s.listen_after_bind();
    impl_->listenEnded = true;
  });
  return true;
}

void UploadServer::stop() {
  if (!impl_->thread.joinable()) return;
  // A stop before the thread has begun to listen would be lost (the server stops only a running
  // loop) and the join would wait for ever: a service that fails just after starting this server
  // stops it at once.
  while (!impl_->server.is_running() && !impl_->listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
  impl_->thread.join();
}

int UploadServer::port() const { return impl_->port; }
QString UploadServer::apiBase() const { return impl_->base() + QStringLiteral("/api"); }
QString UploadServer::bucketBase() const { return impl_->base() + QStringLiteral("/bucket"); }

}  // namespace localservice
