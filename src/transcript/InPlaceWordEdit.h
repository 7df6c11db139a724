#pragma once

#include "state/StateTypes.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

class AppState;
class EditableTextView;
class WordEditCommit;
class WordEditingHost;

// A word edit in the words row of the transcript: opens on the selected words, lets the user type
// between the row's two character locks, keeps the edited tokens in step with every accepted
// change, and on commit hands them to the writing steps; a cancel puts the words back. The edit's
// state lives in the shared state's word-edit fields; everything else is reached through the host.
class InPlaceWordEdit : public QObject {
  Q_OBJECT

 public:
  InPlaceWordEdit(AppState& ad, WordEditingHost& host, WordEditCommit& commit, QObject* parent = nullptr);

  // mode: 0 selects the edited text (a character replaces it), 1 deletes its last character,
  // -1 its first (WordEditingController's modes).
  void editWordsStartWithMode(qint64 mode, const QString& character);
  // One accepted change of the edited row's text, before the text changes.
  bool willEditText(qint64 location, qint64 length, const QString& replacement);
  void editWordsFinishWithResumePlayback(bool resumePlayback);
  void editWordsCancel();
  bool finishEditingIfNecessary();
  // Types `text` into the open edit at the caret, through the row's change rules.
  void insertStringIntoTextView(const QString& text);
  // Writes the edit log as one string to a new child of the signed-in user's node of the edit logs.
  void uploadDebugCharacterEditing();

 private:
  void appendLog(const QString& text);
  // Each of these appends `line` only while an edit is open, then cancels.
  void cancelWithLog(const QString& line);
  void closeEditingControls(EditableTextView* view, const char* method);
  void queueViewClosed();
  void typeIntoSpanAtStart(EditableTextView& view, qint64 mode, const QString& character, qint64 spanStart,
                           qint64 spanLength);
  void buildEditedTokens(const WordList& selected);
  void seekThenResume(qint64 ms, bool resumePlayback);

  AppState& ad_;
  WordEditingHost& host_;
  WordEditCommit& commit_;
};
