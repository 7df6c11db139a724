#pragma once

#include <QByteArray>
#include <QString>

// Upload addresses of the local transcription service. The application asks for an address for
// one object and then sends the audio there; the address is only good for that object, that
// method, the account it was granted to and a short time, so a leaked one cannot overwrite other
// uploads or be used later, and the server knows for whom each upload is made.
namespace localservice {

// An object name the service stores: 32 upper-case hexadecimal digits (a file key) and ".m4a".
// Nothing else may name a file under the bucket folder, so a name can never leave it.
bool isValidObjectName(const QString& name);

// The object of file record `fileKey`: the key plus ".m4a".
QString objectNameForFile(const QString& fileKey);

// HMAC-SHA256 over method, object name, account uid and expiry, keyed by the service's secret.
class UploadSigner {
 public:
  static constexpr int kSecretBytes = 32;
  explicit UploadSigner(QByteArray secret);

  // Lower-case hexadecimal signature.
  QByteArray sign(const QByteArray& method, const QString& objectName, const QString& uid,
                  qint64 expiresSeconds) const;

  enum class Check { Valid, Expired, BadSignature };
  // Expired only for a genuine signature whose time has passed; anything tampered with, or a
  // signature of another method, object or account, is BadSignature. Compares in constant time.
  Check verify(const QByteArray& method, const QString& objectName, const QString& uid, qint64 expiresSeconds,
               const QByteArray& signatureHex, qint64 nowSeconds) const;

  // `{bucketBase}/{objectName}?uid=U&expires=E&signature=S`.
  QString signedAddress(const QString& bucketBase, const QByteArray& method, const QString& objectName,
                        const QString& uid, qint64 expiresSeconds) const;

 private:
  QByteArray secret_;
};

}  // namespace localservice
