#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// The backend settings the application ships in its resource folder (backend.json): which store
// the database client talks to and under which project. Read once at launch.
struct BackendSettings {
  enum class StoreKind { Sqlite, Memory, Server };

  QString projectId;
  StoreKind store = StoreKind::Sqlite;
  // The networked store's gateway ("store": "server"): wss://, or ws:// on this computer only.
  QUrl storeUrl;
  // Tells the local caches of several clients on one computer apart.
  QString clientName = QStringLiteral("default");

  // The service's HTTP API: answered inside the application ("service": "embedded", the shipped
  // choice; then this is empty) or at an https base.
  QUrl serviceBase;
  // The transcription service: this computer's own service program ("transcriptionService":
  // "local", the shipped choice; then this is empty and the address comes from its endpoint file)
  // or an https base.
  QUrl transcriptionServiceBase;
  // The product web site and the account web site (https); empty when there is none, as shipped.
  QString productSite;
  QString accountSite;
  // The support web site (https): its home page, video tutorials and ticket form. Empty, as
  // shipped, hides the three Help items.
  QString supportSite;
  // The product web site's host name, written into the header of Avid DS caption files; empty, as
  // shipped, ends that header after the product name.
  QString websiteHost;
  // The video editors the transcript can be sent to: application id → program (an absolute path
  // or a name on PATH). None, as shipped, hides the send command.
  QMap<QString, QString> editors;
  // What the embedded service does: addresses of these domains may not make accounts (none
  // shipped), and a new account counts as verified once signed in unless this is off.
  QStringList bannedDomains;
  bool verifyNewAccounts = true;
  // Sign in with Apple and Google, played by the provider stand-in on this computer: the client ids
  // the tokens are issued to, the page the Apple flow is addressed to (never opened), the scheme
  // of the address that flow comes back through, and the account backend's provider ids.
  QString appleServicesId;
  QString googleClientId;
  QUrl appleAuthorizeEndpoint;
  QString callbackScheme;
  QString appleProviderId = QStringLiteral("apple");
  QString googleProviderId = QStringLiteral("google");

  static constexpr const char* kFileName = "backend.json";

  // Parses the settings; nothing (and `error` set) when the text is not an object of the expected
  // keys and types. Unknown keys are ignored.
  static std::optional<BackendSettings> parse(const QByteArray& json, QString* error = nullptr);
  // The shipped file in `resourceFolder`; nothing (and `error` set) when it is missing or bad.
  static std::optional<BackendSettings> load(const QString& resourceFolder, QString* error = nullptr);
};
