/*
 * Converts styled custom text to and from its stored form, a list of runs that each hold a text
 * and optional bold and italic flags. Reading skips unusable runs; writing fills gaps and trims
 * overlaps, so the stored runs join up to exactly the whole text.
 */
#include "CustomTextRuns.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace customtext {

namespace {

const QString kText = QStringLiteral("text");
const QString kBold = QStringLiteral("bold");
const QString kItalic = QStringLiteral("italic");

// The elements of a list, or of an object whose every key is a non-negative integer, in order.
std::vector<clouddb::Value> listElements(const clouddb::Value& runs) {
  if (runs.isArray()) return runs.toArray();
  if (!runs.isObject()) return {};
  std::vector<std::pair<qint64, clouddb::Value>> indexed;
  for (const auto& [key, value] : runs.toObject()) {
    bool ok = false;
    const qint64 index = key.toLongLong(&ok);
    // One unfit key makes the whole object count as no list. toLongLong ignores surrounding
    // spaces, so a key like " 1" is caught by the comparison with its trimmed form.
    if (!ok || index < 0 || key.trimmed() != key) return {};
    indexed.emplace_back(index, value);
  }
  // Sorted by number, so "10" comes after "2".
  std::stable_sort(indexed.begin(), indexed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<clouddb::Value> elements;
  elements.reserve(indexed.size());
  for (auto& entry : indexed) elements.push_back(std::move(entry.second));
  return elements;
}

// Only flags that are true are written; a plain run holds just its text.
clouddb::Value storedRun(const QString& text, bool bold, bool italic) {
  clouddb::Value::Object run{{kText, clouddb::Value(text)}};
  if (bold) run.emplace(kBold, clouddb::Value(true));
  if (italic) run.emplace(kItalic, clouddb::Value(true));
  return clouddb::Value(std::move(run));
}

}  // namespace

QBStyledText attributedCustomTextFromRuns(const clouddb::Value& runs) {
  QBStyledText styled;
  for (const clouddb::Value& run : listElements(runs)) {
    if (!run.isObject()) continue;
    const QString text = run.child(kText).toString();
    if (text.isEmpty()) continue;
    // The start is the length collected so far, so this comes before the text grows: "ab" and "cd"
    // start at 0 and 2.
    styled.runs.append(QBStyledTextRun{styled.text.size(), text.size(), run.child(kBold).toBool(), run.child(kItalic).toBool()});
    styled.text += text;
  }
  return styled;
}

clouddb::Value customTextRunsFromAttributedString(const QBStyledText& text) {
  clouddb::Value::Array stored;
  const qsizetype length = text.text.size();
  QList<QBStyledTextRun> runs = text.runs;
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  qsizetype at = 0;
  for (const QBStyledTextRun& run : runs) {
    // Clamping to at gives overlapped characters to the earlier run. In "abcdef", bold 0 to 3 and
    // italic 2 to 5 store "abc" bold, "de" italic and "f" plain.
    const qsizetype start = std::clamp<qsizetype>(run.start, at, length);
    const qsizetype end = std::clamp<qsizetype>(run.start + std::max<qsizetype>(run.length, 0), start, length);
    if (end == start) continue;
    if (start > at) stored.push_back(storedRun(text.text.mid(at, start - at), false, false));
    stored.push_back(storedRun(text.text.mid(start, end - start), run.bold, run.italic));
    at = end;
  }
  if (at < length) stored.push_back(storedRun(text.text.mid(at), false, false));
  return clouddb::Value(std::move(stored));
}

QBStyledText unstyledAttributedCustomText(const QString& text) {
  if (text.isEmpty()) return QBStyledText();
  return QBStyledText(text, {QBStyledTextRun{0, text.size(), false, false}});
}

}  // namespace customtext
