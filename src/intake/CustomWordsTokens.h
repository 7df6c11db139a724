#pragma once

#include "model/QBModelFwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The custom-words field as text: each pill is one U+FFFC character carrying its word; typed text
// sits between pills until a comma (or the end of editing) turns it into pills. The widget keeps
// its document in step by applying the same replacements to its text storage.
class CustomWordsText {
 public:
  static constexpr QChar kTokenCharacter = QChar(0xFFFC);

  CustomWordsText() = default;
  // One pill per word, in order.
  explicit CustomWordsText(const QStringList& words);

  const QString& text() const { return text_; }
  // The words of the pills, in text order (typed text does not count).
  QStringList words() const { return words_; }

  // Typing and pasting: inserts plain text at `position` (a pill cannot be typed).
  void insertText(qsizetype position, const QString& typed);
  // Removes characters, pills included.
  void remove(qsizetype position, qsizetype length);

  // One replacement of a run: at `position` of the text as it is when the replacement is applied
  // (the earlier ones already applied), `length` characters become a pill of `word`, or nothing
  // when `word` is empty.
  struct Replacement {
    qsizetype position = 0;
    qsizetype length = 0;
    QString word;
  };
  struct TokenizeResult {
    std::vector<Replacement> replacements;  // empty: nothing changes
    qsizetype caret = -1;                   // after the last replacement; -1 when nothing changed
  };
  // Which runs become pills: a comma closes a run (the comma with it), a pill moves the start past
  // it without closing one, and with `includingTrailingRun` the rest is a run too. A run is
  // trimmed (and its final comma dropped); an empty one or a word already in the field disappears.
  TokenizeResult tokenize(bool includingTrailingRun) const;
  // tokenize() applied to this text.
  TokenizeResult tokenizeIncludingTrailingRun(bool includingTrailingRun);
  void apply(const std::vector<Replacement>& replacements);

 private:
  QString text_;
  QStringList words_;  // one per kTokenCharacter in text_, in order
};

namespace customwords {

// What the field does with a command while it edits.
enum class Command { InsertNewline, InsertTab, Cancel, Other };
struct CommandAction {
  bool tokenize = false;  // with the trailing run
  bool resetFocus = false;
  bool handled = false;
};
CommandAction actionForCommand(Command command);

// The field's words written back to the selected files (one: replaced; several: the shown words
// the field lost removed, the new ones appended). Nothing for no selection or a stale one.
// `shown` becomes the field's words.
void syncToSelectedFiles(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected,
                         const QStringList& fieldWords, QStringList& shown);

QString placeholderText();  // "Enter words, full names or phrases separated by commas"
QString toolTipText();      // "Improves transcription accuracy for names and unusual words in the file."

}  // namespace customwords
