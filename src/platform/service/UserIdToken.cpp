/*
 * Reorders a user id into the form some requests carry, and back again. Both directions pick their
 * rule by length; the UUID rule shares its tables between them, while the uid rule is written out
 * in each function, so those two must change together.
 */
#include "UserIdToken.h"

#include <QStringList>

namespace service {

namespace {

constexpr int kUidLength = 28;
constexpr int kUidPiece = 7;
constexpr int kUuidLength = 36;
// The 36 characters of a UUID text less its four dashes.
constexpr int kScrambledUuidLength = 32;
// The lengths of a UUID text's groups, g0 to g4.
constexpr int kGroupLengths[5] = {8, 4, 4, 4, 12};
// The order in which the scrambled form holds them.
constexpr int kGroupOrder[5] = {3, 1, 4, 0, 2};

}  // namespace

QString scrambleUserUUID(const QString& userId) {
  if (userId.size() == kUidLength) {
    const auto piece = [&](int i) { return userId.mid(i * kUidPiece, kUidPiece); };
    return piece(2) + piece(0) + piece(3) + piece(1);
  }
  if (userId.size() == kUuidLength) {
    const QStringList groups = userId.split(QLatin1Char('-'));
    bool wellFormed = groups.size() == 5;
    for (int i = 0; wellFormed && i < 5; ++i) wellFormed = groups[i].size() == kGroupLengths[i];
    if (wellFormed) {
      QString out;
      for (const int g : kGroupOrder) out += groups[g];
      return out;
    }
  }
  // This text has 22 characters, a length unscrambleUserUUID refuses, so it cannot come back as an
  // id.
  return QString::fromLatin1(kUnknownUserIdFormat);
}

std::optional<QString> unscrambleUserUUID(const QString& token) {
  if (token.size() == kUidLength) {
    // The token holds p2 p0 p3 p1.
    const auto piece = [&](int i) { return token.mid(i * kUidPiece, kUidPiece); };
    return piece(1) + piece(3) + piece(0) + piece(2);
  }
  if (token.size() == kScrambledUuidLength) {
    QString groups[5];
    int at = 0;
    for (const int g : kGroupOrder) {
      // Following kGroupOrder, g3 is read from position 0, g1 from 4, g4 from 8, g0 from 20 and g2
      // from 28, ending at 32.
      groups[g] = token.mid(at, kGroupLengths[g]);
      at += kGroupLengths[g];
    }
    return QStringList(std::begin(groups), std::end(groups)).join(QLatin1Char('-'));
  }
  return std::nullopt;
}

}  // namespace service
