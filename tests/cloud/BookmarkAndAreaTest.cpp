// The bookmark stand-in and the reader of a file's caption area.

#include "CloudTestSupport.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "cloud/SecurityBookmark.h"
#include "model/QBOpenCaptionArea.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

using namespace cloudtest;

namespace {

// QIODevice::WriteOnly truncates a file that is already there and keeps it in place, so a second
// call with the same path changes size and content but not the file itself. A failed open is
// recorded as a test failure and does not stop the test.
QString writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
  return path;
}

}  // namespace

// One bookmark is made up front and the same bytes are resolved against four states of the disk:
// untouched, rewritten in place, replaced, and removed.
TEST(SecurityBookmark, ResolvesTheStoredPathWhateverItsSizeOrDate) {
  QTemporaryDir dir;
  const QString path = writeFile(dir.path() + "/take 1.wav", "RIFF");
  const auto data = securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(path));
  ASSERT_TRUE(data);
  auto resolved = securityBookmark::resolveBookmarkData(*data);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, path);
  EXPECT_TRUE(resolved->isSameFile);

  // Rewritten in place, larger: still found, still the same file.
  writeFile(path, QByteArray(4096, 'x'));
  resolved = securityBookmark::resolveBookmarkData(*data);
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->isSameFile);

  // Replaced by another file at the same path: found, but no longer the same file.
  QFile::rename(path, dir.path() + "/elsewhere.wav");
  // The first file still exists under its other name while this one is created, so the two are
  // distinct files on disk and cannot share an identity.
  writeFile(path, "new");
  resolved = securityBookmark::resolveBookmarkData(*data);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->path, path);
  EXPECT_FALSE(resolved->isSameFile);

  QFile::remove(path);
  EXPECT_FALSE(securityBookmark::resolveBookmarkData(*data));
}

// Each bad input is derived from a good bookmark by one change, so a rejection can be traced to
// that change.
TEST(SecurityBookmark, OnlyExistingLocalFilesGetBookmarksAndMalformedDataResolvesToNothing) {
  QTemporaryDir dir;
  QString error;
  EXPECT_FALSE(securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(dir.path() + "/none.wav"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(securityBookmark::bookmarkDataWithURL(QUrl("https://example.org/a.wav")));

  const QString path = writeFile(dir.path() + "/a.wav", "RIFF");
  const QByteArray good = *securityBookmark::bookmarkDataWithURL(QUrl::fromLocalFile(path));
  QByteArray longer = good + "x";
  QByteArray shorter = good.left(good.size() - 1);
  QByteArray badMagic = good;
  badMagic[0] = 'X';
  QByteArray hugeLength = good;
  // The four bytes at offset 21 become a huge little-endian number. Adding 25 to it in 32 bits
  // would wrap round to 9, so a length check must not overflow. The offset is tied to the
  // bookmark's layout and has to move with it.
  qToLittleEndian<quint32>(0xFFFFFFF0u, reinterpret_cast<uchar*>(hugeLength.data()) + 21);
  QByteArray relative = good;
  // Byte 25 is the one right after the four bytes at offset 21. Overwriting it keeps the total
  // size, so a size check alone cannot reject this case.
  relative[25] = 'r';
  for (const QByteArray& bad : {QByteArray(), QByteArray("NVBM"), longer, shorter, badMagic, hugeLength, relative,
                                QByteArray(good.size(), '\0')})
    EXPECT_FALSE(securityBookmark::resolveBookmarkData(bad)) << bad.toHex().toStdString();
}

TEST(OpenCaptionAreaReader, ReadsThePerFileForm) {
  struct Case {
    QVariantMap dictionary;
    QString preset, name;
    double top, left, bottom, right;
  } cases[] = {
      {{{"preset", "area-built-in-portrait"}, {"top", 55}, {"left", 8}, {"bottom", 15}, {"right", 8}},
       "area-built-in-portrait", "Portrait", 0.55, 0.08, 0.15, 0.08},
      {{{"preset", "area-built-in-portrait-reels-shorts"}}, "area-built-in-portrait-reels-shorts",
       "Portrait (Reels / Shorts)", 0.7, 0.1, 0.1, 0.1},
      {{{"preset", "area-custom"}, {"top", 12.5}, {"left", -13}}, "area-custom", "Custom", 0.125, -0.13, 0.1, 0.1},
      {{{"preset", "saved-area-uuid"}, {"top", 150}}, "saved-area-uuid", "", 1.5, 0.1, 0.1, 0.1},
      {{{"preset", 7}, {"top", "10"}, {"bottom", true}}, "", "", 0.7, 0.1, 0.1, 0.1},
      {{{"preset", "area-built-in-Landscape"}}, "area-built-in-Landscape", "", 0.7, 0.1, 0.1, 0.1},
      {{}, "", "", 0.7, 0.1, 0.1, 0.1},
  };
  // Stored insets are percentages: 55 becomes 0.55 and 12.5 becomes 0.125. An edge that is missing
  // or of the wrong kind (the text "10", the boolean true) falls back to 0.7 for the top and 0.1
  // for the others. Values out of range are not clamped, so 150 gives 1.5 and -13 gives -0.13.
  // Preset names match by exact case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset.toStdString());
    const QBOpenCaptionAreaPtr area = openCaptionArea::areaFromDictionary(c.dictionary);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->presetUUID(), c.preset);
    EXPECT_EQ(area->name(), c.name);
    EXPECT_DOUBLE_EQ(area->topInset(), c.top);
    EXPECT_DOUBLE_EQ(area->leftInset(), c.left);
    EXPECT_DOUBLE_EQ(area->bottomInset(), c.bottom);
    EXPECT_DOUBLE_EQ(area->rightInset(), c.right);
  }
  // A top inset of 1.5 already exceeds the whole height, and the height fraction is then 0 instead
  // of a negative number. With no preset key the area is neither built-in nor custom.
  const auto tall = openCaptionArea::areaFromDictionary(QVariantMap{{"top", 150}});
  EXPECT_EQ(tall->heightFraction(), 0);
  EXPECT_FALSE(tall->isBuiltIn());
  EXPECT_FALSE(tall->isCustom());
  // Not a dictionary: a new area.
  EXPECT_DOUBLE_EQ(openCaptionArea::areaFromDictionary(QVariant("area"))->topInset(), 0.7);
}
