#include "widgets/Popover.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Text is measured in a pinned font, so the sizes do not depend on the machine's fonts.
class PopoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFont_ = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  }
  void TearDown() override { QApplication::setFont(savedFont_); }

 private:
  QFont savedFont_;
};

// A window with a text field that has the keyboard focus, and a button beside it.
struct FieldWindow {
  QWidget window;
  QLineEdit* field = new QLineEdit(&window);
  QPushButton* button = new QPushButton(QStringLiteral("Elsewhere"), &window);

  FieldWindow() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    layout->addWidget(button);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    field->setFocus();
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == field; }));
  }
};

TEST_F(PopoverTest, SizeIsTheMeasuredTextWithTheFieldPaddingAndTheMargins) {
  const QFontMetricsF metrics(QApplication::font());
  const QString oneLine = QStringLiteral("One or more media files are missing.");
  const QString wrapped =
      QStringLiteral("Another user is editing this file. It opens for editing on this computer once they close it.");
  const double lineHeight = std::ceil(metrics.height());
  struct Case {
    const char* name;
    std::optional<PopoverText> text;
    float wrapWidth;
    int lines;        // 0: no text
    double textWidth;  // the widest line; checked only for one line
  };
  const Case cases[] = {
      {"one line", PopoverText{QBStyledText(oneLine), {}, Qt::AlignLeft}, 300, 1, metrics.horizontalAdvance(oneLine)},
      {"wrapped", PopoverText{QBStyledText(wrapped), {}, Qt::AlignHCenter}, 300, 2, 0},
      {"no text", std::nullopt, 300, 0, 0},
      {"empty text", PopoverText{}, 300, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize size = Popover::sizeFor(c.text, c.wrapWidth);
    if (c.lines == 0) {
      EXPECT_EQ(size, QSize(22, 10));
      continue;
    }
    // One line's height per line, within a point of rounding.
    EXPECT_NEAR(size.height() - 10, c.lines * lineHeight, c.lines);
    if (c.lines == 1) {
      EXPECT_NEAR(size.width() - 22, c.textWidth, 1.0);
    } else {
      EXPECT_LE(size.width() - 22, c.wrapWidth);
      EXPECT_GT(size.width() - 22, c.wrapWidth / 2);
    }
  }
  // A bold run widens the text it covers.
  const PopoverText bold{QBStyledText(oneLine, {QBStyledTextRun{0, oneLine.size(), true, false}}), {}, Qt::AlignLeft};
  EXPECT_GT(Popover::sizeFor(bold, 300).width(), Popover::sizeFor(PopoverText{QBStyledText(oneLine)}, 300).width());
}

// Centred lines that wrap are centred on the widest one and drawn whole inside the field's
// padding (5 points of margin and 6 of padding on each side), whatever the wrap width: a line that
// just fits at the wrap width fits in the popover too.
TEST_F(PopoverTest, ACentredWrappedTextIsDrawnInsideTheField) {
  FieldWindow w;
  const QString text =
      QStringLiteral("Another user is editing this file.\nTranscripts and captions can be viewed but not edited.");
  // Two faces, since whether a narrower layout wraps anew depends on the font's metrics.
  std::vector<std::pair<QFont, int>> cases;
  for (const QFont& font : {QFont(QStringLiteral("DejaVu Sans"), 10), QFont(QStringLiteral("Noto Sans"), 9)}) {
    for (int wrapWidth = 120; wrapWidth <= 320; wrapWidth += 5) cases.emplace_back(font, wrapWidth);
  }
  for (const auto& [font, wrapWidth] : cases) {
    SCOPED_TRACE(testing::Message() << font.family().toStdString() << " at " << wrapWidth);
    QApplication::setFont(font);
    QPointer<Popover> popover =
        Popover::showRelativeToRect(w.button->rect(), w.button, Qt::BottomEdge, text, true, float(wrapWidth));
    ASSERT_TRUE(popover);
    const QImage image = popover->grab().toImage();
    popover->close();
    int left = image.width();
    int right = -1;
    for (int y = 2; y < image.height() - 2; ++y) {
      for (int x = 2; x < image.width() - 2; ++x) {
        if (qGray(image.pixel(x, y)) >= 128) continue;  // the background and the border are light
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    ASSERT_GE(right, 0);
    EXPECT_GE(left, 10);
    EXPECT_LE(right, image.width() - 11);
    EXPECT_NEAR(left, image.width() - 1 - right, 3);  // the widest line in the middle
  }
}

TEST_F(PopoverTest, TheFourFormsShowTheirPopoverBelowTheRectangleInItsSize) {
  FieldWindow w;
  const QString text = QStringLiteral("No internet connection was found.");
  const QRect anchor = w.button->rect();
  QList<QPointer<Popover>> shown = {
      Popover::showRelativeToRect(anchor, w.button, Qt::BottomEdge, text, 300),
      Popover::showRelativeToRect(anchor, w.button, Qt::BottomEdge, text, Qt::red, 300),
      Popover::showRelativeToRect(anchor, w.button, Qt::BottomEdge, text, true, 300),
      Popover::showRelativeToRect(anchor, w.button, Qt::BottomEdge, PopoverText{QBStyledText(text)}, 300),
  };
  ASSERT_TRUE(shown[2]);
  EXPECT_FALSE(testsupport::saveScreenshot(shown[2].data(), QStringLiteral("popover-centred")).isEmpty());
  for (const QPointer<Popover>& popover : shown) {
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->size(), Popover::sizeFor(PopoverText{QBStyledText(text)}, 300));
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE((popover->windowFlags() & Qt::WindowType_Mask) == Qt::Popup);
    EXPECT_GT(popover->geometry().top(), w.button->mapToGlobal(anchor.bottomLeft()).y());
    popover->close();
  }
  EXPECT_TRUE(testsupport::waitUntil([&] {
    return std::none_of(shown.begin(), shown.end(), [](const QPointer<Popover>& p) { return !p.isNull(); });
  }));
}

TEST_F(PopoverTest, TypingGoesOnInTheFieldUnderIt) {
  FieldWindow w;
  QPointer<Popover> popover =
      Popover::showRelativeToRect(w.field->rect(), w.field, Qt::BottomEdge, QStringLiteral("Custom words"), 300);
  ASSERT_TRUE(popover);
  ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isVisible(); }));
  // The window under it keeps, or gets straight back, the keyboard.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return QGuiApplication::focusWindow() == w.window.windowHandle() && QApplication::focusWidget() == w.field;
  }));
  // Keys go to the focused window, as the keyboard sends them.
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_A);
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_B);
  EXPECT_EQ(w.field->text(), QStringLiteral("ab"));
  EXPECT_TRUE(popover && popover->isVisible());
  popover->close();
}

TEST_F(PopoverTest, AClickOutsideClosesItOnceAndAClickInsideDoesNot) {
  FieldWindow w;
  QPointer<Popover> popover =
      Popover::showRelativeToRect(w.field->rect(), w.field, Qt::BottomEdge, QStringLiteral("Pending files"), 300);
  ASSERT_TRUE(popover);
  QSignalSpy closed(popover.data(), &Popover::didClose);
  ASSERT_TRUE(testsupport::waitUntil([&] { return popover->isVisible(); }));

  QTest::mouseClick(popover.data(), Qt::LeftButton, Qt::NoModifier, popover->rect().center());
  EXPECT_TRUE(popover && popover->isVisible());
  EXPECT_EQ(closed.count(), 0);

  int buttonClicks = 0;
  QObject::connect(w.button, &QPushButton::clicked, [&] { ++buttonClicks; });
  QTest::mouseClick(w.button, Qt::LeftButton);
  EXPECT_EQ(closed.count(), 1);
  // The click still reaches what it was meant for.
  EXPECT_EQ(buttonClicks, 1);
  EXPECT_TRUE(testsupport::waitUntil([&] { return popover.isNull(); }));
  EXPECT_EQ(closed.count(), 1);
}

}  // namespace
