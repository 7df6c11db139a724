#include "app/Appearance.h"
#include "app/MainWindow.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>

namespace {

TEST(MainWindow, OpensOffscreenAndSavesAScreenshot) {
  Appearance::apply(*qApp);
  MainWindow window;
  window.resize(1440, 900);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.windowTitle(), "Nivora");
  const QString path = testsupport::saveScreenshot(&window, "main-window-empty");
  ASSERT_FALSE(path.isEmpty());
  EXPECT_GT(QFileInfo(path).size(), 0);
  window.close();
}

}  // namespace
