#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

// The cryptography of local accounts, over libsodium: random identifiers and secrets, password
// hashes and the encodings tokens use.
namespace auth::crypto {

// Initialises the library once; false when it cannot be used (then nothing here may be called).
bool initialize();

QByteArray randomBytes(int count);
// `length` characters of [A-Za-z0-9], each drawn uniformly from the secure generator.
QString randomAlphanumeric(int length);

QByteArray sha256(const QByteArray& data);

// What one Argon2id password hash costs. Accounts hash at the library's interactive limits, slow on
// purpose (tens of milliseconds and 64 MiB); tests that make many accounts may ask for the lowest.
// The cost is written into the hash, so checking a password always takes the cost it was hashed
// with.
struct PasswordHashCost {
  unsigned long long opsLimit;
  size_t memLimit;  // bytes
  static PasswordHashCost interactive();
  static PasswordHashCost lowest();
};

// Argon2id at `cost`: call off the main thread. The hash is the library's self-describing text.
std::optional<QByteArray> hashPassword(const QByteArray& password,
                                       PasswordHashCost cost = PasswordHashCost::interactive());
bool verifyPassword(const QByteArray& hash, const QByteArray& password);

// Base64 with the URL-safe alphabet and no padding; decoding refuses anything else.
QByteArray base64UrlEncode(const QByteArray& data);
std::optional<QByteArray> base64UrlDecode(const QByteArray& text);

}  // namespace auth::crypto
