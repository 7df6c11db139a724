/*
 * Checks the menu logic as plain functions on plain data, with no window opened. Each validation
 * test builds a MenuState, passes it with an action and a tag to validateUserInterfaceItem, and
 * compares the returned enabled flag or title. Two further tests read the static menu table and
 * the addresses built for the support pages. The last one reads files of the source tree and
 * compares the font faces named there with the licences text. The tests share no mutable state, so
 * they can run in any order.
 */
#include "app/shell/MenuCommands.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

namespace {

using menus::Action;
using menus::MenuState;

// Base state for the transcript cases: mode 2 with a transcript loaded. Selection, caption pages,
// video and editing stay at their MenuState defaults, so a case that depends on one of them has to
// switch it on itself.
MenuState transcriptOpen() {
  MenuState s;
  s.mode = 2;
  s.hasTranscript = true;
  s.userSignedIn = true;
  // The import cases below treat 30 as the verified status; 10 and 20 both leave import disabled.
  s.userStatus = 30;
  return s;
}

// Base state for the files list, mode 1. It leaves hasTranscript at its default, so cases that
// want to show that the mode alone disables an item set it to true first.
MenuState filesList() {
  MenuState s;
  s.mode = 1;
  s.userSignedIn = true;
  s.userStatus = 30;
  return s;
}

// Passes true as the third argument, which asks for validation as a menu item and not as a toolbar
// item. Only the enabled flag is kept; the title has its own test. The tag matters for the find
// action, whose three variants share one Action.
bool enabled(Action action, const MenuState& s, int tag = 0) {
  return menus::validateUserInterfaceItem(action, tag, true, s).enabled;
}

// One row of the validation table. The state is a function and not a value, so it is built when
// the row is checked, and a row can use either a modified base or a lambda that starts from an
// empty MenuState.
struct Case {
  const char* name;
  Action action;
  int tag;
  std::function<MenuState()> state;
  bool expected;
};

TEST(MenuValidation, EachActionFollowsItsRule) {
  // Returns a function that copies the base, applies the change and hands back the result. Base
  // and change are captured by value, so no row can alter the state another row starts from, and
  // nothing refers to a temporary once the table is built.
  const auto with = [](MenuState base, std::function<void(MenuState&)> change) {
    return [base, change] {
      MenuState s = base;
      change(s);
      return s;
    };
  };
  const MenuState t = transcriptOpen();
  const MenuState f = filesList();
  // Related rows differ in few fields, so a failure points at one condition. For the viewer
  // toggle, mode 3 with video gives true; dropping the video gives false, and so does keeping the
  // video but staying in mode 2. Rows that use MenuState{} stand for the sign-in screen, so the
  // defaults of that struct are part of what is tested. When a rule gains a condition, add the row
  // that fails on that condition alone.
  const Case cases[] = {
      // The full-screen viewer's own toggle.
      {"viewer toggle in captions with video", Action::toggleFullScreenViewer, 0, with(t, [](MenuState& s) { s.mode = 3; s.fileHasVideo = true; }), true},
      {"viewer toggle in captions without video", Action::toggleFullScreenViewer, 0, with(t, [](MenuState& s) { s.mode = 3; }), false},
      {"viewer toggle in transcript mode", Action::toggleFullScreenViewer, 0, with(t, [](MenuState& s) { s.fileHasVideo = true; }), false},
      // Copy and copy with metadata.
      {"copy with selection", Action::copy, 0, with(t, [](MenuState& s) { s.hasSelectedWords = true; }), true},
      {"copy while editing", Action::copy, 0, with(t, [](MenuState& s) { s.hasSelectedWords = true; s.isEditing = true; }), true},
      {"copy without selection", Action::copy, 0, with(t, [](MenuState&) {}), false},
      {"copy without transcript", Action::copy, 0, with(t, [](MenuState& s) { s.hasSelectedWords = true; s.hasTranscript = false; }), false},
      {"copy on the files list", Action::copy, 0, with(f, [](MenuState& s) { s.hasSelectedWords = true; s.hasTranscript = true; }), false},
      {"metadata copy while editing", Action::copyWithMetadata, 0, with(t, [](MenuState& s) { s.hasSelectedWords = true; s.isEditing = true; }), false},
      {"metadata copy with selection", Action::copyWithMetadata, 0, with(t, [](MenuState& s) { s.hasSelectedWords = true; }), true},
      {"paste has no rule of its own", Action::paste, 0, with(f, [](MenuState&) {}), true},
      {"paste while editing", Action::paste, 0, with(t, [](MenuState& s) { s.isEditing = true; }), true},
      {"manage account signed out", Action::showManageAccount, 0, with(f, [](MenuState& s) { s.userSignedIn = false; }), false},
      {"manage account signed in", Action::showManageAccount, 0, with(f, [](MenuState&) {}), true},
      // Subtitle exports: pages, and not open captions.
      {"srt with pages", Action::exportToSubRip, 0, with(t, [](MenuState& s) { s.hasCaptionPages = true; }), true},
      {"srt in open captions", Action::exportToSubRip, 0, with(t, [](MenuState& s) { s.hasCaptionPages = true; s.captionTypeOpen = true; }), false},
      {"vtt without pages", Action::exportToWebVTT, 0, with(t, [](MenuState&) {}), false},
      {"itt in open captions", Action::exportToiTunesTimedText, 0, with(t, [](MenuState& s) { s.hasCaptionPages = true; s.captionTypeOpen = true; }), false},
      {"cue list with pages", Action::exportToAvidDS, 0, with(t, [](MenuState& s) { s.hasCaptionPages = true; }), true},
      {"caption video when exportable", Action::exportCaptionsProRes, 0, with(t, [](MenuState& s) { s.canExportOpenCaptionVideo = true; }), true},
      {"caption video otherwise", Action::exportCaptionsWithVideoH264, 0, with(t, [](MenuState&) {}), false},
      {"script with transcript", Action::exportToAvidScript, 0, with(t, [](MenuState&) {}), true},
      {"print on the files list", Action::printTranscript, 0, with(f, [](MenuState& s) { s.hasTranscript = true; }), false},
      // Editor XML: simple file types only.
      {"xml for type 0", Action::exportToFinalCutProXXML, 0, with(t, [](MenuState& s) { s.fileType = 0; }), true},
      {"xml for type 5", Action::sendToFinalCutProX, 0, with(t, [](MenuState& s) { s.fileType = 5; }), true},
      {"xml for type 3", Action::exportToFinalCutProXXML, 0, with(t, [](MenuState& s) { s.fileType = 3; }), false},
      {"xml for type 4", Action::sendToFinalCutProX, 0, with(t, [](MenuState& s) { s.fileType = 4; }), false},
      {"xml for type 6", Action::exportToFinalCutProXXML, 0, with(t, [](MenuState& s) { s.fileType = 6; }), false},
      // Import.
      {"import verified", Action::importMenuPressed, 0, with(f, [](MenuState&) {}), true},
      {"import status 10", Action::importMenuPressed, 0, with(f, [](MenuState& s) { s.userStatus = 10; }), false},
      {"import status 20", Action::importMenuPressed, 0, with(f, [](MenuState& s) { s.userStatus = 20; }), false},
      {"import with a waiting XML", Action::importMenuPressed, 0, with(f, [](MenuState& s) { s.droppedXMLWaiting = true; }), false},
      {"import with the service down", Action::importMenuPressed, 0, with(f, [](MenuState& s) { s.externalServiceStatus = -1; }), false},
      {"import with the service delayed", Action::importMenuPressed, 0, with(f, [](MenuState& s) { s.externalServiceStatus = 0; }), true},
      {"import in a transcript", Action::importMenuPressed, 0, with(t, [](MenuState&) {}), false},
      // Audio configuration.
      {"copy configuration", Action::copyAudioConfiguration, 0, with(f, [](MenuState& s) { s.pendingListExists = true; s.selectedPendingRows = 1; s.audioPanelShowsPendingFile = true; s.audioPanelHasMultipleChannels = true; }), true},
      {"copy configuration of one channel", Action::copyAudioConfiguration, 0, with(f, [](MenuState& s) { s.pendingListExists = true; s.selectedPendingRows = 1; s.audioPanelShowsPendingFile = true; }), false},
      {"copy configuration of two rows", Action::copyAudioConfiguration, 0, with(f, [](MenuState& s) { s.pendingListExists = true; s.selectedPendingRows = 2; s.audioPanelShowsPendingFile = true; s.audioPanelHasMultipleChannels = true; }), false},
      {"paste configuration", Action::pasteAudioConfiguration, 0, with(f, [](MenuState& s) { s.audioConfigurationOnPasteboard = true; s.selectedPendingRows = 3; }), true},
      {"paste without a copied configuration", Action::pasteAudioConfiguration, 0, with(f, [](MenuState& s) { s.selectedPendingRows = 1; }), false},
      {"paste without a selected row", Action::pasteAudioConfiguration, 0, with(f, [](MenuState& s) { s.audioConfigurationOnPasteboard = true; }), false},
      // Find: tag 1 everywhere a search can start, tags 2 and 3 never.
      {"find in a transcript", Action::performFindPanelAction, 1, with(t, [](MenuState&) {}), true},
      {"find in a file without transcript", Action::performFindPanelAction, 1, with(t, [](MenuState& s) { s.hasTranscript = false; }), false},
      {"find on the files list", Action::performFindPanelAction, 1, with(f, [](MenuState&) {}), true},
      {"find on the sign-in screen", Action::performFindPanelAction, 1, [] { return MenuState{}; }, true},
      {"find next in a transcript", Action::performFindPanelAction, 2, with(t, [](MenuState&) {}), false},
      {"find previous on the files list", Action::performFindPanelAction, 3, with(f, [](MenuState&) {}), false},
      // The removals.
      {"favourites removal", Action::removeFavoriteRanges, 0, with(t, [](MenuState& s) { s.anyFavoriteWord = true; }), true},
      {"favourites removal without favourites", Action::removeFavoriteRanges, 0, with(t, [](MenuState&) {}), false},
      {"favourites removal while editing", Action::removeFavoriteRanges, 0, with(t, [](MenuState& s) { s.anyFavoriteWord = true; s.isEditing = true; }), false},
      {"punctuation removal", Action::removePunctuation, 0, with(t, [](MenuState&) {}), true},
      {"punctuation removal while editing", Action::removePunctuation, 0, with(t, [](MenuState& s) { s.isEditing = true; }), false},
      {"punctuation removal without transcript", Action::removePunctuation, 0, with(t, [](MenuState& s) { s.hasTranscript = false; }), false},
      {"speaker ranges removal of two", Action::removeSpeakerRanges, 0, with(t, [](MenuState& s) { s.speakerRangeCount = 2; }), true},
      {"speaker ranges removal of one", Action::removeSpeakerRanges, 0, with(t, [](MenuState& s) { s.speakerRangeCount = 1; }), false},
      // Showing the files and the transcript.
      {"files from a transcript", Action::showFiles, 0, with(t, [](MenuState&) {}), true},
      {"files on the sign-in screen", Action::showFiles, 0, [] { return MenuState{}; }, false},
      {"transcript without a row", Action::showTranscript, 0, with(f, [](MenuState&) {}), false},
      {"transcript of a row", Action::showTranscript, 0, with(f, [](MenuState& s) { s.filesRowSelected = true; }), true},
      {"transcript of a deleted row", Action::showTranscript, 0, with(f, [](MenuState& s) { s.filesRowSelected = true; s.selectedRowInSearchResults = true; s.selectedFileDeleted = true; }), false},
      {"transcript of a row on the sign-in screen", Action::showTranscript, 0, [] { MenuState s; s.filesRowSelected = true; return s; }, false},
      // The control toggles need an open file.
      {"editing toggle in a transcript", Action::toggleEditingControls, 0, with(t, [](MenuState&) {}), true},
      {"navigation toggle on the files list", Action::toggleNavigationControls, 0, with(f, [](MenuState&) {}), false},
      // Undo follows the window's undo manager; the rest is always enabled.
      {"undo with nothing to undo", Action::undo, 0, with(t, [](MenuState&) {}), false},
      {"redo when possible", Action::redo, 0, with(t, [](MenuState& s) { s.canRedo = true; }), true},
      {"font licences on the sign-in screen", Action::showFontLicenses, 0, [] { return MenuState{}; }, true},
      {"quit on the sign-in screen", Action::terminate, 0, [] { return MenuState{}; }, true},
  };
  for (const Case& c : cases) {
    // EXPECT and not ASSERT, so one wrong rule doesn't hide the rows after it; the row's name
    // identifies the failure.
    EXPECT_EQ(enabled(c.action, c.state(), c.tag), c.expected) << c.name;
  }
}

// While the detached viewer is showing, that fact overrides the separate rules. The state is
// filled so that several other items would be enabled without it: the selection would allow copy,
// the caption pages the subtitle exports, and canUndo the undo item. With an emptier state those
// items would be off anyway and the test would prove less.
TEST(MenuValidation, TheFullScreenViewerLeavesOnlyItsToggle) {
  MenuState s = transcriptOpen();
  s.mode = 3;
  s.fileHasVideo = true;
  s.hasSelectedWords = true;
  s.hasCaptionPages = true;
  s.canUndo = true;
  s.detachedViewerShowing = true;
  for (const menus::MenuItem& item : menus::menuTable()) {
    if (item.isSeparator()) continue;
    // Compares in both directions: the toggle must be enabled and any other action disabled.
    // Walking the table means a newly added item is covered without a change here.
    EXPECT_EQ(enabled(item.action, s, item.tag), item.action == Action::toggleFullScreenViewer) << item.title;
  }
  // Outside captions mode too: the viewer showing is what counts.
  s.mode = 2;
  // Mode 2 with video is a disabled row in the table above; the only thing that enables the toggle
  // here is detachedViewerShowing.
  EXPECT_TRUE(enabled(Action::toggleFullScreenViewer, s));
}

// The title names what choosing the item would do, so a true default gives "Hide" and a false one
// gives "Show". The title is optional: an item without a dynamic title returns no value, which
// differs from returning an empty one.
TEST(MenuValidation, ControlTitlesFollowTheDefaultsOnMenuItemsOnly) {
  MenuState s = transcriptOpen();
  s.showEditingControls = true;
  s.showNavigationControls = false;
  EXPECT_EQ(menus::validateUserInterfaceItem(Action::toggleEditingControls, 0, true, s).title, "Hide Editing Controls");
  EXPECT_EQ(menus::validateUserInterfaceItem(Action::toggleNavigationControls, 0, true, s).title,
            "Show Navigation Controls");
  // The title is set even while the item is disabled (on the files list).
  s.mode = 1;
  // Flipped from true so that the expected title differs from the one checked earlier; a title
  // that ignored the setting would fail here.
  s.showEditingControls = false;
  const menus::Validation off = menus::validateUserInterfaceItem(Action::toggleEditingControls, 0, true, s);
  EXPECT_FALSE(off.enabled);
  EXPECT_EQ(off.title, "Show Editing Controls");
  // A toolbar item keeps its own title.
  EXPECT_FALSE(menus::validateUserInterfaceItem(Action::toggleEditingControls, 0, false, s).title.has_value());
  // Other items have none.
  EXPECT_FALSE(menus::validateUserInterfaceItem(Action::showFiles, 0, true, s).title.has_value());
}

// Hidden items are left out of both checks, so a hidden item may repeat a shortcut, and a menu
// holding nothing but hidden items and separators fails.
TEST(MenuTable, ShortcutsAreUniqueAndEveryMenuHasAShownItem) {
  QSet<QString> shortcuts;
  QSet<QString> menusWithItems;
  for (const menus::MenuItem& item : menus::menuTable()) {
    if (item.isSeparator() || item.hidden) continue;
    // Recorded before the shortcut is looked at, because an item without a shortcut still counts
    // as a shown item of its menu. The conversion to QString makes the set compare text and not
    // char pointers.
    menusWithItems.insert(QString::fromUtf8(item.menu));
    const QString shortcut = QString::fromUtf8(item.shortcut);
    if (shortcut.isEmpty()) continue;
    EXPECT_FALSE(shortcuts.contains(shortcut)) << item.title;
    shortcuts.insert(shortcut);
  }
  for (const char* title : menus::menuTitles()) {
    EXPECT_TRUE(menusWithItems.contains(QString::fromUtf8(title))) << title;
  }
  // The find items carry the tags validation keys on.
  int findTags = 0;
  // Hidden find items are counted too, unlike in the loop above. Only the sum of the tags is
  // compared: 1, 2 and 3 give 6, so dropping or retagging a single one changes it.
  for (const menus::MenuItem& item : menus::menuTable())
    if (!item.isSeparator() && item.action == Action::performFindPanelAction) findTags += item.tag;
  EXPECT_EQ(findTags, 1 + 2 + 3);
}

// A missing user and a user with empty fields are separate inputs: nullopt gives an address
// without a query, while an empty field only drops its own key.
struct TicketCase {
  const char* name;
  std::optional<menus::TicketUser> user;
  const char* expected;
};

// First and last name are joined by one space into a single name value, and an empty part adds no
// stray space, so "" and "Lee" give name=Lee.
TEST(SupportPages, TicketAddressEncodesEverythingButTheUnreservedCharacters) {
  const QString site = "https://support.example.com/";
  // Values are encoded byte by byte in UTF-8. In "O'Brien & Sons" the apostrophe becomes %27, the
  // space %20 and the ampersand %26; "ë" is two bytes and becomes %C3%AB. Letters, hyphen,
  // underscore, full stop and tilde stay as they are. A plus must become %2B, since form decoders
  // commonly read a bare plus as a space.
  const TicketCase cases[] = {
      {"no user", std::nullopt, "https://support.example.com/submit_ticket"},
      {"ampersand and space", menus::TicketUser{"Ann", "O'Brien & Sons", "ann@example.com"},
       "https://support.example.com/submit_ticket?name=Ann%20O%27Brien%20%26%20Sons&email=ann%40example.com"},
      {"plus, hash and equals", menus::TicketUser{"A+B", "#1=x", "a+b@example.com"},
       "https://support.example.com/submit_ticket?name=A%2BB%20%231%3Dx&email=a%2Bb%40example.com"},
      {"unreserved kept", menus::TicketUser{"Jo-Ann", "Smith_Jones.~", ""},
       "https://support.example.com/submit_ticket?name=Jo-Ann%20Smith_Jones.~"},
      {"no name", menus::TicketUser{"", "", "ann@example.com"},
       "https://support.example.com/submit_ticket?email=ann%40example.com"},
      {"last name only", menus::TicketUser{"", "Lee", ""}, "https://support.example.com/submit_ticket?name=Lee"},
      {"non-ASCII as UTF-8", menus::TicketUser{"Zoë", "Ł", ""},
       "https://support.example.com/submit_ticket?name=Zo%C3%AB%20%C5%81"},
  };
  for (const TicketCase& c : cases) {
    const QString address = menus::ticketAddress(site, c.user);
    EXPECT_EQ(address, QString::fromUtf8(c.expected)) << c.name;
    // The query keeps exactly its two keys, whatever the values hold.
    const QUrlQuery query(QUrl(address).query());
    for (const auto& [key, value] : query.queryItems()) EXPECT_TRUE(key == "name" || key == "email") << c.name;
  }
  // Here the site has no trailing slash, while the ticket cases above pass one; the expected
  // addresses have exactly one slash after the host either way.
  EXPECT_EQ(menus::videoTutorialsAddress("https://support.example.com"),
            "https://support.example.com/843503-Video-Tutorials");
  EXPECT_EQ(menus::supportArticlesAddress("https://support.example.com"), "https://support.example.com/");
}

// The licences file of the Help menu names every face the window draws with by name.
TEST(FontLicences, EveryFaceNamedInTheSourceIsListed) {
  // The path is built from the source directory given at compile time, so the test needs the
  // source tree to be present when it runs.
  QFile licences(QStringLiteral(NIVORA_TEST_SOURCE_DIR "/../resources/Fonts/Font Licenses.txt"));
  ASSERT_TRUE(licences.open(QIODevice::ReadOnly));
  const QString listed = QString::fromUtf8(licences.readAll());
  // Captures the first string literal passed to a QFont constructor, for a temporary as well as a
  // named variable, with or without QStringLiteral. Between QFont and the last opening parenthesis
  // it accepts spaces, lowercase letters and parentheses, so a variable name with a capital or a
  // digit is not matched. The raw string needs its own delimiter because the pattern itself
  // contains a parenthesis followed by a quote.
  static const QRegularExpression named(QStringLiteral(R"re(QFont\s*[ (a-z]*\(\s*(?:QStringLiteral\()?"([^"]+)")re"));
  QSet<QString> faces;
  QDirIterator sources(QStringLiteral(NIVORA_TEST_SOURCE_DIR "/../src"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
  while (sources.hasNext()) {
    QFile source(sources.next());
    // Stops the test at an unreadable file, since its faces would otherwise be missing from the
    // set without notice.
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    for (const QRegularExpressionMatch& m : named.globalMatch(QString::fromUtf8(source.readAll()))) faces.insert(m.captured(1));
  }
  // Guards against an empty pass: with a wrong path or a pattern that no longer matches, the set
  // would be empty and the loop below would check nothing.
  EXPECT_GE(faces.size(), 3);  // the interface's faces at least
  // A plain, case-sensitive substring search, so the licences text must spell a face exactly as
  // the code does.
  for (const QString& face : faces) EXPECT_TRUE(listed.contains(face)) << face.toStdString();
}

}  // namespace
