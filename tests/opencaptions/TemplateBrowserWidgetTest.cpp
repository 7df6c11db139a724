// The template browser in the style panel, offscreen: the slide in and out on the virtual clock
// and without motion, the hint, the filter and its stored value, the user's templates with their
// marks, the hover under a resting pointer while the list scrolls, the rings, and screenshots.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "opencaptions/QBScrubbableValueField.h"
#include "opencaptions/OpenCaptionTemplateBrowser.h"
#include "opencaptions/QBOpenCaptionStyleControls.h"
#include "opencaptions/QBOpenCaptionTemplate.h"
#include "opencaptions/QBOpenCaptionTemplateBrowserViewController.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UserDefaults.h"
#include "state/AppState.h"
#include "support/TestSupport.h"
#include "widgets/Appearance.h"

namespace {

using Browser = QBOpenCaptionTemplateBrowserViewController;

// Members are destroyed in reverse order of declaration, so the panel goes before the manager, the
// manager before the settings and the state, and the temporary folder last. Keep that order when
// adding a member: what uses another must be declared after it.
struct BrowserPanel {
  QTemporaryDir dir;
  AppState state;
  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<QBCaptionsManager> manager;
  QBOpenCaptionStyleControls panel;
  // Read through the callback each time the panel asks, so a test can switch motion off or on
  // after construction.
  bool reduced = false;

  // The settings live in a file inside the temporary folder, so each test starts with nothing
  // stored and leaves nothing behind. The settings must exist before the manager, which is built
  // on them.
  BrowserPanel() {
    defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
    manager = std::make_unique<QBCaptionsManager>(state, *defaults);
    state.setCaptionsManager(manager.get());
    state.setBrandColor({0.9, 0.3, 0.1, 1});
    panel.setState(&state);
    panel.setReducedMotionSource([this] { return reduced; });
    panel.setPalette(Appearance::darkPalette());
    panel.resize(340, 900);
    panel.show();
  }
  // The state holds a plain pointer to the manager. It is cleared here, before the members are
  // destroyed, because the manager goes before the state does.
  ~BrowserPanel() { state.setCaptionsManager(nullptr); }
  // Takes the look of a built-in template under a new uuid, name and display type. Each call
  // appends, so the order of calls is the order of the user's templates in the browser.
  void addSaved(const QString& uuid, const QString& name, qint64 displayType) {
    auto t = QBOpenCaptionTemplate::builtInTemplateWithUUID("open-reportage");
    t->setUuid(uuid);
    t->setName(name);
    t->setDisplayType(displayType);
    auto list = state.openCaptionTemplatesUser();
    list.push_back(t);
    state.setOpenCaptionTemplatesUser(list);
  }
  // True only while all three are unhidden, so a false result means that at least one is hidden.
  // isHidden() looks at the widget's own flag and does not depend on its parents being on screen.
  bool tabsShown() const { return !panel.tabView()->isHidden() && !panel.tabControl()->isHidden() && !panel.templateActionsRow()->isHidden(); }
};

// Keeps the order of the list, so the first and last entries are the top and bottom thumbnails the
// filter leaves.
QList<QBOpenCaptionTemplateThumbnailButton*> visibleButtons(const Browser& browser) {
  QList<QBOpenCaptionTemplateThumbnailButton*> shown;
  for (auto* b : browser.thumbnailButtons()) {
    if (!b->isHidden()) shown.append(b);
  }
  return shown;
}

}  // namespace

// With a duration of 0 each call must reach its end state before it returns: no clock is advanced
// and no event loop is run between a call and its checks.
TEST(TemplateBrowserSlide, WithoutMotionBothSlidesEndAtOnce) {
  BrowserPanel p;
  p.reduced = true;
  EXPECT_EQ(p.panel.templateBrowserSlideDuration(), 0);
  p.panel.showTemplateBrowser();
  EXPECT_TRUE(p.panel.templateBrowserVisible());
  EXPECT_EQ(p.panel.templateBrowserTopOffset(), 0);
  EXPECT_FALSE(p.tabsShown());
  p.panel.hideTemplateBrowser();
  EXPECT_FALSE(p.panel.templateBrowserVisible());
  EXPECT_TRUE(p.tabsShown());
  p.reduced = false;
  EXPECT_EQ(p.panel.templateBrowserSlideDuration(), 0.25);
}

// A full slide takes 250 ms, the offset running from minus the container's height (above the
// panel) to 0. The clock is declared before the panel, so it outlives the animations it drives.
TEST(TemplateBrowserSlide, ASecondClickMidSlideTurnsItBack) {
  VirtualClock clock;
  clock.driveAnimations();
  BrowserPanel p;
  // Prepared before the first slide so that the container's height can be read as the starting
  // offset.
  p.panel.prepareTemplateBrowser();
  const double height = p.panel.templateBrowserContainer()->height();
  p.panel.showTemplateBrowser();
  EXPECT_TRUE(p.panel.templateBrowserVisible());
  EXPECT_EQ(p.panel.templateBrowserTopOffset(), -height);
  // 100 of 250 ms: the browser is strictly between its two ends, and the tabs are still there
  // beneath it.
  clock.advance(100);
  const double midway = p.panel.templateBrowserTopOffset();
  EXPECT_GT(midway, -height);
  EXPECT_LT(midway, 0);
  EXPECT_TRUE(p.tabsShown());

  // Turned back from where it is; the slide-in's end never hides the tabs.
  p.panel.hideTemplateBrowser();
  // Longer than any slide back can take, and also past the moment the first slide in would have
  // ended (100 + 300 = 400 ms, against 250), so a leftover end handler would show up as hidden
  // tabs.
  clock.advance(300);
  EXPECT_FALSE(p.panel.templateBrowserVisible());
  EXPECT_TRUE(p.tabsShown());
  EXPECT_EQ(p.panel.templateBrowserTopOffset(), -height);

  // A full slide in hides the tabs and the actions row at its end.
  p.panel.showTemplateBrowser();
  // 200 ms is short of the end at 250, so the tabs must still be shown; the next 100 ms carry the
  // slide past it.
  clock.advance(200);
  EXPECT_TRUE(p.tabsShown()) << p.panel.templateBrowserTopOffset();
  clock.advance(100);
  EXPECT_EQ(p.panel.templateBrowserTopOffset(), 0);
  EXPECT_FALSE(p.tabsShown());
}

// Enter and leave events are sent straight to the button, so no real pointer is involved. Motion
// is off, so the browser is fully open by the second enter, which is sent before the text is read
// again.
TEST(TemplateBrowserSlide, TheHintSaysWhatAClickWillDo) {
  BrowserPanel p;
  p.reduced = true;
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(p.panel.templateButton(), &enter);
  EXPECT_FALSE(p.panel.templateHintView()->isHidden());
  EXPECT_EQ(p.panel.templateHintLabel()->text(), "CHANGE TEMPLATE");
  p.panel.showTemplateBrowser();
  QCoreApplication::sendEvent(p.panel.templateButton(), &enter);
  EXPECT_EQ(p.panel.templateHintLabel()->text(), "CANCEL");
  QCoreApplication::sendEvent(p.panel.templateButton(), &leave);
  EXPECT_TRUE(p.panel.templateHintView()->isHidden());
}

TEST(TemplateBrowser, TheFilterIsRememberedAndClosesTheGaps) {
  BrowserPanel p;
  p.defaults->setObject(openCaptionTemplateBrowser::kFilterKey, QStringLiteral("1"));  // as read back after a restart
  {
    // The filter is read when a browser is built, so the value has to be stored first. A later
    // change of the stored value is checked with a new browser.
    Browser words(p.state);
    words.resize(320, 800);
    words.show();
    EXPECT_EQ(words.filterPopUpButton()->currentData().toLongLong(), 1);
    const auto shown = visibleButtons(words);
    ASSERT_FALSE(shown.isEmpty());
    // The tag is the index into the whole list of templates, not the position among the shown
    // buttons.
    for (auto* b : shown) EXPECT_EQ(words.templates()[b->property("tag").toInt()]->displayType(), 1);
    // Until the layout has run, the buttons have no positions of their own and the gaps cannot be
    // measured.
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown.last()->geometry().top() > shown.first()->geometry().top(); }));
    // QRect::bottom() is top + height - 1, hence the extra 1: a button at 0 that is 103 high has
    // its bottom at 102, and the next one at 111 gives 111 - 102 - 1 = 8.
    for (int i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i]->geometry().top() - shown[i - 1]->geometry().bottom() - 1, 8);
    testsupport::saveScreenshot(&words, QStringLiteral("open_caption_template_browser_words"));

    // Choosing All stores it.
    words.filterPopUpButton()->setCurrentIndex(0);
    // Called directly, so the check does not depend on which signal of the combo box leads here.
    words.filterChanged();
    EXPECT_EQ(p.defaults->integerForKey(openCaptionTemplateBrowser::kFilterKey), -1);
    EXPECT_EQ(visibleButtons(words).size(), 24);
  }
  // No item has the value 9, so the browser falls back to All (-1).
  p.defaults->setObject(openCaptionTemplateBrowser::kFilterKey, 9);
  Browser unknown(p.state);
  EXPECT_EQ(unknown.filterPopUpButton()->currentData().toLongLong(), -1);
}

TEST(TemplateBrowser, TheUsersTemplatesComeFirstWithMarksAndTheHoverRing) {
  BrowserPanel p;
  p.addSaved("M1", "Mine", 0);
  p.addSaved("M2", "Other", 1);
  Browser browser(p.state);
  // Two saved templates and the 24 built-in ones; the first built-in therefore sits at index 2.
  ASSERT_EQ(browser.templates().size(), 26);
  EXPECT_EQ(browser.templates()[0]->uuid(), "M1");
  EXPECT_EQ(browser.templates()[2]->uuid(), "open-social-bro");
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(browser.thumbnailButtons()[i]->findChild<QBOpenCaptionTemplateCornerMarksView*>() != nullptr, i < 2) << i;
  }
  // In pixels: 320 by 103 points at a device pixel ratio of 2.
  EXPECT_EQ(browser.thumbnailButtons()[0]->image().size(), QSize(640, 206));
  // The cache is asked through static functions and keyed by uuid, so it belongs to no single
  // browser.
  EXPECT_TRUE(Browser::hasCachedThumbnailForTemplateUUID("M1"));
  Browser::invalidateCachedThumbnailForTemplateUUID("M1");
  EXPECT_FALSE(Browser::hasCachedThumbnailForTemplateUUID("M1"));

  // The file's template (the default, Social Bro, with no file) has the brand ring until it is
  // modified; the hovered one has the hover ring.
  browser.refreshSelection();
  EXPECT_EQ(browser.thumbnailButtons()[2]->ringWidth(), 3);
  browser.resize(320, 900);
  browser.show();
  // Waits for the layout: a second button still near the top has not been placed below the first.
  ASSERT_TRUE(testsupport::waitUntil([&] { return browser.thumbnailButtons()[1]->geometry().top() > 50; }));
  const QRect second = browser.thumbnailButtons()[1]->geometry();
  // The middle of the thumbnail is far from the band edges, which lie halfway through the gaps.
  browser.hoverAtPoint(QPointF(5, second.center().y()));
  EXPECT_EQ(browser.hoveredIndex(), 1);
  EXPECT_EQ(browser.thumbnailButtons()[1]->ringColor(), Browser::hoverRingColor());
  testsupport::saveScreenshot(&browser, QStringLiteral("open_caption_template_browser_hover"));
  browser.endHover();
  EXPECT_EQ(browser.hoveredIndex(), -1);
  // Template 1 is not the current one, so without the hover no ring is left.
  EXPECT_EQ(browser.thumbnailButtons()[1]->ringWidth(), 0);
}

TEST(TemplateBrowser, ScrollingUnderARestingPointerMovesTheHover) {
  BrowserPanel p;
  Browser browser(p.state);
  browser.resize(320, 500);
  browser.show();
  // A maximum above 0 means that the list is laid out and taller than the 500-point window, so
  // there is something to scroll.
  ASSERT_TRUE(testsupport::waitUntil([&] { return browser.scrollView()->verticalScrollBar()->maximum() > 0; }));
  QWidget* viewport = browser.scrollView()->viewport();
  QCursor::setPos(viewport->mapToGlobal(QPoint(40, 60)));
  // The window system may move the pointer later than the call, so the test waits until the
  // position reads back.
  ASSERT_TRUE(testsupport::waitUntil([&] { return viewport->mapFromGlobal(QCursor::pos()) == QPoint(40, 60); }));
  browser.listDidScroll();
  const qint64 first = browser.hoveredIndex();
  EXPECT_GE(first, 0);
  // The wheel turned under the resting pointer: the thumbnail now under it is previewed.
  const int before = browser.scrollView()->verticalScrollBar()->value();
  const QPoint at(40, 60);
  // An angle delta of 120 is one notch of a usual wheel, so -240 is two notches down.
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  QCoreApplication::sendEvent(viewport, &wheel);
  ASSERT_GT(browser.scrollView()->verticalScrollBar()->value(), before);
  // The same viewport point lies lower in the list after scrolling: scrolled by 120, y = 60
  // becomes 180. Nothing but the wheel event has been sent, so the hover must have followed the
  // scrolling itself.
  const qint64 underPointer = browser.cellIndexAtPoint(browser.listView()->mapFrom(viewport, at));
  EXPECT_GT(underPointer, first);
  EXPECT_EQ(browser.hoveredIndex(), underPointer);
}

// At 25 frames a second a frame lasts 40 ms, so the durations used are whole frames: 400 is 10,
// 160 is 4 and 480 is 12.
TEST(StylePanelTimingDrag, ADraggedDurationLinksTheFadeAndDraggingBackRestoresIt) {
  BrowserPanel p;
  auto file = std::make_shared<QBFile>();
  file->setCaptionType(QStringLiteral("open"));
  file->setVideoFrameDuration(MediaTime::make(1, 25));
  auto style = QBOpenCaptionTemplate::builtInTemplateWithUUID("open-basic-lines");
  style->setShowDurationMs(400);
  style->setShowFadeMs(200);
  style->setShowFadeLinked(false);
  file->setOpenCaptionSettings(style);
  p.state.setCurrentFile(file);
  p.manager->setFile(file);
  p.panel.refresh();
  auto* duration = p.panel.outlet<QBScrubbableValueField>("showDurationField");
  auto* fade = p.panel.outlet<QBScrubbableValueField>("showFadeField");
  auto* link = p.panel.outlet<QAbstractButton>("showFadeLinkButton");
  EXPECT_EQ(fade->doubleValue(), 200);
  EXPECT_FALSE(link->isChecked());

  // One step of a drag: the field takes the value, the panel previews it, and then the fields that
  // depend on it are updated. The checks read those fields, so the update comes last.
  const auto drag = [&](QBScrubbableValueField* field, double value) {
    field->setDoubleValue(value);
    p.panel.previewTimingDragOfField(field);
    p.panel.updateLinkedFieldValues();
  };
  // 160 is below the fade of 200, so the fade is cut to 160 and its field is locked while it
  // follows.
  drag(duration, 160);  // below the fade: linked, the fade follows
  EXPECT_TRUE(link->isChecked());
  EXPECT_EQ(fade->doubleValue(), 160);
  EXPECT_FALSE(fade->isEnabled());
  // The fade returns to the template's 200, not to the 160 last shown, so dragging down and back
  // loses nothing.
  drag(duration, 480);  // back above: the template's fade again
  EXPECT_FALSE(link->isChecked());
  EXPECT_EQ(fade->doubleValue(), 200);
  EXPECT_TRUE(fade->isEnabled());
  // 600 is cut to the duration of 480. Unlike the link made by dragging the duration, this one
  // leaves the fade's field enabled, as it is the field being dragged.
  drag(fade, 600);  // a fade stops at the duration and links
  EXPECT_EQ(fade->doubleValue(), 480);
  EXPECT_TRUE(link->isChecked());
  EXPECT_TRUE(fade->isEnabled());
  drag(duration, 0);  // no frame long: the section's rows are off
  EXPECT_FALSE(p.panel.outlet("showCurvePopUpButton")->isEnabled());
  p.state.setCurrentFile(nullptr);
  p.manager->setFile(nullptr);
}
