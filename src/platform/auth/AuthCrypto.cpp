/*
 * Wraps libsodium and Qt's Base64 for account code: random values, digests, Argon2id password
 * hashes and URL-safe text. The functions that call the library go through initialize() first, so
 * callers need no set-up order of their own. Hashing and checking a password report a library that
 * cannot start as no hash or no match.
 */
#include "AuthCrypto.h"

#include <sodium.h>

#include <mutex>

namespace auth::crypto {

bool initialize() {
  static std::once_flag once;
  static bool ok = false;
  // sodium_init() gives 1 when the library was already set up elsewhere, so 0 and 1 both count as
  // success. The result is kept: a failed start is not tried again.
  std::call_once(once, [] { ok = sodium_init() >= 0; });
  return ok;
}

QByteArray randomBytes(int count) {
  initialize();
  QByteArray bytes(count, Qt::Uninitialized);
  randombytes_buf(bytes.data(), static_cast<size_t>(count));
  return bytes;
}

QString randomAlphanumeric(int length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  initialize();
  QString text;
  text.reserve(length);
  // The array holds 62 characters and a NUL; subtracting 1 keeps the NUL from being drawn. A plain
  // remainder of a random number would favour some characters.
  for (int i = 0; i < length; ++i) text.append(QLatin1Char(kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)]));
  return text;
}

QByteArray sha256(const QByteArray& data) {
  initialize();
  QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
  return digest;
}

PasswordHashCost PasswordHashCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost PasswordHashCost::lowest() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::optional<QByteArray> hashPassword(const QByteArray& password, PasswordHashCost cost) {
  if (!initialize()) return std::nullopt;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()), cost.opsLimit,
                        cost.memLimit) != 0) {
    return std::nullopt;  // out of memory
  }
  // Copies up to the first NUL, so the unused end of the buffer is left out of the stored hash.
  return QByteArray(out);
}

bool verifyPassword(const QByteArray& hash, const QByteArray& password) {
  // The library's size includes the NUL, so a text that long cannot be one of its hashes.
  if (!initialize() || hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  const QByteArray terminated(hash.constData(), hash.size());  // QByteArray keeps a terminating NUL
  return crypto_pwhash_str_verify(terminated.constData(), password.constData(),
                                  static_cast<unsigned long long>(password.size())) == 0;
}

QByteArray base64UrlEncode(const QByteArray& data) {
  return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Empty text decodes to empty bytes, not to a failure. "AA" decodes to one zero byte; "AB" differs
// only in bits that byte does not use, and is refused because re-encoding gives "AA".
std::optional<QByteArray> base64UrlDecode(const QByteArray& text) {
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  auto result = QByteArray::fromBase64Encoding(
      text, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  // One encoding per value: re-encoding must give the same text (no stray low bits).
  if (base64UrlEncode(result.decoded) != text) return std::nullopt;
  return result.decoded;
}

}  // namespace auth::crypto
