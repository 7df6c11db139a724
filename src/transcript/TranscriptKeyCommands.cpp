/*
 * Carries out key commands that have already been decided, by passing each one to the controller
 * that does the work. perform first deals with commands that need no particular controller, then
 * tries playback, captions, speakers and word editing in turn. A command its controller cannot
 * take, because that controller is absent, falls through to the end and does nothing. The small
 * queries above it report the selection and the animation preview, and text edits are announced to
 * word editing before they happen.
 */
#include "TranscriptKeyCommands.h"

#include "state/AppState.h"
#include "captions/CaptionEditingController.h"
#include "captions/QBCaptionsManager.h"
#include "playback/NavigationSteppers.h"
#include "playback/PlaybackController.h"
#include "transcript/SpeakersController.h"
#include "transcript/TranscriptController.h"
#include "transcript/WordEditingController.h"

TranscriptKeyCommands::TranscriptKeyCommands(AppState& ad, KeyCommandControllers controllers)
    : ad_(ad), c_(controllers) {}

// Without a transcript controller the answer is the same as for an empty selection.
bool TranscriptKeyCommands::hasSelectedWords() const {
  return c_.transcript && !c_.transcript->getSelectedWords().empty();
}

bool TranscriptKeyCommands::animationPreviewUp() const {
  return c_.captionsManager && c_.captionsManager->openCaptionAnimationPreviewUp();
}

void TranscriptKeyCommands::showPasteLimitErrorMessage() {
  if (c_.wordEditing) c_.wordEditing->showPasteLimitErrorMessage();
}

// The view is not passed on, so word editing gets just the location, length and replacement text.
void TranscriptKeyCommands::willEditText(EditableTextView&, QBTextRun range, const QString& replacement) {
  if (c_.wordEditing) c_.wordEditing->willEditText(range.location, range.length, replacement);
}

// Each kind is handled in one switch, and a matching case returns, so the order of the stages does
// not change which controller gets a command. A new kind has to go in the stage of the controller
// it needs.
void TranscriptKeyCommands::perform(const KeyCommand& command) {
  using K = KeyCommand;
  WordEditingController* words = c_.wordEditing;
  PlaybackController* playback = c_.playback;
  CaptionEditingController* captions = c_.captions;
  SpeakersController* speakers = c_.speakers;
  const int offset = command.offset;
  // The sign of the offset gives the direction for commands that come in pairs. Zero counts as
  // forward.
  const bool back = offset < 0;
  // Fetched when a case asks for it, so navigation keys do not gather the selected words, and the
  // list is the one in force at that moment.
  auto selected = [this] { return c_.transcript ? c_.transcript->getSelectedWords() : WordList{}; };
  // An empty selection gives a null word, which is passed on to the paragraph commands as it is.
  auto firstSelected = [&selected] {
    const WordList list = selected();
    return list.empty() ? QBWordPtr() : list.front();
  };

  // These run before any controller is required. The first three kinds ask for no action here, and
  // the others test for what they use themselves.
  switch (command.kind) {
    case K::Nothing:
    case K::PassOn:
    case K::DefaultHandling:
      return;
    case K::PendingAudioPlayPause: return pendingAudioPlayPause();
    case K::DeleteSelectedCustomWords: return deleteSelectedCustomWords();
    case K::HideTemplateBrowser: return hideTemplateBrowser();
    case K::HideAnimationPreview:
      if (c_.captionsManager) c_.captionsManager->hideOpenCaptionAnimationPreviewRestoringPosition(true);
      return;
    case K::ExtendSelection:
      if (c_.transcript) c_.transcript->extendSelectionByKey(back);
      return;
    // The remaining kinds go on to the stages below.
    default:
      break;
  }

  if (playback) {
    switch (command.kind) {
      case K::PlayPauseToggleScrollToGrid: return playback->playPauseToggleScrollToGrid(command.flag);
      case K::PlaySelection: return playback->playSelection(command.flag);
      case K::PlayContinue: return playback->playContinue();
      case K::MoveToMediaStart: return playback->moveToMediaStart();
      case K::MoveToWord: return playback->moveToWordWithOffset(offset);
      case K::MoveToVideoFrame: return playback->moveToVideoFrameWithOffset(offset);
      case K::MoveToSentence: return playback->moveToSentenceWithOffset(offset);
      case K::MoveToSpeakerRange: return playback->moveToSpeakerRangeWithOffset(offset);
      case K::PlaybackRateSlower: return playback->playbackRateSlower();
      case K::PlaybackRateFaster: return playback->playbackRateFaster();
      case K::RewindByTime: return playback->rewindByTime(offset);
      // Sits with playback because the matching navigation button is flashed first, while the
      // captions controller makes the move. Without playback neither happens; without captions the
      // button flashes alone.
      case K::MoveToCaptionLine:
        playback->flashButton(back ? navigation::NavButton::Navigation2 : navigation::NavButton::Navigation8);
        if (captions) captions->moveToCaptionLineWithOffset(offset);
        return;
      case K::MoveToCaptionPage:
        playback->flashButton(back ? navigation::NavButton::Navigation1 : navigation::NavButton::Navigation9);
        if (captions) captions->moveToCaptionPageWithOffset(offset);
        return;
      default:
        break;
    }
  }

  if (captions) {
    switch (command.kind) {
      // Returning the conditional call is valid because both branches and this method return void.
      case K::MoveWordToCaptionLine:
        return back ? captions->moveWordToPreviousCaptionLine() : captions->moveWordToNextCaptionLine();
      case K::MoveLineToPage: return back ? captions->moveLineToPreviousPage() : captions->moveLineToNextPage();
      case K::MergeCaptionPage: return back ? captions->mergeCaptionPagePrevious() : captions->mergeCaptionPageNext();
      case K::SplitCaptionPage: return captions->splitCaptionPage();
      case K::OverrideAdd: return captions->overrideAdd();
      case K::OverrideDelete: return captions->overrideDelete();
      default:
        break;
    }
  }

  if (speakers) {
    switch (command.kind) {
      case K::ShowSpeakerMenu: return speakers->showSpeakerMenuForCurrentRange();
      case K::AddSpeakerRange: return speakers->addSpeakerRangeAutoSelect(command.flag);
      case K::InsertSpeakerRanges: return speakers->insertSpeakerRangesAutoSelect(command.flag);
      case K::ChangeSpeakerRangeStartToCurrentWord: return speakers->changeSpeakerRangeStartToCurrentWord();
      case K::ChangeNextSpeakerRangeStartToCurrentWord: return speakers->changeNextSpeakerRangeStartToCurrentWord();
      default:
        break;
    }
  }

  // The last stage, so commands left over from an absent controller also end here when there is no
  // word editing.
  if (!words) return;
  switch (command.kind) {
    case K::EditWordsStart: return words->editWordsStartWithMode(offset, command.text);
    case K::EditWordsFinish: return words->editWordsFinishWithResumePlayback(command.flag);
    case K::EditWordsCancel: return words->editWordsCancel();
    case K::AddNewParagraph: return words->addNewParagraphForWord(firstSelected());
    case K::DeleteParagraph: return words->deleteParagraphForWord(firstSelected());
    case K::DeletePunctuation: return words->deletePunctuationForWords(selected());
    case K::DeleteWords: return words->deleteWords(selected());
    // The words are fetched at the call, so the edit applies to the selection as it stands now.
    case K::UppercaseFirst:
      words->editWordsToUppercaseFirst(selected(), true, true);
      return;
    case K::Lowercase: return words->editWordsToLowercase(selected(), true);
    case K::UppercaseAll: return words->editWordsToUppercaseAll(selected(), true);
    case K::EditWordsWithPunctuation: return words->editWords(selected(), command.text);
    case K::JoinWords: return words->joinWords(selected(), QString());
    case K::ToggleFavorite: return words->toggleFavorite();
    case K::ToggleGroupWords: return words->toggleGroupWords();
    case K::ToggleVerbatimOnly: return words->toggleVerbatimOnly();
    case K::ToggleBold: return words->toggleBold();
    case K::ToggleItalic: return words->toggleItalic();
    case K::ToggleEmphasis: return words->toggleEmphasis();
    case K::WrapInExclamationMarks:
      words->wrapWordsInExclamationMarks(selected());
      // Playback resumes after the words have been changed, and the edit is made even without a
      // playback controller.
      if (playback) playback->resumePlayback();
      return;
    case K::WrapInQuestionMarks:
      words->wrapWordsInQuestionMarks(selected());
      if (playback) playback->resumePlayback();
      return;
    // Reached by kinds whose own controller was absent, as well as by kinds without a case. Both
    // are ignored without a message.
    default:
      return;
  }
}
