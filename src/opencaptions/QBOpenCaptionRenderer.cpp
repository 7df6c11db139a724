/*
 * Typesets the lines of a caption page with QTextLayout and places them in the frame.
 * renderedLinesForCaptionPage() works in two passes: the first assembles a line's text and
 * per-character formats, lays it out at the measuring size and scales its metrics to frame pixels;
 * the second stacks the lines by those metrics inside the caption area and sets their baselines.
 * Layout y grows downwards and frame y upwards, so extents are kept as distances from the
 * baseline. The static helpers measure glyphs of a typeset line and size background pills, with
 * the same vertical padding that the stacking reserves.
 */
#include "opencaptions/QBOpenCaptionRenderer.h"

#include "model/QBCaptionLine.h"
#include "model/QBCaptionPage.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBStyledText.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionPlacement.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double M = QBOpenCaptionLayoutEngine::kMeasuringPixelSize;
constexpr int64_t kUppercase = 1;
constexpr int64_t kBackgroundWord = 1;
constexpr int64_t kBackgroundLine = 2;

// A line's text with one format per character, assembled run by run: the speaker prefix, the
// words' display texts and the separators between them.
struct Assembly {
  QString text;
  // Kept as long as `text`, so a character's position indexes both.
  std::vector<QTextCharFormat> formats;  // per character
  // Parallel to `indexes`. With a prefix "Al: " and the words "hi" and "yo", the text "Al: hi yo"
  // gives the ranges {0,4}, {4,2}, {7,2} and the indexes -1, 0, 1.
  std::vector<QBOpenTextRange> ranges;
  std::vector<int64_t> indexes;

  void append(const QString& run, const QTextCharFormat& format, std::optional<int64_t> wordIndex = std::nullopt) {
    // An empty run records no range, so recorded ranges are never empty and the word indexes may
    // skip a value.
    if (run.isEmpty()) return;
    if (wordIndex) {
      ranges.push_back({text.size(), run.size()});
      indexes.push_back(*wordIndex);
    }
    text += run;
    formats.insert(formats.end(), static_cast<size_t>(run.size()), format);
  }

  // Merges neighbouring characters of equal format into one range: formats A A B become {0,2} and
  // {2,1}.
  QList<QTextLayout::FormatRange> formatRanges() const {
    QList<QTextLayout::FormatRange> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QTextCharFormat& f = formats[static_cast<size_t>(i)];
      if (!out.isEmpty() && out.last().format == f) {
        ++out.last().length;
      } else {
        out.append({static_cast<int>(i), 1, f});
      }
    }
    return out;
  }
};

// Pixel-size-independent facts of a glyph run: its font size, cap height and descent.
struct RunFont {
  double size = 0;
  double capHeight = 0;
  double descent = 0;
};

// The union of the glyphs' ink in layout units (y down); a run's own bounding rect is its
// logical box, not its ink.
QRectF inkBoundsOfRun(const QGlyphRun& run) {
  const QRawFont raw = run.rawFont();
  if (!raw.isValid()) return {};
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  QRectF ink;
  for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
    // Glyph bounds are relative to the glyph's own origin, so they are moved to its position in
    // the layout. Glyphs without ink, such as spaces, add nothing.
    const QRectF bounds = raw.boundingRect(glyphs[g]);
    if (!bounds.isEmpty()) ink |= bounds.translated(positions[g]);
  }
  return ink;
}

}  // namespace

// Shortens only the end of the range. A range that reaches past the text is returned unchanged,
// since the bound is checked before the character is read.
QBOpenTextRange QBOpenRenderedLine::rangeTrimmingTrailingWhitespace(QBOpenTextRange range) const {
  while (range.length > 0 && range.end() <= text.size() && text.at(range.end() - 1).isSpace()) --range.length;
  return range;
}

std::vector<QBOpenRenderedLine> QBOpenCaptionRenderer::renderedLinesForCaptionPage(const QBCaptionPage& page,
                                                                                   const QBOpenCaptionTemplate& style,
                                                                                   double size,
                                                                                   QSizeF frameSize) const {
  std::vector<QBOpenRenderedLine> lines;
  // Written as a negation so that NaN is turned away along with zero and negative sizes.
  if (!(size > 0)) return lines;
  const QBOpenCaptionTemplatePtr engineStyle = engine_.openTemplate();
  const double scale = size / M;
  const bool uppercase = engineStyle->textCase() == kUppercase;
  const double variation = engineStyle->variationFraction();
  const QTextCharFormat base = engine_.baseTextFormatAtSize(M);

  // The reference half-height that a smaller word's x-height (cap height for upper case) stays
  // centred on.
  double h = 0;
  if (variation > 0) {
    const QRawFont regular = QRawFont::fromFont(engine_.fontOfSize(M, false, false));
    h = 0.5 * (uppercase ? regular.capHeight() : regular.xHeight()) * scale;
  }

  // The kern that makes a separator advance by exactly the layout's inter-word gap.
  const double separatorKern = engine_.separatorSpaceKernAtSize(M);
  // Kerns are compared in frame pixels; a difference below a hundredth of a pixel leaves the
  // separators' formats alone.
  const bool kernsSeparators = std::fabs(separatorKern * scale - engine_.kernAtSize(size)) >= 0.01;

  for (const QBCaptionLinePtr& captionLine : page.captionLines()) {
    if (!captionLine) continue;
    Assembly a;
    if (captionLine->isCustom()) {
      a.append(captionLine->speakerName(), base);
      const QBStyledText& custom = *captionLine->customText();
      // Style runs count from the start of the custom text, so they are shifted past the speaker
      // prefix and cut to the custom text's length.
      const qsizetype from = a.text.size();
      a.append(custom.text, base);
      for (const QBStyledTextRun& run : custom.runs) {
        if (!run.bold && !run.italic) continue;
        const QTextCharFormat styled = engine_.textFormatOfSize(M, run.bold, run.italic);
        const qsizetype end = std::min(run.start + run.length, custom.text.size());
        for (qsizetype i = std::max<qsizetype>(0, run.start); i < end; ++i) a.formats[size_t(from + i)] = styled;
      }
    } else {
      const QList<QBWordPtr>& words = captionLine->words();
      for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0) a.append(QStringLiteral(" "), base);
        // The prefix comes before the first word with no separator between them, and is added even
        // when that first word is null.
        if (i == 0) a.append(captionLine->speakerName(), base, -1);
        const QBWordPtr& word = words[i];
        // A null word keeps its separator, and later words keep their own index in the caption
        // line's list.
        if (!word) continue;
        const double f = engine_.variationFactorForWord(*word);
        const bool plain = std::fabs(f - 1) < 0.0001 && !word->bold() && !word->italic();
        a.append(engine_.displayTextForWord(*word), plain ? base : engine_.textFormatForWord(*word, f * M), i);
      }
    }
    if (a.text.isEmpty()) continue;

    // Separators advance by the layout's gap, whatever the tracking.
    if (kernsSeparators && a.ranges.size() >= 2) {
      QBOpenRenderedLine probe;
      probe.text = a.text;
      for (size_t r = 1; r < a.ranges.size(); ++r) {
        // The gap starts where the previous range's visible text ends, so trailing spaces inside a
        // word or prefix are kerned too. In "Al: hi" with ranges {0,4} and {4,2}, that is
        // character 3.
        const qsizetype gapStart = probe.rangeTrimmingTrailingWhitespace(a.ranges[r - 1]).end();
        for (qsizetype c = gapStart; c < a.ranges[r].start; ++c) {
          QTextCharFormat& f = a.formats[size_t(c)];
          f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
          f.setFontLetterSpacing(separatorKern);
        }
      }
    }

    auto layout = std::make_shared<QTextLayout>(a.text, base.font());
    QTextOption option;
    // Design metrics keep advances independent of the screen's pixel grid, so widths taken at the
    // measuring size can be scaled to the frame.
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(a.formatRanges());
    layout->beginLayout();
    QTextLine textLine = layout->createLine();
    // The line's metrics are read only after endLayout() has completed it.
    layout->endLayout();
    if (!textLine.isValid()) continue;
    const double baseline = textLine.ascent();  // layout y of the baseline

    QBOpenRenderedLine line;
    line.layoutScale = scale;
    line.text = a.text;
    line.wordRanges = a.ranges;
    line.wordIndexes = a.indexes;
    line.captionLine = captionLine;
    line.width = textLine.naturalTextWidth() * scale;
    const double wordCount = static_cast<double>(captionLine->words().size());
    for (size_t j = 0; j < a.ranges.size(); ++j) {
      const int64_t index = a.indexes[j];
      double o = 0;
      // The prefix, index -1, has no variation and stays on the baseline.
      if (variation > 0 && index >= 0 && static_cast<double>(index) < wordCount) {
        const QBWordPtr& word = captionLine->words()[index];
        const double v = word ? engine_.variationFactorForWord(*word) : 1.0;
        // Half the x-height at full size is h, and at factor v it is v × h, so the word rises by
        // the difference. With h = 10 and v = 0.8 it rises by 2; a factor above 1 lowers it.
        if (std::fabs(v - 1) > 0.0001) o = (1 - v) * h;
      }
      RunFont font;
      double inkAscent = 0;
      double inkDescent = 0;
      const QList<QGlyphRun> runs = layout->glyphRuns(int(a.ranges[j].start), int(a.ranges[j].length));
      for (const QGlyphRun& run : runs) {
        const QRawFont raw = run.rawFont();
        if (raw.isValid()) {
          font.size = std::max(font.size, raw.pixelSize() * scale);
          font.capHeight = std::max(font.capHeight, raw.capHeight() * scale);
          // Upper case leaves the font descent at 0, so such lines stack without room for
          // descenders; their ink still counts in `descent`.
          if (!uppercase) font.descent = std::max(font.descent, raw.descent() * scale);
        }
        const QRectF ink = inkBoundsOfRun(run);
        if (ink.isValid() && !ink.isEmpty()) {
          // Layout y grows downwards: with the baseline at 80, ink from 20 to 95 and a scale of
          // 0.5, the ascent is 30 and the descent 7.5. Ink wholly above the baseline leaves the
          // descent at 0.
          inkAscent = std::max(inkAscent, (baseline - ink.top()) * scale);
          inkDescent = std::max(inkDescent, (ink.bottom() - baseline) * scale);
        }
      }
      line.wordBaselineOffsets.push_back(o);
      line.wordInkAscents.push_back(inkAscent);
      line.wordInkDescents.push_back(inkDescent);
      line.wordFontSizes.push_back(font.size);
      // Raising a word by o adds to its reach above the baseline and takes as much from below.
      // With a cap height of 30, ink of 34 and o = 2, the placement ascent is 32 and the ascent
      // 36.
      line.placementAscent = std::max(line.placementAscent, font.capHeight + o);
      line.placementDescent = std::max(line.placementDescent, font.descent - o);
      line.ascent = std::max(line.ascent, std::max(inkAscent, font.capHeight) + o);
      line.descent = std::max(line.descent, std::max(inkDescent, font.descent) - o);
    }
    if (a.ranges.empty()) {
      // A custom line: its typographic extents stand for everything.
      line.ascent = line.placementAscent = textLine.ascent() * scale;
      line.descent = line.placementDescent = textLine.descent() * scale;
    }
    line.layout = std::move(layout);
    lines.push_back(std::move(line));
  }
  // The stacking below takes the first and last line, so it needs at least one.
  if (lines.empty()) return lines;

  // Placement: stack the lines by their placement extents, never closer than the line height.
  const double W = frameSize.width();
  const double H = frameSize.height();
  const bool pills = style.backgroundType() == kBackgroundWord || style.backgroundType() == kBackgroundLine;
  auto margin = [&](const QBOpenRenderedLine& l) {
    return pills ? pillVerticalPadding(l.placementAscent, l.placementDescent, style, size) : 0.0;
  };
  std::vector<double> advances(lines.size(), 0.0);  // advances[i]: from line i + 1 up to line i
  // The block's whole height: the first line's ascent, the last line's descent and the baseline
  // distances between them.
  double T = lines.front().placementAscent + lines.back().placementDescent;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const QBOpenRenderedLine& p = lines[i];
    const QBOpenRenderedLine& q = lines[i + 1];
    // With a descent of 5, margins of 4 and 4 and an ascent of 30, the lines need 43; a line
    // height of 1.2 at size 40 asks for 48 and wins.
    advances[i] = std::max(p.placementDescent + margin(p) + margin(q) + q.placementAscent, style.lineHeight() * size);
    T += advances[i];
  }
  const QBOpenCaptionAreaPtr area = engine_.captionArea();
  // Stored insets are not bounded; geometry takes them within the frame.
  const double left = openCaptionPlacement::clampedInset(area ? area->leftInset() : 0);
  const double right = openCaptionPlacement::clampedInset(area ? area->rightInset() : 0);
  const double top = openCaptionPlacement::clampedInset(area ? area->topInset() : 0);
  const double bottom = openCaptionPlacement::clampedInset(area ? area->bottomInset() : 0);
  // The block's bottom edge, measured up from the frame's bottom.
  double b = bottom * H;
  const double areaHeight = std::max(0.0, 1 - top - bottom) * H;
  // For H = 1000, insets of 0.1 and T = 200, the area is 800 high: case 0 puts b at 700, against
  // the area's top, case 1 at 400, and other values leave it at 100.
  switch (engine_.verticalAlignment()) {
    case 0: b += areaHeight - T; break;
    case 1: b += (areaHeight - T) * 0.5; break;
    default: break;
  }
  if (page.verticalOffset() != 0) {
    // The offset is a percentage of the frame height, positive upwards. The lower bound is applied
    // last, so a block taller than the frame sits at 0.
    b = std::max(0.0, std::min(b + static_cast<double>(page.verticalOffset()) * H / 100.0, H - T));
  }
  lines.back().baselineY = b + lines.back().placementDescent;
  // Baselines are built from the bottom line upwards, each from the one below it, so the last must
  // be set first.
  for (size_t i = lines.size() - 1; i-- > 0;) lines[i].baselineY = lines[i + 1].baselineY + advances[i];
  const double areaWidth = std::max(0.0, 1 - left - right) * W;
  const int64_t horizontal = engine_.horizontalAlignment();
  for (QBOpenRenderedLine& line : lines) {
    switch (horizontal) {
      case 0: line.baselineX = std::floor(left * W); break;
      // Rounded down to a whole pixel: with W = 1000, insets of 0.1 and a width of 301, 349.5
      // becomes 349.
      case 1: line.baselineX = std::floor((areaWidth - line.width) * 0.5 + left * W); break;
      case 2: line.baselineX = std::floor(left * W + areaWidth - line.width); break;
      default: line.baselineX = 0; break;
    }
  }
  return lines;
}

std::optional<std::pair<double, double>> QBOpenCaptionRenderer::glyphExtentForStringRange(
    QBOpenTextRange range, const QBOpenRenderedLine& line) {
  if (!line.layout || range.length <= 0) return std::nullopt;
  // Both ends start beyond any position, so they stay crossed when no glyph is found, which is how
  // the empty case is told apart below.
  double fromX = std::numeric_limits<double>::max();
  double toX = -std::numeric_limits<double>::max();
  for (const QGlyphRun& run : line.layout->glyphRuns(int(range.start), int(range.length))) {
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
    for (qsizetype g = 0; g < positions.size(); ++g) {
      const double advance = g < advances.size() ? advances[g].x() : 0;
      fromX = std::min(fromX, positions[g].x());
      toX = std::max(toX, positions[g].x() + advance);
    }
  }
  if (fromX > toX) return std::nullopt;
  return std::make_pair(fromX * line.layoutScale, toX * line.layoutScale);
}

double QBOpenCaptionRenderer::pillHeight(double ascent, double descent, const QBOpenCaptionTemplate& style,
                                         double size) {
  return ascent + descent + 2 * style.backgroundPaddingVertical() * size;
}

double QBOpenCaptionRenderer::pillVerticalPadding(double ascent, double descent, const QBOpenCaptionTemplate& style,
                                                  double size) {
  // Derived from pillHeight(), so the room kept between lines follows any change to the pill's
  // height.
  return (pillHeight(ascent, descent, style, size) - (ascent + descent)) * 0.5;
}

QRectF QBOpenCaptionRenderer::pillRectForLine(const QBOpenRenderedLine& line, double ascent, double descent,
                                              double fromX, double toX, const QBOpenCaptionTemplate& style,
                                              double size) {
  const double padH = style.backgroundPaddingHorizontal() * size;
  const double padV = style.backgroundPaddingVertical() * size;
  // With y up, the rectangle starts at its bottom edge. The horizontal extent is taken as given:
  // baselineX is not added, although baselineY is used.
  return {fromX - padH, line.baselineY - descent - padV, (toX - fromX) + 2 * padH,
          pillHeight(ascent, descent, style, size)};
}
