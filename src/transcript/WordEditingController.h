#pragma once

#include "app/state/StateTypes.h"
#include "transcript/WordAttributes.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppState;
class UndoManager;
class PlaybackController;
class InPlaceWordEdit;
class WordBoundaryCommands;
class WordCaseCommands;
class WordDeleteCommands;
class WordEditCommit;
class WordEditingHost;
class WordPunctuationCommands;
class WordAttributeCommands;
class WordRemovals;
class WordRecordStore;
class CustomWordsController;

// Word editing of the open transcript: the typed edit of the selected words, case, punctuation,
// joins, wraps, deletion, paragraphs and word attributes. Every operation saves at once and
// registers its inverse with the undo manager.
class WordEditingController : public QObject {
  Q_OBJECT

 public:
  enum EditWordMode : qint64 {
    kQBEditWordDeleteFirst = -1,
    kQBEditWordSelectAll = 0,
    kQBEditWordDeleteLast = 1,
  };

  WordEditingController(AppState& ad, UndoManager& undoManager, PlaybackController& playback,
                        QObject* parent = nullptr);
  ~WordEditingController() override;

  // The application around an in-place edit and the steps that write its words. Until it is set
  // no edit opens.
  void setEditHost(WordEditingHost& host, WordEditCommit& commit);
  InPlaceWordEdit* inPlaceEdit() const { return inPlace_.get(); }
  // The open file's stamp, which every word command calls once after writing.
  void setUpdateCurrentFileTimestamp(std::function<void()> stamp) { updateCurrentFileTimestamp_ = std::move(stamp); }
  // The case commands (null until the host is set): the other word commands fix the capital of
  // the word after their edit through them.
  WordCaseCommands* caseCommands() const { return caseCommands_.get(); }

  void editWordsStartWithMode(qint64 mode, const QString& character = QString());
  // One change of the edited row's text, before it is applied; false refuses it.
  bool willEditText(qint64 location, qint64 length, const QString& replacement);
  void editWordsFinishWithResumePlayback(bool resumePlayback);
  void editWordsCancel();
  // Commits an open edit without resuming playback; tells whether one was open.
  bool finishEditingIfNecessary();
  // Types `text` into the open edit at its caret, as the keyboard would (a custom word).
  void insertStringIntoTextView(const QString& text);
  // Replaces `oldWords` (consecutive words of the open file) by `text`, split into words with the
  // file language's typography, and applies them as one undoable edit. Nothing without words.
  void editWordsToNewString(const WordList& oldWords, const QString& text);
  // A clicked custom word in place of the selected words, their outer punctuation kept; playback
  // resumes in every case.
  void replaceWordsWithCustomWord(const QString& customWord);

  void editWordsToLowercase(const WordList& words, bool shouldReloadRow);
  void editWordsToUppercaseAll(const WordList& words, bool shouldReloadRow);
  // True when some word changed.
  bool editWordsToUppercaseFirst(const WordList& words, bool shouldReloadRow, bool lowercasingRemainder);
  bool canLowercaseWords(const WordList& words) const;
  bool canUppercaseAllWords(const WordList& words) const;
  bool canUppercaseFirstWords(const WordList& words) const;
  bool canDeletePunctuation(const WordList& words) const;
  bool fileIsEnglish(const QBFilePtr& file) const;
  void editWords(const WordList& words, const QString& withPunctuation);
  void joinWords(const WordList& words, const QString& withString);
  void deletePunctuationForWords(const WordList& words);
  void deleteWords(const WordList& words);
  void addNewParagraphForWord(const QBWordPtr& word);
  void deleteParagraphForWord(const QBWordPtr& word);
  void wrapWordsInSingleQuotes(const WordList& words);
  void wrapWordsInDoubleQuotes(const WordList& words);
  void wrapWordsInParentheses(const WordList& words);
  void wrapWordsInSquareBrackets(const WordList& words);
  void wrapWordsInQuestionMarks(const WordList& words);
  void wrapWordsInExclamationMarks(const WordList& words);
  // The six attribute buttons' actions on the selected words (also the bold, italic and emphasis
  // keys), each one named undo step.
  void toggleBold();
  void toggleItalic();
  void toggleEmphasis();
  void toggleFavorite();
  void toggleGroupWords();
  void toggleVerbatimOnly();
  // Computes what the six buttons show for the selection and hands it to the window.
  void refreshWordAttributeButtons();
  // The attribute commands (null until the host is set).
  WordAttributeCommands* attributeCommands() const { return attributes_.get(); }

  // Menu actions on the open transcript.
  // The selected words as plain text on the clipboard; with their speaker and start time.
  void copy();
  void copyWithMetadata();
  // Up to five words of clipboard text in place of the selected words.
  void paste();
  // After the user confirms; neither can be undone.
  void removeFavoriteRanges();
  void removePunctuation();
  void showPasteLimitErrorMessage();
  // The custom-words panel redraws its list (the panel itself knows which words it shows).
  void refreshCustomWordsDisplayWithAnimation(bool animated) { emit customWordsDisplayRefreshRequested(animated); }

  // What the lists' observers ask of the custom-words panel: whether its grid shows the account's
  // or the file's words (neither before the panel is set), and its rebuild.
  void setCustomWords(CustomWordsController* customWords) { customWords_ = customWords; }
  bool viewAccountWords() const;
  bool viewFileWords() const;
  void refreshCustomWordsDisplay(bool animated) { refreshCustomWordsDisplayWithAnimation(animated); }

 signals:
  void wordAttributeButtonsRefreshRequested(const wordattributes::AttributeButtons& buttons);
  // The custom-words panel rebuilds its grid (the account's words changed).
  void customWordsDisplayRefreshRequested(bool animated);
  // An alert for the window: title and informative text.
  void alertRequested(const QString& message, const QString& informativeText);

 private:
  // Playback starts again after a replacement when the user's default asks for it.
  void resume();

  AppState& ad_;
  UndoManager& undoManager_;
  PlaybackController& playback_;
  std::unique_ptr<InPlaceWordEdit> inPlace_;
  WordEditingHost* host_ = nullptr;
  WordEditCommit* commit_ = nullptr;
  std::function<void()> updateCurrentFileTimestamp_;
  std::unique_ptr<WordCaseCommands> caseCommands_;
  std::unique_ptr<WordBoundaryCommands> boundaryCommands_;
  std::unique_ptr<WordPunctuationCommands> punctuation_;
  std::unique_ptr<WordDeleteCommands> deleteCommands_;
  std::unique_ptr<WordAttributeCommands> attributes_;
  std::unique_ptr<WordRemovals> removals_;
  std::unique_ptr<WordRecordStore> records_;  // the commands write through it
  CustomWordsController* customWords_ = nullptr;
};
