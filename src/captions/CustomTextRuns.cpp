#include "CustomTextRuns.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace customtext {

namespace {

// The elements of a list, or of an object whose every key is a non-negative integer, in order.
std::vector<clouddb::Value> listElements(const clouddb::Value& runs) {
  if (runs.isArray()) return runs.toArray();
  if (!runs.isObject()) return {};
  std::vector<std::pair<qint64, clouddb::Value>> indexed;
  for (const auto& [key, value] : runs.toObject()) {
    bool ok = false;
    const qint64 index = key.toLongLong(&ok);
    if (!ok || index < 0 || key.trimmed() != key) return {};
    indexed.emplace_back(index, value);
  }
  std::stable_sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<clouddb::Value> elements;
  elements.reserve(indexed.size());
  for (auto& entry : indexed) elements.push_back(std::move(entry.second));
  return elements;
}

}  // namespace

QBStyledText attributedCustomTextFromRuns(const clouddb::Value& runs) {
  QBStyledText styled;
  for (const clouddb::Value& run : listElements(runs)) {
    if (!run.isObject()) continue;
    const QString text = run.child(QStringLiteral("text")).toString();
    if (text.isEmpty()) continue;
    const bool bold = run.child(QStringLiteral("bold")).toBool();
    const bool italic = run.child(QStringLiteral("italic")).toBool();
    if (bold || italic) styled.runs.append(QBStyledTextRun{styled.text.size(), text.size(), bold, italic});
    styled.text += text;
  }
  return styled;
}

}  // namespace customtext
