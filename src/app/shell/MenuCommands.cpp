/*
 * Holds the menus as a constant table and works out, from a MenuState snapshot, which items are
 * enabled and what some of them are called. validateUserInterfaceItem is the entry point: it
 * settles the title first, then lets the full-screen viewer override everything, and otherwise
 * asks enabledFor for the action's own rule. Nothing here keeps state between calls, so an answer
 * is only as fresh as the snapshot passed in. The last part builds the support site's addresses
 * from a base that may or may not end in a slash.
 */
#include "MenuCommands.h"

#include "cloud/MediaFileHelpers.h"

#include <QCoreApplication>
#include <QUrl>

namespace menus {

namespace {

using A = Action;

// "Send to Editor" shows once an editor is configured.
constexpr MenuItem kTable[] = {
    // After the application menu's Settings… and, from the launch, "Check for Updates…".
    {"Nivora", "Manage Account…", "", A::showManageAccount},
    {"Nivora", "", "", A::terminate},
    {"Nivora", "Quit Nivora", "Ctrl+Q", A::terminate},

    {"File", "Import…", "Ctrl+O", A::importMenuPressed},
    {"File", "", "", A::exportToSubRip},
    {"File", "Export SubRip (.srt)…", "", A::exportToSubRip},
    {"File", "Export WebVTT (.vtt)…", "", A::exportToWebVTT},
    {"File", "Export Timed Text (.itt)…", "", A::exportToiTunesTimedText},
    {"File", "Export Subtitle Cue List (.txt)…", "", A::exportToAvidDS},
    {"File", "Export Captions with Video (H.264)…", "", A::exportCaptionsWithVideoH264},
    {"File", "Export Captions with Video (ProRes)…", "", A::exportCaptionsProRes},
    {"File", "Export Captions as PNG Sequence…", "", A::exportCaptionsPNGSequence},
    {"File", "Export Script…", "", A::exportToAvidScript},
    {"File", "Export PDF…", "", A::exportToPDF},
    {"File", "Export Plain Text…", "", A::exportToPlainText},
    {"File", "Export Word Document…", "", A::exportToWord},
    {"File", "Export Editor XML…", "", A::exportToFinalCutProXXML},
    // Shown by the launch only when an editor is set up to send to.
    {"File", "Send to Editor", "", A::sendToFinalCutProX},
    {"File", "Print Transcript…", "Ctrl+P", A::printTranscript},

    {"Edit", "Undo", "Ctrl+Z", A::undo},
    {"Edit", "Redo", "Ctrl+Shift+Z", A::redo},
    {"Edit", "", "", A::copy},
    {"Edit", "Copy", "Ctrl+C", A::copy},
    {"Edit", "Copy with Metadata", "Ctrl+Shift+C", A::copyWithMetadata},
    {"Edit", "Paste", "Ctrl+V", A::paste},
    {"Edit", "Copy Audio Configuration", "", A::copyAudioConfiguration},
    {"Edit", "Paste Audio Configuration", "", A::pasteAudioConfiguration},
    {"Edit", "", "", A::removeSpeakerRanges},
    {"Edit", "Remove All Favorite Ranges…", "", A::removeFavoriteRanges},
    {"Edit", "Remove All Punctuation…", "", A::removePunctuation},
    {"Edit", "Remove All Speaker Ranges…", "", A::removeSpeakerRanges},
    {"Edit", "", "", A::performFindPanelAction},
    {"Edit", "Find…", "Ctrl+F", A::performFindPanelAction, kFindTag},
    {"Edit", "Find Next", "Ctrl+G", A::performFindPanelAction, kFindNextTag},
    {"Edit", "Find Previous", "Ctrl+Shift+G", A::performFindPanelAction, kFindPreviousTag},

    {"View", "Files", "Ctrl+1", A::showFiles, 0, false, false, true},
    {"View", "Transcript", "Ctrl+2", A::showTranscript, 0, false, false, true},
    {"View", "", "", A::toggleEditingControls},
    {"View", "Hide Editing Controls", "", A::toggleEditingControls},
    {"View", "Hide Navigation Controls", "", A::toggleNavigationControls},
    {"View", "", "", A::toggleFullScreenViewer},
    {"View", "Full Screen Viewer", "Ctrl+Shift+F", A::toggleFullScreenViewer},

    {"Help", "Keyboard Shortcuts", "", A::showKeyboardShortcuts},
    {"Help", "Support Articles", "", A::showSupportArticles, 0, false, true},
    {"Help", "Video Tutorials", "", A::showVideoTutorials, 0, false, true},
    {"Help", "Submit a Ticket…", "", A::submitNewTicket, 0, false, true},
    {"Help", "", "", A::showFontLicenses},
    {"Help", "Font Licenses", "", A::showFontLicenses},
};

// These strings must match the first column of the rows in kTable, since the text is all that ties
// a row to its menu.
constexpr const char* kMenuTitles[] = {"Nivora", "File", "Edit", "View", "Help"};

// A file counts as open in the transcript (2) and captions (3) modes. The next two helpers each
// add one condition to this one, so a change here reaches every rule built on them.
bool fileOpen(const MenuState& s) { return s.mode == 2 || s.mode == 3; }
bool openWithTranscript(const MenuState& s) { return fileOpen(s) && s.hasTranscript; }
bool openWithTranscriptNotEditing(const MenuState& s) { return openWithTranscript(s) && !s.isEditing; }

// `tag` matters only for the find items, which share one action; the other rules ignore it.
bool enabledFor(Action action, int tag, const MenuState& s) {
  switch (action) {
    case A::toggleFullScreenViewer:
      return s.detachedViewerShowing || (s.mode == 3 && s.fileHasVideo);
    case A::copy:
      return openWithTranscript(s) && s.hasSelectedWords;
    case A::showManageAccount:
      return s.userSignedIn;
    // Copying needs exactly one selected row, because a single configuration is taken. Pasting,
    // further down, accepts any number above zero.
    case A::copyAudioConfiguration:
      return s.mode == 1 && s.pendingListExists && s.selectedPendingRows == 1 && s.audioPanelShowsPendingFile &&
             s.audioPanelHasMultipleChannels;
    case A::copyWithMetadata:
      return openWithTranscriptNotEditing(s) && s.hasSelectedWords;
    case A::exportToAvidDS:
    case A::exportToiTunesTimedText:
    case A::exportToSubRip:
    case A::exportToWebVTT:
      // Having caption pages is not enough: these four text formats are off while the caption type
      // is open, whereas the video and PNG exports follow a flag of their own.
      return s.hasCaptionPages && !s.captionTypeOpen;
    case A::exportCaptionsWithVideoH264:
    case A::exportCaptionsProRes:
    case A::exportCaptionsPNGSequence:
      return s.canExportOpenCaptionVideo;
    case A::exportToAvidScript:
    case A::exportToPDF:
    case A::exportToPlainText:
    case A::exportToWord:
    case A::printTranscript:
      return openWithTranscript(s);
    case A::exportToFinalCutProXXML:
    case A::sendToFinalCutProX:
      return openWithTranscript(s) && MediaFileHelpers::isSimpleFile(s.fileType);
    case A::importMenuPressed:
      // All four conditions must hold. In the files list with a userStatus of 30 and an
      // externalServiceStatus of 0 the item is enabled, provided no dropped document is waiting; a
      // userStatus of 29 or an externalServiceStatus of -1 disables it.
      return s.mode == 1 && s.userStatus >= 30 && !s.droppedXMLWaiting && s.externalServiceStatus >= 0;
    case A::pasteAudioConfiguration:
      return s.mode == 1 && s.audioConfigurationOnPasteboard && s.selectedPendingRows > 0;
    case A::performFindPanelAction:
      if (tag == kFindNextTag || tag == kFindPreviousTag) return false;
      // With no file open, Find stays enabled whatever hasTranscript says. With mode 2 or 3 it
      // needs a transcript to search.
      return fileOpen(s) ? s.hasTranscript : true;
    case A::removeFavoriteRanges:
      return openWithTranscriptNotEditing(s) && s.anyFavoriteWord;
    case A::removePunctuation:
      return openWithTranscriptNotEditing(s);
    case A::removeSpeakerRanges:
      // A count of 1 leaves the item disabled; it takes 2 ranges or more.
      return openWithTranscriptNotEditing(s) && s.speakerRangeCount >= 2;
    case A::showFiles:
      return s.mode == 1 || fileOpen(s);
    case A::showTranscript:
      if (!s.filesRowSelected) return false;
      // The deleted flag counts only for a row in the search results, so both flags have to be set
      // to disable the item here.
      if (s.selectedRowInSearchResults && s.selectedFileDeleted) return false;
      return s.mode == 1 || fileOpen(s);
    case A::toggleEditingControls:
    case A::toggleNavigationControls:
      return fileOpen(s);
    // The undo manager's own items follow what it can do.
    case A::undo:
      return s.canUndo;
    case A::redo:
      return s.canRedo;
    // Actions without a rule, such as paste, terminate and the Help items, are enabled. A new
    // action that needs a condition must therefore get its own case, or it will be on all the
    // time.
    default:
      return true;
  }
}

}  // namespace

// Both spans view constant arrays with static storage, so callers may keep them for the life of
// the program.
std::span<const MenuItem> menuTable() { return kTable; }
std::span<const char* const> menuTitles() { return kMenuTitles; }

// Any action other than toggleEditingControls gets the Navigation wording, so pass only the two
// toggles. For toggleEditingControls with `shown` true, the text before translation is "Hide
// Editing Controls".
QString controlsTitle(Action toggle, bool shown) {
  const QString word = toggle == A::toggleEditingControls ? QStringLiteral("Editing") : QStringLiteral("Navigation");
  const QString filled = (shown ? QStringLiteral("Hide %1 Controls") : QStringLiteral("Show %1 Controls")).arg(word);
  // The filled text is the key of the localisation table, as every menu title.
  return QCoreApplication::translate("menus", filled.toUtf8().constData());
}

Validation validateUserInterfaceItem(Action action, int tag, bool isMenuItem, const MenuState& state) {
  Validation result;
  if (isMenuItem) {
    if (action == A::toggleEditingControls) result.title = controlsTitle(action, state.showEditingControls);
    if (action == A::toggleNavigationControls) result.title = controlsTitle(action, state.showNavigationControls);
    // An empty title from the undo manager leaves result.title unset, which tells the caller there
    // is no new title to apply.
    if (action == A::undo && !state.undoMenuItemTitle.isEmpty()) result.title = state.undoMenuItemTitle;
    if (action == A::redo && !state.redoMenuItemTitle.isEmpty()) result.title = state.redoMenuItemTitle;
  }
  // This comes after the titles, so they are still supplied while the viewer shows, even for items
  // that are disabled here.
  if (state.detachedViewerShowing) {
    result.enabled = action == A::toggleFullScreenViewer;
    return result;
  }
  result.enabled = enabledFor(action, tag, state);
  return result;
}

namespace {

// Removes every trailing slash, not just one, so the callers can add their own path without
// doubling it. An empty site stays empty.
QString siteBase(const QString& site) {
  QString base = site;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

// Everything but the unreserved characters (letters, digits, "-", ".", "_", "~") is encoded, so a
// value never adds a key or ends the query early.
QString queryValue(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

QString supportArticlesAddress(const QString& site) { return siteBase(site) + QLatin1Char('/'); }

QString videoTutorialsAddress(const QString& site) { return siteBase(site) + QStringLiteral("/843503-Video-Tutorials"); }

// For the first name "Ann", the last name "Lee" and no e-mail, the query is "?name=Ann%20Lee".
// With the last name alone it is "?name=Lee".
QString ticketAddress(const QString& site, const std::optional<TicketUser>& user) {
  QString address = siteBase(site) + QStringLiteral("/submit_ticket");
  if (!user) return address;
  // The two names joined by one space; a missing one leaves no stray space, and with neither the
  // e-mail goes alone.
  QStringList names;
  if (!user->firstName.isEmpty()) names << user->firstName;
  if (!user->lastName.isEmpty()) names << user->lastName;
  QStringList query;
  // The names are joined before encoding, so the space between them is encoded too.
  if (!names.isEmpty()) query << QStringLiteral("name=") + queryValue(names.join(QLatin1Char(' ')));
  if (!user->email.isEmpty()) query << QStringLiteral("email=") + queryValue(user->email);
  // The question mark is added only when there is something to follow it, so a user whose fields
  // are all empty gets the same address as no user.
  if (!query.isEmpty()) address += QLatin1Char('?') + query.join(QLatin1Char('&'));
  return address;
}

}  // namespace menus
