/*
 * Stands in for the editing panel's word commands so that a test can check what the controller
 * asked for. The queries return a selection set by the test, look at the file's language or give
 * fixed permissive answers. The commands write one line each to a shared log, in call order. The
 * paragraph commands also change the word, so later reads of it see the break.
 */
#pragma once

#include "model/QBFile.h"
#include "model/QBWord.h"
#include "transcript/EditingPanelController.h"

#include <QStringList>
#include <QVariant>

// Records each command as "name(words|argument)".
class RecordingCommands : public EditingPanelCommands {
 public:
  WordList getSelectedWords() const override { return selection; }
  bool wordsContainOverriddenWord(const WordList&) const override { return false; }
  bool canLowercaseWords(const WordList&) const override { return true; }
  bool canUppercaseFirstWords(const WordList&) const override { return true; }
  bool canUppercaseAllWords(const WordList&) const override { return true; }
  bool canDeletePunctuation(const WordList&) const override { return true; }
  // A prefix test, so regional codes count too: "en-US" and "en-GB" are English, "es" is not.
  bool fileIsEnglish(const QBFilePtr& file) const override { return file->language().startsWith("en"); }

  void editWordsStartWithMode(qint64 mode, const QString& c) override {
    // A null string is logged as the word null, which keeps it apart from an empty one; mode 0
    // without a character gives "editWordsStartWithMode(0|null)".
    log << QStringLiteral("editWordsStartWithMode(%1|%2)").arg(mode).arg(c.isNull() ? "null" : c);
  }
  void editWordsFinishWithResumePlayback(bool resume) override {
    // The flag becomes a number here, 1 or 0, while flags that pass through record() come out as
    // true or false.
    log << QStringLiteral("editWordsFinishWithResumePlayback(%1)").arg(resume);
  }
  void editWordsToLowercase(const WordList& w, bool reload) override { record("editWordsToLowercase", w, reload); }
  void editWordsToUppercaseFirst(const WordList& w, bool reload, bool rest) override {
    record("editWordsToUppercaseFirst", w, QStringLiteral("%1,%2").arg(QVariant(reload).toString(), QVariant(rest).toString()));
  }
  void editWordsToUppercaseAll(const WordList& w, bool reload) override { record("editWordsToUppercaseAll", w, reload); }
  // The quotes make a blank separator visible: joining a and b with a space logs "joinWords(a b|'
  // ')".
  void joinWords(const WordList& w, const QString& s) override { record("joinWords", w, "'" + s + "'"); }
  void deletePunctuationForWords(const WordList& w) override { record("deletePunctuationForWords", w); }
  void deleteWords(const WordList& w) override { record("deleteWords", w); }
  void editWords(const WordList& w, const QString& p) override { record("editWords", w, p); }
  void wrapWordsInQuestionMarks(const WordList& w) override { record("wrapWordsInQuestionMarks", w); }
  void wrapWordsInExclamationMarks(const WordList& w) override { record("wrapWordsInExclamationMarks", w); }
  void wrapWordsInSingleQuotes(const WordList& w) override { record("wrapWordsInSingleQuotes", w); }
  void wrapWordsInDoubleQuotes(const WordList& w) override { record("wrapWordsInDoubleQuotes", w); }
  void wrapWordsInParentheses(const WordList& w) override { record("wrapWordsInParentheses", w); }
  void wrapWordsInSquareBrackets(const WordList& w) override { record("wrapWordsInSquareBrackets", w); }
  void addNewParagraphForWord(const QBWordPtr& w) override {
    record("addNewParagraphForWord", {w});
    w->setNewParagraph(true);
  }
  void deleteParagraphForWord(const QBWordPtr& w) override {
    record("deleteParagraphForWord", {w});
    w->setNewParagraph(false);
  }
  void resumePlayback() override { log << QStringLiteral("resumePlayback"); }

  WordList selection;
  QStringList log;

 private:
  void record(const char* name, const WordList& words, const QVariant& argument = {}) {
    QStringList names;
    for (const QBWordPtr& w : words) names << w->name();
    QString line = QStringLiteral("%1(%2").arg(QLatin1String(name), names.join(' '));
    // The default argument is an invalid QVariant and leaves out the bar; an empty string is a
    // valid one and keeps it.
    if (argument.isValid()) line += "|" + argument.toString();
    log << line + ")";
  }
};
