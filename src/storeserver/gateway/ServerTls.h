#pragma once

#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace storeserver {

// The TLS side of a server from its certificate chain and private key (PEM files, EC or RSA).
// Clients prove who they are with tokens, not certificates. Nothing, with `problem`, when the
// files cannot be read or hold no usable certificate and key.
std::optional<QSslConfiguration> serverTlsConfiguration(const QString& certificateFile, const QString& privateKeyFile,
                                                        QString* problem);

}  // namespace storeserver
