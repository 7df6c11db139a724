#include "app/AppDelegate.h"
#include "widgets/Appearance.h"
#include "app/MainWindow.h"
#include "state/DefaultsKeys.h"
#include "platform/system/UserDefaults.h"
#include "support/TestSupport.h"
#include "transcript/FakeEditableTextView.h"
#include "transcript/KeyHandler.h"
#include "transcript/TextViewEditing.h"

#include "LaunchedApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

// The launched application's key handler and editing rules run their commands on its controllers.
TEST(KeyboardWiring, KeysAndTheEditingRowReachTheControllers) {
  Appearance::apply(*qApp);
  QTemporaryDir dir;
  UserDefaults defaults(dir.filePath("settings.ini"));
  auto app = launchApplication(defaults);
  AppState& state = app->state();
  ASSERT_TRUE(app->keyHandler());
  ASSERT_TRUE(app->textViewEditing());

  // Command+] speeds playback up.
  const qint64 rate = defaults.integerForKey(DefaultsKeys::QBPlaybackRate);
  EXPECT_EQ(app->keyHandler()->keyDown({Qt::Key_BracketRight, Qt::ControlModifier, false, {}}), KeyDisposition::Taken);
  EXPECT_EQ(defaults.integerForKey(DefaultsKeys::QBPlaybackRate), rate + 50);

  // Escape on key-up cancels an open edit.
  state.setIsEditing(true);
  EXPECT_EQ(app->keyHandler()->keyUp({Qt::Key_Escape, Qt::NoModifier, false, {}}), KeyDisposition::Taken);
  EXPECT_FALSE(state.isEditing());

  // Six pasted words bring word editing's alert up; the row stays as it was.
  state.setIsEditing(true);
  FakeEditableTextView view(QStringLiteral("Say hi there now"), 4, 4);
  view.setSelectedRange({7, 0});
  EXPECT_FALSE(app->textViewEditing()->paste(view, QStringLiteral("a b c d e f")));
  EXPECT_EQ(view.text(), QStringLiteral("Say hi there now"));
  QMessageBox* box = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    box = app->mainWindow()->findChild<QMessageBox*>(QStringLiteral("wordEditingAlert"));
    return box != nullptr;
  }));
  EXPECT_EQ(box->text(), QStringLiteral("Paste limit exceeded"));
  box->accept();
  if (QMessageBox* warning = app->resolutionWarning()) warning->accept();
}

}  // namespace
