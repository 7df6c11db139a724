/*
 * Settles what the application needs to know at start: whether the home path allows an offline
 * cache, which kept sessions survive the permission repair, where the window goes, and what the
 * screen size, highlight colour and kernel release mean. Apart from makeDataFolderPrivate(), which
 * works on files, and currentOSVersion(), which asks the system, the functions compute from their
 * arguments alone. Unusable text leads to an empty optional, a default frame or a version of
 * zeros.
 */
#include "LaunchRules.h"

#include "platform/auth/AccountRules.h"
#include "platform/service/ServiceLauncher.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <cmath>

namespace LaunchRules {

bool offlinePersistenceEnabled(const QString& homePath) {
  // Path components as the file system sees them: the root is the first component, repeated and
  // trailing separators count for nothing.
  if (!homePath.startsWith(QLatin1Char('/'))) return false;
  const QStringList parts = homePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (parts.isEmpty()) return false;
  // "//home//ann/" splits into home and ann and passes; "/var/home/ann" fails because its first
  // part is var.
  return parts.first() == QLatin1String("home") || parts.first() == QLatin1String("Users");
}

PrivateFiles::TreeRepair makeDataFolderPrivate(const QString& dataFolder, const QStringList& sessionFolders) {
  // The repair has to come first: it closes the modes, so afterwards `wereOpen` is the record of
  // which files others could read.
  PrivateFiles::TreeRepair repair =
      PrivateFiles::makeTreePrivate(dataFolder, {service::ServiceLauncher::serviceFolder(dataFolder)});
  for (const QString& folder : sessionFolders) {
    const auth::KeptSessionFile kept(folder);
    if (repair.wereOpen.contains(QDir::cleanPath(kept.path()))) kept.remove();
  }
  return repair;
}

QString windowFrameString(const QRect& frame) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> parseWindowFrame(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      R"(^\s*\{\s*\{\s*([-+]?\d+(?:\.\d+)?)\s*,\s*([-+]?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*([-+]?\d+(?:\.\d+)?)\s*,\s*([-+]?\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  // No screen arrangement comes near this; larger values are damage, not a window.
  constexpr double kLimit = 1'000'000.0;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const double value = match.captured(i + 1).toDouble(&ok);
    // The range check precedes the cast to int, which could otherwise overflow. Halves round away
    // from zero, so "10.5" becomes 11 and "-10.5" becomes -11. Negative sizes pass here and are
    // turned down by restoredWindowFrame().
    if (!ok || !std::isfinite(value) || std::abs(value) > kLimit) return std::nullopt;
    values[i] = int(std::lround(value));
  }
  return QRect(values[0], values[1], values[2], values[3]);
}

QRect restoredWindowFrame(const std::optional<QString>& stored, const QRect& defaultFrame,
                          const QList<QRect>& screenAvailableGeometries) {
  if (!stored) return defaultFrame;
  const std::optional<QRect> frame = parseWindowFrame(*stored);
  if (!frame || frame->width() <= 0 || frame->height() <= 0) return defaultFrame;
  for (const QRect& screen : screenAvailableGeometries) {
    // One shared pixel is enough, and the frame comes back unmoved. With a single 1920 by 1080
    // screen at the origin, a frame starting at x 2000 falls through to the default, as does any
    // frame when the list is empty.
    if (screen.intersects(*frame)) return *frame;
  }
  return defaultFrame;
}

bool screenTooSmall(const std::optional<QSize>& screenSize) {
  if (!screenSize) return true;
  return screenSize->width() < kMinimumScreenWidth || screenSize->height() < kMinimumScreenHeight;
}

std::optional<RGBA> parseHighlightColor(const QString& text) {
  const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // This count also keeps the loop below inside `values`; with three parts, alpha stays at the
  // preset 1.
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  double values[4] = {0, 0, 0, 1};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool ok = false;
    values[i] = parts[i].toDouble(&ok);
    if (!ok || !std::isfinite(values[i]) || values[i] < 0.0 || values[i] > 1.0) return std::nullopt;
  }
  return RGBA{values[0], values[1], values[2], values[3]};
}

OSVersion osVersionFromKernelRelease(const QString& release) {
  static const QRegularExpression leading(QStringLiteral(R"(^(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
  OSVersion version;
  const QRegularExpressionMatch match = leading.match(release.trimmed());
  if (!match.hasMatch()) return version;
  auto number = [&](int group) -> qint64 {
    bool ok = false;
    const qint64 value = match.captured(group).toLongLong(&ok);
    // A missing group captures empty text, which fails to convert, so "6-rc1" gives 6.0.0. A
    // number too big for qint64 also becomes 0.
    return ok ? value : 0;
  };
  version.majorVersion = number(1);
  version.minorVersion = number(2);
  version.patchVersion = number(3);
  return version;
}

OSVersion currentOSVersion() { return osVersionFromKernelRelease(QSysInfo::kernelVersion()); }

}  // namespace LaunchRules
