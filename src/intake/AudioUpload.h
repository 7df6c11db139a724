#pragma once

#include "platform/service/ServiceTransport.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// The two HTTP steps of sending converted audio: asking the service's API for a signed upload
// address, and the PUT of the file to it. Every callback runs on the main thread.
class AudioUploader {
 public:
  struct PutResult {
    bool cancelled = false;
    QString transportError;  // empty when an answer arrived
    int status = 0;
    QByteArray entityTag;  // the "Etag" header, empty when absent
  };
  using AddressDone = std::function<void(const service::ServiceResponse& response)>;
  using Progress = std::function<void(qint64 sent, qint64 expected)>;
  using PutDone = std::function<void(const PutResult& result)>;

  virtual ~AudioUploader() = default;
  // GET <api>/make-upload-request?file_name=<object name>, with the user's ID token.
  virtual void requestUploadAddress(const QUrl& api, const QString& objectName, const QByteArray& idToken,
                                    AddressDone done) = 0;
  // PUT of the file (Content-Type audio/mp4, no credentials of ours) to the signed address.
  virtual void put(const QUrl& address, const QString& filePath, Progress progress, PutDone done) = 0;
  // Cancels both steps: an address request in flight never answers; a PUT in flight ends cancelled.
  virtual void cancel() = 0;
};

// The steps over the network: the request through a NetworkServiceTransport on the API's base, the
// PUT streamed from the file by QtNetwork.
class NetworkAudioUploader final : public QObject, public AudioUploader {
  Q_OBJECT
 public:
  explicit NetworkAudioUploader(QObject* parent = nullptr);
  ~NetworkAudioUploader() override;

  void requestUploadAddress(const QUrl& api, const QString& objectName, const QByteArray& idToken,
                            AddressDone done) override;
  void put(const QUrl& address, const QString& filePath, Progress progress, PutDone done) override;
  void cancel() override;

 private:
  std::unique_ptr<service::ServiceTransport> transport_;
  QUrl transportBase_;
  quint64 requestGeneration_ = 0;
  QNetworkAccessManager* manager_;
  QPointer<QNetworkReply> reply_;
};
