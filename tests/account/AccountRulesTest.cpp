/*
 * Checks the small account rules by calling each one with literal inputs and comparing what comes
 * back. The tests share no fixture or state, so they can run in any order. They cover the Shift
 * test on keyboard modifiers, the choice of sign-in provider, texts shown at log-out, the
 * statistics record, the Apple authorize URL and its callback fields, the account button's title
 * and the custom token answer. Tables stream their inputs or a label into the expectation, so a
 * failing row can be told from the others.
 */
#include "account/AccountRules.h"

#include "platform/service/ServiceTransport.h"

#include <gtest/gtest.h>

using namespace accountrules;

TEST(AccountRules, ShiftAloneIsExactlyShift) {
  EXPECT_TRUE(isShiftAlone(Qt::ShiftModifier));
  // The whole modifier set is compared, not just the Shift bit. Shift with Keypad therefore fails
  // like Shift with Alt, and so does an empty set.
  for (const Qt::KeyboardModifiers m :
       {Qt::KeyboardModifiers(), Qt::ShiftModifier | Qt::AltModifier, Qt::ShiftModifier | Qt::ControlModifier,
        Qt::ShiftModifier | Qt::MetaModifier, Qt::ShiftModifier | Qt::KeypadModifier,
        Qt::KeyboardModifiers(Qt::AltModifier)}) {
    EXPECT_FALSE(isShiftAlone(m)) << m.toInt();
  }
}

TEST(AccountRules, CompletionProviderIsTheLastThatIsNotPassword) {
  EXPECT_EQ(completionProviderId({"password", "google.com"}), QStringLiteral("google.com"));
  // The password entry stands last but is passed over, and google.com beats apple.com because it
  // comes later in the list.
  EXPECT_EQ(completionProviderId({"apple.com", "google.com", "password"}), QStringLiteral("google.com"));
  // With no provider but a password, or none at all, the answer is a null string, which is
  // stricter than an empty one.
  EXPECT_TRUE(completionProviderId({"password"}).isNull());
  EXPECT_TRUE(completionProviderId({}).isNull());
}

TEST(AccountRules, LogOutQuestionAndLoggedOutTexts) {
  // One file takes the singular noun and a blank line before the question, while three take the
  // plural and a single line break. The strings are compared whole, so the line breaks count.
  EXPECT_EQ(logOutConfirmationMessage(1), QStringLiteral("You have 1 imported file.\n\nAre you sure you want to log out?"));
  EXPECT_EQ(logOutConfirmationMessage(3), QStringLiteral("You have 3 imported files.\nAre you sure you want to log out?"));
  // The flag adds the clause about the edit in progress. Just the ending is compared, so the
  // opening words may change freely.
  EXPECT_TRUE(loggedOutInformativeText(true).endsWith(QStringLiteral("Your work was saved as you went, apart from the edit in progress.")));
  EXPECT_TRUE(loggedOutInformativeText(false).endsWith(QStringLiteral("Your work was saved as you went.")));
}

TEST(AccountRules, SessionStatisticsRecord) {
  EXPECT_EQ(osVersionKey(6, 1, 0), QStringLiteral("6_1_0"));
  // Month 3 and day 9 are single digits, so the date checks zero padding as well as order:
  // 2026-03-09.
  const clouddb::Value record = sessionStatsRecord(QStringLiteral("4.0.0"), QStringLiteral("412"), QDate(2026, 3, 9));
  EXPECT_EQ(record.child(QStringLiteral("app_type")).toString(), QStringLiteral("Direct"));
  EXPECT_EQ(record.child(QStringLiteral("app_version")).toString(), QStringLiteral("4.0.0"));
  EXPECT_EQ(record.child(QStringLiteral("build_version")).toString(), QStringLiteral("412"));
  EXPECT_EQ(record.child(QStringLiteral("date")).toString(), QStringLiteral("2026-03-09"));
  // The time is a server timestamp marker, not a number from the local clock, so there is no value
  // to compare.
  EXPECT_TRUE(record.child(QStringLiteral("date_ms")).isServerTimestamp());
}

TEST(AccountRules, AuthorizeUrlAndCallbackFields) {
  AccountSettings settings;
  settings.appleAuthorizeEndpoint = QUrl(QStringLiteral("https://signin.example.org/auth/authorize"));
  settings.appleServicesId = QStringLiteral("org.example.nivora.signin");
  settings.serviceBaseUrl = QUrl(QStringLiteral("https://service.example.org/api/"));
  // Null nonce and a false flag leave out both nonce and scope. The base address ends in a slash
  // and the return path is appended to it. The space in response_type becomes %20, while the colon
  // and slashes of redirect_uri stay as they are.
  EXPECT_EQ(appleWebAuthorizeURL(settings, QStringLiteral("S1"), std::nullopt, false).toString(QUrl::FullyEncoded),
            QStringLiteral("https://signin.example.org/auth/authorize?client_id=org.example.nivora.signin"
                           "&redirect_uri=https://service.example.org/api/apple-sign-in-return"
                           "&response_type=code%20id_token&response_mode=form_post&state=S1"));
  // The true flag adds scope, then the nonce follows, both after state.
  EXPECT_TRUE(appleWebAuthorizeURL(settings, QStringLiteral("S2"), QStringLiteral("abc"), true)
                  .toString(QUrl::FullyEncoded)
                  .endsWith(QStringLiteral("&state=S2&scope=name%20email&nonce=abc")));
  // Default settings hold no endpoint, which gives an empty URL instead of a partial one.
  EXPECT_TRUE(appleWebAuthorizeURL(AccountSettings(), QStringLiteral("S"), std::nullopt, false).isEmpty());

  // One query covers three rules: a repeated name keeps its last value (A, then B gives B), a name
  // without an equals sign is dropped, and %20 is decoded to a space.
  const auto fields = queryFieldsOfURL(QUrl(QStringLiteral("nivora-cb://done?state=A&flag&code=x%20y&state=B")));
  EXPECT_EQ(fields.value(QStringLiteral("state")), QStringLiteral("B"));
  EXPECT_EQ(fields.value(QStringLiteral("code")), QStringLiteral("x y"));
  EXPECT_FALSE(fields.contains(QStringLiteral("flag")));
  EXPECT_TRUE(queryFieldsOfURL(QUrl(QStringLiteral("nivora-cb://done"))).isEmpty());
}

TEST(AccountRules, AccountButtonTitleTable) {
  const QString loading = QStringLiteral("Loading\u2026 \u25BC");
  struct Case {
    QString first, last, title;
  };
  // Null and empty differ here. A null first or last name gives the loading title, but an empty
  // first name counts as known and leaves a leading space before Lee.
  for (const Case& c : std::vector<Case>{{QString(), QString(), loading},
                                         {QStringLiteral("Ann"), QString(), loading},
                                         {QString(), QStringLiteral("Lee"), loading},
                                         {QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Ann Lee \u25BC")},
                                         {QStringLiteral(""), QStringLiteral("Lee"), QStringLiteral(" Lee \u25BC")}}) {
    // The null flags are streamed because a null and an empty string would look alike in a failure
    // message.
    EXPECT_EQ(accountButtonTitle(c.first, c.last), c.title) << c.first.isNull() << c.last.isNull();
  }
}

TEST(AccountRules, CustomTokenAnswers) {
  struct Case {
    const char* what;
    service::ServiceResponse response;
    std::optional<QString> token;
  };
  // A token is taken from status 200 with a JSON object whose token is a non-empty string. Even
  // 201 with a good body is refused, and an empty token gives no value instead of an empty string.
  const std::vector<Case> cases = {
      {"200 with a token", {200, R"({"token":"abc-_1"})", {}}, QStringLiteral("abc-_1")},
      {"201", {201, R"({"token":"abc"})", {}}, std::nullopt},
      {"numeric token", {200, R"({"token":12})", {}}, std::nullopt},
      {"empty token", {200, R"({"token":""})", {}}, std::nullopt},
      {"array", {200, R"(["token"])", {}}, std::nullopt},
      {"no body", {200, {}, {}}, std::nullopt},
      {"transport error", {0, {}, QStringLiteral("offline")}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(customTokenFromResponse(c.response), c.token) << c.what;
  // The token goes into the URL fragment unescaped: the slash, plus and equals sign come out as
  // given.
  EXPECT_EQ(signedInAccountSitePage(accountSitePage(QStringLiteral("https://account.example.org"), QStringLiteral("account")),
                                    QStringLiteral("t/+=")),
            QStringLiteral("https://account.example.org/account#token=t/+="));
}
