#include "CustomCaptionPages.h"

#include "captions/CaptionPageEditorText.h"

#include <algorithm>
#include <cmath>

namespace customcaptions {

int64_t nearestShotChange(const std::vector<int64_t>& shotChanges, int64_t frame, int64_t boundary) {
  if (boundary <= 0 || shotChanges.empty()) return kNotFound;
  int64_t best = kNotFound;
  int64_t bestDistance = 0;
  for (const int64_t cut : shotChanges) {
    const int64_t distance = cut > frame ? cut - frame : frame - cut;
    if (distance > boundary) continue;
    // Strictly nearer only: of two equally near cuts the earlier one stays.
    if (best == kNotFound || distance < bestDistance) {
      best = cut;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<PlannedPage> planPages(const PlanInput& input) {
  const int64_t s = input.startFrame;
  const int64_t e = input.endFrame;
  if (s >= e || input.texts.isEmpty()) return {};

  std::vector<PlannedPage> pages;
  std::vector<int64_t> counts;
  int64_t total = 0;
  for (const QBStyledText& text : input.texts) {
    QList<QBStyledText> lines = editortext::lines(text);
    if (lines.isEmpty()) continue;
    int64_t count = pages.empty() ? int64_t(std::max<qsizetype>(input.prefixLength, 0)) : 0;
    for (const QBStyledText& line : lines) count += line.text.size();
    counts.push_back(count);
    total += count;
    pages.push_back({0, 0, std::move(lines)});
  }
  const int64_t n = int64_t(pages.size());
  // A span with fewer frames than pages cannot give each page a frame of its own.
  if (n == 0 || total == 0 || e - s < n) return {};

  int64_t gap = std::max<int64_t>(input.minGapFrames, 0);
  int64_t available = (e - s) - gap * (n - 1);
  if (available < n) {
    gap = 0;
    available = e - s;
  }

  std::vector<int64_t> proportional(size_t(n), s);
  int64_t before = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double share = double(before) / double(total) * double(available);
    proportional[size_t(i)] = i == 0 ? s : s + i * gap + int64_t(std::llround(share));
    before += counts[size_t(i)];
  }

  std::vector<int64_t> starts = proportional;
  for (int64_t i = 1; i < n; ++i) {
    const int64_t planned = proportional[size_t(i)];
    const int64_t next = i + 1 < n ? proportional[size_t(i + 1)] : e;
    int64_t start = planned;
    int64_t cut = nearestShotChange(input.shotChanges, planned, input.shotChangeBoundaryFrames);
    if (cut == kNotFound) cut = nearestShotChange(input.shotChanges, planned - gap, input.shotChangeBoundaryFrames);
    if (cut != kNotFound) start = std::min(cut, next - gap - 1);
    // Every start keeps a frame of its own after the previous page and its gap (the last one also
    // before the span's end); where that bound and a shot change cross, the bound wins, and the
    // later pages move up behind it. So no page runs over the next.
    if (i + 1 == n) start = std::min(start, e - 1);
    starts[size_t(i)] = std::max(starts[size_t(i - 1)] + gap + 1, start);
  }

  for (int64_t i = 0; i < n; ++i) {
    PlannedPage& page = pages[size_t(i)];
    page.startFrame = starts[size_t(i)];
    page.endFrame = i + 1 < n ? starts[size_t(i + 1)] - gap : e;
    if (page.endFrame <= page.startFrame) page.endFrame = page.startFrame + 1;
  }
  return pages;
}

}  // namespace customcaptions
