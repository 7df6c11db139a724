/*
 * Checks the rules that turn the outcome of a provider sign-in into a decision, with no browser or
 * network involved. Random bytes become a nonce, the user field of Apple's callback becomes a pair
 * of names, and the results of the Apple web session and the Google client become a kind of
 * outcome with the message and, for Apple, the log line that go with it. The rules are called
 * directly on hand-made results, and the tests share nothing but the callback builder.
 */
#include "account/ProviderSignInRules.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUrlQuery>

using namespace providersignin;
using Kind = AppleCallback::Kind;

namespace {

// Builds the result of a session that ended with a callback URL: error code 0 and no error text.
// Values are percent-encoded first, since QUrlQuery takes encoded text and the user field is JSON
// with quotes and braces.
auth::WebAuthSession::Result callback(std::initializer_list<std::pair<const char*, QString>> fields) {
  QUrlQuery query;
  for (const auto& [name, value] : fields) query.addQueryItem(name, QString(QUrl::toPercentEncoding(value)));
  QUrl url(QStringLiteral("nivora-test://apple-sign-in"));
  url.setQuery(query);
  return {url, 0, {}};
}

}  // namespace

TEST(ProviderSignInRules, TheNonceTakesEachByteModulo64FromA64CharacterAlphabet) {
  QByteArray all(256, 0);
  // Covers all byte values. Those from 128 up are negative where char is signed, and a signed
  // remainder would then index before the alphabet.
  for (int i = 0; i < 256; ++i) all[i] = char(i);
  const QString nonce = nonceFromBytes(all);
  ASSERT_EQ(nonce.size(), 256);
  QSet<QChar> used;
  for (int i = 0; i < 256; ++i) {
    // Byte 200, for instance, gives the same character as byte 8. As 256 is four times 64, each
    // character comes from exactly four byte values and none is favoured.
    EXPECT_EQ(nonce[i], nonce[i % 64]) << "byte " << i << " is taken modulo 64";
    used.insert(nonce[i]);
    const QChar c = nonce[i];
    EXPECT_TRUE(c.isDigit() || (c.isLetter() && c.unicode() < 128) || c == '-' || c == '_') << int(c.unicode());
  }
  // Letters in both cases, ten digits, the hyphen and the underscore make exactly 64, so the whole
  // permitted set is in use.
  EXPECT_EQ(used.size(), 64) << "every character of the alphabet is reachable";
  EXPECT_EQ(nonceFromBytes(QByteArray(kNonceLength, '\x07')).size(), kNonceLength);
}

TEST(ProviderSignInRules, TheUserFieldGivesNamesOnlyAsASmallObjectOfStrings) {
  // As long as the limit by itself, so any JSON wrapped around it goes over.
  const QString padding(kMaxUserFieldBytes, QChar('x'));
  // A missing part of the name becomes an empty string, but a value of the wrong type discards the
  // names altogether, even when it stands in another member such as the e-mail. The limit is
  // inclusive: the JSON around the last name takes 40 bytes, so that row fills up the remaining
  // bytes exactly and is still accepted.
  const struct {
    const char* what;
    QString field;
    std::optional<Names> names;
  } cases[] = {
      {"both names", R"({"name":{"firstName":"Åsa","lastName":"Lo"},"email":"a@b.c"})", Names{"Åsa", "Lo"}},
      {"a name part missing", R"({"name":{"firstName":"Ann"}})", Names{"Ann", ""}},
      {"no name member", R"({"email":"a@b.c"})", std::nullopt},
      {"name not an object", R"({"name":"Ann Lo"})", std::nullopt},
      {"a number for a name", R"({"name":{"firstName":7,"lastName":"Lo"}})", std::nullopt},
      {"a nested object for a name", R"({"name":{"firstName":{"x":"y"},"lastName":"Lo"}})", std::nullopt},
      {"another member not a string", R"({"name":{"firstName":"A","lastName":"B"},"email":[1]})", std::nullopt},
      {"an array", R"([{"name":{"firstName":"A"}}])", std::nullopt},
      {"not JSON", "firstName=Ann", std::nullopt},
      {"empty", "", std::nullopt},
      {"just at the limit",
       QStringLiteral(R"({"name":{"firstName":"A","lastName":"%1"}})")
           .arg(padding.left(kMaxUserFieldBytes - int(QByteArray(R"({"name":{"firstName":"A","lastName":""}})").size()))),
       Names{"A", padding.left(kMaxUserFieldBytes - 40)}},
      {"over 16 KiB", QStringLiteral(R"({"name":{"firstName":"A","lastName":"%1"}})").arg(padding), std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Names> names = namesFromUserField(c.field);
    // Asserted because the next line dereferences both values.
    ASSERT_EQ(names.has_value(), c.names.has_value()) << c.what;
    if (names) EXPECT_EQ(*names, *c.names) << c.what;
  }
}

// The rows fix the order of the checks: the session's own error, then the state, then Apple's
// error, then the token and the nonce. A foreign state is thus ignored even with a token, and an
// error wins over a token beside it. Cancelling ends silently, without a log line. In Qt a null
// string equals an empty one, so the final check shows that having no state of our own is refused
// even when the callback's state is empty.
TEST(ProviderSignInRules, TheAppleCallbackTable) {
  const QString state = QStringLiteral("STATE-1");
  const QString user = R"({"name":{"firstName":"Ann","lastName":"Lo"}})";
  const QString mismatch = QStringLiteral("Sign in with Apple: web callback state mismatch, ignoring");
  const QString noToken = QStringLiteral("Sign in with Apple: web callback without identity token or nonce");
  const struct {
    const char* what;
    auth::WebAuthSession::Result result;
    bool nonceWaiting;
    Kind kind;
    QString message;
    QString log;
  } cases[] = {
      {"session closed (code 1)", {QUrl(), 1, "cancelled"}, true, Kind::EndSilently, "", ""},
      {"session failed", {QUrl(), 3, "The sign-in could not be completed."}, true, Kind::Failed,
       "The sign-in could not be completed.", "Sign in with Apple web error The sign-in could not be completed."},
      {"another state", callback({{"state", "STATE-2"}, {"id_token", "T"}}), true, Kind::EndSilently, "", mismatch},
      {"no state", callback({{"id_token", "T"}}), true, Kind::EndSilently, "", mismatch},
      {"Apple's cancel", callback({{"state", state}, {"error", "user_cancelled_authorize"}}), true, Kind::EndSilently,
       "", ""},
      {"Apple's error", callback({{"state", state}, {"error", "invalid_request"}}), true, Kind::Failed,
       "invalid_request", "Sign in with Apple web error invalid_request"},
      {"an error beside a token", callback({{"state", state}, {"error", "server_error"}, {"id_token", "T"}}), true,
       Kind::Failed, "server_error", "Sign in with Apple web error server_error"},
      {"no token", callback({{"state", state}, {"code", "C"}}), true, Kind::EndSilently, "", noToken},
      {"an empty token", callback({{"state", state}, {"id_token", ""}}), true, Kind::EndSilently, "", noToken},
      {"no nonce waiting", callback({{"state", state}, {"id_token", "T"}}), false, Kind::EndSilently, "", noToken},
      {"a token", callback({{"state", state}, {"id_token", "T.K.N"}, {"code", "C"}}), true, Kind::SignIn, "", ""},
      {"a token and the user", callback({{"state", state}, {"id_token", "T.K.N"}, {"user", user}}), true,
       Kind::SignIn, "", ""},
  };
  for (const auto& c : cases) {
    const AppleCallback d = decideAppleCallback(c.result, state, c.nonceWaiting);
    EXPECT_EQ(d.kind, c.kind) << c.what;
    EXPECT_EQ(d.message, c.message) << c.what;
    EXPECT_EQ(d.logLine, c.log) << c.what;
    if (d.kind == Kind::SignIn) EXPECT_EQ(d.idToken, "T.K.N") << c.what;
  }
  // Rows are picked by position: 11 is the one with the user field and 10 the one without it. A
  // row inserted before them shifts both numbers.
  const AppleCallback withUser = decideAppleCallback(cases[11].result, state, true);
  ASSERT_TRUE(withUser.names);
  EXPECT_EQ(*withUser.names, (Names{"Ann", "Lo"}));
  EXPECT_FALSE(decideAppleCallback(cases[10].result, state, true).names);
  // No state of ours waiting: every callback is a mismatch.
  EXPECT_EQ(decideAppleCallback(callback({{"state", ""}, {"id_token", "T"}}), QString(), true).logLine, mismatch);
}

TEST(ProviderSignInRules, GoogleAnswers) {
  // The caller passes in the domain that a cancel must carry.
  const QString domain = QStringLiteral("client.domain");
  using G = auth::GoogleSignInClient::Result;
  // A cancel is recognised by domain and code together: -5 from another domain is a failure with
  // its own text. A result with neither an error nor an ID token also fails, with an empty
  // message, even though an access token is present.
  const struct {
    const char* what;
    G result;
    GoogleAnswer::Kind kind;
    QString message;
  } cases[] = {
      {"tokens", G{"id", "access", "A", "B", {}, 0, {}}, GoogleAnswer::Kind::SignIn, ""},
      {"the client's cancel", G{{}, {}, {}, {}, domain, -5, "canceled"}, GoogleAnswer::Kind::Cancelled, ""},
      {"-5 of another domain", G{{}, {}, {}, {}, "other", -5, "keychain"}, GoogleAnswer::Kind::Failed, "keychain"},
      {"another error", G{{}, {}, {}, {}, domain, -4, "no network"}, GoogleAnswer::Kind::Failed, "no network"},
      {"no ID token", G{{}, "access", "A", "B", {}, 0, {}}, GoogleAnswer::Kind::Failed, ""},
  };
  for (const auto& c : cases) {
    const GoogleAnswer a = decideGoogleAnswer(c.result, domain);
    EXPECT_EQ(a.kind, c.kind) << c.what;
    EXPECT_EQ(a.message, c.message) << c.what;
  }
}
