#pragma once

#include "Store.h"

#include <functional>

namespace clouddb::rules {

// The store as it is before the change being checked: the value at a path, and whether a node
// exists there (cheaper than reading a large subtree).
struct Lookup {
  std::function<Value(const Path&)> value;
  std::function<bool(const Path&)> exists;
};

// Who may read and write what. Every store checks each read, listen and write with these.
//  - Anyone may read `status` and `.info/*`.
//  - A user reads and writes `users/<uid>`, `users_online/<uid>`, `files_open_mirror/<uid>`,
//    `debug_character_editing/<uid>` and `stats/os_version/*/<uid>`, and may raise the counters
//    `stats/export_count/*`.
//  - `files/<f>`, `files_new/<f>` and `transcripts/<f>`: a user reads them when the node is absent
//    or `files/<f>/owner` is that user, and writes them when that user owns the file, or, in the
//    update that creates the file, when `files/<f>` is absent and the update sets its owner to
//    that user.
//  - A user's write leaves `users/<uid>/status` as it was, or creates it at 10.
//  - The service role is not bound by the rules.
Error checkRead(const Principal& principal, const Path& path, const Lookup& lookup);
Error checkWrite(const Principal& principal, const WriteBatch& batch, const Lookup& lookup);
// A transaction's attempt may learn the current value when it could read the node or raise it.
Error checkCompareRead(const Principal& principal, const Path& path, const Lookup& lookup);

Error permissionDenied(const Path& path);

// Uids are 28 characters of [A-Za-z0-9].
bool isUidForm(const QString& uid);

// Whom a connection acts for when a client hands it `token`: the uid the verifier finds in it when
// the token is at most 4 KiB and the uid has the form of ours, else no user (logged without the
// token).
Principal principalForIdToken(const IdTokenVerifier& verifier, const QByteArray& token);
// A principal given directly: a store that checks tokens takes a user only through a token (the
// service role and no user stay available).
Principal acceptedPrincipal(const IdTokenVerifier& verifier, const Principal& principal);

}  // namespace clouddb::rules
