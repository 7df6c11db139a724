#pragma once

#include <QString>
#include <optional>

namespace service {

// The user-id form some service requests carry instead of the plain id. A 28-character uid, cut
// into four pieces of 7 (p0-p3), becomes p2 p0 p3 p1; a 36-character UUID text, split at its
// dashes into g0-g4, becomes g3 g1 g4 g0 g2 (32 characters). Anything else gives
// "unknown_user_id_format". The service undoes it with `unscrambleUserUUID`.
QString scrambleUserUUID(const QString& userId);

// The id back from its scrambled form (28 characters: a uid; 32: the dashed UUID text); nothing for
// any other length.
std::optional<QString> unscrambleUserUUID(const QString& token);

inline constexpr char kUnknownUserIdFormat[] = "unknown_user_id_format";

}  // namespace service
