/*
 * Hands out one board per name, made on first request and kept until exit, so callers share its
 * contents.
 */
#include "InternalPasteboard.h"

#include <map>
#include <memory>

InternalPasteboard& InternalPasteboard::withName(const QString& name) {
  static std::map<QString, std::unique_ptr<InternalPasteboard>> boards;
  auto it = boards.find(name);
  if (it == boards.end()) {
    it = boards.emplace(name, std::unique_ptr<InternalPasteboard>(new InternalPasteboard(name))).first;
  }
  return *it->second;
}
