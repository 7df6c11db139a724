// The account stores — this computer's SQLite file and the networked store's PostgreSQL tables —
// under the same account rules: what a store must keep for them, the lock after ten wrong
// passwords, sessions known by their hash, and what the PostgreSQL rows hold (never a secret).
#include "platform/auth/AccountRules.h"
#include "platform/auth/AuthCrypto.h"
#include "platform/auth/LocalAccountStore.h"
#include "storeserver/CheapPasswordHash.h"
#include "storeserver/PostgresAccountStore.h"
#include "storeserver/PostgresTestDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

using auth::AccountStore;

namespace {

constexpr qint64 kNow = 1'800'000'000'000;
// The address attempts come from where a test does not care which.
const QString kHere = QStringLiteral("192.0.2.1");

// The store under test, opened on a fresh file or database; `reopen` gives a second store on the
// same data, as another process (or gateway) would open it.
struct LocalStores {
  QTemporaryDir dir;
  std::unique_ptr<AccountStore> open() {
    auto store = std::make_unique<auth::LocalAccountStore>(dir.path() + "/Auth");
    return store->open() ? std::move(store) : nullptr;
  }
};

struct PostgresStores {
  PostgresTestDatabase database;
  // Every gateway of a database is given the same pair by its configuration.
  const auth::SigningKeyPair keys = auth::SigningKeyPair::generate();
  std::unique_ptr<AccountStore> open() {
    auto store = std::make_unique<storeserver::PostgresAccountStore>(database.conninfo(), keys);
    QString error;
    if (!store->open(&error)) ADD_FAILURE() << error.toStdString();
    return store->isOpen() ? std::move(store) : nullptr;
  }
};

template <class Stores>
class AccountStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(auth::crypto::initialize());
    store_ = stores_.open();
    ASSERT_TRUE(store_);
  }

  AccountStore& store() { return *store_; }

  // A password account made through the rules, as a sign-up makes it.
  AccountStore::Account make(const QString& email, const QByteArray& password = "correct horse") {
    EXPECT_EQ(auth::checkNewAccount(store(), email, QString::fromUtf8(password)), 0);
    const auto hash = auth::crypto::hashPassword(password);
    EXPECT_TRUE(hash);
    const auth::AccountAnswer made = auth::insertNewAccount(store(), email, hash.value_or(QByteArray()), kNow);
    EXPECT_EQ(made.code, 0);
    return made.account.value_or(AccountStore::Account{});
  }

  Stores stores_;
  std::unique_ptr<AccountStore> store_;
};

using StoreKinds = ::testing::Types<LocalStores, PostgresStores>;
class StoreNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, LocalStores> ? "Local" : "Postgres";
  }
};
TYPED_TEST_SUITE(AccountStoreTest, StoreKinds, StoreNames);

TYPED_TEST(AccountStoreTest, AccountsAreFoundByAddressAndUidAndAnAddressIsTakenOnce) {
  // Quotes and SQL in an address are data: every value is a bound parameter.
  const QString tricky = QStringLiteral("o'brien'or'1'='1--@example.com");
  const AccountStore::Account a = this->make(tricky);
  EXPECT_TRUE(auth::isUidForm(a.uid));
  ASSERT_TRUE(this->store().accountByEmail(tricky));
  EXPECT_EQ(this->store().accountByEmail(tricky)->uid, a.uid);
  const auto byUid = this->store().accountByUid(a.uid);
  ASSERT_TRUE(byUid);
  EXPECT_EQ(byUid->email, tricky);
  EXPECT_EQ(byUid->provider, QStringLiteral("password"));
  EXPECT_EQ(byUid->createdMs, kNow);
  EXPECT_TRUE(auth::crypto::verifyPassword(byUid->passwordHash, "correct horse"));

  EXPECT_EQ(auth::checkNewAccount(this->store(), tricky, QStringLiteral("another password")), auth::kEmailInUse);
  AccountStore::Account copy = a;
  copy.uid = auth::crypto::randomAlphanumeric(auth::kUidLength);
  EXPECT_EQ(this->store().insertAccount(copy), AccountStore::InsertResult::EmailInUse);
  EXPECT_FALSE(this->store().accountByUid(copy.uid));
  EXPECT_FALSE(this->store().accountByEmail(QStringLiteral("nobody@example.com")));
}

TYPED_TEST(AccountStoreTest, TenWrongPasswordsLockForFifteenMinutesAndASuccessClearsTheCount) {
  const AccountStore::Account a = this->make(QStringLiteral("ann@example.com"));
  auto attempt = [&](const QByteArray& password, qint64 now) {
    const auth::PasswordCheck check =
        auth::beginPasswordSignIn(this->store(), a.email, QString::fromUtf8(password), kHere, now);
    if (check.code) return check.code;
    const bool matches = check.compare && auth::crypto::verifyPassword(check.passwordHash, password);
    return auth::finishPasswordSignIn(this->store(), check.uid, kHere, matches, now).code;
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(attempt("wrong password", kNow), auth::kWrongPassword);
  EXPECT_EQ(this->store().signInAttempts(a.uid, kHere)->failed, 9);
  EXPECT_EQ(attempt("correct horse", kNow), 0);  // clears the nine
  EXPECT_FALSE(this->store().signInAttempts(a.uid, kHere));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(attempt("wrong password", kNow), auth::kWrongPassword);
  EXPECT_EQ(attempt("correct horse", kNow), auth::kTooManyAttempts);
  EXPECT_EQ(attempt("correct horse", kNow + auth::kLockoutMs - 1), auth::kTooManyAttempts);
  // The lock lives in the store: another store on the same data sees it.
  std::unique_ptr<AccountStore> other = this->stores_.open();
  ASSERT_TRUE(other);
  EXPECT_EQ(auth::beginPasswordSignIn(*other, a.email, QStringLiteral("correct horse"), kHere, kNow).code,
            auth::kTooManyAttempts);
  EXPECT_EQ(attempt("correct horse", kNow + auth::kLockoutMs), 0);
  // An over-long password counts as wrong without being hashed.
  const auth::PasswordCheck tooLong = auth::beginPasswordSignIn(this->store(), a.email, QString(300, 'x'), kHere, kNow);
  EXPECT_EQ(tooLong.code, 0);
  EXPECT_FALSE(tooLong.compare);
}

TYPED_TEST(AccountStoreTest, ASessionHoldsUntilItIsRevokedAndTheKeyPairIsOnePerStore) {
  const AccountStore::Account a = this->make(QStringLiteral("ann@example.com"));
  const AccountStore::Account b = this->make(QStringLiteral("bob@example.com"));
  const auto first = auth::openSession(this->store(), a.uid, kNow);
  const auto second = auth::openSession(this->store(), a.uid, kNow);
  const auto bobs = auth::openSession(this->store(), b.uid, kNow);
  ASSERT_TRUE(first && second && bobs);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(auth::sessionAccount(this->store(), *first, a.uid));
  // A secret only opens the session of its own account.
  EXPECT_FALSE(auth::sessionAccount(this->store(), *first, b.uid));
  EXPECT_FALSE(auth::sessionAccount(this->store(), auth::crypto::randomBytes(32), a.uid));

  EXPECT_TRUE(this->store().removeSession(auth::crypto::sha256(*first)));
  EXPECT_FALSE(auth::sessionAccount(this->store(), *first, a.uid));
  EXPECT_TRUE(auth::sessionAccount(this->store(), *second, a.uid));
  EXPECT_TRUE(this->store().removeSessionsOf(a.uid));
  EXPECT_FALSE(auth::sessionAccount(this->store(), *second, a.uid));
  EXPECT_TRUE(auth::sessionAccount(this->store(), *bobs, b.uid));

  // Tokens the store's key signs verify with the key every other opening of the store reads.
  std::unique_ptr<AccountStore> other = this->stores_.open();
  ASSERT_TRUE(other);
  EXPECT_EQ(other->signingKeys().publicKey, this->store().signingKeys().publicKey);
  const auth::IssuedToken token =
      auth::issueIdToken(this->store().signingKeys(), QStringLiteral("aud"), *auth::userOf(b), kNow);
  const auto claims = auth::verifyIdToken(token.token, other->signingKeys().publicKey, QStringLiteral("aud"), kNow);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->subject, b.uid);
  EXPECT_EQ(token.expiresAtMs, kNow + auth::kIdTokenLifetimeSeconds * 1000);
}

TYPED_TEST(AccountStoreTest, APasswordResetLeavesOneMessageForAnExistingAccount) {
  QTemporaryDir outbox;
  this->make(QStringLiteral("ann@example.com"));
  const QString folder = outbox.path() + "/Outbox";
  EXPECT_EQ(auth::leavePasswordResetMessage(this->store(), QStringLiteral("nobody@example.com"), kHere, folder, kNow),
            auth::kNoSuchAccount);
  EXPECT_EQ(auth::leavePasswordResetMessage(this->store(), QStringLiteral("not an address"), kHere, folder, kNow),
            auth::kInvalidEmail);
  EXPECT_EQ(auth::leavePasswordResetMessage(this->store(), QStringLiteral("ann@example.com"), kHere, folder, kNow), 0);
  const QStringList messages = QDir(folder).entryList(QDir::Files);
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(QFileInfo(folder + "/" + messages[0]).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// Guesses from one address lock that address out and leave the owner's own count alone; the lock
// of each address ends on its own.
TYPED_TEST(AccountStoreTest, WrongPasswordsLockOnlyTheAddressTheyCameFrom) {
  const auth::AccountAnswer made = auth::insertNewAccount(this->store(), QStringLiteral("ann@example.com"),
                                                          cheapPasswordHash("correct horse"), kNow);
  ASSERT_TRUE(made.account);
  const QString owner = QStringLiteral("192.0.2.10");
  const QString stranger = QStringLiteral("198.51.100.7");
  auto attempt = [&](const QString& address, const QByteArray& password, qint64 now) {
    const auth::PasswordCheck check =
        auth::beginPasswordSignIn(this->store(), QStringLiteral("ann@example.com"), QString::fromUtf8(password), address, now);
    if (check.code) return check.code;
    const bool matches = auth::crypto::verifyPassword(check.passwordHash, password);
    return auth::finishPasswordSignIn(this->store(), check.uid, address, matches, now).code;
  };
  EXPECT_EQ(attempt(owner, "wrong password", kNow), auth::kWrongPassword);
  for (int i = 0; i < auth::kMaxFailedAttempts; ++i) EXPECT_EQ(attempt(stranger, "guess", kNow), auth::kWrongPassword);
  struct Case {
    const char* name;
    QString address;
    qint64 now;
    int code;
  };
  const Case cases[] = {
      {"the stranger, locked", stranger, kNow + 1, auth::kTooManyAttempts},
      {"the owner, still in", owner, kNow + 1, 0},
      {"the stranger after the lock", stranger, kNow + auth::kLockoutMs, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attempt(c.address, "correct horse", c.now), c.code);
  }
  // Each success cleared its own address's count only.
  EXPECT_FALSE(this->store().signInAttempts(made.account->uid, owner));
  EXPECT_FALSE(this->store().signInAttempts(made.account->uid, stranger));
}

// Reset requests over a limit leave nothing and get the answer of one that was sent.
TYPED_TEST(AccountStoreTest, PasswordResetsAreLimitedPerAccountAndPerAddress) {
  QTemporaryDir outbox;
  const QString folder = outbox.path() + "/Outbox";
  for (const char* email : {"ann@example.com", "bob@example.com", "cat@example.com", "dan@example.com"}) {
    ASSERT_TRUE(auth::insertNewAccount(this->store(), QString::fromLatin1(email), cheapPasswordHash("x"), kNow).account);
  }
  const auth::ResetLimits limits{2, 3};
  const QString near = QStringLiteral("192.0.2.10");
  const QString far = QStringLiteral("198.51.100.7");
  struct Case {
    const char* name;
    QString address;
    const char* email;
    qint64 now;
    int messages;  // in the outbox afterwards
  };
  const Case cases[] = {
      {"first for ann", near, "ann@example.com", kNow, 1},
      {"second for ann", near, "ann@example.com", kNow, 2},
      {"third for ann: the account's limit", near, "ann@example.com", kNow, 2},
      {"ann from elsewhere: still the account's limit", far, "ann@example.com", kNow, 2},
      {"bob from the same address", near, "bob@example.com", kNow, 3},
      {"cat from that address: the address's limit", near, "cat@example.com", kNow, 3},
      {"cat from elsewhere", far, "cat@example.com", kNow, 4},
      {"ann once her codes expired", near, "ann@example.com", kNow + auth::kResetCodeLifetimeMs, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(auth::leavePasswordResetMessage(this->store(), QString::fromLatin1(c.email), c.address, folder, c.now, limits), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), c.messages);
  }
}

// An account file made before attempts and reset codes were counted per address (account-wide
// counts, reset codes without an address) opens with its accounts, and the limits apply to it.
TEST(LocalAccountFileTest, AFileFromBeforeAddressesOpensWithItsAccountsAndTheirLimits) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Auth"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.path() + "/Auth/accounts.sqlite").constData(), &db), SQLITE_OK);
  const QByteArray hash = cheapPasswordHash("correct horse");
  const QByteArray old =
      "CREATE TABLE accounts(uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE, password_hash BLOB NOT NULL, "
      "provider TEXT NOT NULL, created INTEGER NOT NULL, failed_attempts INTEGER NOT NULL DEFAULT 0, "
      "locked_until INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE reset_codes(code_hash BLOB PRIMARY KEY, uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE "
      "CASCADE, expires INTEGER NOT NULL);"
      "INSERT INTO accounts VALUES ('AAAAAAAAAAAAAAAAAAAAAAAAAAAA', 'ann@example.com', '" + hash + "', 'password', 0, 3, 0);"
      "INSERT INTO reset_codes VALUES (x'01', 'AAAAAAAAAAAAAAAAAAAAAAAAAAAA', " + QByteArray::number(kNow + 1000) + ");";
  ASSERT_EQ(sqlite3_exec(db, old.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  auth::LocalAccountStore store(dir.path() + "/Auth");
  ASSERT_TRUE(store.open());
  const auth::PasswordCheck check =
      auth::beginPasswordSignIn(store, QStringLiteral("ann@example.com"), QStringLiteral("correct horse"), kHere, kNow);
  ASSERT_EQ(check.code, 0);
  EXPECT_EQ(auth::finishPasswordSignIn(store, check.uid, kHere, true, kNow).code, 0);
  // The code already there counts for the account (an address it never had counts for none).
  const auto live = store.liveResetCodes(check.uid, kHere, kNow);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->ofAccount, 1);
  EXPECT_EQ(live->fromAddress, 0);
  EXPECT_EQ(auth::leavePasswordResetMessage(store, QStringLiteral("ann@example.com"), kHere, dir.path() + "/Outbox", kNow,
                                            auth::ResetLimits{1, 5}),
            0);
  EXPECT_FALSE(QDir(dir.path() + "/Outbox").exists());
}

// A database out of reach fails every step of the rules, never answers as if a row were missing:
// no address is free, no account unknown, no session ended, no guess uncounted but refused. Once
// the database is back everything is as it was.
TEST(PostgresAccountOutageTest, EveryStepFailsWhileTheDatabaseIsOutOfReachAndNothingIsLost) {
  ASSERT_TRUE(auth::crypto::initialize());
  PostgresTestDatabase database;
  ASSERT_TRUE(database.isValid()) << database.error().toStdString();
  storeserver::PostgresAccountStore store(database.conninfo(), auth::SigningKeyPair::generate());
  ASSERT_TRUE(store.open());
  const QString ann = QStringLiteral("ann@example.com");
  const auth::AccountAnswer made = auth::insertNewAccount(store, ann, cheapPasswordHash("correct horse"), kNow);
  ASSERT_TRUE(made.account);
  const QString uid = made.account->uid;
  const auto secret = auth::openSession(store, uid, kNow);
  ASSERT_TRUE(secret);
  QTemporaryDir outbox;

  ASSERT_EQ(database.setReachable(false), QString());
  struct Case {
    const char* name;
    std::function<int()> step;
  };
  const Case cases[] = {
      {"a new account with a taken address", [&] { return auth::checkNewAccount(store, ann, "another password"); }},
      {"a new account", [&] { return auth::checkNewAccount(store, "bob@example.com", "another password"); }},
      {"a sign-in", [&] { return auth::beginPasswordSignIn(store, ann, "correct horse", kHere, kNow).code; }},
      {"counting a wrong password", [&] { return auth::finishPasswordSignIn(store, uid, kHere, false, kNow).code; }},
      {"the session", [&] { return auth::sessionAccount(store, *secret, uid).failed() ? auth::kInternalError : 0; }},
      {"a new session", [&] { return auth::openSession(store, uid, kNow) ? 0 : auth::kInternalError; }},
      {"a reset", [&] { return auth::leavePasswordResetMessage(store, ann, kHere, outbox.path(), kNow); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.step(), auth::kInternalError);
  }
  EXPECT_FALSE(store.removeSession(auth::crypto::sha256(*secret)));

  ASSERT_EQ(database.setReachable(true), QString());
  EXPECT_TRUE(auth::sessionAccount(store, *secret, uid));
  EXPECT_EQ(auth::checkNewAccount(store, ann, "another password"), auth::kEmailInUse);
  EXPECT_FALSE(store.signInAttempts(uid, kHere));
  EXPECT_TRUE(QDir(outbox.path()).isEmpty());
}

// What the server's rows hold: hashes, never a password, a session secret, a reset code or the
// token-signing key.
TEST(PostgresAccountRowsTest, RowsHoldOnlyHashesOfSecrets) {
  ASSERT_TRUE(auth::crypto::initialize());
  PostgresTestDatabase database;
  ASSERT_TRUE(database.isValid()) << database.error().toStdString();
  PGconn* conn = PQconnectdb(database.conninfo().toUtf8().constData());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
  auto rows = [conn](const QByteArray& sql) {
    PGresult* r = PQexec(conn, sql.constData());
    QByteArrayList values;
    for (int i = 0; i < PQntuples(r); ++i) values.append(QByteArray(PQgetvalue(r, i, 0)));
    PQclear(r);
    return values;
  };
  auto one = [&rows](const char* sql) {
    const QByteArrayList values = rows(sql);
    return values.size() == 1 ? values[0] : QByteArray();
  };
  // A database set up when the key pair was kept in it loses that table.
  PQclear(PQexec(conn, "CREATE TABLE signing_key(id integer PRIMARY KEY, public_key text, secret_key text)"));
  PQclear(PQexec(conn, "INSERT INTO signing_key VALUES (1, 'old public', 'old secret')"));

  // A store is only opened with a whole key pair.
  EXPECT_FALSE(storeserver::PostgresAccountStore(database.conninfo(), auth::SigningKeyPair{}).open());
  const auth::SigningKeyPair keys = auth::SigningKeyPair::generate();
  storeserver::PostgresAccountStore store(database.conninfo(), keys);
  ASSERT_TRUE(store.open());
  const auto hash = auth::crypto::hashPassword("correct horse");
  const auth::AccountAnswer made = auth::insertNewAccount(store, QStringLiteral("ann@example.com"), *hash, kNow);
  ASSERT_TRUE(made.account);
  const auto secret = auth::openSession(store, made.account->uid, kNow);
  ASSERT_TRUE(secret);
  QTemporaryDir outbox;
  ASSERT_EQ(auth::leavePasswordResetMessage(store, QStringLiteral("ann@example.com"), kHere, outbox.path(), kNow), 0);

  EXPECT_TRUE(one("SELECT password_hash FROM accounts").startsWith("$argon2id$"));
  EXPECT_EQ(one("SELECT secret_hash FROM sessions"), auth::crypto::sha256(*secret).toHex());
  // No table keeps any part of the signing key, in any column, under any name.
  EXPECT_TRUE(rows("SELECT table_name FROM information_schema.tables WHERE table_name = 'signing_key'").isEmpty());
  const QByteArray seed = keys.secretKey.left(auth::SigningKeyPair::kSeedBytes);
  const QByteArrayList tables =
      rows("SELECT quote_ident(table_name) FROM information_schema.tables WHERE table_schema = current_schema()");
  EXPECT_TRUE(tables.contains("accounts") && tables.contains("sessions") && tables.contains("reset_codes"));
  for (const QByteArray& table : tables) {
    const QByteArray all = rows("SELECT t::text FROM " + table + " t").join('\n').toLower();
    for (const QByteArray& form : {seed.toHex(), seed.toBase64(), keys.publicKey.toHex()}) {
      EXPECT_FALSE(all.contains(form.toLower())) << table.toStdString();
    }
  }
  // A uid of another form is refused by the table itself.
  PGresult* r = PQexec(conn, "INSERT INTO accounts(uid, email, password_hash, provider, created) "
                             "VALUES ('short', 'x@example.com', 'h', 'password', 0)");
  EXPECT_EQ(PQresultStatus(r), PGRES_FATAL_ERROR);
  PQclear(r);

  // A connection the server ends costs the call that finds it gone; the next one connects again.
  PQclear(PQexec(conn, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                       "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
  store.accountByUid(made.account->uid);
  ASSERT_TRUE(store.accountByUid(made.account->uid));
  EXPECT_TRUE(auth::sessionAccount(store, *secret, made.account->uid));
  PQfinish(conn);
}

}  // namespace
