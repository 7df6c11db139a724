// The local account client: account creation and sign-in with their error codes, the lockout, the
// kept session file, token refresh and revocation, password reset, and what never reaches the log.
#include "AuthTestSupport.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/IdToken.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

using namespace auth;
using authtest::Accounts;
using authtest::Answer;
using authtest::LogCapture;
using testsupport::waitUntil;

namespace {

// Drives a local account client over a temporary folder, with a clock the tests move, and checks
// what callers get back as well as what is left on disk, in the account store and in the log. The
// fixture starts a client, registers one listener and drops its first report, so later entries in
// reports_ come from what a test does. Answers arrive through callbacks, so a test waits for them
// before it reads a result. Persistence is tested by replacing the client over the same folder;
// the new one must be started again, and listeners of the old one do not carry over.
const QString kPassword = QStringLiteral("correct horse 1");

// Masks out the file type and the setuid, setgid and sticky bits, so a regular file with st_mode
// 0100600 gives 0600. A missing file gives -1, which equals no real mode, so comparing with 0600
// also proves that the file exists.
int modeOf(const QString& path) {
  // The struct keyword is needed because stat names both a type and a function.
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 0777);
}

class AuthClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
    // fixture.
    ASSERT_TRUE(dir_.isValid());
    accounts_ = std::make_unique<Accounts>(dir_.path());
    ASSERT_TRUE(client().start());
    client().addStateDidChangeListener([this](const AuthUserPtr& user) { reports_.push_back(user); });
    ASSERT_TRUE(waitUntil([&] { return reports_.size() == 1; }));  // the first report: nobody
    reports_.clear();
  }

  // Looks the client up on each call, because reopen() replaces it. A reference kept from before a
  // reopen() would dangle.
  LocalAuthClient& client() { return *accounts_->client; }
  Accounts& accounts() { return *accounts_; }

  // Declared before accounts_, so it is destroyed after it: the client is gone before the folder
  // is removed.
  QTemporaryDir dir_;
  std::unique_ptr<Accounts> accounts_;
  // Reports in the order they arrived. A null entry means that nobody is signed in any more.
  std::vector<AuthUserPtr> reports_;
};

// Takes one account from creation to the end of its session under a single log capture, so the
// checks at the end cover all the steps before them.
TEST_F(AuthClientTest, NormalisedAddressSignsInAndEveryCodeIsProduced) {
  LogCapture log;
  const Answer created = accounts().create(QStringLiteral("  Ann@Example.COM "), kPassword);
  ASSERT_TRUE(created.error.isNone()) << created.error.code;
  EXPECT_EQ(created.user->email(), QStringLiteral("ann@example.com"));
  EXPECT_TRUE(isUidForm(created.user->uid()));
  EXPECT_EQ(client().currentUser(), nullptr) << "creating an account does not sign in";

  const QString longPassword(257, QLatin1Char('x'));
  struct Case {
    const char* what;
    bool create;
    QString email;
    QString password;
    int code;
  };
  // Rows run in order and depend on it: "no such account" holds only because both earlier attempts
  // to create bob were refused and left nothing in the store.
  const std::vector<Case> cases = {
      {"address in use, other case", true, QStringLiteral("ANN@example.com"), kPassword, kEmailInUse},
      {"not an address", true, QStringLiteral("ann.example.com"), kPassword, kInvalidEmail},
      {"two @", false, QStringLiteral("a@b@example.com"), kPassword, kInvalidEmail},
      {"seven characters", true, QStringLiteral("bob@example.com"), QStringLiteral("1234567"), kWeakPassword},
      {"257 characters", true, QStringLiteral("bob@example.com"), longPassword, kWeakPassword},
      {"no such account", false, QStringLiteral("bob@example.com"), kPassword, kNoSuchAccount},
      {"wrong password", false, QStringLiteral("ann@example.com"), QStringLiteral("wrong password"), kWrongPassword},
  };
  for (const Case& c : cases) {
    const Answer a = c.create ? accounts().create(c.email, c.password) : accounts().signIn(c.email, c.password);
    EXPECT_EQ(a.error.code, c.code) << c.what;
    EXPECT_EQ(a.user, nullptr) << c.what;
    EXPECT_EQ(a.error.description, authErrorDescription(c.code)) << c.what;
    // The text depends on the code alone, so an address typed by the user must not come back in
    // it.
    EXPECT_FALSE(a.error.description.contains(QLatin1Char('@'))) << c.what;
  }
  // Eight characters pass where seven were refused in the table, which pins the lower limit from
  // both sides.
  EXPECT_EQ(accounts().create(QStringLiteral("eight@example.com"), QStringLiteral("12345678")).error.code, 0);

  const Answer signedIn = accounts().signIn(QStringLiteral("  Ann@Example.COM "), kPassword);
  ASSERT_TRUE(signedIn.error.isNone());
  EXPECT_EQ(signedIn.user->uid(), created.user->uid());
  EXPECT_EQ(signedIn.user->providerIds(), QStringList{QStringLiteral("password")});
  // One report only: creating accounts and the refused attempts above add none.
  ASSERT_TRUE(waitUntil([&] { return reports_.size() == 1; }));
  EXPECT_EQ(reports_[0]->uid(), created.user->uid());

  // 17106: the session is revoked and the token is asked for once its refresh is due.
  client().accountStore().removeSessionsOf(created.user->uid());
  // Tokens last 60 minutes and are renewed from five minutes before expiry, so 56 minutes is one
  // minute past the point where a new one is due. Before that the client could still answer with
  // the token it holds.
  accounts().now += 56 * 60 * 1000;
  AuthError tokenError;
  bool answered = false;
  client().getIdToken([&](const QByteArray& token, const AuthError& e) {
    EXPECT_TRUE(token.isEmpty());
    tokenError = e;
    answered = true;
  });
  ASSERT_TRUE(waitUntil([&] { return answered; }));
  EXPECT_EQ(tokenError.code, kSessionInvalid);
  EXPECT_EQ(tokenError.description, QStringLiteral("Your session has ended. Please log in again."));
  // The failed renewal signs the user out, and the listener hears of it as a null user.
  ASSERT_TRUE(waitUntil([&] { return reports_.size() == 2; }));
  EXPECT_EQ(reports_[1], nullptr);

  EXPECT_FALSE(log.contains(kPassword));
  EXPECT_FALSE(log.contains(QStringLiteral("ann@example.com")));
  for (const QByteArray& token : accounts().tokens) EXPECT_FALSE(log.contains(token));
}

// The other tests hash at the lowest cost; what an account of this computer really gets is the
// library's interactive cost, written into the stored hash, and a sign-in checks against it.
TEST_F(AuthClientTest, APasswordIsStoredAtTheInteractiveArgon2idCost) {
  // Must be set before reopen(): options() copies the cost when the client is built, so the
  // existing client would keep the lowest cost.
  accounts().passwordHashCost = auth::crypto::PasswordHashCost::interactive();
  accounts().reopen();
  ASSERT_TRUE(client().start());
  ASSERT_TRUE(accounts().create(QStringLiteral("ann@example.com"), kPassword).error.isNone());
  const auth::Lookup<auth::AccountStore::Account> stored =
      client().accountStore().accountByEmail(QStringLiteral("ann@example.com"));
  ASSERT_TRUE(stored);
  // In this encoded form m is memory in KiB, t the number of passes and p the lanes, so 65536
  // means 64 MiB for each hash.
  EXPECT_TRUE(stored->passwordHash.startsWith("$argon2id$v=19$m=65536,t=2,p=1$")) << stored->passwordHash.constData();
  EXPECT_TRUE(accounts().signIn(QStringLiteral("ann@example.com"), kPassword).error.isNone());
}

// The clock stands still during the loop, so all the failures fall on one instant and the lockout
// can be measured from it to the millisecond.
TEST_F(AuthClientTest, TenWrongPasswordsLockPasswordSignInForFifteenMinutes) {
  const QString email = QStringLiteral("lock@example.com");
  ASSERT_TRUE(accounts().create(email, kPassword).error.isNone());
  // With persistence on, a sign-in that succeeded would write the session file, so its absence
  // below shows that the attempt was really refused.
  client().setPersistence(true);
  for (int attempt = 1; attempt <= 20; ++attempt) {
    const Answer a = accounts().signIn(email, QStringLiteral("not the password"));
    // The tenth failure still answers kWrongPassword and sets the lock; attempts 11 to 20 meet it.
    EXPECT_EQ(a.error.code, attempt <= 10 ? kWrongPassword : kTooManyAttempts) << "attempt " << attempt;
  }
  // The right password is refused too, so a guess that happens to be correct during the lockout
  // reveals nothing.
  const Answer locked = accounts().signIn(email, kPassword);
  EXPECT_EQ(locked.error.code, kTooManyAttempts);
  EXPECT_EQ(locked.error.description,
            QStringLiteral("Too many unsuccessful log-in attempts. Please try again in 15 minutes."));
  EXPECT_EQ(locked.user, nullptr);
  EXPECT_EQ(client().currentUser(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
  // Lets blocks already posted run first; otherwise an unwanted report could still be waiting and
  // the check would pass too early.
  authtest::flushMainQueue();
  EXPECT_TRUE(reports_.empty()) << "the listener hears nothing of a refused sign-in";

  // One millisecond before the end the account is still locked, and at exactly kLockoutMs it
  // opens. The refused attempt in between must not prolong the lock.
  accounts().now += LocalAuthClient::kLockoutMs - 1;
  EXPECT_EQ(accounts().signIn(email, kPassword).error.code, kTooManyAttempts);
  accounts().now += 1;
  const Answer after = accounts().signIn(email, kPassword);
  EXPECT_TRUE(after.error.isNone());
  EXPECT_NE(client().currentUser(), nullptr);
}

TEST_F(AuthClientTest, FailedAttemptsSurviveReopeningAndASuccessClearsThem) {
  const QString email = QStringLiteral("count@example.com");
  ASSERT_TRUE(accounts().create(email, kPassword).error.isNone());
  // Nine is one short of the lock, so each of these still answers kWrongPassword.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(accounts().signIn(email, QStringLiteral("wrong one")).error.code, kWrongPassword);
  // A success in between starts the count again: nine more do not lock.
  ASSERT_TRUE(accounts().signIn(email, kPassword).error.isNone());
  ASSERT_TRUE(client().signOut());
  for (int i = 0; i < 9; ++i) ASSERT_EQ(accounts().signIn(email, QStringLiteral("wrong one")).error.code, kWrongPassword);

  accounts().reopen();
  ASSERT_TRUE(client().start());
  // Nine failures before the reopen and this one make ten. If the count lived only in memory this
  // would be the first, and the right password on the next line would be accepted.
  EXPECT_EQ(accounts().signIn(email, QStringLiteral("wrong one")).error.code, kWrongPassword);
  EXPECT_EQ(accounts().signIn(email, kPassword).error.code, kTooManyAttempts);
}

TEST_F(AuthClientTest, OnlyARememberedSessionIsKeptAndItIsRestoredWithItsToken) {
  const QString email = QStringLiteral("keep@example.com");
  ASSERT_TRUE(accounts().create(email, kPassword).error.isNone());
  client().setPersistence(false);
  ASSERT_TRUE(accounts().signIn(email, kPassword).error.isNone());
  EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
  client().setPersistence(true);  // turned on while signed in: written at once
  EXPECT_EQ(modeOf(accounts().sessionFile()), 0600);
  // Turning persistence off deletes the file at once, without waiting for a sign-out.
  client().setPersistence(false);
  EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
  ASSERT_TRUE(client().signOut());

  client().setPersistence(true);
  const Answer a = accounts().signIn(email, kPassword);
  ASSERT_TRUE(a.error.isNone());
  EXPECT_EQ(modeOf(accounts().sessionFile()), 0600);
  EXPECT_EQ(modeOf(dir_.path() + "/Auth"), 0700);
  EXPECT_EQ(modeOf(dir_.path() + "/Auth/accounts.sqlite"), 0600);

  accounts().reopen();
  // Emptied so that the entry found after start() can only come from the restored session.
  accounts().tokens.clear();
  ASSERT_TRUE(client().start());
  // Checked without waiting: the restored user must be in place when start() returns.
  ASSERT_NE(client().currentUser(), nullptr);
  EXPECT_EQ(client().currentUser()->uid(), a.user->uid());
  ASSERT_EQ(accounts().tokens.size(), 1u) << "the token is handed over at start, before any listener";
  // Verified at the test clock's time and with the public key now in the store, so the restored
  // session's token must match the reopened store's keys. The audience is the one set in
  // Accounts::options().
  const auto claims = verifyIdToken(accounts().tokens[0], client().accountStore().signingKeys().publicKey,
                                    QStringLiteral("nivora-test"), accounts().now);
  ASSERT_TRUE(claims);
  EXPECT_EQ(claims->subject, a.user->uid());
  EXPECT_EQ(claims->email, email);
  EXPECT_EQ(claims->provider, QStringLiteral("password"));
  // Claims count seconds while the test clock counts milliseconds; 3600 is one hour.
  EXPECT_EQ(claims->expiresAt - claims->issuedAt, 3600);

  // A local list is needed because the fixture's listener was registered on the client that
  // reopen() replaced.
  std::vector<AuthUserPtr> reports;
  client().addStateDidChangeListener([&](const AuthUserPtr& user) { reports.push_back(user); });
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 1; }));
  EXPECT_EQ(reports[0]->uid(), a.user->uid());

  // Sign-out deletes the kept session and ends it in the store.
  ASSERT_TRUE(client().signOut());
  EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
  ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports[1], nullptr);
}

TEST_F(AuthClientTest, ABadSessionFileSignsNobodyInAndIsDeletedUnlogged) {
  ASSERT_TRUE(accounts().create(QStringLiteral("a@example.com"), kPassword).error.isNone());
  // A second real account, so that the swapped uid in the table names someone who exists but does
  // not own the session.
  const Answer b = accounts().create(QStringLiteral("b@example.com"), kPassword);
  ASSERT_TRUE(b.error.isNone());
  client().setPersistence(true);
  const Answer a = accounts().signIn(QStringLiteral("a@example.com"), kPassword);
  ASSERT_TRUE(a.error.isNone());
  QFile file(accounts().sessionFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Kept in memory because each refused start deletes the file and the next case has to write it
  // anew.
  const QByteArray good = file.readAll();
  file.close();
  const QJsonObject goodObject = QJsonDocument::fromJson(good).object();

  // Copies the good session and replaces one field, so that field alone can be the reason for the
  // refusal.
  auto withField = [&](const char* key, const QString& value) {
    QJsonObject o = goodObject;
    o[QLatin1String(key)] = value;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  };
  const QString otherSecret = QString::fromLatin1(crypto::base64UrlEncode(crypto::randomBytes(32)));
  struct Case {
    const char* what;
    QByteArray content;
    int mode;
    bool revoke;
  };
  // The trailing spaces in the 5 KiB row leave the JSON valid, so size is what it tests, and the
  // 0644 row differs only in its mode. "revoked" must stay last: it removes the account's sessions
  // from the store, after which the other rows would be refused whatever their file held.
  const std::vector<Case> cases = {
      {"changed secret", withField("secret", otherSecret), 0600, false},
      {"another account's uid", withField("uid", b.user->uid()), 0600, false},
      {"not JSON", QByteArray("uid=") + a.user->uid().toLatin1(), 0600, false},
      {"5 KiB", good + QByteArray(5 * 1024, ' '), 0600, false},
      {"mode 0644", good, 0644, false},
      {"revoked", good, 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    QFile out(accounts().sessionFile());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.content);
    out.close();
    // Set explicitly because the mode of a newly created file depends on the process's umask.
    ASSERT_EQ(::chmod(QFile::encodeName(accounts().sessionFile()).constData(), static_cast<mode_t>(c.mode)), 0);
    if (c.revoke) client().accountStore().removeSessionsOf(a.user->uid());

    accounts().reopen();
    accounts().tokens.clear();
    // start() itself still succeeds: a refused session means nobody is signed in, not that the
    // client cannot run.
    ASSERT_TRUE(client().start());
    EXPECT_EQ(client().currentUser(), nullptr);
    EXPECT_TRUE(accounts().tokens.empty());
    EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
    EXPECT_FALSE(log.lines.isEmpty()) << "the refusal is logged";
    EXPECT_FALSE(log.contains(goodObject.value(QStringLiteral("secret")).toString()));
    EXPECT_FALSE(log.contains(otherSecret));
  }
}

TEST_F(AuthClientTest, TokensAreRefreshedBeforeExpiryAndARevokedSessionEndsAtTheNextRefresh) {
  const QString email = QStringLiteral("refresh@example.com");
  ASSERT_TRUE(accounts().create(email, kPassword).error.isNone());
  client().setPersistence(true);
  ASSERT_TRUE(accounts().signIn(email, kPassword).error.isNone());
  ASSERT_TRUE(waitUntil([&] { return reports_.size() == 1; }));
  ASSERT_EQ(accounts().tokens.size(), 1u);

  accounts().now += 54 * 60 * 1000;  // six minutes before expiry: not yet due
  client().refreshIdTokenIfDue();
  // Read straight after the call, since a refresh that is due hands over its token before
  // refreshIdTokenIfDue() returns.
  EXPECT_EQ(accounts().tokens.size(), 1u);
  accounts().now += 60 * 1000;  // five minutes before
  client().refreshIdTokenIfDue();
  ASSERT_EQ(accounts().tokens.size(), 2u);
  EXPECT_NE(accounts().tokens[1], accounts().tokens[0]);
  EXPECT_EQ(client().idToken(), accounts().tokens[1]);
  authtest::flushMainQueue();
  EXPECT_EQ(reports_.size(), 1u) << "a refreshed token is no change of user";

  client().accountStore().removeSessionsOf(client().currentUser()->uid());
  // Counted from the second token, which was issued at minute 55, so the next refresh falls due
  // exactly here. Until then the revoked session keeps its user.
  accounts().now += 55 * 60 * 1000;
  client().refreshIdTokenIfDue();
  EXPECT_EQ(client().currentUser(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(accounts().sessionFile()));
  ASSERT_TRUE(waitUntil([&] { return reports_.size() == 2; }));
  EXPECT_EQ(reports_[1], nullptr);
}

TEST_F(AuthClientTest, APasswordResetLeavesAPrivateMessageInTheOutboxOnly) {
  LogCapture log;
  const QString email = QStringLiteral("reset@example.com");
  ASSERT_TRUE(accounts().create(email, kPassword).error.isNone());
  // -1 stands for no answer yet; zero would look like success and end the wait at once.
  AuthError error{-1, {}};
  client().sendPasswordReset(QStringLiteral(" Reset@Example.com"), [&](const AuthError& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.code != -1; }));
  EXPECT_TRUE(error.isNone());
  const QStringList messages = QDir(dir_.path() + "/Outbox").entryList(QDir::Files);
  ASSERT_EQ(messages.size(), 1);
  const QString path = dir_.path() + "/Outbox/" + messages[0];
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(modeOf(dir_.path() + "/Outbox"), 0700);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("To: reset@example.com\n")));
  const qsizetype at = text.indexOf(QStringLiteral("code is "));
  ASSERT_GE(at, 0);
  // "code is " is 8 characters long, so if it starts at 40 the code is read from 48 to 59. mid()
  // returns fewer characters when the text ends early, which the size check below catches.
  const QString code = text.mid(at + 8, 12);
  EXPECT_EQ(code.size(), 12);
  EXPECT_FALSE(log.contains(code));
  EXPECT_FALSE(log.contains(email));

  // Set back to -1, or the wait below would end at once on the first request's answer.
  error = {-1, {}};
  client().sendPasswordReset(QStringLiteral("nobody@example.com"), [&](const AuthError& e) { error = e; });
  ASSERT_TRUE(waitUntil([&] { return error.code != -1; }));
  EXPECT_EQ(error.code, kNoSuchAccount);
  // Still one file: an unknown address writes no message.
  EXPECT_EQ(QDir(dir_.path() + "/Outbox").entryList(QDir::Files).size(), 1);
}

}  // namespace
