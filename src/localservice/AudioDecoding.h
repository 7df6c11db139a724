#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace localservice {

// The first audio stream of the file at `path` as 16 kHz mono samples, channels averaged; nothing,
// with `*error` set to a message for the user, when it cannot be read. Safe on any thread.
std::optional<std::vector<float>> decodeToMono16k(const QString& path, QString* error);

}  // namespace localservice
