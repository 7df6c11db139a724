#pragma once

#include "platform/clouddb/Database.h"

#include <memory>

// The handle the shared records keep for a node of the metadata tree (QBFile::fileMetadataRef and
// friends): a database reference the model can hold without knowing the client.
class DatabaseReference : public clouddb::Reference {
 public:
  DatabaseReference() = default;
  explicit DatabaseReference(const clouddb::Reference& reference) : clouddb::Reference(reference) {}
};

inline std::shared_ptr<DatabaseReference> makeDatabaseReference(const clouddb::Reference& reference) {
  return std::make_shared<DatabaseReference>(reference);
}
