/*
 * Decides whether a principal may read or write paths in the database tree; an empty Error means
 * yes. `principalForIdToken` and `acceptedPrincipal` settle who is acting, and the check functions
 * then judge paths by their first segments, by the uid and by stored data seen through `Lookup`.
 * The service principal passes all checks, and what no rule allows is denied. Nothing is kept
 * between calls, and writes are judged against the data as it stood before the batch.
 */
#include "AccessRules.h"

#include <QDebug>

namespace clouddb::rules {

namespace {

constexpr int kMaxIdTokenBytes = 4096;
constexpr qint64 kNewAccountStatus = 10;

// Under these roots the second segment is a uid, and that user has the subtree to themselves.
bool isOwnSubtree(const QString& root) {
  return root == QLatin1String("users") || root == QLatin1String("users_online") ||
         root == QLatin1String("files_open_mirror") || root == QLatin1String("debug_character_editing");
}

bool isFileSubtree(const QString& root) {
  return root == QLatin1String("files") || root == QLatin1String("files_new") || root == QLatin1String("transcripts");
}

// Matches stats/os_version/<segment>/<uid> and whatever lies below it; the third segment is not
// checked.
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
    // When several entries cover the owner, the last one in the batch's order counts. For a write
    // to files/f the value is searched from segment 2 on, so {owner: uid} there is found just like
    // a direct write to files/f/owner.
    if (isPrefixPath(path, target)) result = tree::get(value, target, static_cast<int>(path.size()));
  }
  return result;
}

// The account status after the batch: a client leaves it as it is or, at sign-up, creates it at 10
// (not verified). Raising it is the service's alone.
Error checkStatus(const QString& uid, const WriteBatch& batch, const Lookup& lookup) {
  const Path status{QStringLiteral("users"), uid, QStringLiteral("status")};
  bool touched = false;
  Value after;
  for (const auto& [path, value] : batch) {
    if (isPrefixPath(path, status)) {
      touched = true;
      after = tree::get(value, status, static_cast<int>(path.size()));
    } else if (isPrefixPath(status, path)) {
      return permissionDenied(path);  // a status is a number, never a node with children
    }
  }
  if (!touched) return Error();
  const Value before = lookup.value(status);
  // Rewriting the same value is allowed, so a write of the whole users/<uid> node passes if it
  // carries the stored status along. Leaving the status out or altering it counts as a change.
  if (after == before) return Error();
  if (before.isNull() && after.isInt() && after.toInt() == kNewAccountStatus) return Error();
  return permissionDenied(status);
}

}  // namespace

// Accepts exactly 28 ASCII letters or digits. The explicit ranges exclude accented letters and
// also the slash, so a uid stays a single path segment.
bool isUidForm(const QString& uid) {
  if (uid.size() != 28) return false;
  for (const QChar c : uid) {
    const char16_t u = c.unicode();
    if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))) return false;
  }
  return true;
}

// Each kind of failure ends as no user instead of an error, so the caller keeps the access an
// anonymous reader has.
Principal principalForIdToken(const IdTokenVerifier& verifier, const QByteArray& token) {
  if (token.isEmpty()) return Principal::noUser();
  if (!verifier) {
    qWarning() << "clouddb: this store checks no ID tokens; acting as no user";
    return Principal::noUser();
  }
  // Checked before the verifier runs, so it is not handed more than 4096 bytes.
  if (token.size() > kMaxIdTokenBytes) {
    qWarning() << "clouddb: an ID token of" << token.size() << "bytes was refused; acting as no user";
    return Principal::noUser();
  }
  const std::optional<QString> uid = verifier(token);
  if (!uid || !isUidForm(*uid)) {
    qWarning() << "clouddb: an ID token was refused; acting as no user";
    return Principal::noUser();
  }
  return Principal::user(*uid);
}

Principal acceptedPrincipal(const IdTokenVerifier& verifier, const Principal& principal) {
  // Where tokens can be verified, a bare claim to be a user is not enough. Without a verifier the
  // principal passes unchanged.
  if (verifier && principal.kind == Principal::Kind::User) {
    qWarning() << "clouddb: this store acts for a user only on an ID token; acting as no user";
    return Principal::noUser();
  }
  return principal;
}

Error permissionDenied(const Path& path) {
  return Error(Error::Code::PermissionDenied,
               QStringLiteral("Permission denied at \"/%1\"").arg(pathText(path)));
}

Error checkRead(const Principal& principal, const Path& path, const Lookup& lookup) {
  if (principal.kind == Principal::Kind::Service) return Error();
  if (path.isEmpty()) return permissionDenied(path);
  // This is the top-level status node, readable without signing in, not the account status under
  // users/<uid>.
  if (path[0] == QLatin1String("status") || path[0] == QLatin1String(".info")) return Error();
  if (principal.kind != Principal::Kind::User || principal.uid.isEmpty()) return permissionDenied(path);
  const QString& uid = principal.uid;
  if (path.size() >= 2 && isOwnSubtree(path[0]) && path[1] == uid) return Error();
  if (isOsVersionPath(path, uid)) return Error();
  if (path.size() >= 2 && isFileSubtree(path[0])) {
    // Besides the owner, a signed-in user may read a path that holds nothing, so looking for a
    // file before creating it is not refused.
    if (ownsFile(path[1], uid, lookup) || !lookup.exists(path)) return Error();
  }
  return permissionDenied(path);
}

// Raising a counter by comparing needs its current value, so a signed-in user may read an export
// counter here, while `checkRead` denies it.
Error checkCompareRead(const Principal& principal, const Path& path, const Lookup& lookup) {
  if (principal.kind == Principal::Kind::User && !principal.uid.isEmpty() && isExportCounter(path)) return Error();
  return checkRead(principal, path, lookup);
}

// One refused entry refuses the whole batch. Paths shorter than two segments are denied, which
// rules out replacing a root such as /users in one write.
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
        // A missing counter counts as 0, so its first value must be at least 1; a stored 5 accepts
        // 6 or 9 but not 5.
        if (value.toInt() <= before.toInt(0)) return permissionDenied(path);
        continue;
      }
      return permissionDenied(path);
    }
    if (isFileSubtree(path[0])) {
      const QString& file = path[1];
      if (ownsFile(file, uid, lookup)) continue;
      const Value after = ownerAfter(batch, file);
      // A new file may be claimed by a batch that names this user as owner. `ownerAfter` scans the
      // whole batch, so the transcripts entry may come before the files entry. A file that exists
      // without an owner cannot be claimed this way.
      if (!lookup.exists(Path{QStringLiteral("files"), file}) && after.isString() && after.toString() == uid) continue;
      return permissionDenied(path);
    }
    return permissionDenied(path);
  }
  // Runs after the loop because the own-subtree rule above lets a user write anything under
  // users/<uid>, the status included.
  if (principal.kind == Principal::Kind::User) return checkStatus(principal.uid, batch, lookup);
  return Error();
}

}  // namespace clouddb::rules
