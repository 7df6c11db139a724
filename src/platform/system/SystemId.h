#pragma once

#include <QString>

#include <optional>

class UserDefaults;

// The computer's identity for presence entries. It is derived for this application only: the
// first 32 hexadecimal digits (upper case) of HMAC-SHA256 keyed by the machine id over a fixed
// application string, so the raw machine id never leaves the computer. Where no machine id can
// be read, a UUID is generated once and kept in the settings. Never empty; stable across runs.
namespace SystemId {

// From NIVORA_SYSTEM_ID when it holds an id of the derived form (32 upper-case hexadecimal
// digits), so several processes of one computer can act as different computers (tests, a second
// window on a shared store); else from the standard machine-id files and the standard settings.
QString systemId();

// The derivation, with its inputs given (tests).
QString derive(const QByteArray& machineId);
QString systemId(const QStringList& machineIdFiles, UserDefaults& defaults);
// An override's value when it has the derived form; nothing otherwise (empty, or any other text,
// which must not become a key of the presence entries).
std::optional<QString> overridden(const QString& value);
inline constexpr const char* kOverrideVariable = "NIVORA_SYSTEM_ID";

inline constexpr const char* kFallbackKey = "QBSystemIdFallback";

}  // namespace SystemId
