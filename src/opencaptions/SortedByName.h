#pragma once

#include <QCollator>
#include <algorithm>
#include <vector>

namespace opencaptions {

// Puts the user's saved records (templates, caption areas) in name order as the user reads it:
// the locale's collation, case-insensitive, equal names keeping their order.
template <class RecordPtr>
void sortByName(std::vector<RecordPtr>& list) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(list.begin(), list.end(),
                   [&](const RecordPtr& a, const RecordPtr& b) { return collator.compare(a->name(), b->name()) < 0; });
}

}  // namespace opencaptions
