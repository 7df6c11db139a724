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
//  - The service role is not bound by the rules.
Error checkRead(const Principal& principal, const Path& path, const Lookup& lookup);
Error checkWrite(const Principal& principal, const WriteBatch& batch, const Lookup& lookup);
// A transaction's attempt may learn the current value when it could read the node or raise it.
Error checkCompareRead(const Principal& principal, const Path& path, const Lookup& lookup);

Error permissionDenied(const Path& path);

}  // namespace clouddb::rules
