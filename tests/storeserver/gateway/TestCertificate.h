#pragma once

#include <QProcess>
#include <QString>

// A self-signed certificate for 127.0.0.1 (cert.pem, key.pem in `folder`), made for the test by
// the openssl command.
inline bool makeCertificate(const QString& folder) {
  QProcess openssl;
  openssl.start(QStringLiteral(NIVORA_OPENSSL),
                {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout",
                 folder + "/key.pem", "-out", folder + "/cert.pem"});
  return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}
