// The database acting for a user only on a signed ID token: the real SQLite store with two
// accounts, forged and stale tokens, the account-status rule and a refreshed token.
#include "AuthTestSupport.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/IdToken.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/SqliteStore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace clouddb;
using authtest::Accounts;
using testsupport::waitUntil;

namespace {

const QString kPassword = QStringLiteral("a good password");

// Counts the listens of every connection, to tell a re-listen apart from none.
class CountingStore final : public Store {
 public:
  explicit CountingStore(std::shared_ptr<Store> inner) : inner_(std::move(inner)) {}
  // Each connection is wrapped and given this store, so listens adds up over all clients that
  // share it.
  std::unique_ptr<StoreConnection> connect() override { return std::make_unique<Connection>(inner_->connect(), this); }
  int listens = 0;

 private:
  class Connection final : public StoreConnection {
   public:
    Connection(std::unique_ptr<StoreConnection> inner, CountingStore* owner) : inner_(std::move(inner)), owner_(owner) {}
    void open(StoreConnectionListener* l) override { inner_->open(l); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void setPrincipal(const Principal& p) override { inner_->setPrincipal(p); }
    Principal setIdToken(const QByteArray& t) override { return inner_->setIdToken(t); }
    // Counted before it is passed on, so a listen the inner store refuses counts too. unlisten
    // does not lower the number.
    void listen(const Path& p, ReadCallback d) override {
      owner_->listens += 1;
      inner_->listen(p, std::move(d));
    }
    void unlisten(const Path& p) override { inner_->unlisten(p); }
    void write(const WriteBatch& b, WriteCallback d) override { inner_->write(b, std::move(d)); }
    void compareAndSet(const Path& p, const Value& e, const Value& n, CompareCallback d) override {
      inner_->compareAndSet(p, e, n, std::move(d));
    }
    void addRemoveOnDisconnect(const Path& p, DoneCallback d) override { inner_->addRemoveOnDisconnect(p, std::move(d)); }
    void cancelOnDisconnect(const Path& p, DoneCallback d) override { inner_->cancelOnDisconnect(p, std::move(d)); }

   private:
    std::unique_ptr<StoreConnection> inner_;
    // Not owned: the store must outlive its connections. In these tests the fixture holds it while
    // the databases are locals of the test bodies.
    CountingStore* owner_;
  };
  std::shared_ptr<Store> inner_;
};

// Rewrites one JSON part of a token, 0 for the header or 1 for the claims, and joins the parts
// again. The signature is carried over as it was, so it no longer matches the changed content. The
// part must be valid base64url, as its decoded value is used without a check.
QByteArray reencode(const QByteArray& token, int part, const std::function<void(QJsonObject&)>& change) {
  QList<QByteArray> parts = token.split('.');
  QJsonObject object = QJsonDocument::fromJson(*auth::crypto::base64UrlDecode(parts[part])).object();
  change(object);
  parts[part] = auth::crypto::base64UrlEncode(QJsonDocument(object).toJson(QJsonDocument::Compact));
  return parts.join('.');
}

class TokenStoreAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    accounts_ = std::make_unique<Accounts>(dir_.path());
    // The folder is new, so the public key file read below can only come from the accounts side;
    // that is why the accounts are built and started before the store.
    ASSERT_TRUE(accounts_->client->start());
    const QString folder = dir_.path() + "/Auth";
    const auto publicKey = auth::readPublicKeyFile(folder + "/token-public.key");
    ASSERT_TRUE(publicKey);
    SqliteStoreOptions options;
    options.heartbeatMs = 100;
    options.pollMs = 20;
    // The verifier expects this audience and reads the same clock as the accounts, so moving
    // accounts_->now moves the expiry check with it.
    options.idTokenVerifier = auth::makeIdTokenVerifier(*publicKey, QStringLiteral("nivora-test"),
                                                        [this] { return accounts_->now; });
    sqlite_ = std::make_shared<SqliteStore>(dir_.path() + "/database.sqlite", options);
    counting_ = std::make_shared<CountingStore>(sqlite_);

    // Both sign-ups go through one account client, which is left signed in as B. A test that needs
    // A's live session has to sign in again.
    uidA_ = signUp(QStringLiteral("a@example.com"), &tokenA_);
    uidB_ = signUp(QStringLiteral("b@example.com"), &tokenB_);
    // Seeded directly in the store, without a client or token. Only files/fileA names an owner;
    // the access to transcripts/fileA is expected to follow from it.
    ASSERT_TRUE(sqlite_->setValueAt({"files", "fileA", "owner"}, Value(uidA_)));
    ASSERT_TRUE(sqlite_->setValueAt({"transcripts", "fileA", "words"}, Value(QStringLiteral("hello"))));
    ASSERT_TRUE(sqlite_->setValueAt({"users", uidA_, "first_name"}, Value(QStringLiteral("Ann"))));
  }

  // Creates the account and then signs in, which is where the token comes from. It uses EXPECT
  // because ASSERT cannot be used in a function that returns a value; a failed sign-in gives an
  // empty uid.
  QString signUp(const QString& email, QByteArray* token) {
    EXPECT_TRUE(accounts_->create(email, kPassword).error.isNone());
    const authtest::Answer a = accounts_->signIn(email, kPassword);
    EXPECT_TRUE(a.error.isNone());
    *token = accounts_->client->idToken();
    return a.user ? a.user->uid() : QString();
  }

  // Connects a new database under its own name, with the token set before any reference is taken.
  // A refused token must still get a connection: the tests expect the refusal at each read and
  // write.
  std::unique_ptr<Database> client(const QByteArray& token) {
    auto db = std::make_unique<Database>(counting_, QStringLiteral("client%1").arg(++clients_));
    db->setIdToken(token);
    db->rootReference();
    EXPECT_TRUE(waitUntil([&] { return db->isConnected(); }));
    return db;
  }

  // Waits for either callback and returns its error. An Error that holds none converts to false,
  // so EXPECT_FALSE(read(...)) means the read was allowed. The callbacks write to locals, so the
  // wait must end before this returns.
  Error read(Database& db, const QString& path) {
    bool done = false;
    Error error;
    db.reference(path).readOnce([&](const Snapshot&) { done = true; },
                                [&](const Error& e) {
                                  error = e;
                                  done = true;
                                });
    EXPECT_TRUE(waitUntil([&] { return done; })) << path.toStdString();
    return error;
  }

  // Like read: returns once the completion has run, with an empty error if the write was accepted.
  Error write(Database& db, const QString& path, const Value& value) {
    bool done = false;
    Error error;
    db.reference(path).setValue(value, [&](const Error& e, const Reference&) {
      error = e;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; })) << path.toStdString();
    return error;
  }

  // Members are destroyed in reverse order, so the folder goes last, after the stores with files
  // in it, and accounts_ outlives the store whose verifier reads its clock.
  QTemporaryDir dir_;
  std::unique_ptr<Accounts> accounts_;
  std::shared_ptr<SqliteStore> sqlite_;
  std::shared_ptr<CountingStore> counting_;
  QString uidA_, uidB_;
  QByteArray tokenA_, tokenB_;
  int clients_ = 0;
};

TEST_F(TokenStoreAccessTest, AnAccountReachesOnlyItsOwnData) {
  auto a = client(tokenA_);
  auto b = client(tokenB_);
  const QStringList paths = {"users/" + uidA_, "files/fileA", "transcripts/fileA"};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(read(*a, path));
    EXPECT_EQ(read(*b, path).code, Error::Code::PermissionDenied);
    EXPECT_EQ(write(*b, path + "/x", Value(1)).code, Error::Code::PermissionDenied);
  }
  // B may not write presence under A's uid, while the same write by A passes.
  EXPECT_EQ(write(*b, "users_online/" + uidA_ + "/m/e", Value(QStringLiteral("x"))).code, Error::Code::PermissionDenied);
  EXPECT_FALSE(write(*a, "users_online/" + uidA_ + "/m/e", Value(QStringLiteral("x"))));
  EXPECT_FALSE(write(*a, "transcripts/fileA/words", Value(QStringLiteral("edited"))));
  // Read from the store itself, to show that the accepted write was committed and not just shown
  // by A's client.
  EXPECT_EQ(sqlite_->valueAt({"transcripts", "fileA", "words"}).toString(), QStringLiteral("edited"));
}

TEST_F(TokenStoreAccessTest, ForgedOrStaleTokensActAsNoUser) {
  const auth::SigningKeyPair otherKeys = auth::SigningKeyPair::generate();
  auth::IdTokenClaims claims;
  claims.issuer = QString::fromLatin1(auth::kIdTokenIssuer);
  claims.audience = QStringLiteral("nivora-test");
  claims.subject = uidA_;
  // Claims count in seconds while the accounts' clock counts in milliseconds.
  claims.issuedAt = accounts_->now / 1000;
  claims.expiresAt = claims.issuedAt + 3600;
  auth::IdTokenClaims expired = claims;
  expired.issuedAt -= 7200;
  // Expires in the current second: with T for now / 1000, it is issued at T - 7200 and ends at T,
  // so a token must already be refused at the moment of its expiry.
  expired.expiresAt = accounts_->now / 1000;
  auth::IdTokenClaims otherAudience = claims;
  otherAudience.audience = QStringLiteral("another-project");
  // The accounts' real key, so the expired token and the one for another audience carry a good
  // signature and must be refused for their claims.
  const QByteArray& ownKey = accounts_->client->accountStore().signingKeys().secretKey;

  struct Case {
    const char* what;
    QByteArray token;
  };
  // All of these name A, whose data is then asked for. "alg none" keeps the header and claims and
  // ends in a dot with an empty signature; the last one's padding alone is 4096 characters before
  // encoding.
  const std::vector<Case> cases = {
      {"sub changed to A", reencode(tokenB_, 1, [&](QJsonObject& o) { o["sub"] = uidA_; })},
      {"another signing key", auth::signIdToken(claims, otherKeys.secretKey)},
      {"expired", auth::signIdToken(expired, ownKey)},
      {"another audience", auth::signIdToken(otherAudience, ownKey)},
      {"alg none", reencode(auth::signIdToken(claims, ownKey), 0, [](QJsonObject& o) { o["alg"] = "none"; })
                       .split('.')
                       .mid(0, 2)
                       .join('.') +
                   "."},
      {"over 4 KiB", reencode(auth::signIdToken(claims, ownKey), 1,
                              [](QJsonObject& o) { o["pad"] = QString(4096, QLatin1Char('p')); })},
  };
  // Starts before the clients connect, so it catches what is logged about their tokens.
  authtest::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto db = client(c.token);
    EXPECT_EQ(read(*db, "users/" + uidA_).code, Error::Code::PermissionDenied);
    EXPECT_EQ(write(*db, "users/" + uidA_ + "/last_name", Value(QStringLiteral("X"))).code,
              Error::Code::PermissionDenied);
    EXPECT_FALSE(log.contains(c.token));
  }
  // Something must have been logged, or the check that no token appears in the log would prove
  // nothing.
  EXPECT_FALSE(log.lines.isEmpty());
}

// With a verifier set, naming a user without a token gives no access to that user's data, while
// the service principal still works on the same open database.
TEST_F(TokenStoreAccessTest, AStoreThatChecksTokensRefusesAUserPrincipal) {
  Database db(counting_, QStringLiteral("direct"));
  db.setPrincipal(Principal::user(uidA_));
  db.rootReference();
  ASSERT_TRUE(waitUntil([&] { return db.isConnected(); }));
  EXPECT_EQ(read(db, "users/" + uidA_).code, Error::Code::PermissionDenied);
  db.setPrincipal(Principal::service());
  EXPECT_FALSE(read(db, "users/" + uidA_));
}

TEST_F(TokenStoreAccessTest, OnlyTheServiceRaisesTheAccountStatus) {
  auto a = client(tokenA_);
  const QString status = "users/" + uidA_ + "/status";
  EXPECT_EQ(write(*a, status, Value(30)).code, Error::Code::PermissionDenied) << "no status yet: only 10 is allowed";
  EXPECT_FALSE(write(*a, status, Value(10))) << "the sign-up's 10";
  EXPECT_EQ(write(*a, status, Value(30)).code, Error::Code::PermissionDenied);
  EXPECT_EQ(write(*a, status, Value()).code, Error::Code::PermissionDenied) << "nor removed";
  // The rule must also hold when the status arrives inside a write to the node above it.
  EXPECT_EQ(write(*a, "users/" + uidA_, Value(Value::Object{{"status", Value(30)}})).code,
            Error::Code::PermissionDenied);
  ASSERT_TRUE(sqlite_->setValueAt({"users", uidA_, "status"}, Value(30)));  // the service's 30
  // A whole-record write that leaves the status as it is passes.
  EXPECT_FALSE(write(*a, "users/" + uidA_,
                     Value(Value::Object{{"status", Value(30)}, {"first_name", Value(QStringLiteral("Ann"))}})));
  // 10 was accepted while there was no status; once it is 30, the user cannot lower it either.
  EXPECT_EQ(write(*a, status, Value(10)).code, Error::Code::PermissionDenied);
  EXPECT_EQ(sqlite_->valueAt({"users", uidA_, "status"}).toInt(), 30);
}

TEST_F(TokenStoreAccessTest, ARefreshedTokenForTheSameUserDoesNotListenAgain) {
  // SetUp left the account client signed in as B, so A signs in again to make the refresh below
  // renew A's token.
  ASSERT_TRUE(accounts_->signIn(QStringLiteral("a@example.com"), kPassword).error.isNone());
  const QByteArray first = accounts_->client->idToken();
  auto a = client(first);
  std::vector<QString> names;
  a->reference("users/" + uidA_ + "/first_name").observeEvent(EventType::Value, [&](const Snapshot& s) {
    names.push_back(s.stringValue());
  });
  // The first event shows that the listen has reached the store, so the count taken next includes
  // it.
  ASSERT_TRUE(waitUntil([&] { return names.size() == 1; }));
  EXPECT_EQ(names[0], QStringLiteral("Ann"));
  const int listens = counting_->listens;

  accounts_->now += 56 * 60 * 1000;
  accounts_->client->refreshIdTokenIfDue();
  const QByteArray refreshed = accounts_->client->idToken();
  // Were the token unchanged, the check that nothing listens again would pass without testing a
  // refresh.
  ASSERT_NE(refreshed, first);
  a->setIdToken(refreshed);  // a new listen would be asked for within this call
  EXPECT_EQ(counting_->listens, listens);

  // Another user's token does listen again, under that user's rights.
  a->setIdToken(tokenB_);
  // Waits for more than the old count, not for an exact number, since only the fact of listening
  // again matters here.
  ASSERT_TRUE(waitUntil([&] { return counting_->listens > listens; }));
}

}  // namespace
