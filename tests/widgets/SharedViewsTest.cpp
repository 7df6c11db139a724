// The shared views as drawn: the viewing-only badge and stripes, button titles, the limit
// validator and the viewer's aspect ratio.

#include "widgets/SharedViews.h"
#include "support/TestSupport.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>


namespace {

TEST(SharedViews, ViewingOnlyBadgeAndStripesScreenshot) {
  bool viewingOnly = true;
  QWidget panel;
  panel.resize(420, 120);
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* striped = new QBBackgroundView(sharedviews::Background::Darkest, [&] { return viewingOnly; });
  auto* row = new QHBoxLayout(striped);
  auto* badge = new QBViewingOnlyButton(QStringLiteral("Viewing only"));
  badge->setFixedSize(120, 22);
  // The window's dark palette, as the application installs it.
  QPalette dark = badge->palette();
  dark.setColor(QPalette::Button, QColor(90, 90, 90));
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  badge->setPalette(dark);
  row->addWidget(badge);
  row->addStretch();
  layout->addWidget(striped);
  layout->addWidget(new QBBackgroundView(sharedviews::Background::Dark));
  panel.show();
  EXPECT_FALSE(testsupport::saveScreenshot(&panel, QStringLiteral("viewing_only_badge_and_stripes")).isEmpty());

  // The stripes show only while viewing only: the pattern's two tones against the plain fill.
  const QImage stripes = striped->grab().toImage();
  viewingOnly = false;
  const QImage plain = striped->grab().toImage();
  const QPoint probe(300, 10);
  EXPECT_EQ(plain.pixelColor(probe), QColor(20, 20, 20));
  QSet<QRgb> tones;
  for (int x = 200; x < 260; ++x) tones.insert(stripes.pixel(x, 10));
  EXPECT_GE(tones.size(), 2);
}

TEST(SharedViews, DisabledDarkTitleAndMixedTextTitleKeepTheirOwnColour) {
  QBDarkButton dark(QStringLiteral("Export"));
  QPalette palette = dark.palette();
  palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 10, 10));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(90, 90, 90));
  dark.setPalette(palette);
  EXPECT_EQ(dark.titleColor(), QColor(220, 220, 220));
  dark.setEnabled(false);
  EXPECT_EQ(dark.titleColor(), QColor(200, 10, 10));

  QBTextButton text(QStringLiteral("Clean"));
  QPalette textPalette = text.palette();
  textPalette.setColor(QPalette::ButtonText, QColor(1, 2, 3));
  text.setPalette(textPalette);
  EXPECT_EQ(text.titleColor(), QColor(160, 160, 160));
  text.setChecked(true);
  EXPECT_EQ(text.titleColor(), QColor(Qt::white));
  text.setMixed(true);
  EXPECT_EQ(text.titleColor(), QColor(1, 2, 3));
}

TEST(SharedViews, LimitedLengthValidator) {
  QBLimitedLengthFormatter limit(30);
  int pos = 0;
  QString thirty(30, QLatin1Char('n'));
  QString more = thirty + "n";
  EXPECT_EQ(limit.validate(thirty, pos), QValidator::Acceptable);
  EXPECT_EQ(limit.validate(more, pos), QValidator::Invalid);
  limit.setMaxLength(0);
  EXPECT_EQ(limit.validate(more, pos), QValidator::Acceptable);
}

// The name prompt over a window: the default name selected in its focused field, 30 characters
// at most, OK answering the trimmed name and Cancel nothing.
TEST(SharedViews, NamePrompt) {
  QWidget window;
  window.resize(400, 300);
  window.show();
  struct Case {
    const char* typed;
    bool ok;
    QString answer;
  };
  const Case cases[] = {
      {"  Interviews  ", true, "Interviews"},
      {"A name far longer than thirty characters", true, "A name far longer than thirty"},  // 30 typed, then trimmed
      {"   ", true, QString()},
      {"Kept", false, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::optional<QString> answer;
    promptForNameWithTitle(&window, QStringLiteral("Save as Custom Template"), QStringLiteral("Web Square Copy"),
                           [&](const QString& name) { answer = name; });
    QDialog* prompt = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
      for (QDialog* shown : window.findChildren<QDialog*>(QStringLiteral("namePrompt")))
        if (shown->isVisible()) prompt = shown;
      return prompt != nullptr;
    }));
    EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("namePromptField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), QSize(260, 24));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Web Square Copy"));
    QTest::keyClicks(field, QString::fromLatin1(c.typed));
    EXPECT_LE(field->text().size(), 30);
    if (c.ok) {
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      QTest::keyClick(field, Qt::Key_Escape);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.answer);
    EXPECT_FALSE(prompt->isVisible());
  }
}

}  // namespace

namespace {

// The number of distinct colours along a row of the widget's picture.
int tonesAlongRow(QWidget& widget, int y, int from, int to) {
  const QImage image = widget.grab().toImage();
  QSet<QRgb> tones;
  for (int x = from; x < to; ++x) tones.insert(image.pixel(x, y));
  return static_cast<int>(tones.size());
}

}  // namespace

// Any panel, whatever its class, takes the stripes under its children while viewing only and
// loses them again; they follow the panel's size and let clicks through to it.
TEST(SharedViews, ViewingOnlyStripesGoUnderWhicheverPanelFillsASlot) {
  for (const bool ownPaint : {false, true}) {
    SCOPED_TRACE(ownPaint ? "a panel that paints itself" : "a plain widget");
    QWidget host;
    host.resize(400, 80);
    QWidget* panel = ownPaint ? static_cast<QWidget*>(new QBBackgroundView(sharedviews::Background::Darker, {}, &host))
                              : new QWidget(&host);
    panel->setAutoFillBackground(!ownPaint);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, QColor(46, 46, 46));
    panel->setPalette(palette);
    panel->setGeometry(0, 0, 300, 60);
    auto* button = new QPushButton(QStringLiteral("Child"), panel);
    button->setGeometry(10, 10, 80, 30);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_FALSE(applyViewingOnlyStripes(panel, false));  // nothing made while never viewing only
    EXPECT_EQ(tonesAlongRow(*panel, 50, 120, 200), 1);

    QBBackgroundView* stripes = applyViewingOnlyStripes(panel, true);
    ASSERT_TRUE(stripes);
    EXPECT_EQ(viewingOnlyStripesOf(panel), stripes);
    EXPECT_TRUE(stripes->isVisible());
    EXPECT_EQ(stripes->geometry(), panel->rect());
    EXPECT_TRUE(stripes->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(panel->children().indexOf(stripes), 0) << "under every child";
    EXPECT_GE(tonesAlongRow(*panel, 50, 120, 200), 2);
    EXPECT_EQ(panel->childAt(20, 20), button);  // the child stays on top and takes the click
    EXPECT_EQ(panel->childAt(200, 50), nullptr);

    panel->resize(360, 70);
    EXPECT_EQ(stripes->geometry(), panel->rect());
    // Applying it again keeps the one stripes view.
    EXPECT_EQ(applyViewingOnlyStripes(panel, true), stripes);
    EXPECT_EQ(panel->findChildren<QBBackgroundView*>(QStringLiteral("viewingOnlyStripes")).size(), 1);

    applyViewingOnlyStripes(panel, false);
    EXPECT_FALSE(stripes->isVisible());
    EXPECT_EQ(tonesAlongRow(*panel, 50, 120, 200), 1);
  }
}
