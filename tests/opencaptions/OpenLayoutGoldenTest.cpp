// Whole fixtures laid out against reviewed dumps, and a very long unpunctuated range on a small
// stack.
#include "OpenLayoutDump.h"
#include "OpenLayoutFixture.h"

#include <QFile>
#include <QThread>

// Compares whole layouts with stored text and then lays out one huge word range under a tight
// stack limit. The first test turns each fixture, style and shape into a dump string and checks it
// against a file character for character. The second works on the shared fixture's engine and
// splits its work in two: widths are measured on the test's thread, pages are built on another.
TEST(OpenLayoutGolden, FixturesMatchTheirReviewedDumps) {
  // The style and multiplier drive the layout; styleName and shape only go into the file name.
  struct Case {
    const char* fixture;
    const char* style;
    const char* styleName;
    double multiplier;
    const char* shape;
  };
  std::vector<Case> cases;
  for (const char* fixture : {"interview", "dutch"})
    for (auto [style, styleName] : {std::pair{"open-basic-lines", "lines"}, std::pair{"open-basic-words", "words"}})
      for (auto [multiplier, shape] : {std::pair{0.5625, "landscape"}, std::pair{16.0 / 9.0, "portrait"}})
        cases.push_back({fixture, style, styleName, multiplier, shape});
  for (const Case& c : cases) {
    // Two fixtures, two styles and two shapes make eight files, the first being
    // interview.lines.landscape.open.txt.
    const QString expectedName =
        QStringLiteral("%1.%2.%3.open.txt").arg(c.fixture, c.styleName, c.shape);
    SCOPED_TRACE(expectedName.toStdString());
    QString error;
    const auto fixture = captionfixture::loadFixture(QString::fromLatin1(c.fixture), &error);
    ASSERT_TRUE(fixture) << error.toStdString();
    const QString dump = openlayoutdump::dumpOpenLayout(*fixture, QString::fromLatin1(c.style), c.multiplier);
    QFile expected(QStringLiteral(NIVORA_OPEN_FIXTURE_DIR "/") + expectedName);
    // A missing file ends the whole test here and prints the layout, while a mismatch below lets
    // the remaining cases run.
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << "missing; the layout is:\n" << dump.toStdString();
    EXPECT_EQ(dump.toStdString(), QString::fromUtf8(expected.readAll()).toStdString());
  }
}

TEST_F(OpenLayoutTest, ALongUnpunctuatedRangeLaysOutOnASmallStack) {
  const QStringList names = QStringLiteral(
                                "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november "
                                "oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu")
                                .split(' ');
  QStringList text;
  for (int i = 0; i < 20000; ++i) text << names[i % names.size()];
  installText(text.join(' '), 2);
  const auto words = allWords();
  // The widths are measured here, so that the thread does nothing but the searches.
  engine().wordWidthsForWords(words);

  std::vector<QBCaptionPagePtr> pages;
  QThread* thread = QThread::create([&] { side->appendCaptionPagesForWords(words, QString(), pages); });
  // The stack size only takes effect if it is set before start().
  thread->setStackSize(256 * 1024);
  thread->start();
  ASSERT_TRUE(thread->wait(QDeadlineTimer(600'000)));
  delete thread;
  // The pages are read only after wait() has returned, so the two threads never use the vector at
  // once.
  expectEveryWordOnceInOrder(pages);
}
