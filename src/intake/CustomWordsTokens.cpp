/*
 * Models the custom-words field as a string with one placeholder character per word, next to a
 * list of the words, and writes those words back to the selected files. Edits keep the n-th
 * placeholder tied to the n-th word, with tokensBefore giving the index. tokenize only works out
 * replacements; apply then performs them strictly in order, as each position assumes the earlier
 * ones are done.
 */
#include "intake/CustomWordsTokens.h"

#include "model/QBFilePending.h"

#include <QCoreApplication>

#include <algorithm>

CustomWordsText::CustomWordsText(const QStringList& words) : text_(words.size(), kTokenCharacter), words_(words) {}

namespace {
// The pills in text_[0, position).
qsizetype tokensBefore(const QString& text, qsizetype position) {
  // `position` must lie within the text, as the iterator is not checked; callers clamp it first.
  return std::count(text.begin(), text.begin() + position, CustomWordsText::kTokenCharacter);
}
}  // namespace

void CustomWordsText::insertText(qsizetype position, const QString& typed) {
  position = std::clamp<qsizetype>(position, 0, text_.size());
  QString plain = typed;
  // A pasted placeholder would be a pill without a word and would shift the words of all pills
  // after it.
  plain.remove(kTokenCharacter);
  text_.insert(position, plain);
}

void CustomWordsText::remove(qsizetype position, qsizetype length) {
  position = std::clamp<qsizetype>(position, 0, text_.size());
  length = std::clamp<qsizetype>(length, 0, text_.size() - position);
  // Both counts must be taken before the text changes, since they find the words by the pills
  // still in it.
  const qsizetype firstToken = tokensBefore(text_, position);
  const qsizetype removedTokens = tokensBefore(text_, position + length) - firstToken;
  words_.remove(firstToken, removedTokens);
  text_.remove(position, length);
}

CustomWordsText::TokenizeResult CustomWordsText::tokenize(bool includingTrailingRun) const {
  const QString& s = text_;
  struct Run {
    qsizetype start;
    qsizetype length;
  };
  std::vector<Run> runs;
  qsizetype start = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char(',')) {
      runs.push_back({start, i - start + 1});
      start = i + 1;
    } else if (s[i] == kTokenCharacter) {
      // Text typed right before a pill is left as it is: it never closes into a run.
      start = i + 1;
    }
  }
  if (includingTrailingRun && start < s.size()) runs.push_back({start, s.size() - start});

  TokenizeResult result;
  if (runs.empty()) return result;
  // Grows with each accepted word, so typing "Ann, Ann," yields one pill. The comparison is
  // case-sensitive.
  QStringList existing = words_;
  qsizetype offset = 0;
  for (const Run& run : runs) {
    QString word = s.mid(run.start, run.length).trimmed();
    if (word.endsWith(QLatin1Char(','))) {
      word.chop(1);
      word = word.trimmed();
    }
    Replacement replacement{run.start + offset, run.length, {}};
    if (!word.isEmpty() && !existing.contains(word)) {
      replacement.word = word;
      existing << word;
    }
    const qsizetype replacedLength = replacement.word.isEmpty() ? 0 : 1;
    // For "Ann,Bob," the first run of 4 characters becomes 1 and the offset -3, so the second run
    // moves from 4 to 1 and the caret ends at 2.
    offset += replacedLength - run.length;
    result.caret = replacement.position + replacedLength;
    result.replacements.push_back(std::move(replacement));
  }
  return result;
}

CustomWordsText::TokenizeResult CustomWordsText::tokenizeIncludingTrailingRun(bool includingTrailingRun) {
  TokenizeResult result = tokenize(includingTrailingRun);
  apply(result.replacements);
  return result;
}

void CustomWordsText::apply(const std::vector<Replacement>& replacements) {
  for (const Replacement& r : replacements) {
    remove(r.position, r.length);
    if (r.word.isEmpty()) continue;
    const qsizetype position = std::clamp<qsizetype>(r.position, 0, text_.size());
    words_.insert(tokensBefore(text_, position), r.word);
    text_.insert(position, kTokenCharacter);
  }
}

namespace customwords {

CommandAction actionForCommand(Command command) {
  switch (command) {
    case Command::InsertNewline:
    case Command::InsertTab:
      return {true, true, true};
    case Command::Cancel:
      // Escape only ends editing; the end of editing still turns the typed text into words.
      return {false, true, true};
    case Command::Other:
      break;
  }
  return {};
}

void syncToSelectedFiles(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected,
                         const QStringList& fieldWords, QStringList& shown) {
  if (selected.isEmpty() || files.empty()) return;
  // A row outside the list drops the whole update, and `shown` stays as it was.
  if (*std::max_element(selected.begin(), selected.end()) >= static_cast<int>(files.size())) return;
  if (*std::min_element(selected.begin(), selected.end()) < 0) return;
  if (selected.size() == 1) {
    if (const QBFilePendingPtr& file = files[selected.first()]) file->setCustomWords(fieldWords);
  } else {
    for (int row : selected) {
      const QBFilePendingPtr& file = files[row];
      if (!file) continue;
      QStringList& words = file->customWords();
      // Words the field never showed survive. With A, B shown, B, C now in the field and A, X in
      // the file, the file ends up with X, B, C.
      for (const QString& word : shown)
        if (!fieldWords.contains(word)) words.removeAll(word);
      for (const QString& word : fieldWords)
        if (!words.contains(word)) words << word;
    }
  }
  // Must come last: the loop above needs the old value to tell which words were taken out.
  shown = fieldWords;
}

QString placeholderText() {
  return QCoreApplication::translate("PendingList", "Enter words, full names or phrases separated by commas");
}
QString toolTipText() {
  return QCoreApplication::translate("PendingList",
                                     "Improves transcription accuracy for names and unusual words in the file.");
}

}  // namespace customwords
