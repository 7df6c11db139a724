// The lyrics format pop-up filled from the core list of choices: its items, and the italic word
// drawn in italics.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "captions/LyricsFormatItems.h"
#include "captions/LyricsFormatPopUp.h"

namespace {

TEST(LyricsFormatPopUp, FilledFromTheChoicesWithTheItalicWordDrawnInItalics) {
  const auto items = lyricsFormatPopUpItems();
  QComboBox popUp;
  popUp.addItem(QStringLiteral("stale"));
  populateLyricsFormatPopUp(&popUp);
  ASSERT_EQ(popUp.count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(popUp.itemText(i), items[i].title);
    EXPECT_EQ(popUp.itemData(i).toString(), items[i].format);
  }
  populateLyricsFormatPopUp(&popUp);
  EXPECT_EQ(popUp.count(), 4);

  // The list draws a plain and an italic title; the italic one differs from its plain twin only in
  // the word's slant, so the two pictures differ.
  auto draw = [&](int row) {
    QImage image(160, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(popUp.view());
    option.rect = image.rect();
    option.widget = popUp.view();
    popUp.view()->itemDelegate()->paint(&painter, option, popUp.model()->index(row, 0));
    return image;
  };
  const QImage plain = draw(0);
  const QImage italic = draw(1);
  QImage blank(160, 24, QImage::Format_ARGB32);
  blank.fill(Qt::white);
  EXPECT_NE(plain, blank);
  EXPECT_NE(plain, italic);
}

}  // namespace
