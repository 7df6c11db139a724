/*
 * Runs a typed edit of the selected words inside their row, from opening it to saving or undoing
 * it. Starting locks the view to the words' span and stores tokens, texts and copies of the
 * originals in the app state. Typed changes pass through willEditText, which keeps the tokens in
 * step with the view. Finishing hands the result to the commit object, while cancelling writes the
 * copies back into the words. The isEditing flag in the app state is what the methods go by, and
 * the view is made read-only on the main queue after closing.
 */
#include "InPlaceWordEdit.h"

#include "app/state/AppState.h"
#include "app/state/SaveFailures.h"
#include "app/state/LaunchRules.h"
#include "cloud/MetadataTree.h"
#include "model/QBFile.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/system/MainQueue.h"
#include "transcript/EditableTextView.h"
#include "transcript/WordEditCommit.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordTokens.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <unordered_map>

namespace {

Q_LOGGING_CATEGORY(lcWordEdit, "nivora.wordedit")

constexpr QBColor kFavoriteTypingBackground{1, 1, 0, 1};
const QChar kEmDash(0x2014);

// The end may equal the text length, so a caret behind the last character is valid: with 5
// characters, location 5 and length 0 pass, but location 5 and length 1 do not.
bool rangeIsValid(qint64 location, qint64 length, qint64 textLength) {
  return location >= 0 && length >= 0 && location + length <= textLength;
}

QString identity(const void* p) { return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

// The characters a typed character leaves standing at the end of the span it replaces.
bool keepsFinalMark(QChar c) { return QStringView(u",.?!;:'").contains(c); }

}  // namespace

// The state, host and commit object are held by reference and have to outlive this object.
InPlaceWordEdit::InPlaceWordEdit(AppState& ad, WordEditingHost& host, WordEditCommit& commit, QObject* parent)
    : QObject(parent), ad_(ad), host_(host), commit_(commit) {}

void InPlaceWordEdit::appendLog(const QString& text) { ad_.appendDebugCharacterEditing(text); }

void InPlaceWordEdit::cancelWithLog(const QString& line) {
  // The line is written before the cancel because the cancel clears isEditing. Without an open
  // edit only the line is dropped; the cancel still runs.
  if (ad_.isEditing()) appendLog(line);
  editWordsCancel();
}

// --- Start ---

void InPlaceWordEdit::editWordsStartWithMode(qint64 mode, const QString& character) {
  EditableTextView* view = host_.currentTextView();
  // The early returns down to the override check come before isEditing is set, so they have no
  // edit to undo.
  if (ad_.isBeforeFirstWord() || !ad_.currentWord() || !view) return;
  if (host_.playerRate() != 0) host_.stopPlayback();

  WordList selected = host_.selectedWords();
  if (selected.empty()) return;
  // One overridden word anywhere in the selection diverts the whole request to its override.
  const auto overridden = std::find_if(selected.begin(), selected.end(), [](const QBWordPtr& w) { return w->isOverridden(); });
  if (overridden != selected.end()) {
    host_.reopenWordsOverrideForWord(*overridden);
    return;
  }

  const LaunchRules::OSVersion os = LaunchRules::currentOSVersion();
  // The log starts empty for each edit, so a later upload describes this edit and not earlier
  // ones.
  ad_.setDebugCharacterEditing(QString());
  appendLog(QStringLiteral("*****\nApp Version: %1\nfileUUID: %2\n")
                .arg(ad_.appVersionString(), ad_.currentFile() ? ad_.currentFile()->uuid() : QStringLiteral("(null)")));
  appendLog(QStringLiteral("OS Version: %1.%2.%3\n").arg(os.majorVersion).arg(os.minorVersion).arg(os.patchVersion));
  appendLog(QStringLiteral("Called editWordsStartWithMode: %1 andCharacter: %2\n")
                .arg(mode)
                .arg(character.isNull() ? QStringLiteral("(null)") : character));
  appendLog(QStringLiteral("Initial self.currentTextView: %1\n").arg(identity(view)));

  // The button follows once this event is over, as the text view's own state does.
  MainQueue::post(this, [this] { host_.setEditButtonOn(true); });

  appendLog(QStringLiteral("\nself.isEditing set to YES in editWordsStartWithMode:andCharacter:\n"));
  // Has to come before the refreshes below, which read it: the panel then leaves its edit button
  // alone and turns the others off. willEditText also ignores changes while it is false.
  ad_.setIsEditing(true);
  host_.setSpeakersPanelEditable(false);
  host_.refreshSpeakerRangeChangesAllowed();
  host_.refreshOverrideControls();
  host_.refreshEditingOptions();
  host_.setSearchFieldEnabled(false);
  view->setEditable(true);
  view->setSelectable(true);
  ad_.setDisallowLockTimingOnEditedWords(false);

  // The selection again, now that the panels have followed the open edit.
  if (WordList again = host_.selectedWords(); !again.empty()) selected = std::move(again);
  const QBWordPtr first = selected.front();
  const QBWordPtr last = selected.back();
  const bool allFavorite = std::all_of(selected.begin(), selected.end(), [](const QBWordPtr& w) { return w->favorite(); });
  // characterEnd is the index of the last character, hence the - 1. In a text of 20 with words at
  // 4 to 8 the locks are 4 and 20 - 8 - 1 = 11, so 4 up to 9 is editable. The upper lock counts
  // from the end and stays right as text is typed: two more characters give 22 - 11 = 11.
  view->setCharacterLocks(first->characterStart(), view->textLength() - last->characterEnd() - 1);
  appendLog(QStringLiteral("firstSelectedWord.start:\n%1\n\n").arg(first->start()));
  appendLog(QStringLiteral("lastSelectedWord.end:\n%1\n*****\n\n").arg(last->end()));

  buildEditedTokens(selected);

  const std::vector<QBWordPtr>& tokens = ad_.wordsEditing();
  // The span is measured from the tokens just built, and from the selection only if there are
  // none. Ends are inclusive: tokens from 4 to 8 give lastIndex 4 and spanLength 5.
  const qint64 spanStart = tokens.empty() ? first->characterStart() : tokens.front()->characterStart();
  const qint64 lastIndex = (tokens.empty() ? last->characterEnd() : tokens.back()->characterEnd()) - spanStart;
  const qint64 spanLength = lastIndex + 1;
  const QBSpeakerRangePtr range = host_.speakerRangeForWord(first);
  const QString rowText = range && range->text() ? range->text()->string() : QString();
  // A missing speaker range gives an empty text and fails this test as well. The edit is already
  // open at this point, so it has to leave through the cancel, which releases the locks and panels
  // again.
  if (!rangeIsValid(spanStart, spanLength, rowText.size())) {
    cancelWithLog(QStringLiteral("\n\neditWordsCancel called from editWordsStartWithMode because editingRange is not "
                                 "valid for currentSpeakerRange.text.string\n\n"));
    return;
  }
  // Both texts start out equal; typed changes update only editingText, so the original stays
  // available for comparison.
  ad_.setEditingTextOriginal(rowText.mid(spanStart, spanLength));
  ad_.setEditingText(ad_.editingTextOriginal());

  EditTypingAttributes typing{ad_.editingTextAttributes(), std::nullopt};
  // The background is given only when every selected word is a favourite; one plain word among
  // them leaves typed text without it.
  if (allFavorite) typing.background = kFavoriteTypingBackground;

  // The span and the separator before it take the editing colour; a favourite's band stays.
  const QBTextRun styled = spanStart > 0 ? QBTextRun{spanStart - 1, spanLength + 1} : QBTextRun{0, spanLength};
  // A span at 4 of length 5 is styled as {3, 6}, and one at 0 as {0, 5} since nothing precedes it.
  // The span was measured in the speaker range's text, so it is checked against the view's length
  // too; if it does not fit, only the colouring is skipped.
  if (rangeIsValid(styled.location, styled.length, view->textLength())) {
    EditTypingAttributes colour{ad_.editingTextAttributes(), std::nullopt};
    colour.attributes.color = ad_.editingTextColor();
    view->styleRange(styled, colour);
  }
  view->setTypingAttributes(typing);

  typeIntoSpanAtStart(*view, mode, character, spanStart, spanLength);
  // Typing the first character can already cancel the edit through willEditText, and then the view
  // must not take the focus.
  if (ad_.isEditing()) view->focus();
}

void InPlaceWordEdit::typeIntoSpanAtStart(EditableTextView& view, qint64 mode, const QString& character,
                                          qint64 spanStart, qint64 spanLength) {
  const qint64 lastIndex = spanLength - 1;
  // Nothing was typed: the text stays and the caret goes behind the span. Mode 0 with a character
  // replaces the span, 1 deletes its last character, -1 its first, and other modes change nothing.
  if (mode == 0 && character.isNull()) {
    if (rangeIsValid(spanStart + spanLength, 0, view.textLength())) view.setSelectedRange({spanStart + spanLength, 0});
    return;
  }
  if (mode == 0) {
    if (!rangeIsValid(spanStart, spanLength, view.textLength())) return;
    const QChar final = view.text().at(spanStart + lastIndex);
    // Counts the characters replaced from the start of the span. Typing "a" over "word," replaces
    // 4 of 5 and gives "a,". A final em dash also keeps the character before it: "word —" has
    // lastIndex 5, so 4 are replaced and the space and dash remain.
    qint64 replaced = spanLength;
    if (keepsFinalMark(final)) replaced = lastIndex;
    // A span of a dash alone has nothing before the dash: the character goes in front of it.
    else if (final == kEmDash) replaced = std::max<qint64>(lastIndex - 1, 0);
    appendLog(QStringLiteral("calling willEditTextView from editWordsStartWithMode with mode: kQBEditWordSelectAll\n"));
    // Called by hand because replaceCharacters does not ask the gate. It has to come first, as the
    // range refers to the text before the change and the tokens would otherwise miss it.
    willEditText(spanStart, replaced, character);
    view.replaceCharacters({spanStart, replaced}, character);
    view.setSelectedRange({spanStart + character.size(), 0});
    return;
  }
  if (mode != 1 && mode != -1) return;
  // For a span at 4 of length 5 this is 8 in mode 1 and 4 in mode -1. The caret ends where the
  // character was.
  const qint64 at = mode == 1 ? spanStart + lastIndex : spanStart;
  if (!rangeIsValid(at, 1, view.textLength())) return;
  appendLog(mode == 1 ? QStringLiteral("calling willEditTextView from editWordsStartWithMode with mode: kQBEditWordDeleteLast\n")
                      : QStringLiteral("calling willEditTextView from editWordsStartWithMode with mode: kQBEditWordDeleteFirst\n"));
  willEditText(at, 1, QString());
  view.replaceCharacters({at, 1}, QString());
  view.setSelectedRange({at, 0});
}

// Stores the three results of the token builder together: the tokens, whether they start a
// paragraph, and the copies of the words that a cancel restores.
void InPlaceWordEdit::buildEditedTokens(const WordList& selected) {
  static const WordList noWords;
  wordtokens::TokenStart start = wordtokens::createWordsEditing(selected, ad_.words() ? *ad_.words() : noWords);
  appendLog(start.log);
  ad_.setWordsEditing(std::move(start.tokens));
  ad_.setWordsEditingStartsWithNewParagraph(start.startsWithNewParagraph);
  ad_.setWordsEditingOriginalData(std::move(start.originalData));
}

// --- Typed changes ---

bool InPlaceWordEdit::willEditText(qint64 location, qint64 length, const QString& replacement) {
  EditableTextView* view = host_.currentTextView();
  // Changes outside an edit are let through without any record.
  if (!ad_.isEditing() || !view) return true;
  // The change is worked out on a session filled from the app state and the view's locks. The
  // tokens, the text and the timing flag are then stored back; the locks are only input here.
  wordtokens::TokenSession session{ad_.wordsEditing(),        ad_.editingText(),
                                   view->lowerCharacterLock(), view->upperCharacterLock(),
                                   ad_.wordsEditingStartsWithNewParagraph(), ad_.disallowLockTimingOnEditedWords()};
  const wordtokens::ChangeContext context{ad_.currentFile() ? ad_.currentFile()->language() : QString(),
                                          host_.hasMultipleWordsSelected(), ad_.isEditing(), identity(view)};
  const wordtokens::ChangeResult result =
      wordtokens::applyTypedChange(session, {location, length, replacement}, context);
  appendLog(result.log);
  ad_.setWordsEditing(std::move(session.tokens));
  ad_.setEditingText(std::move(session.editingText));
  ad_.setDisallowLockTimingOnEditedWords(session.disallowLockTimingOnEditedWords);
  // The upload comes last so that the log it sends includes the lines of the cancel and the error
  // details. The cancel also empties the tokens stored just above.
  if (result.outcome == wordtokens::ChangeOutcome::InvalidRange) {
    host_.showWordEditingError(QString::fromUtf8(wordtokens::kInvalidRangeInformativeText));
    cancelWithLog(QString::fromUtf8(wordtokens::kInvalidRangeCancelLogLine));
    appendLog(result.errorLog);
    uploadDebugCharacterEditing();
  }
  // The change goes ahead in the view either way: a cancelled edit has redrawn the row.
  return true;
}

// --- Finish ---

void InPlaceWordEdit::editWordsFinishWithResumePlayback(bool resumePlayback) {
  if (ad_.isViewingOnly()) {
    // The answer may arrive after this object is gone, so the callback holds a guarded pointer.
    // Trying again runs the whole method anew and asks once more if the app is still viewing only.
    QPointer<InPlaceWordEdit> self(this);
    host_.askToRetryOfflineCommit([self, resumePlayback](bool tryAgain) {
      // An edit closed meanwhile (a revoked sign-in cancels it) has nothing left to commit.
      if (!self || !self->ad_.isEditing()) return;
      if (tryAgain)
        self->editWordsFinishWithResumePlayback(resumePlayback);
      else
        self->cancelWithLog(QStringLiteral("\n\neditWordsCancel called from editWordsFinishWithResumePlayback because there "
                                           "is no internet connection and user chose Cancel on alert\n\n"));
    });
    return;
  }

  EditableTextView* view = host_.currentTextView();
  // Noted before the commit and the closing steps run, for the redraw after a deletion.
  const qint64 row = view ? view->row() : -1;
  if (host_.selectedWords().empty()) {
    cancelWithLog(QStringLiteral(
        "\n\neditWordsCancel called from editWordsFinishWithResumePlayback because originalSelectedWords == 0\n\n"));
    return;
  }

  // There are two kinds of failure: no result at all uploads the log and tells the user, while a
  // result with an error only cancels. Both put the original words back.
  const std::optional<ProcessedEditedWords> processed = commit_.processEditedWords();
  if (!processed) {
    uploadDebugCharacterEditing();
    host_.showWordEditingError(QStringLiteral(
        "Word editing could not be saved. The relevant data has been sent automatically to help fix this issue in a "
        "future version. Please try another way to make the desired change."));
    cancelWithLog(QStringLiteral(
        "\n\neditWordsCancel called from editWordsFinishWithResumePlayback because string comparison failed\n\n"));
    return;
  }
  if (processed->hasError()) {
    cancelWithLog(QStringLiteral(
        "\n\neditWordsCancel called from editWordsFinishWithResumePlayback because processedWords returned an error\n\n"));
    return;
  }

  // No words left after the edit means the user erased the whole text, so the selected words are
  // deleted rather than edited.
  const bool deletion = processed->editedWords.empty();
  qint64 seekTo = -1;
  qint64 deletedIndex = -1;
  QBWordPtr firstSelected = processed->selectedWords.empty() ? nullptr : processed->selectedWords.front();
  if (!deletion) {
    seekTo = commit_.editWords(processed->selectedWords, processed->editedWords,
                               processed->selectionExtendedToPreviousWord);
  } else {
    // The index has to be found before the deletion, since afterwards the word can no longer be
    // looked up. It then marks the place where the following word has moved in.
    if (ad_.words() && firstSelected) {
      const auto& words = *ad_.words();
      const auto it = std::find(words.begin(), words.end(), firstSelected);
      if (it != words.end()) deletedIndex = it - words.begin();
    }
    commit_.deleteWords(processed->selectedWords);
  }

  // Reached only after the commit calls; the failed paths above close the controls through the
  // cancel instead.
  closeEditingControls(view, "editWordsFinishWithResumePlayback:");
  // The copies only serve a cancel of this edit; a later cancel must not put them back.
  ad_.setWordsEditingOriginalData({});

  if (deletion) {
    const WordList noWords;
    const WordList& words = ad_.words() ? *ad_.words() : noWords;
    // A deletion that changed nothing leaves the typed text in the row: draw it from the words.
    if (row >= 0 && firstSelected && std::find(words.begin(), words.end(), firstSelected) != words.end())
      host_.reloadWordsRow(row);
    // No index means there is no place to seek to, so playback just resumes. Otherwise, removing
    // word 3 of ten leaves nine, 3 < 8 holds, and words[3] is the word that followed the deleted
    // one. An index of 0, or one at or behind the last remaining word, neither seeks nor resumes.
    if (deletedIndex < 0) {
      if (resumePlayback) host_.resumePlayback();
    } else if (deletedIndex > 0 && deletedIndex < static_cast<qint64>(words.size()) - 1) {
      seekThenResume(words[static_cast<size_t>(deletedIndex)]->start(), resumePlayback);
    }
    return;
  }
  // editWords answers with the time to seek to; a negative value means the player stays where it
  // is.
  if (seekTo >= 0)
    seekThenResume(seekTo, resumePlayback);
  else if (resumePlayback)
    host_.resumePlayback();
}

// Playback resumes from the seek's completion, because starting sooner could play from the old
// position. The seek is made even when no playback is wanted, and the guarded pointer covers an
// object destroyed in the meantime.
void InPlaceWordEdit::seekThenResume(qint64 ms, bool resumePlayback) {
  QPointer<InPlaceWordEdit> self(this);
  host_.seekToMilliseconds(ms, [self, resumePlayback] {
    if (self && resumePlayback) self->host_.resumePlayback();
  });
}

// Shared closing steps after a commit. isEditing is cleared before the refreshes because they read
// it; in the other order the panel would still be set up for an open edit. The view may be null,
// and the method name serves only the log.
void InPlaceWordEdit::closeEditingControls(EditableTextView* view, const char* method) {
  const QString name = QString::fromLatin1(method);
  if (view) view->setCharacterLocks(-1, -1);
  appendLog(QStringLiteral("*****\nin %1 lower/upperCharacterLock was set to -1\n").arg(name));
  queueViewClosed();
  appendLog(QStringLiteral("\nself.isEditing set to NO in %1\n").arg(name));
  ad_.setIsEditing(false);
  host_.setSpeakersPanelEditable(true);
  host_.resetFocus();
  host_.clearSelection();
  host_.refreshSpeakerRangeChangesAllowed();
  host_.refreshEditingOptions();
  host_.setSearchFieldEnabled(true);
  host_.setArrowCursor();
}

// The view stays editable for the rest of the event that closes the edit.
void InPlaceWordEdit::queueViewClosed() {
  // Looks up the current view when the task runs instead of capturing it, as the view may have
  // changed or gone by then.
  MainQueue::post(this, [this] {
    if (EditableTextView* v = host_.currentTextView()) {
      v->setEditable(false);
      v->setSelectable(false);
    }
    host_.setEditButtonOn(false);
  });
}

// --- Cancel ---

void InPlaceWordEdit::editWordsCancel() {
  // The copies are separate objects, so they are matched to the live words by uuid. A word no
  // longer in the list is skipped, and without copies the words are left as they are.
  if (ad_.words() && !ad_.wordsEditingOriginalData().empty()) {
    std::unordered_map<QString, QBWordPtr> byUuid;
    for (const QBWordPtr& w : *ad_.words()) byUuid.emplace(w->uuid(), w);
    for (const QBWordPtr& copy : ad_.wordsEditingOriginalData()) {
      const auto found = byUuid.find(copy->uuid());
      if (found == byUuid.end()) continue;
      found->second->setCharacterEnd(copy->characterEnd());
      found->second->setCharacterStart(copy->characterStart());
      found->second->setLockTiming(false);
      found->second->setName(copy->name());
      found->second->setStatus(copy->status());
    }
  }
  // Put back once: a later cancel without an edit of its own must not undo what came since.
  ad_.setWordsEditingOriginalData({});

  EditableTextView* view = host_.currentTextView();
  appendLog(QStringLiteral("\nself.isEditing set to NO in editWordsCancel\n"));
  // Cleared after the words are restored and before the panels are refreshed, so the refresh sees
  // a closed edit.
  ad_.setIsEditing(false);
  if (view) view->setCharacterLocks(-1, -1);
  appendLog(QStringLiteral("*****\nin editWordsCancel lower/upperCharacterLock was set to -1\n"));
  queueViewClosed();
  host_.setSpeakersPanelEditable(true);
  ad_.setWordsEditing({});
  appendLog(QStringLiteral("*****\nin editWordsCancel self.wordsEditing was reset\n"));
  host_.resetFocus();
  host_.clearSelection();
  // Redraws the row from the restored words, which removes the typed text from the view. It has to
  // follow the restore, or the row would show the edited names.
  if (view && view->row() >= 0) host_.reloadWordsRow(view->row());
  host_.refreshSpeakerRangeChangesAllowed();
  host_.setSearchFieldEnabled(true);
  host_.setArrowCursor();
}

// The result tells that an edit was open, not that it was saved: finishing may have cancelled it
// or may still be waiting for the user's answer about retrying.
bool InPlaceWordEdit::finishEditingIfNecessary() {
  if (!ad_.isEditing()) return false;
  editWordsFinishWithResumePlayback(false);
  return true;
}

void InPlaceWordEdit::insertStringIntoTextView(const QString& text) {
  EditableTextView* view = host_.currentTextView();
  if (!ad_.isEditing() || !view) return;
  // Goes through the gate like typed text, so the tokens follow the insertion. The view gets the
  // focus back even when the gate refuses the text.
  view->insertText(text);
  view->focus();
}

void InPlaceWordEdit::uploadDebugCharacterEditing() {
  const QString uid = host_.signedInUid();
  // The log is stored under the user's id, so it needs both a signed-in user and a valid database
  // reference. Each upload gets a generated key of its own and does not overwrite earlier ones.
  if (uid.isEmpty() || !ad_.fbRef().isValid()) {
    qCInfo(lcWordEdit) << "word edit log not uploaded: nobody is signed in";
    return;
  }
  // A failed write of a diagnostic log is logged, not worth interrupting the user for.
  ad_.fbRef()
      .child(metadata::kDebugCharacterEditing)
      .child(uid)
      .childByAutoId()
      .setValue(clouddb::Value(ad_.debugCharacterEditing()), savefailures::loggedCompletion(QStringLiteral("The word edit log")));
}
