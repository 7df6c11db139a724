/*
 * Checks the accessors of AppState, partly while building and partly when run. Two macros turn a
 * property name into a row of one constant table, and expanding a row makes the compiler look up
 * the getter, and for settable properties the setter, so a renamed or missing accessor stops the
 * build before a test runs. What the compiler cannot see, the number of rows and repeated names,
 * is counted by the first test. The other tests build an AppState of their own and check
 * behaviour: the values it starts with, when change signals fire, and how the collection mutators
 * order, replace and remove. They share no state with one another, so they can run in any order.
 */
#include "state/AppState.h"
#include "model/QBFile.h"
#include "model/QBWord.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <type_traits>

namespace {

// A getter may hand out a value, a pointer or a const reference, never a reference through which
// the state could be changed behind its setters.
template <auto Getter>
constexpr bool readsWithoutWritableReference() {
  using Result = std::invoke_result_t<decltype(Getter), const AppState&>;
  // A result by value, pointers included, is not an lvalue reference and passes at once; what a
  // returned pointer points to is not examined. For a reference the constness belongs to the
  // referred type, so the reference is removed first: std::is_const of a reference type is always
  // false, and const T& would be refused along with T&. So int and const QString& pass, QString&
  // fails.
  return !std::is_lvalue_reference_v<Result> || std::is_const_v<std::remove_reference_t<Result>>;
}

// One row of the table, built only through the two macros below, so that a row cannot exist
// without its build-time checks having passed.
struct CatalogueEntry {
  // The property's name as the preprocessor spells it from the macro argument. It is a string
  // literal, which lives as long as the program, so a plain pointer needs no owner.
  const char* name;
  // Worked out from the type of the setter for PROPERTY rows and fixed to false for READ_ONLY
  // rows. The first test adds these flags up.
  bool settable;
};

// Each property of the state catalogue, in the catalogue's order and groups. Taking the address
// of a getter fails to build when AppState lacks the name or has a second (writable) overload of
// it, and the getter must be callable on a const state; a settable property must have its setter.
#define READ_ONLY(name)                                                                      \
  CatalogueEntry {                                                                            \
    #name, [] {                                                                               \
      static_assert(readsWithoutWritableReference<&AppState::name>(), #name " is writable"); \
      return false;                                                                          \
    }()                                                                                      \
  }
// The lambda is called on the spot; it is there to give the static_assert a place inside an
// initializer. PROPERTY(files, setFiles) becomes the row {"files", true}, and its failure message
// would read "files is writable". The flag is true only if &AppState::setter is a pointer to a
// non-static member function. A setter that does not exist, or that has overloads, has no single
// address to take the type of, so the row does not compile.
#define PROPERTY(name, setter)                                                               \
  CatalogueEntry {                                                                            \
    #name, [] {                                                                               \
      static_assert(readsWithoutWritableReference<&AppState::name>(), #name " is writable"); \
      return std::is_member_function_pointer_v<decltype(&AppState::setter)>;                 \
    }()                                                                                      \
  }

// The array takes its size from its rows, so adding or removing one also means changing the
// numbers in the test below: a PROPERTY row counts towards all three, a READ_ONLY row towards the
// first two but not the settable count. Nothing here depends on the position of a row; order and
// group comments are for the reader.
const CatalogueEntry kCatalogue[] = {
    // Environment
    PROPERTY(appVersionString, setAppVersionString),
    PROPERTY(versionOS, setVersionOS),
    PROPERTY(systemID, setSystemID),
    PROPERTY(updaterController, setUpdaterController),
    PROPERTY(textSizeDisplay, setTextSizeDisplay),
    PROPERTY(textSizeExport, setTextSizeExport),
    PROPERTY(brandColor, setBrandColor),
    PROPERTY(defaultTextColor, setDefaultTextColor),
    PROPERTY(dimmedTextColor, setDimmedTextColor),
    PROPERTY(editingTextColor, setEditingTextColor),
    PROPERTY(strikethroughTextColor, setStrikethroughTextColor),
    PROPERTY(overriddenWordTintColor, setOverriddenWordTintColor),
    PROPERTY(availableLanguagesCodes, setAvailableLanguagesCodes),
    PROPERTY(availableLanguagesLabels, setAvailableLanguagesLabels),
    PROPERTY(availableLanguagesNewSpeakerNames, setAvailableLanguagesNewSpeakerNames),
    PROPERTY(availableLanguagesLyricsNames, setAvailableLanguagesLyricsNames),
    PROPERTY(startWords, setStartWords),
    PROPERTY(startWordsStrong, setStartWordsStrong),
    PROPERTY(startWordsUnitOpeners, setStartWordsUnitOpeners),
    PROPERTY(captionTemplatesBuiltIn, setCaptionTemplatesBuiltIn),
    PROPERTY(speakerColorPalette, setSpeakerColorPalette),
    PROPERTY(exportFCPXKeywordTypeCodes, setExportFCPXKeywordTypeCodes),
    PROPERTY(exportFCPXKeywordTypeLabels, setExportFCPXKeywordTypeLabels),
    // Controllers, managers and panels
    PROPERTY(captionsManager, setCaptionsManager),
    PROPERTY(timelineManager, setTimelineManager),
    PROPERTY(fileProcessor, setFileProcessor),
    PROPERTY(waveformManager, setWaveformManager),
    PROPERTY(waveformGenerationQueue, setWaveformGenerationQueue),
    PROPERTY(videoThumbnailManager, setVideoThumbnailManager),
    PROPERTY(undoManager, setUndoManager),
    PROPERTY(undoManagerEmpty, setUndoManagerEmpty),
    PROPERTY(filesVC, setFilesVC),
    PROPERTY(filesPendingVC, setFilesPendingVC),
    PROPERTY(audioConfigurationVC, setAudioConfigurationVC),
    PROPERTY(editingVC, setEditingVC),
    PROPERTY(searchVC, setSearchVC),
    PROPERTY(speakersVC, setSpeakersVC),
    PROPERTY(wordsVC, setWordsVC),
    PROPERTY(captionControlsVC, setCaptionControlsVC),
    PROPERTY(openCaptionStyleControls, setOpenCaptionStyleControls),
    PROPERTY(accountPopoverViewController, setAccountPopoverViewController),
    PROPERTY(authAccountVC, setAuthAccountVC),
    PROPERTY(speakerRangeControls, setSpeakerRangeControls),
    PROPERTY(speakerRangeControlsHorizontal, setSpeakerRangeControlsHorizontal),
    PROPERTY(speakerRangeControlsVertical, setSpeakerRangeControlsVertical),
    PROPERTY(speakerRangeAddButton, setSpeakerRangeAddButton),
    PROPERTY(speakerRangeCurrentButton, setSpeakerRangeCurrentButton),
    PROPERTY(speakerRangeNextButton, setSpeakerRangeNextButton),
    PROPERTY(overrideWordsControls, setOverrideWordsControls),
    PROPERTY(overrideWordsControlsHorizontal, setOverrideWordsControlsHorizontal),
    PROPERTY(overrideWordsControlsVertical, setOverrideWordsControlsVertical),
    PROPERTY(filesTabConstraintsLargeSize, setFilesTabConstraintsLargeSize),
    PROPERTY(filesTabConstraintsSmallSize, setFilesTabConstraintsSmallSize),
    PROPERTY(measureHeightTextStorage, setMeasureHeightTextStorage),
    PROPERTY(measureHeightTextContainer, setMeasureHeightTextContainer),
    PROPERTY(measureHeightLayoutManager, setMeasureHeightLayoutManager),
    PROPERTY(shotChangeDetector, setShotChangeDetector),
    PROPERTY(openCaptionVideoExporter, setOpenCaptionVideoExporter),
    PROPERTY(printingView, setPrintingView),
    PROPERTY(relinkComplexClipsWC, setRelinkComplexClipsWC),
    // Popovers
    PROPERTY(accountPopover, setAccountPopover),
    PROPERTY(captionPositionPopover, setCaptionPositionPopover),
    PROPERTY(captionIssuesPopover, setCaptionIssuesPopover),
    PROPERTY(missingMediaPopover, setMissingMediaPopover),
    PROPERTY(viewingOnlyPopover, setViewingOnlyPopover),
    // Outlets declared with the state
    PROPERTY(moveWordPreviousLineButton, setMoveWordPreviousLineButton),
    PROPERTY(moveWordNextLineButton, setMoveWordNextLineButton),
    PROPERTY(moveWordPreviousLineCountLabel, setMoveWordPreviousLineCountLabel),
    PROPERTY(moveWordNextLineCountLabel, setMoveWordNextLineCountLabel),
    PROPERTY(splitPageButton, setSplitPageButton),
    PROPERTY(mergePagePreviousButton, setMergePagePreviousButton),
    PROPERTY(mergePageNextButton, setMergePageNextButton),
    PROPERTY(moveLineToPreviousPageButton, setMoveLineToPreviousPageButton),
    PROPERTY(moveLineToNextPageButton, setMoveLineToNextPageButton),
    PROPERTY(captionPositionButton, setCaptionPositionButton),
    PROPERTY(captionIssuesButton, setCaptionIssuesButton),
    PROPERTY(scrollView, setScrollView),
    PROPERTY(timeline, setTimeline),
    PROPERTY(timelineOrigin, setTimelineOrigin),
    PROPERTY(timelineWidth, setTimelineWidth),
    PROPERTY(timelineHeight, setTimelineHeight),
    PROPERTY(timelinePlayhead, setTimelinePlayhead),
    // Cloud connection and root references
    PROPERTY(fbRef, setFbRef),
    PROPERTY(filesMetadataRef, setFilesMetadataRef),
    PROPERTY(filesOpenMirrorMetadataRef, setFilesOpenMirrorMetadataRef),
    PROPERTY(statsMetadataRef, setStatsMetadataRef),
    PROPERTY(statusMetadataRef, setStatusMetadataRef),
    PROPERTY(transcriptsMetadataRef, setTranscriptsMetadataRef),
    PROPERTY(usersMetadataRef, setUsersMetadataRef),
    PROPERTY(usersOnlineMetadataRef, setUsersOnlineMetadataRef),
    PROPERTY(connectionMetadataRef, setConnectionMetadataRef),
    PROPERTY(isConnected, setIsConnected),
    PROPERTY(externalServiceStatus, setExternalServiceStatus),
    PROPERTY(currentUserOnlineRef, setCurrentUserOnlineRef),
    PROPERTY(syncedTranscripts, setSyncedTranscripts),
    PROPERTY(syncedTranscriptsTimer, setSyncedTranscriptsTimer),
    // Signed-in account
    PROPERTY(currentUser, setCurrentUser),
    PROPERTY(authStateListenerHandle, setAuthStateListenerHandle),
    PROPERTY(hasCheckedAuthOnLaunch, setHasCheckedAuthOnLaunch),
    PROPERTY(providerSignInPending, setProviderSignInPending),
    PROPERTY(appleWebAuthSession, setAppleWebAuthSession),
    PROPERTY(closeAccountAppleWebState, setCloseAccountAppleWebState),
    PROPERTY(hasLoggedSessionStats, setHasLoggedSessionStats),
    PROPERTY(userStatus, setUserStatus),
    PROPERTY(userEmailAddress, setUserEmailAddress),
    PROPERTY(userFirstName, setUserFirstName),
    PROPERTY(userLastName, setUserLastName),
    PROPERTY(userCustomWords, setUserCustomWords),
    PROPERTY(captionTemplatesUser, setCaptionTemplatesUser),
    PROPERTY(captionAreasUser, setCaptionAreasUser),
    PROPERTY(openCaptionTemplatesUser, setOpenCaptionTemplatesUser),
    PROPERTY(unverifiedAccountMessage, setUnverifiedAccountMessage),
    PROPERTY(userStatusRef, setUserStatusRef),
    PROPERTY(userEmailAddressRef, setUserEmailAddressRef),
    PROPERTY(userFirstNameRef, setUserFirstNameRef),
    PROPERTY(userLastNameRef, setUserLastNameRef),
    PROPERTY(userCustomWordsRef, setUserCustomWordsRef),
    PROPERTY(userCaptionTemplatesRef, setUserCaptionTemplatesRef),
    PROPERTY(userCaptionAreasRef, setUserCaptionAreasRef),
    PROPERTY(userOpenCaptionTemplatesRef, setUserOpenCaptionTemplatesRef),
    PROPERTY(userFilesMetadataRef, setUserFilesMetadataRef),
    // Files list
    PROPERTY(files, setFiles),
    PROPERTY(userFilesStillToLoad, setUserFilesStillToLoad),
    PROPERTY(pendingUserFilesAdded, setPendingUserFilesAdded),
    PROPERTY(pendingUserFilesDeleted, setPendingUserFilesDeleted),
    PROPERTY(pendingUserFilesDelayID, setPendingUserFilesDelayID),
    // Pending imports and the editor's dropped clips
    PROPERTY(filesPending, setFilesPending),
    PROPERTY(filesToProcess, setFilesToProcess),
    PROPERTY(filesAwaitingCreation, setFilesAwaitingCreation),
    PROPERTY(droppedFilesBeforeLaunch, setDroppedFilesBeforeLaunch),
    PROPERTY(droppedFilesAwaitingProcessing, setDroppedFilesAwaitingProcessing),
    PROPERTY(droppedXMLDoc, setDroppedXMLDoc),
    PROPERTY(droppedClipsToImport, setDroppedClipsToImport),
    PROPERTY(droppedClipsToExport, setDroppedClipsToExport),
    PROPERTY(droppedClipsToExportRemaining, setDroppedClipsToExportRemaining),
    PROPERTY(droppedClipsToRelink, setDroppedClipsToRelink),
    PROPERTY(filesToRelink, setFilesToRelink),
    PROPERTY(droppedUsedResourcesIds, setDroppedUsedResourcesIds),
    PROPERTY(keywordCollections, setKeywordCollections),
    PROPERTY(timecodeReaders, setTimecodeReaders),
    // The open file
    PROPERTY(currentFile, setCurrentFile),
    PROPERTY(words, setWords),
    PROPERTY(wordsDeleted, setWordsDeleted),
    PROPERTY(speakers, setSpeakers),
    PROPERTY(speakersDeleted, setSpeakersDeleted),
    PROPERTY(speakerRanges, setSpeakerRanges),
    PROPERTY(speakerRangesDeleted, setSpeakerRangesDeleted),
    PROPERTY(speakerColorUsed, setSpeakerColorUsed),
    PROPERTY(captionPages, setCaptionPages),
    PROPERTY(captionWordsOverrides, setCaptionWordsOverrides),
    PROPERTY(captionStats, setCaptionStats),
    PROPERTY(shotChangeFrames, setShotChangeFrames),
    PROPERTY(wordsMetadataRef, setWordsMetadataRef),
    PROPERTY(speakersMetadataRef, setSpeakersMetadataRef),
    PROPERTY(speakerRangesMetadataRef, setSpeakerRangesMetadataRef),
    PROPERTY(captionPagesMetadataRef, setCaptionPagesMetadataRef),
    PROPERTY(wordsStillToLoad, setWordsStillToLoad),
    PROPERTY(speakersStillToLoad, setSpeakersStillToLoad),
    PROPERTY(speakerRangesStillToLoad, setSpeakerRangesStillToLoad),
    PROPERTY(waveformsStillToLoad, setWaveformsStillToLoad),
    PROPERTY(waveformCombinedData, setWaveformCombinedData),
    PROPERTY(waveformCombinedMax, setWaveformCombinedMax),
    PROPERTY(waveformCombinedSampleCount, setWaveformCombinedSampleCount),
    PROPERTY(rowHeights, setRowHeights),
    PROPERTY(loadFileDoTransitionInProgress, setLoadFileDoTransitionInProgress),
    PROPERTY(hasPreloadedRowsToLastMediaTime, setHasPreloadedRowsToLastMediaTime),
    PROPERTY(lastMediaTimeSaved, setLastMediaTimeSaved),
    PROPERTY(isSavingLocalDataBeforeQuitting, setIsSavingLocalDataBeforeQuitting),
    // Access to the open file
    PROPERTY(currentFileUsersOnlineHandle, setCurrentFileUsersOnlineHandle),
    PROPERTY(hasFullAccess, setHasFullAccess),
    PROPERTY(hasSetInitialFileAccess, setHasSetInitialFileAccess),
    PROPERTY(otherSystemHeldFileAccess, setOtherSystemHeldFileAccess),
    PROPERTY(isViewingOnly, setIsViewingOnly),
    // Playback
    PROPERTY(player, setPlayer),
    PROPERTY(playerLayer, setPlayerLayer),
    PROPERTY(videoOutput, setVideoOutput),
    PROPERTY(displayLink, setDisplayLink),
    PROPERTY(lastDisplayedVideoFrame, setLastDisplayedVideoFrame),
    PROPERTY(playbackStartTime, setPlaybackStartTime),
    PROPERTY(isScrubbingMedia, setIsScrubbingMedia),
    PROPERTY(unsupportedCodecLayer, setUnsupportedCodecLayer),
    PROPERTY(selectionPlayer, setSelectionPlayer),
    PROPERTY(selectionPlayerLayer, setSelectionPlayerLayer),
    PROPERTY(currentTimeSeconds, setCurrentTimeSeconds),
    READ_ONLY(durationSeconds),
    // Playhead and highlight
    PROPERTY(currentWord, setCurrentWord),
    PROPERTY(currentWordIndex, setCurrentWordIndex),
    PROPERTY(currentWordStartTime, setCurrentWordStartTime),
    PROPERTY(currentWordEndTime, setCurrentWordEndTime),
    PROPERTY(nextWordStartTime, setNextWordStartTime),
    PROPERTY(isAfterCurrentWord, setIsAfterCurrentWord),
    PROPERTY(isBeforeFirstWord, setIsBeforeFirstWord),
    PROPERTY(currentSpeakerRangeIndex, setCurrentSpeakerRangeIndex),
    PROPERTY(autoScrollOnNextHighlightWord, setAutoScrollOnNextHighlightWord),
    PROPERTY(relativePositionOfNextHighlightWord, setRelativePositionOfNextHighlightWord),
    PROPERTY(currentScrollAnimation, setCurrentScrollAnimation),
    // Selection and pointer
    PROPERTY(selectionWordStart, setSelectionWordStart),
    PROPERTY(selectionWordEnd, setSelectionWordEnd),
    PROPERTY(selectionExtensionDirection, setSelectionExtensionDirection),
    PROPERTY(selectionWordMouseDown, setSelectionWordMouseDown),
    PROPERTY(selectionWordMouseUp, setSelectionWordMouseUp),
    PROPERTY(mouseDownPendingPoint, setMouseDownPendingPoint),
    PROPERTY(mouseDownPendingSpeakerRangeIndex, setMouseDownPendingSpeakerRangeIndex),
    PROPERTY(currentTextView, setCurrentTextView),
    PROPERTY(isBlockingReturnEnterKeyPress, setIsBlockingReturnEnterKeyPress),
    // Word edit in progress
    PROPERTY(isEditing, setIsEditing),
    PROPERTY(editingText, setEditingText),
    PROPERTY(editingTextOriginal, setEditingTextOriginal),
    PROPERTY(wordsEditing, setWordsEditing),
    PROPERTY(wordsEditingOriginalData, setWordsEditingOriginalData),
    PROPERTY(wordsEditingStartsWithNewParagraph, setWordsEditingStartsWithNewParagraph),
    PROPERTY(disallowLockTimingOnEditedWords, setDisallowLockTimingOnEditedWords),
    PROPERTY(debugCharacterEditing, setDebugCharacterEditing),
    // Speaker-range operations in progress
    PROPERTY(pendingNewSpeakerRange, setPendingNewSpeakerRange),
    PROPERTY(pendingNewTailSpeakerRange, setPendingNewTailSpeakerRange),
    PROPERTY(pendingSpeakerMenuRange, setPendingSpeakerMenuRange),
    PROPERTY(pendingNewSpeakerRangesWereInserted, setPendingNewSpeakerRangesWereInserted),
    PROPERTY(pendingOriginalPreviousWord, setPendingOriginalPreviousWord),
    PROPERTY(pendingOriginalCurrentWord, setPendingOriginalCurrentWord),
    PROPERTY(pendingOriginalLastWord, setPendingOriginalLastWord),
    PROPERTY(pendingOriginalNextWord, setPendingOriginalNextWord),
    PROPERTY(speakerRangeAddButtonState, setSpeakerRangeAddButtonState),
    PROPERTY(deleteSpeakerRangeButtonsVisible, setDeleteSpeakerRangeButtonsVisible),
    PROPERTY(deleteSpeakerRangeButtonsFadingIn, setDeleteSpeakerRangeButtonsFadingIn),
    PROPERTY(deleteSpeakerRangeButtonsFadingOut, setDeleteSpeakerRangeButtonsFadingOut),
    // Caption operations in progress
    PROPERTY(captionEditorPopoverOpen, setCaptionEditorPopoverOpen),
    PROPERTY(captionVerticalOffsetSnapshot, setCaptionVerticalOffsetSnapshot),
    PROPERTY(captionVerticalOffsetPageUUID, setCaptionVerticalOffsetPageUUID),
    PROPERTY(copiedCaptionVerticalOffset, setCopiedCaptionVerticalOffset),
    PROPERTY(openCaptionTemplatePreviewPending, setOpenCaptionTemplatePreviewPending),
    PROPERTY(openCaptionTemplateBeforePreview, setOpenCaptionTemplateBeforePreview),
    PROPERTY(pendingCaptionColorActionName, setPendingCaptionColorActionName),
    // Text metrics
    PROPERTY(lineFragmentPadding, setLineFragmentPadding),
    PROPERTY(paragraphSpacingDisplay, setParagraphSpacingDisplay),
    PROPERTY(lineHeightDisplay, setLineHeightDisplay),
    PROPERTY(paragraphStyleDisplay, setParagraphStyleDisplay),
    PROPERTY(editingTextAttributes, setEditingTextAttributes),
    PROPERTY(paragraphSpacingExport, setParagraphSpacingExport),
    PROPERTY(lineHeightExport, setLineHeightExport),
    PROPERTY(paragraphStyleExport, setParagraphStyleExport),
    // Viewing mode
    PROPERTY(currentMode, setCurrentMode),
    READ_ONLY(captionsModeAllowed),
};

#undef READ_ONLY
#undef PROPERTY

// By the time this runs, the compiler has already proved that the accessors of the rows exist.
// What is left to check is that the list is complete in number and names nothing twice.
TEST(AppStateCatalogue, EveryNameOfTheCatalogueIsAnAccessorOnce) {
  // Holds QString and not const char* so that names are compared by their text. A set of raw
  // pointers would compare addresses, and two rows with the same name could pass as different.
  QSet<QString> names;
  int settable = 0;
  for (const CatalogueEntry& entry : kCatalogue) {
    // Inserting a name that is already there leaves the set as it was, which is how a repeated row
    // shows up below. fromLatin1 is enough because C++ identifiers used here are plain ASCII.
    names.insert(QString::fromLatin1(entry.name));
    if (entry.settable) ++settable;
  }
  // The number of rows and the number of distinct names are both needed. If one row were
  // overwritten with a copy of another, the array would still have 242 rows but the set only 241
  // names; if a row were dropped, both would fall to 241.
  EXPECT_EQ(std::size(kCatalogue), 242u);
  EXPECT_EQ(names.size(), 242);
  // Only the play time's duration and the captions-mode rule are computed without a setter.
  EXPECT_EQ(settable, 240);
}

// Nothing is set on the state before the handles are read, so the values seen are those the
// constructor leaves. The handles are tested as booleans, which works alike for raw and smart
// pointers, so the test does not depend on how each one is held.
TEST(AppStateCatalogue, HandlesOfObjectsOwnedElsewhereStartEmpty) {
  AppState state;
  EXPECT_FALSE(state.captionsManager());
  EXPECT_FALSE(state.undoManager());
  EXPECT_FALSE(state.filesVC());
  EXPECT_FALSE(state.accountPopover());
  EXPECT_FALSE(state.timeline());
  EXPECT_FALSE(state.player());
  EXPECT_FALSE(state.currentTextView());
  EXPECT_FALSE(state.shotChangeDetector());
  // This one is a collection and not a single handle, so it is asked whether it is empty.
  EXPECT_TRUE(state.filesTabConstraintsLargeSize().empty());
  // Without a player the play time reads 0 and writing it does nothing.
  state.setCurrentTimeSeconds(12.5);
  // The 12.5 written just before must be dropped, not kept for a player that may come later. Exact
  // comparison is fine here, since 0.0 is a fixed result and not the outcome of arithmetic.
  EXPECT_EQ(state.currentTimeSeconds(), 0.0);
  // This and the next value are the two READ_ONLY rows of the table. They have no setter, so a
  // fresh state is the way to see what they compute when there is nothing to compute from.
  EXPECT_EQ(state.durationSeconds(), 0.0);
  EXPECT_FALSE(state.captionsModeAllowed());
}

// Runs the same four writes on a list of properties and counts signals after each. A setter must
// compare with the value it holds: emitting on every write would fail at the first count, never
// emitting at the second.
TEST(AppStateCatalogue, FollowedValuesAnnounceEachChangeOnce) {
  AppState state;
  // Made once, outside the rows, so that both writes of 1 pass the same pointer. A new QBFile for
  // each write would be a real change, and the count after the repeated write would be 2 instead
  // of 1.
  const auto file = std::make_shared<QBFile>();
  struct Case {
    // Goes into the trace of a failed expectation, as the checks in the loop are the same lines
    // for every row.
    const char* name;
    // Makes the spy for this row's signal. The signals are different members, so the connection is
    // wrapped in a function with one common type. It returns a new object because a QSignalSpy
    // cannot be copied; the caller takes ownership.
    std::function<QSignalSpy*(AppState&)> spy;
    // Maps the step number to a value of the property's own type. The value for 0 must equal what
    // a new AppState holds, for example 14 for textSizeDisplay with 18 as the other value. If a
    // default changes in AppState, the row has to change with it.
    std::function<void(AppState&, int)> set;  // 0 and 1 give two different values
  };
  // A new row needs a launch value for 0, a different value for 1, and the signal that belongs to
  // the same property as the setter.
  const Case cases[] = {
      {"textSizeDisplay", [](AppState& s) { return new QSignalSpy(&s, &AppState::textSizeDisplayChanged); },
       [](AppState& s, int v) { s.setTextSizeDisplay(v ? 18 : 14); }},
      {"textSizeExport", [](AppState& s) { return new QSignalSpy(&s, &AppState::textSizeExportChanged); },
       [](AppState& s, int v) { s.setTextSizeExport(v ? 16 : 12); }},
      {"isConnected", [](AppState& s) { return new QSignalSpy(&s, &AppState::isConnectedChanged); },
       [](AppState& s, int v) { s.setIsConnected(v); }},
      {"externalServiceStatus", [](AppState& s) { return new QSignalSpy(&s, &AppState::externalServiceStatusChanged); },
       [](AppState& s, int v) { s.setExternalServiceStatus(v ? -1 : 0); }},
      {"userStatus", [](AppState& s) { return new QSignalSpy(&s, &AppState::userStatusChanged); },
       [](AppState& s, int v) { s.setUserStatus(v ? 30 : 0); }},
      {"currentFile", [](AppState& s) { return new QSignalSpy(&s, &AppState::currentFileChanged); },
       [file](AppState& s, int v) { s.setCurrentFile(v ? file : nullptr); }},
      {"isViewingOnly", [](AppState& s) { return new QSignalSpy(&s, &AppState::isViewingOnlyChanged); },
       [](AppState& s, int v) { s.setIsViewingOnly(v); }},
  };
  // All rows work on the same state. Each one ends by writing 0 again, so a row hands the state on
  // with its own property back at the launch value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Connected before the first write, so that even a signal for an unchanged value would be
    // counted. The spy is destroyed at the end of each round, while the state it listens to still
    // exists.
    std::unique_ptr<QSignalSpy> spy(c.spy(state));
    c.set(state, 0);  // the launch value again
    EXPECT_EQ(spy->count(), 0);
    c.set(state, 1);
    EXPECT_EQ(spy->count(), 1);
    c.set(state, 1);
    // Still 1: the second write of the same value is silent. Counts are totals since the spy was
    // made, not signals per step.
    EXPECT_EQ(spy->count(), 1);
    c.set(state, 0);
    // Going back to the launch value is a change like any other, as the comparison is with the
    // current value, not with the one at launch. The totals over the four writes are 0, 1, 1, 2.
    EXPECT_EQ(spy->count(), 2);
  }
}

// Goes through the collections one after another on one state. The getters give no writable
// access, so adding, replacing and removing go through these methods.
TEST(AppStateCatalogue, CollectionsChangeThroughNamedMutators) {
  AppState state;
  // The three files are built alike; the vectors below compare shared pointers, so it is the
  // identity of the objects, not their contents, that tells them apart.
  const auto a = std::make_shared<QBFile>();
  const auto b = std::make_shared<QBFile>();
  const auto c = std::make_shared<QBFile>();
  state.appendFile(a);
  // Index 0 puts b in front of a, giving b, a. With two files in the list, index 99 then lands c
  // at the end, giving b, a, c.
  state.insertFile(0, b);
  state.insertFile(99, c);  // past the end: appended
  EXPECT_EQ(state.files(), (std::vector<QBFilePtr>{b, a, c}));
  // Removes by pointer, not by index. Taking the middle one shows that the files on both sides
  // stay and keep their order.
  state.removeFile(a);
  EXPECT_EQ(state.files(), (std::vector<QBFilePtr>{b, c}));

  const auto first = std::make_shared<QBWord>();
  const auto second = std::make_shared<QBWord>();
  state.setWords(std::vector<QBWordPtr>{second});
  // The list starts with second alone; inserting at 0 moves it to index 1.
  state.insertWord(0, first);
  // Unlike files(), words() is dereferenced to reach the vector, so it must not be null here; the
  // setWords call above has given it a list.
  EXPECT_EQ(*state.words(), (std::vector<QBWordPtr>{first, second}));

  // The file a has already left the files list and is kept alive by the local pointer. Adding it
  // here shows that the synced transcripts do not require the file to be listed.
  state.addSyncedTranscript(a);
  EXPECT_EQ(state.syncedTranscripts().count(a), 1u);
  state.removeSyncedTranscript(a);
  EXPECT_TRUE(state.syncedTranscripts().empty());

  state.setRowHeight(QStringLiteral("r1"), 20.0);
  // A second write for the same row replaces the first: the height read back is 40, neither 20 nor
  // the sum 60.
  state.setRowHeight(QStringLiteral("r1"), 40.0);
  // value() gives 0.0 for a key that is missing, so reading 40.0 also shows that the row is there.
  EXPECT_EQ(state.rowHeights().value(QStringLiteral("r1")), 40.0);
  state.removeRowHeight(QStringLiteral("r1"));
  // Empty after a single removal, so the two writes for "r1" left one entry and not two.
  EXPECT_TRUE(state.rowHeights().isEmpty());

  state.setDebugCharacterEditing(QStringLiteral("a"));
  // Adds to the end of the text already there, where the setter before it replaces the whole: "a"
  // followed by "b" reads "ab".
  state.appendDebugCharacterEditing(QStringLiteral("b"));
  EXPECT_EQ(state.debugCharacterEditing(), QStringLiteral("ab"));
}

}  // namespace
