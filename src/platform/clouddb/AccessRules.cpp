#include "AccessRules.h"

namespace clouddb::rules {

namespace {

bool isOwnSubtree(const QString& root) {
  return root == QLatin1String("users") || root == QLatin1String("users_online") ||
         root == QLatin1String("files_open_mirror") || root == QLatin1String("debug_character_editing");
}

bool isFileSubtree(const QString& root) {
  return root == QLatin1String("files") || root == QLatin1String("files_new") || root == QLatin1String("transcripts");
}

bool isOsVersionPath(const Path& path, const QString& uid) {
  return path.size() >= 4 && path[0] == QLatin1String("stats") && path[1] == QLatin1String("os_version") &&
         path[3] == uid;
}

bool isExportCounter(const Path& path) {
  return path.size() == 3 && path[0] == QLatin1String("stats") && path[1] == QLatin1String("export_count");
}

bool ownsFile(const QString& file, const QString& uid, const Lookup& lookup) {
  const Value owner = lookup.value(Path{QStringLiteral("files"), file, QStringLiteral("owner")});
  return owner.isString() && owner.toString() == uid;
}

// The owner the batch gives `files/<file>`.
Value ownerAfter(const WriteBatch& batch, const QString& file) {
  const Path target{QStringLiteral("files"), file, QStringLiteral("owner")};
  Value result;
  for (const auto& [path, value] : batch) {
    if (isPrefixPath(path, target)) result = tree::get(value, target, static_cast<int>(path.size()));
  }
  return result;
}

}  // namespace

Error permissionDenied(const Path& path) {
  return Error(Error::Code::PermissionDenied,
               QStringLiteral("Permission denied at \"/%1\"").arg(pathText(path)));
}

Error checkRead(const Principal& principal, const Path& path, const Lookup& lookup) {
  if (principal.kind == Principal::Kind::Service) return Error();
  if (path.isEmpty()) return permissionDenied(path);
  if (path[0] == QLatin1String("status") || path[0] == QLatin1String(".info")) return Error();
  if (principal.kind != Principal::Kind::User || principal.uid.isEmpty()) return permissionDenied(path);
  const QString& uid = principal.uid;
  if (path.size() >= 2 && isOwnSubtree(path[0]) && path[1] == uid) return Error();
  if (isOsVersionPath(path, uid)) return Error();
  if (path.size() >= 2 && isFileSubtree(path[0])) {
    if (ownsFile(path[1], uid, lookup) || !lookup.exists(path)) return Error();
  }
  return permissionDenied(path);
}

Error checkCompareRead(const Principal& principal, const Path& path, const Lookup& lookup) {
  if (principal.kind == Principal::Kind::User && !principal.uid.isEmpty() && isExportCounter(path)) return Error();
  return checkRead(principal, path, lookup);
}

Error checkWrite(const Principal& principal, const WriteBatch& batch, const Lookup& lookup) {
  if (principal.kind == Principal::Kind::Service) return Error();
  for (const auto& [path, value] : batch) {
    if (principal.kind != Principal::Kind::User || principal.uid.isEmpty() || path.size() < 2) {
      return permissionDenied(path);
    }
    const QString& uid = principal.uid;
    if (isOwnSubtree(path[0])) {
      if (path[1] != uid) return permissionDenied(path);
      continue;
    }
    if (path[0] == QLatin1String("stats")) {
      if (isOsVersionPath(path, uid)) continue;
      if (isExportCounter(path)) {
        // Counters only grow.
        const Value before = lookup.value(path);
        if (!value.isInt() || !(before.isNull() || before.isInt())) return permissionDenied(path);
        if (value.toInt() <= before.toInt(0)) return permissionDenied(path);
        continue;
      }
      return permissionDenied(path);
    }
    if (isFileSubtree(path[0])) {
      const QString& file = path[1];
      if (ownsFile(file, uid, lookup)) continue;
      const Value after = ownerAfter(batch, file);
      if (!lookup.exists(Path{QStringLiteral("files"), file}) && after.isString() && after.toString() == uid) continue;
      return permissionDenied(path);
    }
    return permissionDenied(path);
  }
  return Error();
}

}  // namespace clouddb::rules
