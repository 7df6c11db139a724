// The settings window, the keyboard-shortcuts window and the missing-media explanation, with
// their screenshots.
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "widgets/Popover.h"
#include "app/QBKeyboardShortcutsWC.h"
#include "app/QBSettingsWC.h"
#include "app/WindowPopovers.h"
#include "state/LaunchTables.h"
#include "platform/system/AppPaths.h"
#include "platform/system/UserDefaults.h"

#include "WindowParts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

// Drives the settings window, the shortcuts window and the missing-media popover through their own
// widgets, and checks what they show and what they store. The fixture builds each settings window
// from temporary defaults, the launch tables and callbacks that only count their calls. A choice
// or click goes through the window into the defaults or a counter, and for the bound pop-ups a
// change in the defaults also comes back to the widget. Tests of the starting state therefore set
// the defaults before makeWindow. The last two tests work without the fixture and apply the
// appearance themselves.
class SettingsWindowTest : public ::testing::Test {
 protected:
  SettingsWindowTest() : defaults_(dir_.filePath("defaults.ini")) {
    Appearance::apply(*qApp);
    // Registered values are what a key reads as until something is stored; the bound pop-ups are
    // first compared with them.
    defaults_.registerDefaults(LaunchTables::registeredDefaults());
  }

  // The window borrows defaults_ and its callbacks capture the fixture, so it must not outlive the
  // test; each test keeps it in a local unique_ptr.
  std::unique_ptr<QBSettingsWC> makeWindow() {
    QBSettingsWC::Services s;
    s.defaults = &defaults_;
    s.languageCodes = LaunchTables::availableLanguagesCodes();
    s.languageLabels = LaunchTables::availableLanguagesLabels();
    s.keywordTypeCodes = LaunchTables::exportFCPXKeywordTypeCodes();
    s.keywordTypeLabels = LaunchTables::exportFCPXKeywordTypeLabels();
    // A function and not a list, so a test can change providers_ after the window is built and the
    // next alert takes the new value.
    s.providerIds = [this] { return providers_; };
    s.appleProviderId = QStringLiteral("apple.com");
    s.showManageAccount = [this] { ++manageAccountCalls_; };
    s.closeAccount = [this] { ++closeAccountCalls_; };
    return std::make_unique<QBSettingsWC>(std::move(s));
  }

  // Chooses the item of `popUp` at `index` as a click would.
  static void choose(QComboBox* popUp, int index) {
    // Setting the index in code does not emit activated, which Qt keeps for the user's own choice,
    // so it is emitted by hand once the new index is in place.
    popUp->setCurrentIndex(index);
    emit popUp->activated(index);
  }

  // Must stay declared before defaults_, whose initializer takes its file path from this folder;
  // members are built in the order of declaration.
  QTemporaryDir dir_;
  UserDefaults defaults_;
  QStringList providers_{QStringLiteral("password")};
  int manageAccountCalls_ = 0;
  int closeAccountCalls_ = 0;
};

}  // namespace

TEST_F(SettingsWindowTest, ALanguageOtherThanEnglishTurnsProfanityRemovalOff) {
  defaults_.setString("QBDefaultLanguage", "en-US");
  defaults_.setBool("QBRemoveProfanities", true);
  auto window = makeWindow();
  const QStringList codes = LaunchTables::availableLanguagesCodes();
  EXPECT_EQ(window->defaultLanguagePopUp()->count(), 11);
  // The pop-up's index is the code's position in the table, so the lists of codes and labels must
  // keep the same order.
  EXPECT_EQ(window->defaultLanguagePopUp()->currentIndex(), codes.indexOf("en-US"));
  EXPECT_TRUE(window->removeProfanitiesButton()->isEnabled());
  EXPECT_TRUE(window->removeProfanitiesButton()->isChecked());
  EXPECT_EQ(window->removeProfanitiesButton()->toolTip(), "English only");

  choose(window->defaultLanguagePopUp(), static_cast<int>(codes.indexOf("fr")));
  EXPECT_EQ(defaults_.stringForKey("QBDefaultLanguage"), "fr");
  // The stored value is cleared along with the box, so going back to English below does not bring
  // the old choice back.
  EXPECT_FALSE(defaults_.boolForKey("QBRemoveProfanities"));
  EXPECT_FALSE(window->removeProfanitiesButton()->isEnabled());
  EXPECT_FALSE(window->removeProfanitiesButton()->isChecked());

  // Back to English: offered again, still off.
  choose(window->defaultLanguagePopUp(), static_cast<int>(codes.indexOf("en-GB")));
  // Both en-US and en-GB count as English here, so the rule is not tied to a single code.
  EXPECT_EQ(defaults_.stringForKey("QBDefaultLanguage"), "en-GB");
  EXPECT_TRUE(window->removeProfanitiesButton()->isEnabled());
  EXPECT_FALSE(window->removeProfanitiesButton()->isChecked());
  EXPECT_FALSE(defaults_.boolForKey("QBRemoveProfanities"));

  // The box stores what it shows.
  window->removeProfanitiesButton()->click();
  EXPECT_TRUE(defaults_.boolForKey("QBRemoveProfanities"));
}

TEST_F(SettingsWindowTest, BoundPopUpsStoreTheirChoiceAndFollowLaterChanges) {
  auto window = makeWindow();
  struct Case {
    QComboBox* popUp;
    const char* key;
    // Left empty when the order is not pinned down; such a pop-up gets only the general checks in
    // the loop.
    QStringList values;  // the items' stored values, in order
  };
  const Case cases[] = {
      {window->defaultCaptionsSpeakerModePopUp(),
       "QBCaptionsSpeakerMode",
       {"none", "hyphenNoSpace", "hyphen", "name", "nameUpper", "bracketsName", "bracketsNameUpper", "arrowsNameUpper"}},
      {window->defaultCaptionTypePopUp(), "QBCaptionsDefaultType", {"open", "closed"}},
      {window->defaultCaptionsLyricsFormatPopUp(), "QBCaptionsLyricsFormat", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QStringList values;
    for (int i = 0; i < c.popUp->count(); ++i) values << c.popUp->itemData(i).toString();
    if (!c.values.isEmpty()) {
      EXPECT_EQ(values, c.values);
    }
    // Index 1 and the last index are both used below, so fewer than two items would make the rest
    // meaningless.
    ASSERT_GE(values.size(), 2);
    // The registered value is shown.
    EXPECT_EQ(c.popUp->currentData().toString(), defaults_.stringForKey(c.key));
    // A choice is stored...
    const int last = c.popUp->count() - 1;
    // For the speaker mode this picks index 7 and stores "arrowsNameUpper"; storing
    // "hyphenNoSpace" afterwards moves the pop-up to index 1.
    choose(c.popUp, last);
    EXPECT_EQ(defaults_.stringForKey(c.key), values.at(last));
    // ...and a value stored elsewhere is shown.
    defaults_.setString(c.key, values.at(1));
    // Checked without running the event loop, so the pop-up has to follow within the setString
    // call itself.
    EXPECT_EQ(c.popUp->currentIndex(), 1);
  }
  EXPECT_EQ(window->defaultCaptionTypePopUp()->itemText(0), "Open");
  EXPECT_EQ(window->defaultCaptionsSpeakerModePopUp()->itemText(7), ">> NAME:");
}

TEST_F(SettingsWindowTest, KeywordTypeIsReadOnceAndStoredWhenChosen) {
  defaults_.setString("QBExportFCPXKeywordType", "speakerRange");
  auto window = makeWindow();
  QComboBox* popUp = window->exportFCPXKeywordTypePopUp();
  ASSERT_EQ(popUp->count(), 3);
  // The three types are matched by stored code: "speakerRange" is index 2, and index 1 chosen
  // below stores "sentence".
  EXPECT_EQ(popUp->currentIndex(), 2);
  choose(popUp, 1);
  EXPECT_EQ(defaults_.stringForKey("QBExportFCPXKeywordType"), "sentence");
}

TEST_F(SettingsWindowTest, CtrlWClosesButWAloneAndRepeatsDoNot) {
  auto window = makeWindow();
  struct Case {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    bool closes;
  };
  const Case cases[] = {
      {"W alone", Qt::NoModifier, false, false},
      {"Ctrl+W held down", Qt::ControlModifier, true, false},
      {"Ctrl+W", Qt::ControlModifier, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shown again on each pass, so no case depends on whether the one before it closed the window.
    window->show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->isVisible(); }));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, c.modifiers, QStringLiteral("w"), c.autoRepeat);
    // sendEvent delivers the key before it returns, so the visibility can be checked on the next
    // line.
    QApplication::sendEvent(window.get(), &press);
    EXPECT_EQ(window->isVisible(), !c.closes);
  }
}

TEST_F(SettingsWindowTest, FixedSizeOfItsContent) {
  auto window = makeWindow();
  window->show();
  QApplication::processEvents();
  // Equal minimum and maximum sizes are what keep a Qt widget from being resized.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(window->size(), window->sizeHint());
  testsupport::saveScreenshot(window.get(), "settings-window");
}

TEST_F(SettingsWindowTest, CloseAccountAsksFirstAndTellsAnAppleAccountItWillSignInAgain) {
  const QString informative = QStringLiteral(
      "Your account and its data will be deleted within 24 hours. You will be logged out of this app and any imported "
      "files will be removed.");
  auto window = makeWindow();
  window->show();
  window->closeAccountButton()->click();
  // The alert can be inspected right after the click, so opening it must not block until it is
  // answered.
  QMessageBox* alert = window->closeAccountAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "Close your Nivora account?");
  EXPECT_EQ(alert->informativeText(), informative);
  EXPECT_EQ(alert->icon(), QMessageBox::Critical);
  EXPECT_EQ(alert->defaultButton()->text(), "Continue");
  // Cancel: nothing.
  for (QAbstractButton* b : alert->buttons())
    if (b->text() == "Cancel") b->click();
  EXPECT_EQ(closeAccountCalls_, 0);
  // The first alert has to be gone before the button is pressed again, or the lookup below could
  // return the old one.
  ASSERT_TRUE(testsupport::waitUntil([&] { return window->closeAccountAlert() == nullptr; }));

  providers_ = {QStringLiteral("apple.com")};
  window->closeAccountButton()->click();
  alert = window->closeAccountAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->informativeText(),
            "You will be asked to sign in again to confirm account closure.\n\n" + informative);
  alert->defaultButton()->click();
  // One call in total: Continue made it, and the Cancel before added none.
  EXPECT_EQ(closeAccountCalls_, 1);

  window->manageAccountButton()->click();
  EXPECT_EQ(manageAccountCalls_, 1);
}

TEST(KeyboardShortcutsWindowTest, ShowsOurPageAboveTheMainWindowAndFollowsNoLink) {
  Appearance::apply(*qApp);
  MainWindow main;
  main.resize(1440, 900);
  QBKeyboardShortcutsWC shortcuts(AppPaths::resourceFolder(), &main);
  EXPECT_EQ(shortcuts.parentWidget(), &main);
  EXPECT_TRUE(shortcuts.windowFlags().testFlag(Qt::Tool));
  QTextBrowser* page = shortcuts.webView();
  // With both off, a clicked link neither replaces the page nor opens an outside browser.
  EXPECT_FALSE(page->openLinks());
  EXPECT_FALSE(page->openExternalLinks());
  // The plain text holds what the reader sees, without the page's markup, so the checks cannot
  // match a tag or an attribute.
  const QString text = page->toPlainText();
  EXPECT_TRUE(text.contains("Keyboard Shortcuts"));
  // Keys are written as the tool tips write them.
  EXPECT_TRUE(text.contains("Ctrl+J"));
  EXPECT_FALSE(text.contains("Cmd"));

  main.show();
  shortcuts.show();
  QApplication::processEvents();
  testsupport::saveScreenshot(&shortcuts, "keyboard-shortcuts-window");
  shortcuts.closeWindow();
  EXPECT_FALSE(shortcuts.isVisible());
}

TEST(MissingMediaPopoverTest, TheButtonTogglesItsPopoverOnTheMediaTab) {
  Appearance::apply(*qApp);
  // MainWindow is given no defaults object here, so the values are registered on the shared
  // instance.
  UserDefaults::standard().registerDefaults(LaunchTables::registeredDefaults());
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  QApplication::processEvents();
  auto* tabs = part<QStackedWidget>(window, "wordsSearchMediaTabView");
  window.selectRightPanelTab(2);
  // Starting on tab 2 makes the later index 0 proof that the press itself changed the tab.
  ASSERT_EQ(tabs->currentIndex(), 2);

  window.setMissingMediaButtonVisible(true);
  window.missingMediaPressed();
  Popover* popover = window.popovers().missingMediaPopover();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->objectName(), "missingMediaPopover");
  EXPECT_EQ(tabs->currentIndex(), 0);
  QApplication::processEvents();
  testsupport::saveScreenshot(&window, {popover}, "missing-media-popover");

  // A QPointer turns null when its widget is deleted, so the wait below accepts a popover that is
  // either hidden or destroyed, while the accessor must be null at once.
  QPointer<Popover> first = popover;
  window.missingMediaPressed();
  EXPECT_EQ(window.popovers().missingMediaPopover(), nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !first || !first->isVisible(); }));

  // A third press opens it again.
  window.missingMediaPressed();
  EXPECT_NE(window.popovers().missingMediaPopover(), nullptr);
}
