#pragma once

#include "platform/auth/LocalAuthClient.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace authtest {

using testsupport::LogCapture;

// Runs every block already posted to the main thread.
inline void flushMainQueue() {
  bool done = false;
  MainQueue::post([&done] { done = true; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return done; }));
}

struct Answer {
  bool done = false;
  auth::AuthUserPtr user;
  auth::AuthError error;
};

// A local account client over a temporary data folder with a clock the test moves.
class Accounts {
 public:
  static constexpr qint64 kStart = 1'800'000'000'000;  // epoch ms

  explicit Accounts(const QString& dataFolder) : data_(dataFolder) { reopen(); }

  void reopen() {
    client = std::make_unique<auth::LocalAuthClient>(options());
    client->setIdTokenObserver([this](const QByteArray& token) { tokens.push_back(token); });
  }

  auth::LocalAuthClient::Options options() {
    auth::LocalAuthClient::Options o;
    o.folder = data_ + "/Auth";
    o.outboxFolder = data_ + "/Outbox";
    o.audience = QStringLiteral("nivora-test");
    o.clock = [this] { return now; };
    o.passwordHashCost = passwordHashCost;
    return o;
  }

  Answer create(const QString& email, const QString& password) {
    return run(&auth::AuthClient::createUser, email, password);
  }
  Answer signIn(const QString& email, const QString& password) { return run(&auth::AuthClient::signIn, email, password); }

  QString sessionFile() const { return data_ + "/Auth/session.json"; }
  QString folder() const { return data_; }

  qint64 now = kStart;
  // Many accounts are made and tried here: at the lowest cost unless a test asks for the real one.
  auth::crypto::PasswordHashCost passwordHashCost = auth::crypto::PasswordHashCost::lowest();
  std::unique_ptr<auth::LocalAuthClient> client;
  std::vector<QByteArray> tokens;

 private:
  using Operation = void (auth::AuthClient::*)(const QString&, const QString&, auth::AuthClient::UserCompletion);
  // Runs a request and waits for its answer.
  Answer run(Operation operation, const QString& email, const QString& password) {
    Answer a;
    (client.get()->*operation)(email, password, [&a](const auth::AuthUserPtr& u, const auth::AuthError& e) {
      a = {true, u, e};
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return a.done; }));
    return a;
  }

  QString data_;
};

}  // namespace authtest
