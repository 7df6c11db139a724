/*
 * Parses both PEM files before building on Qt's default TLS configuration, so a caller gets a
 * complete configuration or none.
 */
#include "ServerTls.h"

#include <QFile>
#include <QSslKey>

namespace storeserver {

std::optional<QSslConfiguration> serverTlsConfiguration(const QString& certificateFile, const QString& privateKeyFile,
                                                        QString* problem) {
  QFile certFile(certificateFile);
  QFile keyFile(privateKeyFile);
  // `problem` is dereferenced unchecked on failure, so it must not be null; success leaves it
  // untouched.
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
    *problem = QStringLiteral("cannot read the certificate or its private key");
    return std::nullopt;
  }
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
  // Kept because both key attempts parse it; a second readAll would start at the end of the file.
  const QByteArray keyBytes = keyFile.readAll();
  QSslKey key(keyBytes, QSsl::Ec, QSsl::Pem);
  // QSslKey must be told the algorithm, so an RSA file gives a null key as EC and loads here.
  if (key.isNull()) key = QSslKey(keyBytes, QSsl::Rsa, QSsl::Pem);
  if (chain.isEmpty() || key.isNull()) {
    *problem = QStringLiteral("the certificate or its private key is not a PEM file of a supported kind");
    return std::nullopt;
  }
  QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
  ssl.setLocalCertificateChain(chain);
  ssl.setPrivateKey(key);
  ssl.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients sign in with tokens, not certificates
  return ssl;
}

}  // namespace storeserver
