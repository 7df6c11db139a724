#pragma once

#include <QByteArray>

#include <sodium.h>

// An Argon2id hash of `password` at the library's lowest cost. A comparison reads the cost from
// the hash itself, so an account given this hash is tried in microseconds instead of 64 MiB and
// tens of milliseconds a try: tests that make many attempts use it. What the accounts make
// themselves stays at the interactive cost.
inline QByteArray cheapPasswordHash(const QByteArray& password) {
  char out[crypto_pwhash_STRBYTES];
  if (sodium_init() < 0 ||
      crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()),
                        crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0) {
    return {};
  }
  return QByteArray(out);
}
