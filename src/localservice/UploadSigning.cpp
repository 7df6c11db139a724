/*
 * Names the stored objects and signs the addresses they are uploaded to. The signature is an HMAC
 * over a text made of the method, object, account and expiry. signedAddress() puts those values,
 * except the method, in the URL, and verify() rebuilds the text from what the request brings and
 * compares. Nothing is stored per address, so a signer with a different secret rejects the
 * addresses issued before.
 */
#include "UploadSigning.h"

#include <QRegularExpression>
#include <sodium.h>

namespace localservice {

bool isValidObjectName(const QString& name) {
  // \z is used because $ would also match before a trailing line break.
  static const QRegularExpression pattern(QStringLiteral("\\A[0-9A-F]{32}\\.m4a\\z"));
  return pattern.match(name).hasMatch();
}

// The key is not checked here; only a key of 32 upper-case hexadecimal digits gives a name
// isValidObjectName accepts.
QString objectNameForFile(const QString& fileKey) { return fileKey + QStringLiteral(".m4a"); }

UploadSigner::UploadSigner(QByteArray secret) : secret_(std::move(secret)) {
  // Idempotent and thread-safe; the library asks for it before any other call.
  if (sodium_init() < 0) qFatal("libsodium cannot be initialised");
}

namespace {

// The fields one per line: with the expiry a number, a line break inside any field would add a
// line, so no two different requests sign the same text.
QByteArray message(const QByteArray& method, const QString& objectName, const QString& uid, qint64 expiresSeconds) {
  return method + '\n' + objectName.toUtf8() + '\n' + uid.toUtf8() + '\n' + QByteArray::number(expiresSeconds);
}

QByteArray mac(const QByteArray& key, const QByteArray& text) {
  QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
  crypto_auth_hmacsha256_state state;
  // The init, update and final calls accept a key of any length, whereas the one-shot function
  // expects exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                              static_cast<size_t>(key.size()));
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.constData()),
                                static_cast<unsigned long long>(text.size()));
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

}  // namespace

QByteArray UploadSigner::sign(const QByteArray& method, const QString& objectName, const QString& uid,
                              qint64 expiresSeconds) const {
  return mac(secret_, message(method, objectName, uid, expiresSeconds)).toHex();
}

UploadSigner::Check UploadSigner::verify(const QByteArray& method, const QString& objectName, const QString& uid,
                                         qint64 expiresSeconds, const QByteArray& signatureHex,
                                         qint64 nowSeconds) const {
  const QByteArray expected = sign(method, objectName, uid, expiresSeconds);
  // The lengths are compared first because sodium_memcmp reads expected.size() bytes from both
  // sides; a shorter signature would be read past its end. A valid one has 64 characters.
  if (signatureHex.size() != expected.size() ||
      sodium_memcmp(signatureHex.constData(), expected.constData(), static_cast<size_t>(expected.size())) != 0) {
    return Check::BadSignature;
  }
  // Reached only with a matching signature, so Expired is never reported for a forged address.
  return nowSeconds > expiresSeconds ? Check::Expired : Check::Valid;
}

QString UploadSigner::signedAddress(const QString& bucketBase, const QByteArray& method, const QString& objectName,
                                    const QString& uid, qint64 expiresSeconds) const {
  // The multi-argument arg() replaces all markers in one pass, so a value containing something
  // like %4 is not expanded again.
  return QStringLiteral("%1/%2?uid=%3&expires=%4&signature=%5")
      .arg(bucketBase, objectName, uid, QString::number(expiresSeconds),
           QString::fromLatin1(sign(method, objectName, uid, expiresSeconds)));
}

}  // namespace localservice
