#pragma once

#include <QString>

namespace auth {

// Error codes of the authentication client. 17009 is the one callers test for (a wrong
// password); the others are this client's own.
enum AuthErrorCode : int {
  kWrongPassword = 17009,
  kEmailInUse = 17101,
  kInvalidEmail = 17102,
  kWeakPassword = 17103,
  kNoSuchAccount = 17104,
  kTooManyAttempts = 17105,
  kSessionInvalid = 17106,
  // A provider sign-in whose address belongs to an account that does not sign in with that provider.
  kProviderEmailInUse = 17107,
  // A provider token that fails a check (signature, issuer, audience, expiry, nonce, access token).
  kInvalidCredential = 17108,
  // Failures of this computer rather than of the user's input (the account file, memory).
  kInternalError = 17999,
};

// An error with the text shown to the user. No text ever carries the e-mail address, the
// password, a token or a code.
struct AuthError {
  int code = 0;
  QString description;

  static AuthError make(int code);
  bool isNone() const { return code == 0; }
};

QString authErrorDescription(int code);

}  // namespace auth
