#pragma once

#include <QString>
#include <optional>
#include <vector>

// The first audio stream of the local file at `path` as 16 kHz mono float samples (channels
// averaged), the form speech recognisers take; nothing, with `*error` set to a message for the
// user, when it cannot be read. Safe on any thread.
std::optional<std::vector<float>> decodeSpeechAudio(const QString& path, QString* error);
