// Provider sign-in through the local identity provider: the tokens it issues, the checks the
// account client makes on them, accounts found by (provider, subject), and the refusals.
#include "AuthTestSupport.h"

#include "platform/auth/AuthCrypto.h"
#include "platform/auth/LocalIdentityProvider.h"

#include <gtest/gtest.h>

#include <QJsonObject>

using namespace auth;
using authtest::Accounts;
using authtest::Answer;
using authtest::LogCapture;
using testsupport::waitUntil;
using Kind = LocalIdentityProvider::Kind;

namespace {

// Signs in with tokens made by a local identity provider and checks which account they lead to and
// which of them the account client turns away. The provider and the client share one account store
// and one clock, and the client learns what to accept through the trusts it is given once the
// provider is open. One test follows good credentials across providers and a reopening; the other
// spoils them one property at a time and checks that nothing was granted. The credential helpers
// return matching parts, so a refusal comes from what a test changed.
class ProviderSignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    accounts_ = std::make_unique<Accounts>(dir_.path());
    ASSERT_TRUE(client().start());
    provider_ = std::make_unique<LocalIdentityProvider>(client().accountStore(), settings());
    ASSERT_TRUE(provider_->open());
    client().setProviderTrusts(providerTrusts(*provider_));
    client().addStateDidChangeListener([this](const AuthUserPtr& user) { reports_.push_back(user); });
    ASSERT_TRUE(waitUntil([&] { return reports_.size() == 1; }));
    reports_.clear();
  }

  // Returns the same ids on each call, so a second provider can be built over the reopened store.
  // The clock reads accounts_->now when it is called, so it follows later moves of the test clock.
  LocalIdentityProvider::Settings settings() {
    LocalIdentityProvider::Settings s;
    s.appleServicesId = QStringLiteral("app.nivora.signin");
    s.googleClientId = QStringLiteral("nivora-google-client");
    s.clock = [this] { return accounts_->now; };
    return s;
  }

  LocalAuthClient& client() { return *accounts_->client; }

  // Waits for the client's answer; the done flag tells an answer with no user and no error from no
  // answer at all.
  Answer signIn(const ProviderCredential& credential) {
    Answer a;
    client().signInWithCredential(credential, [&a](const AuthUserPtr& u, const AuthError& e) { a = {true, u, e}; });
    EXPECT_TRUE(waitUntil([&] { return a.done; }));
    return a;
  }

  // The token holds the hash of the nonce while the credential carries the raw value, which the
  // client has to hash to compare. The last field, the access token, stays empty for Apple.
  ProviderCredential apple(const QString& email, const QString& nonce = QStringLiteral("raw-nonce")) {
    return {QStringLiteral("apple"), provider_->appleIdToken({email, {}, {}}, sha256Hex(nonce)), nonce, {}};
  }

  // Both tokens come from one call because they are bound to each other; taking them from two
  // calls would make a credential that is refused. The nonce field stays empty.
  ProviderCredential google(const QString& email) {
    const auto tokens = provider_->googleTokens({email, QStringLiteral("Ann"), QStringLiteral("Lee")});
    return {QStringLiteral("google"), tokens.idToken, {}, tokens.accessToken};
  }

  QTemporaryDir dir_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<LocalIdentityProvider> provider_;
  std::vector<AuthUserPtr> reports_;
};

}  // namespace

TEST_F(ProviderSignInTest, AnAccountIsFoundByProviderAndSubject) {
  LogCapture log;
  const Answer first = signIn(apple(QStringLiteral(" Ann@Example.com")));
  ASSERT_TRUE(first.error.isNone()) << first.error.code;
  EXPECT_EQ(first.user->email(), QStringLiteral("ann@example.com"));
  EXPECT_EQ(first.user->providerIds(), QStringList{QStringLiteral("apple")});
  EXPECT_TRUE(isUidForm(first.user->uid()));
  ASSERT_TRUE(waitUntil([&] { return reports_.size() == 1; }));

  // The same address signs in to the same account, with a new nonce each time.
  const Answer again = signIn(apple(QStringLiteral("ann@example.com"), QStringLiteral("another nonce")));
  ASSERT_TRUE(again.error.isNone());
  EXPECT_EQ(again.user->uid(), first.user->uid());

  // The subject is an HMAC under each provider's own key: the same address with the other
  // provider is another subject, and its address is already taken by the Apple account.
  EXPECT_NE(provider_->subjectFor(Kind::Apple, QStringLiteral("ann@example.com")),
            provider_->subjectFor(Kind::Google, QStringLiteral("ann@example.com")));
  EXPECT_EQ(provider_->subjectFor(Kind::Apple, QStringLiteral(" ANN@example.com")),
            provider_->subjectFor(Kind::Apple, QStringLiteral("ann@example.com")));
  // A matching address is not enough to join accounts: the sign-in is refused rather than linked
  // to the existing Apple account.
  EXPECT_EQ(signIn(google(QStringLiteral("ann@example.com"))).error.code, kProviderEmailInUse);

  const Answer g = signIn(google(QStringLiteral("bo@example.com")));
  ASSERT_TRUE(g.error.isNone());
  EXPECT_EQ(g.user->providerIds(), QStringList{QStringLiteral("google")});
  EXPECT_NE(g.user->uid(), first.user->uid());

  // Without an address the account has none either.
  const Answer anonymous = signIn(apple(QString()));
  ASSERT_TRUE(anonymous.error.isNone());
  EXPECT_TRUE(anonymous.user->email().isEmpty());
  // The subject for an empty address is stable too, so a second sign-in without one finds the same
  // account instead of making another.
  EXPECT_EQ(signIn(apple(QString())).user->uid(), anonymous.user->uid());
  // The store must not give an account without an address away under a made-up one: a lookup by
  // this text finds nothing.
  EXPECT_FALSE(client().accountStore().accountByEmail("no-email:" + anonymous.user->uid()));

  // The keys survive reopening: a token made before is still good and the subjects stay.
  const ProviderCredential kept = apple(QStringLiteral("ann@example.com"));
  // Replaces the client and with it the account store. provider_ was built on the old store, so
  // the rest of the test uses the new provider instead, and kept had to be made before this line.
  accounts_->reopen();
  ASSERT_TRUE(client().start());
  LocalIdentityProvider reopened(client().accountStore(), settings());
  ASSERT_TRUE(reopened.open());
  // Trusts belong to a client object, so the new one has to be given them again before it can
  // accept a token.
  client().setProviderTrusts(providerTrusts(reopened));
  EXPECT_EQ(signIn(kept).user->uid(), first.user->uid());

  EXPECT_FALSE(log.contains(kept.idToken));
  EXPECT_FALSE(log.contains(QStringLiteral("ann@example.com")));
}

TEST_F(ProviderSignInTest, BadTokensAreRefusedAndGrantNothing) {
  // A password account the provider path must never reach.
  ASSERT_TRUE(accounts_->create(QStringLiteral("pat@example.com"), QStringLiteral("correct horse 1")).error.isNone());
  // Shares the store and the client ids with provider_ but has other provider ids and therefore
  // other keys. Its tokens can carry the right claims and still have the wrong signature. The
  // settings are built by a lambda called on the spot.
  LocalIdentityProvider stranger(client().accountStore(), [this] {
    LocalIdentityProvider::Settings s = settings();
    s.appleProviderId = QStringLiteral("other-apple");  // its own keys
    s.googleProviderId = QStringLiteral("other-google");
    return s;
  }());
  ASSERT_TRUE(stranger.open());
  // The test clock counts milliseconds and token times are in seconds: 1,800,000,000,000 becomes
  // 1,800,000,000.
  const qint64 now = accounts_->now / 1000;
  // A full set of good claims that expires in ten minutes. The end of the test signs it unchanged
  // and it passes, so each refusal in the table is due to that row's own change.
  auto claims = [&](Kind kind) {
    return QJsonObject{{"iss", provider_->issuer(kind)},
                       {"aud", provider_->audience(kind)},
                       {"sub", provider_->subjectFor(kind, "eve@example.com")},
                       {"iat", double(now)},
                       {"exp", double(now + 600)},
                       {"email", "eve@example.com"},
                       {"nonce", sha256Hex("raw-nonce")}};
  };
  // Changes one claim and signs the result with the provider's real key, so the signature holds
  // and the claim itself must be what is refused. An Undefined value removes the claim, as in "no
  // expiry"; other values replace it.
  auto withClaim = [&](Kind kind, const char* key, const QJsonValue& value) {
    QJsonObject c = claims(kind);
    if (value.isUndefined()) c.remove(key);
    else c.insert(key, value);
    return provider_->sign(kind, c);
  };
  // Two pairs for the same person. Crossing them gives a credential whose parts are both genuine
  // but were not issued together.
  const auto googleA = provider_->googleTokens({"eve@example.com", {}, {}});
  const auto googleB = provider_->googleTokens({"eve@example.com", {}, {}});

  struct Case {
    const char* what;
    ProviderCredential credential;
    int code;
  };
  // The nonce rows show that the claim must equal the hash of the raw nonce: a claim holding the
  // raw nonce itself fails although the two texts are equal. "expired" sets exp to the current
  // second, so a token is already invalid at the moment it expires. The last two rows are
  // well-formed credentials, refused only because their address belongs to the password account.
  const std::vector<Case> cases = {
      {"wrong nonce", {"apple", withClaim(Kind::Apple, "nonce", sha256Hex("other")), "raw-nonce", {}}, kInvalidCredential},
      {"no raw nonce", {"apple", withClaim(Kind::Apple, "nonce", sha256Hex("raw-nonce")), QString(), {}}, kInvalidCredential},
      {"raw nonce in the claim", {"apple", withClaim(Kind::Apple, "nonce", "raw-nonce"), "raw-nonce", {}}, kInvalidCredential},
      {"another audience", {"apple", withClaim(Kind::Apple, "aud", "someone.else"), "raw-nonce", {}}, kInvalidCredential},
      {"another issuer", {"apple", withClaim(Kind::Apple, "iss", provider_->issuer(Kind::Google)), "raw-nonce", {}},
       kInvalidCredential},
      {"expired", {"apple", withClaim(Kind::Apple, "exp", double(now)), "raw-nonce", {}}, kInvalidCredential},
      {"no expiry", {"apple", withClaim(Kind::Apple, "exp", QJsonValue::Undefined), "raw-nonce", {}}, kInvalidCredential},
      {"no subject", {"apple", withClaim(Kind::Apple, "sub", ""), "raw-nonce", {}}, kInvalidCredential},
      {"signed with another key", {"apple", stranger.sign(Kind::Apple, claims(Kind::Apple)), "raw-nonce", {}},
       kInvalidCredential},
      {"Google's key for an Apple token", {"apple", provider_->sign(Kind::Google, claims(Kind::Apple)), "raw-nonce", {}},
       kInvalidCredential},
      {"unknown provider", {"facebook", provider_->sign(Kind::Apple, claims(Kind::Apple)), "raw-nonce", {}},
       kInvalidCredential},
      {"access token of another ID token", {"google", googleA.idToken, {}, googleB.accessToken}, kInvalidCredential},
      {"no access token", {"google", googleA.idToken, {}, {}}, kInvalidCredential},
      {"not a token", {"apple", "a.b.c", "raw-nonce", {}}, kInvalidCredential},
      {"address of a password account", apple("pat@example.com"), kProviderEmailInUse},
      {"address of a password account, other case", apple(" PAT@example.com"), kProviderEmailInUse},
  };
  LogCapture log;
  for (const Case& c : cases) {
    const Answer a = signIn(c.credential);
    EXPECT_EQ(a.error.code, c.code) << c.what;
    EXPECT_EQ(a.error.description, authErrorDescription(c.code)) << c.what;
    EXPECT_EQ(a.user, nullptr) << c.what;
    EXPECT_EQ(client().currentUser(), nullptr) << c.what;
    // For the Apple rows with eve's subject, a client that stored the account before it finished
    // its checks would be caught here.
    EXPECT_FALSE(client().accountStore().uidForProviderSubject(c.credential.providerId,
                                                               provider_->subjectFor(Kind::Apple, "eve@example.com")))
        << c.what;
  }
  EXPECT_EQ(authErrorDescription(kProviderEmailInUse),
            QStringLiteral("An account already exists with this email address. Log in with your password."));
  // The observer got no ID token, neither from creating the password account nor from the refused
  // attempts.
  EXPECT_TRUE(accounts_->tokens.empty());
  EXPECT_FALSE(QFile::exists(accounts_->sessionFile()));
  // Runs what is already posted, so that an unwanted report would have arrived before the list is
  // checked.
  authtest::flushMainQueue();
  EXPECT_TRUE(reports_.empty());
  for (const Case& c : cases) EXPECT_FALSE(log.contains(c.credential.idToken)) << c.what;
  EXPECT_FALSE(log.contains(QStringLiteral("raw-nonce")));

  // The same claims, well signed and with the right nonce and access token, pass.
  EXPECT_TRUE(signIn({"apple", provider_->sign(Kind::Apple, claims(Kind::Apple)), "raw-nonce", {}}).error.isNone());
  // Order matters: the Apple sign-in just above took eve's address. Getting kProviderEmailInUse
  // instead of kInvalidCredential shows that this token pair passed the checks and stopped only at
  // the address.
  EXPECT_TRUE(signIn({"google", googleA.idToken, {}, googleA.accessToken}).error.code == kProviderEmailInUse)
      << "eve now has an Apple account";
}
