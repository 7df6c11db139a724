#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>
#include <span>

// The window's menus as data, and the decisions about their items: whether an item is enabled
// (asked before a menu shows and before a shortcut fires), the control toggles' titles and the
// support ticket's address. The window builds its menus from kMenuTable and asks these functions
// with a snapshot of the application's state, so every rule is tested without a window.
namespace menus {

// What an item does, named after the application controller's action it sends.
enum class Action {
  // Application menu
  showManageAccount,
  showPreferences,
  checkForUpdates,
  terminate,
  // File
  importMenuPressed,
  exportToAvidDS,
  exportToiTunesTimedText,
  exportToSubRip,
  exportToWebVTT,
  exportCaptionsWithVideoH264,
  exportCaptionsProRes,
  exportCaptionsPNGSequence,
  exportToAvidScript,
  exportToPDF,
  exportToPlainText,
  exportToWord,
  printTranscript,
  exportToFinalCutProXXML,
  sendToFinalCutProX,
  // Edit
  undo,
  redo,
  copy,
  copyWithMetadata,
  paste,
  copyAudioConfiguration,
  pasteAudioConfiguration,
  removeFavoriteRanges,
  removePunctuation,
  removeSpeakerRanges,
  performFindPanelAction,
  // View
  showFiles,
  showTranscript,
  toggleEditingControls,
  toggleNavigationControls,
  toggleFullScreenViewer,
  // Help
  showKeyboardShortcuts,
  showSupportArticles,
  showVideoTutorials,
  submitNewTicket,
  showFontLicenses,
};

// The find items' tags: Find, Find Next, Find Previous.
inline constexpr int kFindTag = 1;
inline constexpr int kFindNextTag = 2;
inline constexpr int kFindPreviousTag = 3;

// One row of a menu. A separator row has no title. `hidden` marks an item whose subsystem is not
// built yet, so no shown item does nothing; each later change shows its own items.
struct MenuItem {
  const char* menu;      // "Nivora", "File", "Edit", "View", "Help"
  const char* title;     // empty for a separator
  const char* shortcut;  // a QKeySequence portable text, or empty
  Action action;
  int tag = 0;
  bool hidden = false;
  // Shown only when the support site is known.
  bool needsSupportSite = false;
  // Carries a check mark (the View menu's Files and Transcript).
  bool checkable = false;
  bool isSeparator() const { return title == nullptr || title[0] == '\0'; }
};

// The menus in order, each menu's rows in order.
std::span<const MenuItem> menuTable();
// The menus' titles in the menu bar's order.
std::span<const char* const> menuTitles();

// What validation reads; filled by the application controller just before it asks.
struct MenuState {
  bool detachedViewerShowing = false;
  int mode = 0;  // 0 sign-in, 1 files list, 2 transcript, 3 captions
  bool hasTranscript = false;
  bool isEditing = false;
  bool hasSelectedWords = false;
  bool userSignedIn = false;
  bool fileHasVideo = false;
  qint64 fileType = 0;
  // Captions of the open file.
  bool hasCaptionPages = false;
  bool captionTypeOpen = false;
  bool canExportOpenCaptionVideo = false;
  // Words and speaker ranges of the open file.
  bool anyFavoriteWord = false;
  qint64 speakerRangeCount = 0;
  // Intake: the account, the editor's waiting document, the service.
  qint64 userStatus = 0;
  bool droppedXMLWaiting = false;
  qint64 externalServiceStatus = 0;
  // The pending-files list and its audio configuration panel.
  bool pendingListExists = false;
  qint64 selectedPendingRows = 0;
  bool audioPanelShowsPendingFile = false;
  bool audioPanelHasMultipleChannels = false;
  bool audioConfigurationOnPasteboard = false;
  // The files table's selected row.
  bool filesRowSelected = false;
  bool selectedRowInSearchResults = false;
  bool selectedFileDeleted = false;
  // The control rows' user defaults.
  bool showEditingControls = false;
  bool showNavigationControls = false;
  // The window's undo manager and its items' titles ("Undo Bold").
  bool canUndo = false;
  bool canRedo = false;
  QString undoMenuItemTitle;
  QString redoMenuItemTitle;
};

struct Validation {
  bool enabled = false;
  // A new title for the item, when its title follows the state.
  std::optional<QString> title;
};

// Whether the item with `action` and `tag` is enabled. The full-screen viewer, while it shows,
// leaves only its own toggle enabled; otherwise the action's rule decides. Titles are given for
// menu items only.
Validation validateUserInterfaceItem(Action action, int tag, bool isMenuItem, const MenuState& state);

// "Hide Editing Controls" / "Show Navigation Controls", localised.
QString controlsTitle(Action toggle, bool shown);

// The support site's pages under `site` (an https address, no trailing slash needed).
QString supportArticlesAddress(const QString& site);
QString videoTutorialsAddress(const QString& site);
// The ticket form, with the signed-in user's name and e-mail (each encoded so that only the
// unreserved characters stay as they are); no query without a user.
struct TicketUser {
  QString firstName;
  QString lastName;
  QString email;
};
QString ticketAddress(const QString& site, const std::optional<TicketUser>& user);

}  // namespace menus
