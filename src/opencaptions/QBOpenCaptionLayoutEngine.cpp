/*
 * Supplies the measurements that caption layout rests on, in units of a virtual frame whose
 * shorter side is 1000. The template's cap height and the face's proportions give a base text
 * size; text is laid out by Qt at one fixed size, scaled to the base size and cached by text and
 * style. Word widths are then varied per word, summed with gaps and compared with the caption
 * rectangle. The cache holds for one base size and template identity, so it must be validated
 * before it is read. A run scope shares the word index and rectangle width across one layout.
 */
#include "opencaptions/QBOpenCaptionLayoutEngine.h"

#include "state/AppState.h"
#include "captions/CaptionsLog.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBCaptionLine.h"
#include "model/QBOpenCaptionArea.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "opencaptions/OpenCaptionHash.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// Widths are measured at this pixel size and scaled: unhinted advances scale exactly, and a large
// size keeps Qt's 1/64-pixel advance steps far below the precision layout needs.
constexpr int kMeasuringPixelSize = QBOpenCaptionLayoutEngine::kMeasuringPixelSize;

// Characters trimmed by "hide punctuation": every Unicode punctuation category except the
// apostrophe and the single quotation marks, which stay inside and around words.
bool isHiddenPunctuation(char32_t c) {
  if (c == U'\'' || c == U'\u2019' || c == U'\u2018') return false;
  return qbtext::isPunctuation(c);
}

using openCaptionHash::fnv1a;

// Keeps the top 20 of the 64 bits and divides by 2^20, so the result is at least 0 and below 1.
double topBitsFraction(uint64_t h) { return static_cast<double>(h >> 44) / 1048576.0; }

QString trailingTrimmed(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

}  // namespace

// The trace flag is read once here, so a later change in the manager does not reach an existing
// engine.
QBOpenCaptionLayoutEngine::QBOpenCaptionLayoutEngine(QBCaptionsManager& manager)
    : manager_(manager), trace_(manager.captionLayoutTrace()) {}

AppState& QBOpenCaptionLayoutEngine::ad() const { return manager_.ad(); }

void QBOpenCaptionLayoutEngine::logTrace(const QString& line) const { qCInfo(lcCaptions).noquote() << line; }

// An override wins over the manager's template, and every measurement here reads the template
// through this method.
QBOpenCaptionTemplatePtr QBOpenCaptionLayoutEngine::openTemplate() const {
  return templateOverride_ ? templateOverride_ : manager_.openCaptionTemplate();
}

QBOpenCaptionAreaPtr QBOpenCaptionLayoutEngine::captionArea() const {
  return captionAreaOverride_ ? captionAreaOverride_ : manager_.captionArea();
}

// An overridden area also fixes both alignments, 2 here and 1 horizontally, so the manager's
// settings do not mix with it.
int64_t QBOpenCaptionLayoutEngine::verticalAlignment() const {
  return captionAreaOverride_ ? 2 : manager_.openCaptionVerticalAlignment();
}

int64_t QBOpenCaptionLayoutEngine::horizontalAlignment() const {
  return captionAreaOverride_ ? 1 : manager_.openCaptionHorizontalAlignment();
}

int64_t QBOpenCaptionLayoutEngine::maxLinesPerPage() const { return manager_.maxLinesPerPage(); }

// ---------------------------------------------------------------------------------------------
// The virtual frame

double QBOpenCaptionLayoutEngine::aspectMultiplier() const {
  // The multiplier is height over width, so 0.5625 stands for a 16:9 frame.
  const double m = ad().viewerAspectMultiplier();
  // No viewer shape yet (or an audio-only file): the landscape frame.
  return m > 0.01 ? m : 0.5625;
}

bool QBOpenCaptionLayoutEngine::isPortrait() const { return aspectMultiplier() > 1; }

// The shorter side is 1000 either way: a multiplier of 0.5625 gives a width of about 1778 and a
// height of 1000, while a portrait 1.7778 gives a width of 1000.
double QBOpenCaptionLayoutEngine::frameWidth() const { return isPortrait() ? 1000.0 : 1000.0 / aspectMultiplier(); }

// Inside a run this returns the width frozen when the run began, so the template, area and viewer
// shape must not change before the run ends.
double QBOpenCaptionLayoutEngine::captionRectWidth() const {
  return runRectWidth_ ? *runRectWidth_ : uncachedCaptionRectWidth();
}

double QBOpenCaptionLayoutEngine::uncachedCaptionRectWidth() const {
  const QBOpenCaptionAreaPtr area = captionArea();
  const double w = area ? area->widthFraction() : 1.0;
  // Takes 2% off the area's width and then the outline on both sides. With a frame of 1778, a
  // fraction of 0.8, an outline of 0.05 and a base size of 100, that is about 1394 - 10 = 1384.
  // The floor of 1 keeps the width positive under a very thick outline.
  return std::max(1.0, frameWidth() * w * 0.98 - 2.0 * openTemplate()->outlineWidth() * baseTextSize());
}

double QBOpenCaptionLayoutEngine::capHeight() const { return openTemplate()->textSize() * 1000.0; }

// Turns the wanted cap height into a font size by dividing by the face's ratio of cap height to
// size: a cap height of 50 at a ratio of 0.7 gives about 71.4.
double QBOpenCaptionLayoutEngine::baseTextSize() const {
  const OpenCaptionFace face = baseFace();
  auto found = capHeightRatios_.constFind(face.postScriptName);
  if (found == capHeightRatios_.constEnd()) {
    const QRawFont raw = QRawFont::fromFont(openCaptionFonts::fontForFace(face, kMeasuringPixelSize));
    // An unusable font is remembered as 0, so it is not loaded again on each call, and the 0.7
    // below stands in for its ratio.
    found = capHeightRatios_.insert(face.postScriptName, raw.isValid() ? raw.capHeight() / kMeasuringPixelSize : 0.0);
  }
  double r = *found;
  if (!(r > 0)) r = 0.7;
  return capHeight() / r;
}

// Scales from the 1000-unit shorter side to real bounds: 960 by 540 with a base size of 71.4 gives
// about 38.6. Empty or negative bounds give 0.
double QBOpenCaptionLayoutEngine::drawnFontSizeForBoundsSize(double width, double height) const {
  const double s = std::min(width, height);
  if (!(s > 0)) return 0;
  return s / 1000.0 * baseTextSize();
}

// ---------------------------------------------------------------------------------------------
// Words

QBOpenCaptionLayoutEngine::LayoutRunScope::LayoutRunScope(QBOpenCaptionLayoutEngine& engine) : engine_(engine) {
  // Only the outermost scope fills and later clears the shared state, so nested layouts can open
  // their own without ending the outer run.
  if (engine.wordIndexes_) return;  // an outer layout already built it
  const auto& words = engine.ad().words();
  // The index serves only the width variation, so it stays empty when the template has none.
  if (words && engine.openTemplate()->variationFraction() > 0) {
    indexes_.reserve(words->size());
    for (size_t i = 0; i < words->size(); ++i) indexes_.emplace((*words)[i].get(), static_cast<int64_t>(i));
  }
  // Points into this scope object, which therefore has to stay in place until its destructor
  // clears the pointer.
  engine.wordIndexes_ = &indexes_;
  engine.runRectWidth_ = engine.uncachedCaptionRectWidth();
  owns_ = true;
}

QBOpenCaptionLayoutEngine::LayoutRunScope::~LayoutRunScope() {
  if (!owns_) return;
  engine_.wordIndexes_ = nullptr;
  engine_.runRectWidth_.reset();
}

// Gives the word a width factor between 1 - v and 1 + v, steady for the same uuid and neighbours.
// It ranks the word's hash among itself and up to two words on each side, which spreads nearby
// words more evenly than raw hashes would. Inserting or removing a word close by can therefore
// change this word's width.
double QBOpenCaptionLayoutEngine::variationFactorForWord(const QBWord& word) const {
  const double v = openTemplate()->variationFraction();
  if (!(v > 0) || word.uuid().isEmpty()) return 1.0;
  const uint64_t h = fnv1a(word.uuid());
  const auto& words = ad().words();
  int64_t index = -1;
  if (words) {
    // During a run the index is the only lookup: a word that is not in the file's list keeps -1
    // and takes its raw hash fraction.
    if (wordIndexes_) {
      const auto found = wordIndexes_->find(&word);
      if (found != wordIndexes_->end()) index = found->second;
    } else {
      // Outside a layout (one line's overflow test): the file's words are kept sorted by start,
      // so the word is among those that start when it does.
      auto it = std::lower_bound(words->begin(), words->end(), word.start(),
                                 [](const QBWordPtr& w, int64_t start) { return w && w->start() < start; });
      for (; it != words->end() && *it && (*it)->start() == word.start(); ++it)
        if (it->get() == &word) index = it - words->begin();
      // A scan by pointer covers a miss in the search by start, so the word still gets the rank it
      // would have in a run.
      if (index < 0) {
        const auto found = std::find_if(words->begin(), words->end(), [&](const QBWordPtr& w) { return w.get() == &word; });
        if (found != words->end()) index = found - words->begin();
      }
    }
  }
  double e = topBitsFraction(h);
  if (index >= 0) {
    int64_t n = 1;
    int64_t k = 0;
    for (int64_t offset : {-2, -1, 1, 2}) {
      const int64_t j = index + offset;
      if (j < 0 || j >= static_cast<int64_t>(words->size())) continue;
      const QBWordPtr& neighbour = (*words)[static_cast<size_t>(j)];
      if (!neighbour || neighbour->uuid().isEmpty()) continue;
      ++n;
      if (fnv1a(neighbour->uuid()) < h) ++k;
    }
    // The middle of the rank's slot. With v = 0.2 and five words, the lowest hash gives 0.1 and a
    // factor of 0.84, the middle one 0.5 and 1.0, the highest 0.9 and 1.16. The first word of the
    // file has only three to rank among.
    if (n > 1) e = (static_cast<double>(k) + 0.5) / static_cast<double>(n);
  }
  return 1.0 + v * (2.0 * e - 1.0);
}

// Widths must be measured on this text, not on the stored caption, because trimming and case
// change its length; upper case can even add letters, as when ß becomes SS.
QString QBOpenCaptionLayoutEngine::displayTextForWord(const QBWord& word) const {
  QString text = word.nameCaption().isNull() ? QStringLiteral("") : word.nameCaption();
  const QBOpenCaptionTemplatePtr t = openTemplate();
  if (t->hidePunctuation()) {
    // Works on whole code points so that a surrogate pair is not split. Only the ends are trimmed:
    // "(well-known)," becomes "well-known".
    const QList<uint> codes = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codes.size();
    while (first < last && isHiddenPunctuation(codes[first])) ++first;
    while (last > first && isHiddenPunctuation(codes[last - 1])) --last;
    // A word of punctuation only keeps it all.
    if (last > first) text = QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData()) + first, last - first);
  }
  if (t->textCase() == 1) return text.toUpper();
  if (t->textCase() == 2) return text.toLower();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Fonts and attributes

OpenCaptionFace QBOpenCaptionLayoutEngine::baseFace() const {
  const QString& name = openTemplate()->fontName();
  return openCaptionFonts::faceForName(name.isEmpty() ? openCaptionFonts::defaultFontName() : name);
}

// Bold is settled before italic, so that the italic search looks for the weight bold arrived at.
OpenCaptionFace QBOpenCaptionLayoutEngine::faceForStyle(bool bold, bool italic) const {
  OpenCaptionFace face = baseFace();
  if (bold) {
    const std::vector<OpenCaptionFace> members = openCaptionFonts::familyMembers(face.family);
    // The family's bold face of the same slant, as a bold trait would give it; the face itself
    // when the family has none.
    OpenCaptionFace converted = face;
    for (const OpenCaptionFace& m : members)
      if (m.weight == 200 && m.italic == face.italic && face.weight < 200) {
        converted = m;
        break;
      }
    // The lightest member heavier than the face, of the same slant, first in family order.
    const OpenCaptionFace* heavier = nullptr;
    for (const OpenCaptionFace& m : members)
      if (m.weight > face.weight && m.italic == face.italic && (!heavier || m.weight < heavier->weight)) heavier = &m;
    // The heavier member wins only if it also beats the bold one. A face of 100 with members 150
    // and 200 becomes 200; with 150 alone it becomes 150; a face already at 200 moves up to 225 if
    // the family has it.
    face = heavier && heavier->weight > converted.weight ? *heavier : converted;
  }
  if (italic && !face.italic) {
    // Needs an italic of exactly the same weight; without one, the upright face is returned.
    for (const OpenCaptionFace& m : openCaptionFonts::familyMembers(face.family))
      if (m.italic && m.weight == face.weight) {
        face = m;
        break;
      }
  }
  return face;
}

QFont QBOpenCaptionLayoutEngine::fontOfSize(double size, bool bold, bool italic) const {
  // Qt 6.4 has no control for a font's optical size, so the size is not pinned.
  QFont font = openCaptionFonts::fontForFace(faceForStyle(bold, italic), kMeasuringPixelSize);
  // Pixel sizes are whole numbers, so 38.6 becomes 39 and a tiny size becomes 1. A size of 0 or
  // less leaves the font at the measuring size.
  if (size > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  return font;
}

double QBOpenCaptionLayoutEngine::kernAtSize(double size) const { return openTemplate()->tracking() * size; }

QTextCharFormat QBOpenCaptionLayoutEngine::textFormatOfSize(double size, bool bold, bool italic) const {
  QTextCharFormat format;
  format.setFont(fontOfSize(size, bold, italic));
  const double kern = kernAtSize(size);
  // Without tracking the property stays unset, which is how the measuring code knows there is no
  // letter spacing to adjust.
  if (kern != 0) {
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(kern);
  }
  return format;
}

QTextCharFormat QBOpenCaptionLayoutEngine::textFormatForWord(const QBWord& word, double size) const {
  return textFormatOfSize(size, word.bold(), word.italic());
}

// With background type 1 the gap has to hold the padding of both neighbouring words plus 0.35 of
// the size: padding 0.1 and word spacing 0.05 at size 100 give 55 + 5 = 60. Otherwise it starts
// from a regular-style space, whatever the style of the words around it.
double QBOpenCaptionLayoutEngine::interWordGapAtSize(double size) const {
  const QBOpenCaptionTemplatePtr t = openTemplate();
  const double g = t->backgroundType() == 1 ? (2.0 * t->backgroundPaddingHorizontal() + 0.35) * size
                                            : uncachedWidthForString(QStringLiteral(" "), size, false, false);
  return g + t->wordSpacing() * size;
}

// The letter spacing that makes a space character exactly as wide as the gap. If a space measures
// 27 with a kern of 2, its bare advance is 25, and a gap of 60 needs a kern of 35.
double QBOpenCaptionLayoutEngine::separatorSpaceKernAtSize(double size) const {
  return interWordGapAtSize(size) - (uncachedWidthForString(QStringLiteral(" "), size, false, false) - kernAtSize(size));
}

// ---------------------------------------------------------------------------------------------
// Measurement

double QBOpenCaptionLayoutEngine::uncachedWidthForString(const QString& text, double size, bool bold,
                                                         bool italic) const {
  if (text.isEmpty() || !(size > 0)) return 0;
  // Laid out at the measuring size, in the run format of that size, and scaled to `size`.
  const double scale = size / kMeasuringPixelSize;
  QTextLayout layout(text, fontOfSize(kMeasuringPixelSize, bold, italic));
  QTextOption option;
  // Design metrics keep advances unhinted, without which scaling from the measuring size would not
  // be exact.
  option.setUseDesignMetrics(true);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  QTextLayout::FormatRange run;
  run.start = 0;
  run.length = static_cast<int>(text.size());
  run.format = textFormatOfSize(kMeasuringPixelSize, bold, italic);
  // The kern of `size`, at the measuring size.
  if (run.format.hasProperty(QTextFormat::FontLetterSpacing)) run.format.setFontLetterSpacing(kernAtSize(size) / scale);
  layout.setFormats({run});
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return 0;
  return line.naturalTextWidth() * scale;
}

// The cached widths and the gap belong to one base size and one template identity, and are
// replaced together. The identity has to change with any template setting that alters widths other
// than through the base size, or old widths would remain in use.
void QBOpenCaptionLayoutEngine::invalidateMeasurementCacheIfStale() {
  const double b = baseTextSize();
  const QString m = openTemplate()->measurementIdentity();
  if (std::fabs(b - cachedMeasurementSize_) < 0.0001 && m == cachedTemplateIdentity_) return;
  measuredWidthCache_.clear();
  cachedMeasurementSize_ = b;
  cachedTemplateIdentity_ = m;
  cachedInterWordGap_ = interWordGapAtSize(b);
}

double QBOpenCaptionLayoutEngine::measuredWidthForString(const QString& text, bool bold, bool italic) {
  if (text.isEmpty()) return 0;
  invalidateMeasurementCacheIfStale();
  return cachedWidthForString(text, bold, italic);
}

// Does not check for staleness, so the caller must have validated the cache first; it measures at
// the cached size, not the current one.
double QBOpenCaptionLayoutEngine::cachedWidthForString(const QString& text, bool bold, bool italic) {
  if (text.isEmpty()) return 0;
  const QString key = text + QLatin1Char('|') + QLatin1Char(bold ? '1' : '0') + QLatin1Char(italic ? '1' : '0') +
                      QLatin1Char('|') + cachedTemplateIdentity_;
  const auto found = measuredWidthCache_.constFind(key);
  if (found != measuredWidthCache_.constEnd()) return *found;
  const double width = uncachedWidthForString(text, cachedMeasurementSize_, bold, italic);
  measuredWidthCache_.insert(key, width);
  return width;
}

double QBOpenCaptionLayoutEngine::interWordGap() {
  invalidateMeasurementCacheIfStale();
  return cachedInterWordGap_;
}

double QBOpenCaptionLayoutEngine::measuredWidthForWord(const QBWord& word) {
  // The variation multiplies outside the cache, so words of one text and style share an entry.
  return measuredWidthForString(displayTextForWord(word), word.bold(), word.italic()) * variationFactorForWord(word);
}

// Trailing spaces are dropped and one word gap added in their place, so the space after a name is
// not counted twice: "Ann:" at 80 with a gap of 20 takes 100. A blank prefix takes nothing, not
// even the gap.
double QBOpenCaptionLayoutEngine::measuredWidthForPrefix(const QString& prefix) {
  const QString stripped = trailingTrimmed(prefix);
  if (stripped.isEmpty()) return 0;
  return measuredWidthForString(stripped, false, false) + interWordGap();
}

// The prefix already includes the gap before the first word, so n words add only n - 1 more. The
// word pointers must not be null.
double QBOpenCaptionLayoutEngine::measuredWidthForWords(const QList<QBWordPtr>& words, const QString& speakerName) {
  double width = measuredWidthForPrefix(speakerName);
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (i > 0) width += interWordGap();
    width += measuredWidthForWord(*words[i]);
  }
  return width;
}

std::vector<double> QBOpenCaptionLayoutEngine::wordWidthsForWords(const std::vector<QBWordPtr>& words) {
  // Builds the word index once for the whole list; otherwise each varied word would search the
  // file's words by itself.
  LayoutRunScope scope(*this);
  // Nothing changes the template within one call, so the cache is validated once for all words.
  invalidateMeasurementCacheIfStale();
  std::vector<double> widths;
  widths.reserve(words.size());
  for (const QBWordPtr& word : words)
    widths.push_back(cachedWidthForString(displayTextForWord(*word), word->bold(), word->italic()) *
                     variationFactorForWord(*word));
  return widths;
}

// Both ends are inclusive, and a reversed range is 0 wide. Widths 30, 40 and 50 with a gap of 5
// give 130 for 0 to 2.
double QBOpenCaptionLayoutEngine::widthForWords(const std::vector<double>& widths, int64_t fromIndex, int64_t toIndex) {
  if (toIndex < fromIndex) return 0;
  double width = 0;
  for (int64_t i = fromIndex; i <= toIndex; ++i) width += widths[static_cast<size_t>(i)];
  return width + static_cast<double>(toIndex - fromIndex) * interWordGap();
}

// ---------------------------------------------------------------------------------------------
// Overflow tests

bool QBOpenCaptionLayoutEngine::shrinkToFitSilencesOverflow() const { return openTemplate()->shrinkToFit(); }

// A line exactly as wide as the rectangle fits. With shrink to fit on, no line is reported.
bool QBOpenCaptionLayoutEngine::captionLineOverflowsRect(const QBCaptionLine& line) {
  if (shrinkToFitSilencesOverflow()) return false;
  if (line.customText()) {
    // Custom text is joined to the name as it stands and measured as one regular-style string, so
    // it gets no word gap and no per-word variation.
    const QString text = line.speakerName() + line.customText()->text;
    return measuredWidthForString(text, false, false) > captionRectWidth();
  }
  if (line.words().isEmpty()) return false;
  return measuredWidthForWords(line.words(), line.speakerName()) > captionRectWidth();
}

// Tests the line as if the words were already appended to its end, on a copy of its list, so the
// line itself is unchanged. Adding no words reports no overflow, even if the line is too wide
// already.
bool QBOpenCaptionLayoutEngine::receivingLineWouldOverflowWithWords(const QBCaptionLine& line,
                                                                     const std::vector<QBWordPtr>& words) {
  if (shrinkToFitSilencesOverflow() || words.empty()) return false;
  QList<QBWordPtr> all = line.words();
  all.append(QList<QBWordPtr>(words.begin(), words.end()));
  return measuredWidthForWords(all, line.speakerName()) > captionRectWidth();
}
