#pragma once

#include "AuthClient.h"
#include "AuthListeners.h"
#include "IdToken.h"

#include "platform/system/MainQueue.h"

#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <map>
#include <optional>

class QNetworkAccessManager;

namespace auth {

// Accounts kept by a networked store's server, reached over HTTPS (http on this computer only).
// The server checks passwords, counts failures and issues the ID tokens; this client keeps the
// session: its secret (the refresh credential, never written to a log), the current token, and
// with persistence on the file <folder>/session.json (mode 0600), restored by `start`. Tokens are
// refreshed five minutes before they expire; a session the server no longer knows signs the user
// out, while an unreachable server (or one answering 5xx) keeps the user and tries again. A
// sign-out is at once on this computer; the server is asked to end the session until it has.
class RemoteAuthClient final : public QObject, public AuthClient {
  Q_OBJECT

 public:
  struct Options {
    QUrl accountsUrl;           // https://host:port, or http://127.0.0.1:port
    QString folder;             // where the kept session goes, <data>/Auth
    QString caCertificateFile;  // a team's own certificate authority (PEM), when it signed the server's
    Clock clock;                // epoch milliseconds; the system clock when empty
    // How soon a refresh or a sign-out the server could not answer is asked again.
    qint64 retryMs = kRetryMs;
  };

  static constexpr qint64 kRefreshBeforeExpiryMs = 5 * 60 * 1000;
  static constexpr qint64 kRetryMs = 30 * 1000;
  // A sign-out the server could not carry out is asked again this many times (with retryMs
  // between), so a session whose secret leaked does not outlive its sign-out.
  static constexpr int kSignOutTries = 20;
  static constexpr qint64 kMaxAnswerBytes = 64 * 1024;
  static constexpr int kRequestTimeoutMs = 30000;

  explicit RemoteAuthClient(Options options, QObject* parent = nullptr);
  ~RemoteAuthClient() override;

  // The accounts of the store at `storeUrl`: https for wss, http for ws on this computer; the port
  // after the store's. Empty when the store's address is not one a client may use.
  static QUrl accountsUrlFor(const QUrl& storeUrl);
  // https, or http to a loopback address.
  static bool isAllowedAddress(const QUrl& url);

  // Restores the kept session (its user at once, its token once the server gave a fresh one). Call
  // once, before the first listener is added. False when the accounts' address may not be used.
  bool start();
  QString sessionFilePath() const;

  // Asks the server for a new token when the current one expires within five minutes. A timer
  // runs it; tests call it after moving their clock.
  void refreshIdTokenIfDue();

  ListenerHandle addStateDidChangeListener(StateListener listener) override;
  void removeStateDidChangeListener(ListenerHandle handle) override;
  void setIdTokenObserver(TokenObserver observer) override { tokenObserver_ = std::move(observer); }
  void createUser(const QString& email, const QString& password, UserCompletion completion) override;
  void signIn(const QString& email, const QString& password, UserCompletion completion) override;
  void sendPasswordReset(const QString& email, ErrorCompletion completion) override;
  // Whether an account has the address, and its provider; `answered` false when the server could
  // not be asked.
  using LookupCompletion = std::function<void(bool answered, bool exists, const QString& provider)>;
  void lookUpAccount(const QString& email, LookupCompletion completion);
  AuthUserPtr currentUser() const override { return session_ ? session_->user : nullptr; }
  QByteArray idToken() const override { return session_ ? session_->token : QByteArray(); }
  void getIdToken(TokenCompletion completion) override;
  void setPersistence(bool remember) override;
  bool signOut(AuthError* error = nullptr) override;

 private:
  struct Session {
    AuthUserPtr user;
    QByteArray secret;
    QByteArray token;
    qint64 expiresAtMs = 0;
  };
  // A call's answer: the object, or the error code (a server out of reach and one answering 5xx,
  // such as 503 while its account store is out of reach, are both 17999).
  using Answer = std::function<void(const QJsonObject& object, int code)>;

  qint64 now() const;
  void post(const char* call, const QJsonObject& body, Answer answer);
  void answerUser(const UserCompletion& completion, const AuthUserPtr& user, int code);
  void takeToken(const QJsonObject& object);
  void scheduleRefresh(qint64 waitMs);
  void finishRefresh(const QJsonObject& object, int code, bool sameSession);
  void endSessionLocally();
  // Asks the server to end the session of `secret`, again while it cannot.
  void endServerSession(const QString& uid, const QByteArray& secret, int triesLeft);
  void notifyListeners();
  bool writeSessionFile();
  bool deleteSessionFile();
  std::optional<Session> readSessionFile(QString* why);

  Options options_;
  QNetworkAccessManager* network_;
  bool started_ = false;
  bool remember_ = false;
  std::optional<Session> session_;
  // Bumped by each sign-in and sign-out: an answer for an earlier session changes nothing.
  quint64 sessionGeneration_ = 0;
  bool refreshing_ = false;
  std::vector<TokenCompletion> waitingForToken_;
  TokenObserver tokenObserver_;
  AuthListeners listeners_{this};
  MainQueue::Token refreshTimer_;
};

}  // namespace auth
