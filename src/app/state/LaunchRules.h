#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/system/PrivateFiles.h"

// Decisions made while the application starts, kept apart from the window so they can be tested
// with their inputs given.
namespace LaunchRules {

// The database client keeps an offline cache only for an ordinary user's home folder: the second
// component of the home path (after the root "/") is exactly "home" or "Users". Anything else
// ("/", "/root", "/var/lib/x", a relative path) keeps the cache off.
bool offlinePersistenceEnabled(const QString& homePath);
inline constexpr qint64 kOfflineCacheSizeBytes = 100'000'000;

// Brings the data folder to the private modes (folders 0700, files 0600) once at start, before
// anything is written into it; the service's own folder is left to the service, which does the
// same when it starts. A kept session in one of `sessionFolders` that others could read is removed:
// the user signs in again rather than the application trusting a secret that may have been copied.
PrivateFiles::TreeRepair makeDataFolderPrivate(const QString& dataFolder, const QStringList& sessionFolders);

// The stored window frame, "{{x, y}, {w, h}}" in device-independent pixels, origin top left.
QString windowFrameString(const QRect& frame);
// Parses that text; nothing when it does not parse or a value is out of range.
std::optional<QRect> parseWindowFrame(const QString& text);
// The frame to give the main window at launch: the stored one when it parses, has a non-empty size
// and meets the available geometry of at least one screen; otherwise `defaultFrame`.
QRect restoredWindowFrame(const std::optional<QString>& stored, const QRect& defaultFrame,
                          const QList<QRect>& screenAvailableGeometries);

// The window's screen, in device-independent pixels; none counts as too small.
inline constexpr int kMinimumScreenWidth = 1440;
inline constexpr int kMinimumScreenHeight = 900;
bool screenTooSmall(const std::optional<QSize>& screenSize);
inline constexpr int kResolutionWarningDelayMs = 500;

// The registered text-selection colour, "r g b" with components from 0 to 1 (a fourth, alpha,
// may follow); nothing for any other text.
struct RGBA {
  double red = 0, green = 0, blue = 0, alpha = 1;
};
std::optional<RGBA> parseHighlightColor(const QString& text);

struct OSVersion {
  qint64 majorVersion = 0;
  qint64 minorVersion = 0;
  qint64 patchVersion = 0;
  friend bool operator==(const OSVersion&, const OSVersion&) = default;
};
// The first three numbers of a kernel release ("6.1.0-18-amd64" -> 6.1.0); missing parts are 0.
OSVersion osVersionFromKernelRelease(const QString& release);
OSVersion currentOSVersion();

}  // namespace LaunchRules
