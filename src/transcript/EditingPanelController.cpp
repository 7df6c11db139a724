/*
 * Turns the panel rules into button changes and button presses into word commands. The language
 * step sets titles, tool tips and frames, and the refresh step gathers facts from the app state
 * and the commands, passes them to the rules and writes the answer to the view. A press reads the
 * selection afresh and sends one command for it. No selection or language is kept here, so both
 * steps have to be called again after a change for the panel to follow it.
 */
#include "EditingPanelController.h"

#include "EditingPanelRules.h"
#include "widgets/ToolTips.h"
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"

#include <QCoreApplication>

namespace ep = editingpanel;

EditingPanelController::EditingPanelController(AppState& ad, EditingPanelCommands& commands, QObject* parent)
    : QObject(parent), ad_(ad), commands_(commands) {}

// Uses view_ without testing it, so callers check it first. The text is an untranslated source
// string, looked up in the same translation context under which the rules mark their strings; with
// another context the lookup would miss and the tip would stay in the source language.
void EditingPanelController::setToolTip(int tag, const char* text, std::uint64_t modifiers, char16_t key) {
  view_->setButtonToolTip(tag, toolTipWithText(QCoreApplication::translate("QBEditingViewController", text),
                                               modifiers, key));
}

void EditingPanelController::configureUI() {
  if (!view_) return;
  // Tags 10, 11, 16 and 17 are left out because their tips come from the language step below. Tag
  // 20 gets its "add" tip here, and the next refresh with a single selected word picks the tip
  // that fits that word.
  for (int tag : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 18, 19, 20}) {
    const ToolTipEntry e = ep::buttonToolTip(tag);
    setToolTip(tag, e.text, e.modifiers, e.key);
  }
  const QBFilePtr& file = ad_.currentFile();
  // Without an open file the language is empty and the English question is not asked, so
  // fileIsEnglish never gets a null file from here.
  const ep::PanelLanguage language =
      ep::panelLanguage(file ? file->language() : QString(), file && commands_.fileIsEnglish(file));
  if (language.quotesChosen) {
    view_->setButtonTitle(ep::kSingleQuotes, language.singleQuotesTitle);
    view_->setButtonTitle(ep::kDoubleQuotes, language.doubleQuotesTitle);
    const ToolTipEntry& s = language.singleQuotesToolTip;
    const ToolTipEntry& d = language.doubleQuotesToolTip;
    setToolTip(ep::kSingleQuotes, s.text, s.modifiers, s.key);
    setToolTip(ep::kDoubleQuotes, d.text, d.modifiers, d.key);
  }
  view_->setButtonTitle(ep::kQuestionMark, language.questionMarkTitle);
  view_->setButtonTitle(ep::kExclamationMark, language.exclamationMarkTitle);
  const ToolTipEntry& q = language.questionMarkToolTip;
  const ToolTipEntry& x = language.exclamationMarkToolTip;
  setToolTip(ep::kQuestionMark, q.text, q.modifiers, q.key);
  setToolTip(ep::kExclamationMark, x.text, x.modifiers, x.key);
  // The three frames are always set together because the buttons trade places: the slot at (261,
  // 49) holds the hyphen for Spanish and the question mark otherwise. Setting only some of them
  // after a change of language could leave two buttons on one spot.
  view_->setButtonFrame(ep::kQuestionMark, language.questionMarkFrame);
  view_->setButtonFrame(ep::kExclamationMark, language.exclamationMarkFrame);
  view_->setButtonFrame(ep::kHyphen, language.hyphenFrame);
}

// Collects the facts, lets the rules decide, then applies the result. Facts that are not asked for
// keep their default of false, which the rules read as "button off".
void EditingPanelController::refreshEditingOptions() {
  if (!view_) return;
  ep::EditingFacts facts;
  const QBFilePtr& file = ad_.currentFile();
  facts.hasTranscript = file && file->hasTranscript();
  facts.isBeforeFirstWord = ad_.isBeforeFirstWord();
  facts.isViewingOnly = ad_.isViewingOnly();
  facts.captionEditorPopoverOpen = ad_.captionEditorPopoverOpen();
  facts.isEditing = ad_.isEditing();
  if (file) facts.language = file->language();
  // The same four conditions as in ep::editingOptions. Keep the two in step: if this test were
  // stricter, the rules would go on to read answers that were never filled in.
  const bool editable =
      facts.hasTranscript && !facts.isBeforeFirstWord && !facts.isViewingOnly && !facts.captionEditorPopoverOpen;
  // The selection and the word commands are asked only when their answers count.
  if (editable && !facts.isEditing) {
    const WordList words = commands_.getSelectedWords();
    for (const QBWordPtr& word : words) facts.texts.append(word->name());
    facts.firstWordBeginsParagraph = !words.empty() && words.front()->newParagraph();
    facts.containsOverriddenWord = commands_.wordsContainOverriddenWord(words);
    // With an overridden word the rules return before they look at these four answers, so the
    // commands are not asked.
    if (!facts.containsOverriddenWord) {
      facts.canLowercase = commands_.canLowercaseWords(words);
      facts.canUppercaseFirst = commands_.canUppercaseFirstWords(words);
      facts.canUppercaseAll = commands_.canUppercaseAllWords(words);
      facts.canDeletePunctuation = commands_.canDeletePunctuation(words);
    }
  }

  const ep::EditingOptions options = ep::editingOptions(facts);
  // Each tag is written on every refresh, so a button the rules did not mention becomes disabled.
  // The edit button is skipped during a typed edit because its entry is false then, yet pressing
  // it is what finishes the edit.
  for (int tag = 1; tag <= ep::kButtonCount; ++tag) {
    if (tag == ep::kEdit && options.editButtonLeftAsIs) continue;
    view_->setButtonEnabled(tag, options.isEnabled(tag));
  }
  // Set only for a single selected word. With any other selection the button keeps its last on/off
  // state and tip, and only its enabling changes.
  if (options.paragraphBreakStateSet) {
    view_->setButtonState(ep::kParagraphBreak, options.paragraphBreakOn);
    const ToolTipEntry e = ep::paragraphBreakToolTip(options.paragraphBreakOn);
    setToolTip(ep::kParagraphBreak, e.text, e.modifiers, e.key);
  }
}

// Word editing calls for this when an edit opens or closes; refreshing the options changes whether
// the button is enabled, not whether it is on.
void EditingPanelController::setEditButtonOn(bool on) {
  if (view_) view_->setButtonState(ep::kEdit, on);
}

void EditingPanelController::buttonPressed(int tag) {
  if (tag < 1 || tag > ep::kButtonCount) return;
  // Handled before the selection is read, since this button toggles the edit. The app's editing
  // state decides between start and finish, not the on/off state of the button.
  if (tag == ep::kEdit) {
    if (!ad_.currentWord() || ad_.isViewingOnly()) return;
    if (ad_.isEditing()) {
      commands_.editWordsFinishWithResumePlayback(true);
    } else {
      // The string has to be null, not merely empty: null means nothing was typed and the caret
      // goes after the words, while any other string replaces them.
      commands_.editWordsStartWithMode(0, QString());
    }
    return;
  }

  const WordList words = commands_.getSelectedWords();
  const bool spanish = ad_.languageIs(QStringLiteral("es"));
  // The wrap commands are followed by an explicit call to resume playback; the other commands in
  // the switch are sent alone. The call through the member pointer is still virtual, so the
  // implementation's override runs.
  const auto wrapThenPlay = [this, &words](void (EditingPanelCommands::*wrap)(const WordList&)) {
    (commands_.*wrap)(words);
    commands_.resumePlayback();
  };
  switch (tag) {
    case ep::kLowercase:
      commands_.editWordsToLowercase(words, true);
      break;
    case ep::kUppercase:
      commands_.editWordsToUppercaseFirst(words, true, true);
      break;
    case ep::kUppercaseAll:
      commands_.editWordsToUppercaseAll(words, true);
      break;
    case ep::kJoin:
      commands_.joinWords(words, QString(""));
      break;
    case ep::kDeletePunctuation:
      commands_.deletePunctuationForWords(words);
      break;
    case ep::kDeleteWord:
      commands_.deleteWords(words);
      break;
    case ep::kSemicolon:
      commands_.editWords(words, QStringLiteral(";"));
      break;
    case ep::kColon:
      commands_.editWords(words, QStringLiteral(":"));
      break;
    case ep::kQuestionMark:
      // Spanish puts a mark at both ends of the selection, so the press wraps the words. Elsewhere
      // one closing mark is passed as punctuation. The same choice is made for the exclamation
      // mark.
      if (spanish) {
        wrapThenPlay(&EditingPanelCommands::wrapWordsInQuestionMarks);
      } else {
        commands_.editWords(words, QStringLiteral("?"));
      }
      break;
    case ep::kExclamationMark:
      if (spanish) {
        wrapThenPlay(&EditingPanelCommands::wrapWordsInExclamationMarks);
      } else {
        commands_.editWords(words, QStringLiteral("!"));
      }
      break;
    case ep::kComma:
      commands_.editWords(words, QStringLiteral(","));
      break;
    case ep::kPeriod:
      commands_.editWords(words, QStringLiteral("."));
      break;
    case ep::kEllipsis:
      commands_.editWords(words, QStringLiteral("…"));
      break;
    case ep::kHyphen:
      commands_.editWords(words, QStringLiteral("-"));
      break;
    case ep::kSingleQuotes:
      wrapThenPlay(&EditingPanelCommands::wrapWordsInSingleQuotes);
      break;
    case ep::kDoubleQuotes:
      wrapThenPlay(&EditingPanelCommands::wrapWordsInDoubleQuotes);
      break;
    case ep::kParentheses:
      wrapThenPlay(&EditingPanelCommands::wrapWordsInParentheses);
      break;
    case ep::kSquareBrackets:
      wrapThenPlay(&EditingPanelCommands::wrapWordsInSquareBrackets);
      break;
    case ep::kParagraphBreak: {
      // The break belongs to the first selected word, so an empty list has to leave before front()
      // is called.
      if (words.empty() || !view_) return;
      // The button has already turned itself on or off: that is what the user asked for.
      const bool on = view_->buttonState(ep::kParagraphBreak);
      if (on) {
        commands_.addNewParagraphForWord(words.front());
      } else {
        commands_.deleteParagraphForWord(words.front());
      }
      // Writes back the state read before the command, so the button ends as the user set it even
      // if a refresh during the command changed it.
      view_->setButtonState(ep::kParagraphBreak, on);
      break;
    }
    default:
      break;
  }
}

#include "moc_EditingPanelController.cpp"
