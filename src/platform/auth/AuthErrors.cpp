/*
 * Turns an error code into the fixed text shown to the user, alone or paired with its code as an
 * AuthError.
 */
#include "AuthErrors.h"

namespace auth {

QString authErrorDescription(int code) {
  switch (code) {
    case kWrongPassword:
      return QStringLiteral("The password is invalid.");
    case kEmailInUse:
      return QStringLiteral("An account with this email address already exists.");
    case kInvalidEmail:
      return QStringLiteral("The email address is not valid.");
    // The limits are written out in the text, so it must change together with the password check
    // and kMaxPasswordLength.
    case kWeakPassword:
      return QStringLiteral("The password must be 8 to 256 characters long.");
    case kNoSuchAccount:
      return QStringLiteral("There is no account with this email address.");
    case kTooManyAttempts:
      return QStringLiteral("Too many unsuccessful log-in attempts. Please try again in 15 minutes.");
    case kSessionInvalid:
      return QStringLiteral("Your session has ended. Please log in again.");
    case kProviderEmailInUse:
      return QStringLiteral("An account already exists with this email address. Log in with your password.");
    case kInvalidCredential:
      return QStringLiteral("The sign-in could not be verified.");
    // Takes kInternalError and every code without a case, 0 included. A caller with 0 for success
    // should therefore use a default AuthError, as the post functions do.
    default:
      return QStringLiteral("The account could not be reached on this computer.");
  }
}

AuthError AuthError::make(int code) { return AuthError{code, authErrorDescription(code)}; }

}  // namespace auth
