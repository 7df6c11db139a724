#pragma once

#include "transcript/EditGuards.h"

#include <QString>
#include <Qt>

// One key press or release as the key handler sees it. Command is Ctrl, Option is Alt and
// Control is Meta; the key is the Qt::Key of the user's layout; `text` is what it types.
struct KeyInput {
  int key = Qt::Key_unknown;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool isAutoRepeat = false;
  QString text;
};

// Everything besides the guards that the command table looks at.
struct KeyState {
  EditGuards guards;
  bool hasCurrentWord = false;
  bool hasSelectedWords = false;
  bool isBlockingReturnEnterKeyPress = false;
  // The files list's pending-files audio panel is open.
  bool pendingAudioPanelOpen = false;
  // The custom-words panel is in its edit mode.
  bool customWordsEditMode = false;
  // Caption and speaker controls whose enabled or shown state gates a command.
  bool moveWordPreviousLineEnabled = false;
  bool moveWordNextLineEnabled = false;
  bool moveLineToPreviousPageEnabled = false;
  bool moveLineToNextPageEnabled = false;
  bool mergePagePreviousEnabled = false;
  bool mergePageNextEnabled = false;
  bool splitPageEnabled = false;
  bool speakerRangeCurrentShown = false;
  bool speakerRangeNextShown = false;
};

// A command of the table, with its argument.
struct KeyCommand {
  enum Kind {
    Nothing,          // taken, nothing happens
    PassOn,           // to the next handler (the system's)
    DefaultHandling,  // text input in transcript or captions mode, else passed on
    PendingAudioPlayPause,
    PlayPauseToggleScrollToGrid,
    PlaySelection,
    PlayContinue,
    EditWordsStart,  // offset: the edit mode; text: the typed characters
    EditWordsFinish,  // flag: resume playback
    EditWordsCancel,
    AddNewParagraph,
    ShowSpeakerMenu,
    AddSpeakerRange,      // flag: the previous speaker (auto-select)
    InsertSpeakerRanges,  // flag: auto-select
    DeleteParagraph,
    DeletePunctuation,
    DeleteWords,
    DeleteSelectedCustomWords,
    MoveToMediaStart,
    MoveToWord,            // offset
    ExtendSelection,       // offset: -1 left, +1 right
    MoveWordToCaptionLine,  // offset
    MoveToCaptionLine,      // offset (the navigation button flashes first)
    MoveToCaptionPage,      // offset (the navigation button flashes first)
    MoveLineToPage,         // offset
    MergeCaptionPage,       // offset
    MoveToVideoFrame,       // offset
    MoveToSentence,         // offset
    MoveToSpeakerRange,     // offset
    UppercaseFirst,
    Lowercase,
    UppercaseAll,
    ChangeSpeakerRangeStartToCurrentWord,
    ChangeNextSpeakerRangeStartToCurrentWord,
    PlaybackRateSlower,
    PlaybackRateFaster,
    EditWordsWithPunctuation,  // text: the mark
    RewindByTime,              // offset: seconds
    ToggleFavorite,
    ToggleGroupWords,
    ToggleVerbatimOnly,
    JoinWords,
    SplitCaptionPage,
    ToggleBold,
    ToggleItalic,
    ToggleEmphasis,
    OverrideAdd,
    OverrideDelete,
    WrapInExclamationMarks,  // then playback resumes
    WrapInQuestionMarks,     // then playback resumes
    HideAnimationPreview,    // restoring the playhead position
    HideTemplateBrowser,     // its hover ends first
  };
  KeyCommand() = default;
  KeyCommand(Kind k, int offsetArgument = 0, bool flagArgument = false, QString textArgument = {})
      : kind(k), offset(offsetArgument), flag(flagArgument), text(std::move(textArgument)) {}

  Kind kind = Nothing;
  int offset = 0;
  bool flag = false;
  QString text;

  friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

namespace keycommands {

// Step 3: with the full-screen viewer showing, whether the key may go on.
bool viewerAllows(const KeyInput& input);
// Step 4: the keys that first hide the open-caption animation preview.
bool hidesAnimationPreview(const KeyInput& input);
// Steps 5 and 6: the command table for a key that reached it.
KeyCommand commandFor(const KeyInput& input, const KeyState& state);
// Typed text outside an edit: a punctuation mark applied to the selected words (wrapped in a
// Spanish file for the exclamation and question marks), any other text starting an edit; Nothing
// while editing or viewing only.
KeyCommand commandForText(const QString& text, const EditGuards& guards, const QString& fileLanguage);

}  // namespace keycommands
