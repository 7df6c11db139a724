/*
 * Turns the command line into a GatewayConfig and provides the key and token helpers that go with
 * it. The parser checks the options in order and stops at the first problem, leaving a message and
 * returning nothing, so a returned configuration has passed every check. It only records file
 * names; the key files are read by readServiceKey and readSigningKey. A public key and the
 * audience then go to makeTokenCheck, which returns a function that verifies one token per call.
 */
#include "GatewayConfig.h"

#include "platform/auth/IdToken.h"
#include "platform/clouddb/RemoteStore.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace storeserver {

// Each refusal writes through `error` without testing it, so callers must pass a valid pointer.
std::optional<GatewayConfig> parseGatewayArguments(const QStringList& arguments, QString* error) {
  QCommandLineParser parser;
  const QCommandLineOption conninfo(QStringLiteral("store-conninfo"), QStringLiteral("PostgreSQL connection string"), QStringLiteral("conninfo"));
  const QCommandLineOption sqlite(QStringLiteral("store-sqlite"), QStringLiteral("SQLite store file"), QStringLiteral("file"));
  const QCommandLineOption memory(QStringLiteral("store-memory"), QStringLiteral("An in-memory store (tests)"));
  const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on"), QStringLiteral("address"),
                                  QStringLiteral("127.0.0.1"));
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free one)"), QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption certificate(QStringLiteral("certificate"), QStringLiteral("TLS certificate (PEM)"), QStringLiteral("file"));
  const QCommandLineOption privateKey(QStringLiteral("private-key"), QStringLiteral("TLS private key (PEM)"), QStringLiteral("file"));
  const QCommandLineOption publicKey(QStringLiteral("accounts-public-key"), QStringLiteral("Key that signs ID tokens"), QStringLiteral("file"));
  const QCommandLineOption signingKey(QStringLiteral("accounts-signing-key-file"),
                                      QStringLiteral("The accounts' token-signing key (hex seed, owner-only file)"),
                                      QStringLiteral("file"));
  const QCommandLineOption audience(QStringLiteral("audience"), QStringLiteral("Project the tokens are for"), QStringLiteral("id"),
                                    QStringLiteral("nivora-local"));
  const QCommandLineOption serviceKey(QStringLiteral("service-key-file"), QStringLiteral("The service principal's key"), QStringLiteral("file"));
  const QCommandLineOption accountsPort(QStringLiteral("accounts-port"),
                                       QStringLiteral("Port of the accounts (default: the store's port + 1)"),
                                       QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption accountsOutbox(QStringLiteral("accounts-outbox"),
                                          QStringLiteral("Folder for password-reset messages"), QStringLiteral("folder"));
  parser.addOptions({conninfo, sqlite, memory, listen, port, certificate, privateKey, publicKey, signingKey, audience, serviceKey,
                     accountsPort, accountsOutbox});
  // parse() reports a bad option through its result, where process() would print the message and
  // end the program.
  if (!parser.parse(arguments)) {
    *error = parser.errorText();
    return std::nullopt;
  }
  if (!parser.positionalArguments().isEmpty()) {
    *error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
    return std::nullopt;
  }
  GatewayConfig config;
  // Each flag counts as 0 or 1, so naming no store and naming two are refused by the same test.
  const int stores = int(parser.isSet(conninfo)) + int(parser.isSet(sqlite)) + int(parser.isSet(memory));
  if (stores != 1) {
    *error = QStringLiteral("name exactly one store: --store-conninfo, --store-sqlite or --store-memory");
    return std::nullopt;
  }
  // An in-memory store needs no branch here, as Memory is the default of storeKind.
  if (parser.isSet(conninfo)) {
    config.storeKind = GatewayConfig::StoreKind::Postgres;
    config.storeConninfo = parser.value(conninfo);
  } else if (parser.isSet(sqlite)) {
    config.storeKind = GatewayConfig::StoreKind::Sqlite;
    config.storeFile = parser.value(sqlite);
  }
  // Only a literal IP address is accepted; a host name such as localhost is not looked up and
  // fails here.
  if (!config.options.address.setAddress(parser.value(listen))) {
    *error = QStringLiteral("--listen needs an IP address");
    return std::nullopt;
  }
  bool ok = false;
  // Read as a wider number first, so that 70000 is refused rather than cut to 4464 by the 16-bit
  // cast below. Text that is negative or not a number clears `ok`.
  const uint portNumber = parser.value(port).toUInt(&ok);
  if (!ok || portNumber > 65535) {
    *error = QStringLiteral("--port needs a number from 0 to 65535");
    return std::nullopt;
  }
  config.options.port = static_cast<quint16>(portNumber);
  const uint accountsPortNumber = parser.value(accountsPort).toUInt(&ok);
  if (!ok || accountsPortNumber > 65535) {
    *error = QStringLiteral("--accounts-port needs a number from 0 to 65535");
    return std::nullopt;
  }
  config.accountsPort = static_cast<quint16>(accountsPortNumber);
  // With --port 8000 and no --accounts-port the accounts get 8001. Port 0 has no known successor
  // yet, and 65535 + 1 would wrap to 0 in 16 bits, so in both cases the accounts' port stays 0.
  // Giving --accounts-port 0 is the same as leaving it out.
  if (config.accountsPort == 0 && portNumber > 0 && portNumber < 65535) {
    config.accountsPort = static_cast<quint16>(portNumber + 1);
  }
  config.accountsOutbox = parser.value(accountsOutbox);
  config.options.certificateFile = parser.value(certificate);
  config.options.privateKeyFile = parser.value(privateKey);
  // Comparing the two emptiness tests passes both files or neither, and refuses exactly one.
  if (config.options.certificateFile.isEmpty() != config.options.privateKeyFile.isEmpty()) {
    *error = QStringLiteral("--certificate and --private-key go together");
    return std::nullopt;
  }
  // After the check above, no certificate also means no private key, hence no TLS; any address but
  // loopback is then refused.
  if (config.options.certificateFile.isEmpty() && !config.options.address.isLoopback()) {
    *error = QStringLiteral("without --certificate the gateway listens on loopback only");
    return std::nullopt;
  }
  config.publicKeyFile = parser.value(publicKey);
  config.signingKeyFile = parser.value(signingKey);
  // Only a PostgreSQL store keeps accounts, and then its gateway signs their tokens unless another
  // server keeps them (whose public key is named instead).
  if (config.storeKind == GatewayConfig::StoreKind::Postgres) {
    // Equal emptiness means both files were named or neither was; which of the two it is picks the
    // message. An option given an empty value counts as not given.
    if (config.publicKeyFile.isEmpty() == config.signingKeyFile.isEmpty()) {
      *error = config.publicKeyFile.isEmpty()
                   ? QStringLiteral("a gateway that keeps the accounts needs --accounts-signing-key-file (the same file "
                                    "for every gateway of the database), or --accounts-public-key when another server "
                                    "keeps them")
                   : QStringLiteral("--accounts-signing-key-file and --accounts-public-key exclude each other");
      return std::nullopt;
    }
  } else if (!config.signingKeyFile.isEmpty()) {
    *error = QStringLiteral("--accounts-signing-key-file needs --store-conninfo: only a PostgreSQL store keeps accounts");
    return std::nullopt;
  }
  config.audience = parser.value(audience);
  config.serviceKeyFile = parser.value(serviceKey);
  return config;
}

TokenCheck makeTokenCheck(const QByteArray& publicKey, const QString& audience) {
  // The key and the audience are captured by copy, so the returned function stays usable after the
  // arguments are gone.
  return [publicKey, audience](const QByteArray& token) -> std::optional<TokenIdentity> {
    // The clock is read on every call, so each token is judged at the time it is presented and not
    // at the time the check was made.
    const std::optional<auth::IdTokenClaims> claims =
        auth::verifyIdToken(token, publicKey, audience, auth::systemClockMs());
    if (!claims) return std::nullopt;
    // The expiry claim is in seconds and is passed on in milliseconds: 1700000000 becomes
    // 1700000000000.
    return TokenIdentity{claims->subject, claims->expiresAt * 1000};
  };
}

std::optional<QByteArray> readServiceKey(const QString& file, QString* error) {
  return clouddb::readServiceKeyFile(file, error);
}

std::optional<auth::SigningKeyPair> readSigningKey(const QString& file, QString* error) {
  const std::optional<QByteArray> line =
      clouddb::readOwnerOnlySecretLine(file, QStringLiteral("accounts' signing key"), error);
  if (!line) return std::nullopt;
  // Two digits for each seed byte, with the whole line matched. The test has to come before
  // fromHex, which skips characters that are not hexadecimal and would turn a mistyped line into a
  // different seed without complaint.
  static const QRegularExpression hexSeed(QStringLiteral("^[0-9A-Fa-f]{%1}$").arg(2 * auth::SigningKeyPair::kSeedBytes));
  // A line of the wrong form gives an empty pair, so it ends in the same error below as a seed
  // from which no secret key came.
  const auth::SigningKeyPair keys = hexSeed.match(QString::fromLatin1(*line)).hasMatch()
                                        ? auth::SigningKeyPair::fromSeed(QByteArray::fromHex(*line))
                                        : auth::SigningKeyPair{};
  // The message names the file and the expected length but never the line itself, which may be
  // most of a real key.
  if (keys.secretKey.isEmpty()) {
    *error = QStringLiteral("the accounts' signing key in %1 must be one line of %2 hexadecimal digits")
                 .arg(file)
                 .arg(2 * auth::SigningKeyPair::kSeedBytes);
    return std::nullopt;
  }
  return keys;
}

}  // namespace storeserver
