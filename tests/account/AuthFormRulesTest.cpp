/*
 * Checks the rules behind the sign-in form without building any window. Typed text is normalised
 * and validated, the form's facts decide which controls are enabled, and the mode decides what is
 * shown, the button title and the layout constants. The server's answer to the existing-user check
 * is then turned into the next step, and a new user's data into the fields of a record. Each test
 * is self-contained, and the table tests name the current row with SCOPED_TRACE.
 */
#include "account/AuthFormRules.h"

#include <gtest/gtest.h>

using namespace authform;

namespace {

// Builds an answer that did arrive: the error text is left empty. The row for a failed transport
// is written out by hand instead, with status 0 and an error.
service::ServiceResponse answer(int status, const char* body) { return {status, QByteArray(body), QString()}; }

}  // namespace

TEST(AuthFormRules, EmailIsTrimmedOfSpacesAndTabsOnlyThenLowerCasedAndMatchedWhole) {
  struct Case {
    const char* text;
    const char* normalized;
    bool valid;
  };
  // Trimming also takes the no-break space U+00A0, not just the ASCII space and the tab. The
  // domain needs a dot and a last part longer than one letter: example.c fails and example.travel
  // passes. A percent sign is accepted before the @, a plus or an apostrophe is not.
  for (const Case& c : {
           Case{"Ann@Example.COM ", "ann@example.com", true},
           Case{"\t ann@example.com\u00a0", "ann@example.com", true},
           Case{"a%b@example.com", "a%b@example.com", true},
           Case{"a.b-c_d@mail.example.travel", "a.b-c_d@mail.example.travel", true},
           // Line breaks are not trimmed, so the address does not match as a whole.
           Case{"ann@example.com\n", "ann@example.com\n", false},
           Case{"ann+tag@example.com", "ann+tag@example.com", false},
           Case{"o'neil@example.com", "o'neil@example.com", false},
           Case{"ann@example", "ann@example", false},
           Case{"ann@example.c", "ann@example.c", false},
           Case{"x ann@example.com", "x ann@example.com", false},
           Case{"  ", "", false},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizedEmail(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized));
    // The raw text is passed in, not the normalised one, so validation has to cope by itself with
    // the trailing space of the first row.
    EXPECT_EQ(isValidEmail(QString::fromUtf8(c.text)), c.valid);
  }
}

TEST(AuthFormRules, PasswordRule) {
  struct Case {
    const char* password;
    bool valid;
  };
  // Each refused row breaks one condition and meets the rest, so a failure points to a single
  // rule. Abcdef1 has a capital, small letters and a digit, and fails on its length alone. The
  // padded row is ten characters as typed and eight once trimmed.
  for (const Case& c : {
           Case{"Abcdefg1", true},
           Case{" Abcdefg1 ", true},  // ends trimmed
           Case{"Abcdef1", false},    // seven characters
           Case{"Abcdefgh", false},   // no digit
           Case{"abcdefg1", false},   // no capital
           Case{"ABCDEFG1", false},   // no small letter
           Case{"Abc defg1", false},  // a space inside
           Case{"Abcdefg1\\", false},
           Case{"Abcdéfg1", false},   // a letter outside a-z
           Case{"Abcdefg\u0661", true},  // an Arabic-Indic digit is a digit
           Case{"Aa1!@#$%^&*()_+|~=`{}[]:\";'<>?,./-", true},  // all 31 symbols
       }) {
    SCOPED_TRACE(c.password);
    // Decoding as UTF-8 matters for the accented and Arabic-Indic rows, whose characters take two
    // bytes each and would otherwise be counted and classed wrongly.
    EXPECT_EQ(isValidPassword(QString::fromUtf8(c.password)), c.valid);
  }
  EXPECT_TRUE(isValidPasswordConfirm("Abcdefg1", "Abcdefg1"));
  EXPECT_FALSE(isValidPasswordConfirm("Abcdefg1", "Abcdefg1 "));  // as typed, not trimmed
  // A name needs something besides blanks; one letter is enough.
  EXPECT_TRUE(isValidName(" A "));
  EXPECT_FALSE(isValidName(" \t"));
}

TEST(AuthFormRules, EnablingPerMode) {
  // The baseline is a create-account form with all its fields valid and the legal box ticked. The
  // values go by position, and the empty one is the log-in password, which this mode does not use.
  // Rows change just what they name, so the rest is known to be good.
  FormFacts complete{QBAuthModeCreateAccount, "ann@example.com", "Ann", "Example", "Abcdefg1", "Abcdefg1", "", true};
  struct Case {
    const char* what;
    FormFacts facts;
    Enabling enabling;
  };
  // Works on a copy, so a change made for one row cannot leak into the next.
  auto with = [&](auto change) {
    FormFacts f = complete;
    change(f);
    return f;
  };
  // An empty optional means that typing leaves this control as it was, which differs from
  // disabling it.
  const std::optional<bool> same;
  // Strictness depends on the mode. Creating an account applies the full password rule, while
  // logging in looks at length: abcdefg is refused and abcdefgh accepted, though it has no digit
  // or capital. The e-mail step lets even x through, so the address is not judged there while
  // typing. In the rows that are complete but for the tick, just the second value turns false.
  for (const Case& c : {
           Case{"e-mail step", with([](FormFacts& f) { f.mode = QBAuthModeEmail; f.email = "x"; }), {same, true}},
           Case{"complete and ticked", complete, {true, true}},
           Case{"complete, not ticked", with([](FormFacts& f) { f.legalTicked = false; }), {true, false}},
           Case{"confirmation differs", with([](FormFacts& f) { f.confirmation = "Abcdefg2"; }), {false, false}},
           Case{"weak password", with([](FormFacts& f) { f.password = f.confirmation = "abcdefgh"; }), {false, false}},
           Case{"empty last name", with([](FormFacts& f) { f.lastName = " "; }), {false, false}},
           Case{"bad e-mail", with([](FormFacts& f) { f.email = "ann@"; }), {false, false}},
           Case{"log in, 7 characters", with([](FormFacts& f) { f.mode = QBAuthModeLogIn; f.loginPassword = "abcdefg"; }),
                {same, false}},
           Case{"log in, 8 weak characters",
                with([](FormFacts& f) { f.mode = QBAuthModeLogIn; f.loginPassword = "abcdefgh"; }), {same, true}},
           Case{"log in, bad e-mail",
                with([](FormFacts& f) { f.mode = QBAuthModeLogIn; f.email = "ann"; f.loginPassword = "abcdefgh"; }),
                {same, false}},
           Case{"signing in", with([](FormFacts& f) { f.mode = QBAuthModeSigningIn; }), {same, same}},
           Case{"completion needs names only",
                with([](FormFacts& f) { f.mode = QBAuthModeProviderCompletion; f.email.clear(); f.password.clear(); }),
                {true, true}},
           Case{"completion without a name",
                with([](FormFacts& f) { f.mode = QBAuthModeProviderCompletion; f.firstName.clear(); }), {false, false}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(enablingAfterTyping(c.facts), c.enabling);
  }
  // The facts are passed with the tick already changed, so the result describes the form after the
  // click.
  EXPECT_TRUE(continueEnabledAfterLegalChange(complete));
  EXPECT_FALSE(continueEnabledAfterLegalChange(with([](FormFacts& f) { f.legalTicked = false; })));
  // Completion still passes with an empty password, because the provider has already identified
  // the user.
  EXPECT_TRUE(continueEnabledAfterLegalChange(
      with([](FormFacts& f) { f.mode = QBAuthModeProviderCompletion; f.password.clear(); })));
}

TEST(AuthFormRules, ModeVisibilityAndTitles) {
  // Each row lists the modes in which a view is visible. Mode 3 keeps nothing but the e-mail
  // field, and mode 4 shares the account grid and the cancel button with mode 1 but replaces the
  // e-mail field with its heading.
  const std::vector<std::pair<ModeView, std::vector<qint64>>> table = {
      {ModeView::WelcomeTextUpper, {0}},        {ModeView::ProviderButtons, {0}},
      {ModeView::EmailPromptLabel, {0}},        {ModeView::AccountNoteLabel, {0}},
      {ModeView::WelcomeTextLower, {0}},        {ModeView::EmailTextField, {0, 1, 2, 3}},
      {ModeView::CompletionHeadingLabel, {4}},  {ModeView::CreateAccountGrid, {1, 4}},
      {ModeView::CancelButton, {1, 4}},         {ModeView::PasswordLoginTextField, {2}},
      {ModeView::RememberMeButton, {2}},        {ModeView::ForgotPasswordButton, {2}},
  };
  // If the number of views grows, this stops the test until the table has a row for the new one.
  ASSERT_EQ(table.size(), size_t(kModeViewCount));
  for (const auto& [view, modes] : table) {
    for (qint64 mode = 0; mode <= 4; ++mode) {
      // Modes not listed must hide the view, so the loop checks absence as well as presence, 12
      // views in 5 modes.
      const bool shown = std::find(modes.begin(), modes.end(), mode) != modes.end();
      EXPECT_EQ(isShownInMode(view, mode), shown) << int(view) << " in mode " << mode;
    }
  }
  EXPECT_EQ(continueTitle(0), "Continue");
  EXPECT_EQ(continueTitle(1), "Create Account");
  EXPECT_EQ(continueTitle(2), "Log In");
  EXPECT_EQ(continueTitle(4), "Create Account");
}

TEST(AuthFormRules, ModeDisplayArithmetic) {
  // U 300, Ay 40, Ah 30, Gf 120, Lf 190, Bh 60, Ph 28.
  const ModeMeasures m{300, 40, 30, 120, 190, 60, 28};
  struct Case {
    qint64 mode;
    double upperBottom;
    double lowerTop;
  };
  // The expected pair follows from the values noted at each row: upperBottom is K - D and lowerTop
  // is upperBottom + S. For mode 0 that is 2 + 135 = 137 and 137 - 160 = -23. S is -(H + 30) in
  // modes 0 to 2, and the 70 subtracted in D is Ay + Ah, 40 + 30; mode 0 subtracts U instead.
  for (const Case& c : {
           // H = 130, S = -160, K = 2, D = (190 - 160 - 300) / 2 = -135.
           Case{0, 137, -23},
           // H = 0, S = -30, K = 5, D = (190 - 30 - 70) / 2 = 45.
           Case{1, -40, -70},
           // H = 92, S = -122, K = 6, D = (190 - 122 - 70) / 2 = -1.
           Case{2, 7, -115},
           // S = max(0, -30) = 0, K = 5, D = (190 + 0 - 70) / 2 = 60.
           Case{4, -55, -55},
       }) {
    SCOPED_TRACE(c.mode);
    const ModeConstants k = modeConstants(c.mode, m);
    EXPECT_DOUBLE_EQ(k.upperBottom, c.upperBottom);
    EXPECT_DOUBLE_EQ(k.lowerTop, c.lowerTop);
  }
  // In mode 4 a low anchor gives a gap of 10 - Ay.
  EXPECT_DOUBLE_EQ(modeConstants(4, {300, 4, 30, 120, 190, 60, 28}).lowerTop -
                       modeConstants(4, {300, 4, 30, 120, 190, 60, 28}).upperBottom,
                   6);
}

TEST(AuthFormRules, CheckDecisions) {
  using Kind = CheckDecision::Kind;
  const QString apple = "apple.com";
  const QString google = "google.com";
  struct Case {
    const char* what;
    service::ServiceResponse response;
    Kind kind;
  };
  // The order of the checks shows in the rows. An answer must have arrived with a success status
  // and a JSON object as its body; 201 will do, but an empty 204 has no object. A banned domain
  // stops new users and not existing ones. For an existing user a password beats any provider, two
  // known providers ask for a choice, and one starts directly. An empty, unknown or malformed list
  // falls back to logging in.
  for (const Case& c : {
           Case{"no answer", {0, {}, "connection refused"}, Kind::AuthenticationError},
           Case{"500", answer(500, "{}"), Kind::AuthenticationError},
           Case{"204 with an empty body", answer(204, ""), Kind::AuthenticationError},
           Case{"not JSON", answer(200, "user_exists"), Kind::AuthenticationError},
           Case{"an array", answer(200, "[true]"), Kind::AuthenticationError},
           Case{"a string", answer(200, "\"yes\""), Kind::AuthenticationError},
           Case{"no user_exists", answer(200, "{}"), Kind::CreateAccount},
           Case{"user_exists false", answer(200, "{\"user_exists\":false}"), Kind::CreateAccount},
           Case{"banned new user", answer(200, "{\"banned_domain\":true}"), Kind::BannedDomain},
           Case{"banned existing user, no providers", answer(200, "{\"user_exists\":true,\"banned_domain\":true}"),
                Kind::LogIn},
           Case{"password and Apple", answer(200, "{\"user_exists\":true,\"providers\":[\"password\",\"apple.com\"]}"),
                Kind::LogIn},
           Case{"Apple and Google", answer(200, "{\"user_exists\":true,\"providers\":[\"apple.com\",\"google.com\"]}"),
                Kind::ChooseProvider},
           Case{"Apple only", answer(201, "{\"user_exists\":true,\"providers\":[\"apple.com\"]}"), Kind::AppleSignIn},
           Case{"Google only", answer(200, "{\"user_exists\":true,\"providers\":[\"google.com\"]}"), Kind::GoogleSignIn},
           Case{"empty list", answer(200, "{\"user_exists\":true,\"providers\":[]}"), Kind::LogIn},
           Case{"another provider", answer(200, "{\"user_exists\":true,\"providers\":[\"github.com\"]}"), Kind::LogIn},
           Case{"providers not a list", answer(200, "{\"user_exists\":true,\"providers\":\"apple.com\"}"), Kind::LogIn},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decideCheck(c.response, "ann@mail.example.com", apple, google).kind, c.kind);
  }
  EXPECT_EQ(decideCheck(answer(200, "{\"banned_domain\":true}"), "a@b@mail.example.com", apple, google).domain,
            "mail.example.com");
  // The reason logged for a failure never carries the address.
  EXPECT_FALSE(decideCheck(answer(500, ""), "ann@example.com", apple, google).error.contains("ann"));
}

TEST(AuthFormRules, CheckRequestAndNewUserRecord) {
  const service::ServiceRequest request = checkExistingUserRequest("a%b@example.com");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "check-existing-user");
  // Asserted, not just expected, because the next lines index the first entry.
  ASSERT_EQ(request.query.size(), 1u);
  EXPECT_EQ(request.query[0].first, "email");
  // Encoding it here as well would escape the percent sign twice, %25 and then %2525, and the
  // server would look up another address.
  EXPECT_EQ(request.query[0].second, "a%b@example.com");  // encoded by the transport

  NewUserRecord r{"ann@example.com", "Ann", "Example", false, "6_1_0", "SYS", clouddb::Value("stats"), "4.0"};
  auto update = userRecordUpdate(r);
  // Without consent the key is missing altogether; no false value is stored. The provider is
  // treated the same way.
  EXPECT_FALSE(update.count("newsletter_consent"));
  EXPECT_FALSE(update.count("signup_provider"));
  EXPECT_TRUE(update.at("created").isServerTimestamp());
  EXPECT_EQ(update.at("status").toInt(), 10);
  EXPECT_EQ(update.at("signup_source").toString(), "direct");
  EXPECT_EQ(update.at("signup_version").toString(), "4.0");
  // The statistics sit two levels down, under the version key and then the system's key.
  EXPECT_EQ(update.at("os_version").child("6_1_0").child("SYS").toString(), "stats");
  r.newsletter = true;
  // Consent is recorded as the server's time, not as a plain true.
  EXPECT_TRUE(userRecordUpdate(r).at("newsletter_consent").isServerTimestamp());
  // A provider account: its provider, and whatever address the provider gave (none: empty).
  r.signupProvider = "apple";
  r.email = "";
  update = userRecordUpdate(r);
  EXPECT_EQ(update.at("signup_provider").toString(), "apple");
  // An empty address is still written, unlike an empty provider, so the key has to exist here.
  EXPECT_EQ(update.at("email").toString(), "");
}
