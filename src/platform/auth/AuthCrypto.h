#pragma once

#include <QByteArray>
#include <QString>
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

// Argon2id at the library's interactive limits. Slow on purpose (tens of milliseconds and 64 MiB):
// call off the main thread. The hash is the library's self-describing text.
std::optional<QByteArray> hashPassword(const QByteArray& password);
bool verifyPassword(const QByteArray& hash, const QByteArray& password);

// Base64 with the URL-safe alphabet and no padding; decoding refuses anything else.
QByteArray base64UrlEncode(const QByteArray& data);
std::optional<QByteArray> base64UrlDecode(const QByteArray& text);

}  // namespace auth::crypto
