// nivora-store: the gateway of the networked store, the one program a team's computers talk to.
#include "AccountServer.h"
#include "GatewayConfig.h"
#include "StoreGateway.h"

#include "platform/auth/IdToken.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/SqliteStore.h"
#ifdef NIVORA_HAVE_POSTGRES_STORE
#include "storeserver/PostgresAccountStore.h"
#include "storeserver/PostgresStore.h"
#endif

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

int fail(const QString& message) {
  std::fprintf(stderr, "nivora-store: %s\n", message.toLocal8Bit().constData());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString error;
  std::optional<storeserver::GatewayConfig> config = storeserver::parseGatewayArguments(app.arguments(), &error);
  if (!config) return fail(error + QStringLiteral("\nusage: nivora-store --store-conninfo STRING | --store-sqlite FILE | "
                                                  "--store-memory [--listen ADDRESS] [--port N] [--certificate FILE "
                                                  "--private-key FILE] [--accounts-signing-key-file FILE | --accounts-public-key FILE] "
                                                  "[--audience ID] "
                                                  "[--service-key-file FILE] [--accounts-port N] [--accounts-outbox FOLDER]"));
  if (!config->publicKeyFile.isEmpty()) {
    const std::optional<QByteArray> key = auth::readPublicKeyFile(config->publicKeyFile);
    if (!key) return fail(QStringLiteral("cannot read the accounts' public key %1").arg(config->publicKeyFile));
    config->options.checkToken = storeserver::makeTokenCheck(*key, config->audience);
  }
  if (!config->serviceKeyFile.isEmpty()) {
    const std::optional<QByteArray> key = storeserver::readServiceKey(config->serviceKeyFile, &error);
    if (!key) return fail(error);
    config->options.serviceKey = *key;
  }

  // The store checks no tokens itself: the gateway hands it the principal it verified.
  std::shared_ptr<clouddb::Store> store;
  // With a PostgreSQL store the accounts live in its database and are answered here; the tokens
  // their key signs are the ones the gateway takes.
  std::unique_ptr<auth::AccountStore> accounts;
  switch (config->storeKind) {
    case storeserver::GatewayConfig::StoreKind::Postgres:
#ifdef NIVORA_HAVE_POSTGRES_STORE
    {
      // A named accounts' public key says the accounts are kept elsewhere: this gateway only checks
      // tokens. Otherwise it keeps them, signing their tokens with the key its configuration gives.
      std::optional<auth::SigningKeyPair> keys;
      if (config->publicKeyFile.isEmpty()) {
        keys = storeserver::readSigningKey(config->signingKeyFile, &error);
        if (!keys) return fail(error);
      }
      if (!storeserver::PostgresStore::createSchema(config->storeConninfo, &error)) return fail(error);
      storeserver::PostgresStoreOptions options;
      options.conninfo = config->storeConninfo;
      store = std::make_shared<storeserver::PostgresStore>(options);
      if (keys) {
        config->options.checkToken = storeserver::makeTokenCheck(keys->publicKey, config->audience);
        auto postgresAccounts =
            std::make_unique<storeserver::PostgresAccountStore>(config->storeConninfo, std::move(*keys));
        if (!postgresAccounts->open(&error)) return fail(error);
        accounts = std::move(postgresAccounts);
      }
      break;
    }
#else
      return fail(QStringLiteral("this build has no PostgreSQL store"));
#endif
    case storeserver::GatewayConfig::StoreKind::Sqlite:
      store = std::make_shared<clouddb::SqliteStore>(config->storeFile);
      break;
    case storeserver::GatewayConfig::StoreKind::Memory:
      store = std::make_shared<clouddb::MemoryStore>();
      break;
  }

  storeserver::StoreGateway gateway(store, config->options);
  if (!gateway.start(&error)) return fail(error);
  // The service-role client outlives the account server that follows statuses through it.
  std::unique_ptr<clouddb::Database> serviceDatabase;
  std::unique_ptr<storeserver::AccountServer> accountServer;
  if (accounts) {
    serviceDatabase = std::make_unique<clouddb::Database>(store, QStringLiteral("nivora-store-accounts"));
    serviceDatabase->setPrincipal(clouddb::Principal::service());
    storeserver::AccountServerOptions options;
    options.accounts = accounts.get();
    options.audience = config->audience;
    options.outboxFolder = config->accountsOutbox;
    options.address = config->options.address;
    options.port = config->accountsPort;
    options.certificateFile = config->options.certificateFile;
    options.privateKeyFile = config->options.privateKeyFile;
    options.serviceDatabase = serviceDatabase.get();
    accountServer = std::make_unique<storeserver::AccountServer>(options);
    if (!accountServer->start(&error)) return fail(error);
  }

  // SIGTERM and SIGINT end the program through the event loop, so every connection closes and its
  // on-disconnect operations run.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&] {
      char c;
      [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
      gateway.stop();
      if (accountServer) accountServer->stop();
      app.quit();
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
  }

  std::printf("nivora-store: listening on %s\n", gateway.url().toString().toUtf8().constData());
  if (accountServer) {
    std::printf("nivora-store: accounts on %s\n", accountServer->url().toString().toUtf8().constData());
  }
  std::fflush(stdout);
  return app.exec();
}
