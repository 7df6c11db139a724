#pragma once

// Checks of the files list's removal slide, shared by the view's tests and the window's.

#include "cloud/FilesListRules.h"
#include "cloud/QBFilesViewController.h"
#include "platform/system/MainQueue.h"

#include <QCoreApplication>
#include <QTableView>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace rowslide {

// The picture of the rows sliding up over a removed row's place, while it slides.
inline QWidget* ghost(const QTableView* table) {
  return table->viewport()->findChild<QWidget*>(QStringLiteral("rowRemovalSlide"), Qt::FindDirectChildrenOnly);
}

// Drives `clock` through the slide that has just begun under `top`: the rows move up steadily by
// less than a row at first, and the picture is gone at the end.
inline void expectSlideUpOnTheClock(VirtualClock& clock, const QTableView* table, int top) {
  ASSERT_TRUE(ghost(table));
  EXPECT_EQ(ghost(table)->y(), top);
  std::vector<int> offsets;
  for (int t = 0; t < filesList::kRowSlideMs; t += 40) {
    clock.advance(40);
    if (ghost(table)) offsets.push_back(ghost(table)->property("slideOffset").toInt());
  }
  ASSERT_GE(offsets.size(), 3u);
  EXPECT_TRUE(std::is_sorted(offsets.begin(), offsets.end()));
  EXPECT_GT(offsets[1], 0);
  EXPECT_LT(offsets[1], QBFilesItemDelegate::kRowHeight);
  clock.advance(50);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(ghost(table));
}

}  // namespace rowslide
