/*
 * Checks how a 64 x 36 frame is reduced to a signature of eight cell colours and how signatures
 * are scored against each other. The Frame helper paints pixels in memory and hands out a view of
 * them; the fill function turns that view into red, green and blue means per cell, each between 0
 * and 1. Those signatures then feed the score and brightness checks, while the later tests enter
 * through a QImage or a detector sample. Failure tests preload the signature with 0.25 so that an
 * unwanted write shows up.
 */
#include "analysis/ShotSignature.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace shotchange;

namespace {

// Distance between a black and a white cell: all three channels differ by 1, so sqrt(1 + 1 + 1),
// about 1.732.
const double kRoot3 = std::sqrt(3.0);

// A 64 x 36 frame of filler/red/green/blue pixels with `bytesPerRow` bytes per row; the padding
// after each row is set to 0xEE so that reading it would show in the signature.
struct Frame {
  explicit Frame(size_t bytesPerRow = 256, int width = 64, int height = 36)
      : bytesPerRow(bytesPerRow), width(width), height(height), bytes(bytesPerRow * size_t(height), 0xEE) {
    // Blackens the visible pixels only, so 0xEE survives just in the padding.
    fill(0, 0, width, height, 0, 0, 0);
  }
  // The right and bottom edges are exclusive and nothing is clipped, so callers must stay inside
  // the frame.
  void fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint8_t* p = bytes.data() + size_t(y) * bytesPerRow + size_t(x) * 4;
        p[0] = 0x5A;  // filler: never read
        p[1] = r;
        p[2] = g;
        p[3] = b;
      }
    }
  }
  // Colours cell `cell` (0-3 top band, 4-7 bottom band, left to right).
  void fillCell(int cell, uint8_t r, uint8_t g, uint8_t b) {
    // Cells are 16 x 18 pixels. Cell 6, for example, starts at x = 32, y = 18.
    const int x = (cell % 4) * 16, y = (cell / 4) * 18;
    fill(x, y, x + 16, y + 18, r, g, b);
  }
  // The view points into `bytes`, so the Frame must outlive it. Height comes before width in the
  // initialiser.
  ARGBBufferView view() const { return {bytes.data(), height, width, bytesPerRow}; }
  Signature signature() const {
    Signature s{};
    // A failed fill is reported but does not stop the test; the zeroed signature is returned.
    EXPECT_TRUE(fillSignatureFromARGBBuffer(&s, view()));
    return s;
  }

  size_t bytesPerRow;
  int width, height;
  std::vector<uint8_t> bytes;
};

Signature uniform(uint8_t r, uint8_t g, uint8_t b) {
  Frame f;
  f.fill(0, 0, 64, 36, r, g, b);
  return f.signature();
}

}  // namespace

TEST(ShotSignature, CellsAreRowMajorBandsWithChannelsInOrder) {
  Frame f;
  // Every cell gets its own colour, so swapped cells or channels would show: cell 7 is (210, 45,
  // 70).
  for (int cell = 0; cell < 8; ++cell) f.fillCell(cell, uint8_t(cell * 30), uint8_t(255 - cell * 30), uint8_t(cell * 10));
  const Signature s = f.signature();
  for (int cell = 0; cell < 8; ++cell) {
    EXPECT_FLOAT_EQ(s[cell * 3], float(cell * 30 / 255.0)) << cell;
    EXPECT_FLOAT_EQ(s[cell * 3 + 1], float((255 - cell * 30) / 255.0)) << cell;
    EXPECT_FLOAT_EQ(s[cell * 3 + 2], float(cell * 10 / 255.0)) << cell;
  }
}

TEST(ShotSignature, CellMeanIsTheAverageOverItsPixels) {
  Frame f;
  // 16 x 9 of the cell's 16 x 18 pixels are white, 144 of 288, hence 0.5 in cell 0 and nothing in
  // cell 1.
  f.fill(0, 0, 16, 9, 255, 255, 255);  // half of cell 0 white
  const Signature s = f.signature();
  EXPECT_FLOAT_EQ(s[0], 0.5f);
  EXPECT_FLOAT_EQ(s[3], 0.0f);
}

TEST(ShotSignature, GreyFrameGivesItsValueEverywhere) {
  const Signature s = uniform(128, 128, 128);
  for (float v : s) EXPECT_NEAR(v, 128 / 255.0, 1e-6);
  EXPECT_NEAR(meanBrightnessForSignature(s), 0.502, 0.001);
}

TEST(ShotSignature, OnlyExactly64By36FillsAndAFailureLeavesTheSignatureAlone) {
  struct Case {
    int width, height;
    bool fills;
  } cases[] = {{64, 36, true}, {64, 35, false}, {65, 36, false}, {63, 36, false}, {64, 37, false}, {0, 0, false}};
  for (const Case& c : cases) {
    // Rows hold 260 pixels and the buffer is at least one pixel in size, so a refusal can come
    // only from the dimensions, not from short rows or a null pointer.
    Frame f(260 * 4, std::max(c.width, 1), std::max(c.height, 1));
    ARGBBufferView view = f.view();
    view.width = c.width;
    view.height = c.height;
    Signature s;
    s.fill(0.25f);
    EXPECT_EQ(fillSignatureFromARGBBuffer(&s, view), c.fills) << c.width << "x" << c.height;
    if (!c.fills) {
      EXPECT_EQ(s[0], 0.25f);
    }
  }
}

TEST(ShotSignature, MissingPointersOrOverlappingRowsFail) {
  Frame f;
  Signature s;
  s.fill(0.25f);
  EXPECT_FALSE(fillSignatureFromARGBBuffer(nullptr, f.view()));
  ARGBBufferView noData = f.view();
  noData.data = nullptr;
  EXPECT_FALSE(fillSignatureFromARGBBuffer(&s, noData));
  ARGBBufferView narrowRows = f.view();
  // One pixel less than the 256 bytes that 64 pixels need, so consecutive rows would overlap.
  narrowRows.bytesPerRow = 252;  // would read past the end of the last row
  EXPECT_FALSE(fillSignatureFromARGBBuffer(&s, narrowRows));
  EXPECT_EQ(s[0], 0.25f);
}

TEST(ShotSignature, PaddedRowsGiveTheSameSignatureAsPackedRows) {
  Frame packed(256), padded(256 + 64);
  for (Frame* f : {&packed, &padded}) {
    f->fill(0, 0, 64, 36, 10, 20, 30);
    // This rectangle crosses cell borders, so a wrong row step would change the mix of colours in
    // several cells.
    f->fill(5, 3, 50, 30, 200, 100, 50);
    f->fill(40, 20, 64, 36, 0, 255, 0);
  }
  EXPECT_EQ(packed.signature(), padded.signature());
}

TEST(ShotSignature, ScoresCountTheThreeMostChangedCells) {
  const Signature black = uniform(0, 0, 0);
  const Signature white = uniform(255, 255, 255);
  auto changedCells = [](int count) {
    Frame f;
    // Visits the even cells first: a count of 4 paints cells 0, 2, 4 and 6, so the changed cells
    // lie in both bands.
    for (int cell = 0; cell < count; ++cell) f.fillCell(cell * 2 % 8 + cell * 2 / 8, 255, 255, 255);
    return f.signature();
  };
  struct Case {
    const char* name;
    Signature a, b;
    double score;
  } cases[] = {
      {"identical", white, white, 0},
      {"black vs black", black, black, 0},
      {"black vs white", black, white, 3 * kRoot3},
      {"one cell", black, changedCells(1), kRoot3},
      {"two cells", black, changedCells(2), 2 * kRoot3},
      {"four cells count as three", black, changedCells(4), 3 * kRoot3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(scoreBetweenSignatures(c.a, c.b), c.score, 1e-6) << c.name;
    // Swapping the arguments must not change the score.
    EXPECT_NEAR(scoreBetweenSignatures(c.b, c.a), c.score, 1e-6) << c.name << " (reversed)";
  }
}

TEST(ShotSignature, ScoreKeepsTheLargestDistancesWhateverTheirCellOrder) {
  // Distances rising then falling across cells: the three largest are 0.5, 0.4 and 0.3.
  Signature a{}, b{};
  // Only red differs, so each cell's distance is simply its red value. 0.3 occurs twice but fills
  // only the one place left after 0.5 and 0.4.
  const float reds[8] = {0.1f, 0.3f, 0.5f, 0.2f, 0.4f, 0.05f, 0.3f, 0.0f};
  for (int cell = 0; cell < 8; ++cell) b[cell * 3] = reds[cell];
  EXPECT_NEAR(scoreBetweenSignatures(a, b), 0.5 + 0.4 + 0.3, 1e-6);
}

TEST(ShotSignature, BrightnessIsTheMeanOfAllValues) {
  EXPECT_DOUBLE_EQ(meanBrightnessForSignature(uniform(0, 0, 0)), 0.0);
  EXPECT_DOUBLE_EQ(meanBrightnessForSignature(uniform(255, 255, 255)), 1.0);
  Frame f;
  // Half of the 24 values become 1 and the rest stay 0.
  f.fill(0, 0, 64, 18, 255, 255, 255);  // top band white
  EXPECT_DOUBLE_EQ(meanBrightnessForSignature(f.signature()), 0.5);
}

TEST(ShotSignature, ImagesAreStretchedOverTheWholeFrameTopFirst) {
  // A square image, red above blue: stretched, the red fills the whole top band (fitted, it would
  // leave black bars at the sides).
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(QColor(0, 0, 255));
  // Row 50 of 100 maps to row 18 of 36, exactly where the two bands meet.
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) image.setPixel(x, y, qRgb(255, 0, 0));
  Signature s{};
  ASSERT_TRUE(fillSignatureFromImage(&s, image));
  for (int cell = 0; cell < 4; ++cell) {
    // The tolerance leaves room for blending at the colour edge when the image is scaled.
    EXPECT_NEAR(s[cell * 3], 1.0, 0.01) << cell;
    EXPECT_NEAR(s[cell * 3 + 2], 0.0, 0.01) << cell;
    EXPECT_NEAR(s[(cell + 4) * 3], 0.0, 0.01) << cell;
    EXPECT_NEAR(s[(cell + 4) * 3 + 2], 1.0, 0.01) << cell;
  }
}

TEST(ShotSignature, ImageFillFailsWithoutImageOrSignature) {
  Signature s;
  s.fill(0.25f);
  EXPECT_FALSE(fillSignatureFromImage(&s, QImage()));
  EXPECT_EQ(s[0], 0.25f);
  // A valid image of the right size, so the null signature is the only reason left to fail.
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(Qt::white);
  EXPECT_FALSE(fillSignatureFromImage(nullptr, image));
}

TEST(ShotSignature, SampleCopiesValuesOrClearsThem) {
  QBShotChangeDetectorSample sample;
  const Signature grey = uniform(128, 128, 128);
  sample.setSignatureValues(grey.data());
  EXPECT_EQ(sample.signature, grey);
  // The sample still holds the grey values here, so the null call has something to clear.
  sample.setSignatureValues(nullptr);
  EXPECT_EQ(sample.signature, Signature{});
}
