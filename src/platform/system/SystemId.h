#pragma once

#include <QString>

class UserDefaults;

// The computer's identity for presence entries. It is derived for this application only: the
// first 32 hexadecimal digits (upper case) of HMAC-SHA256 keyed by the machine id over a fixed
// application string, so the raw machine id never leaves the computer. Where no machine id can
// be read, a UUID is generated once and kept in the settings. Never empty; stable across runs.
namespace SystemId {

QString systemId();  // from the standard machine-id files and the standard settings

// The derivation, with its inputs given (tests).
QString derive(const QByteArray& machineId);
QString systemId(const QStringList& machineIdFiles, UserDefaults& defaults);

inline constexpr const char* kFallbackKey = "QBSystemIdFallback";

}  // namespace SystemId
