#pragma once

#include "platform/auth/AuthCrypto.h"

#include <QByteArray>

// An Argon2id hash of `password` at the library's lowest cost. A comparison reads the cost from
// the hash itself, so an account given this hash is tried in microseconds instead of 64 MiB and
// tens of milliseconds a try: tests that make many attempts use it. What the accounts make
// themselves stays at the interactive cost.
inline QByteArray cheapPasswordHash(const QByteArray& password) {
  return auth::crypto::hashPassword(password, auth::crypto::PasswordHashCost::lowest()).value_or(QByteArray());
}
