#pragma once

// A direct, recursive transcription of the line candidates, break rules, costs, rebalancing and
// the two memoised searches, written for plain readability rather than speed: every length is
// summed word by word, every rule scans its words, and both searches recurse. The differential
// test holds the production search (prefix arrays, explicit stacks) to its pages and scores.

#include "captions/CaptionLayoutEngine.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace reference {

// Words s to e, with len counting their characters and the spaces between them. score starts as
// the bonus from natural and is then replaced by the full line cost.
struct Line {
  int64_t s = 0, e = 0, len = 0;
  double score = 0;
};
using LinePtr = std::shared_ptr<Line>;
struct Page {
  std::vector<LinePtr> lines;
  double score = 0;
};
// The best lines from some word to the end of the text, with the sum of their costs.
struct LineResult {
  std::vector<LinePtr> lines;
  double score = 0;
};
// The best pages from some line to the last, with the sum of their page costs; line costs are not
// added in again.
struct PageResult {
  std::vector<std::shared_ptr<Page>> pages;
  double score = 0;
};

// Without prepare the searches see no forced ends and no bonuses. A memo map is valid for one set
// of words and parameters, and for pages also one list of lines and one rebalancing flag, so a new
// search needs an empty map.
class Layout {
 public:
  Layout(std::vector<CaptionLayoutWord> words, QBCaptionLayoutParameters p, int64_t speakerNameLength)
      : W(std::move(words)), P(std::move(p)), S(speakerNameLength) {}

  std::vector<CaptionLayoutWord> W;
  QBCaptionLayoutParameters P;
  // Charged to the line and the page that start at word 0, and to no others.
  int64_t S;
  // Words after which a line has to end. Pages stop there too: bestPages adds no further line
  // after one that ends on such a word.
  std::set<int64_t> forced;
  // Bonuses keyed by a fragment's exact first and last word; a line that is one word longer or
  // shorter gets none.
  std::map<std::pair<int64_t, int64_t>, double> natural;
  // Switches the short-second-line rule in pageCost; on only while rebalance prices a pair.
  bool compareBreaks = false;
  // The candidate lines of both searches in the order the recursion logs them, without their texts.
  mutable std::vector<QString> log;

  int64_t n() const { return static_cast<int64_t>(W.size()); }
  const CaptionLayoutWord& w(int64_t i) const { return W[static_cast<size_t>(i)]; }
  int64_t textLen(int64_t i) const { return w(i).text.size(); }
  bool commaEnd(int64_t i) const { return w(i).text.endsWith(',') && !w(i).nonFinalRepeat; }
  bool breakWord(int64_t i) const { return w(i).sentenceBreak || w(i).breakWeight > 0 || w(i).punctuated; }
  // Words without a group do not belong together, even though their empty ids are equal.
  bool sameGroup(int64_t a, int64_t b) const {
    return !w(a).groupId.isEmpty() && !w(b).groupId.isEmpty() && w(a).groupId == w(b).groupId;
  }

  // Words of 2, 2 and 4 characters give 2+1+2+1+4 = 10. An empty range gives 0, and empty words at
  // the start add no space.
  int64_t captionLength(int64_t a, int64_t b) const {
    if (b < a) return 0;
    int64_t total = 0;
    for (int64_t i = a; i <= b; ++i) {
      if (total > 0) total += 1;
      total += textLen(i);
    }
    return total;
  }

  // o is the index of the fragment's first word, kept by adding up word counts, so the fragments
  // must follow the order of the words and cover them without gaps.
  void prepare(const std::vector<QBCaptionFragmentSpan>& fragments) {
    const int64_t M = P.maxCharsPerLine;
    int64_t o = 0;
    for (const auto& f : fragments) {
      if (f.wordCount >= 1 && f.length <= M) {
        const double fill = double(f.length) / double(std::max<int64_t>(M, 1));
        // With 32 characters per line, a fragment of 24 fills 0.75 and earns -140, one of 18 fills
        // 0.56 and earns -60, and one of 17 earns nothing.
        natural[{o, o + f.wordCount - 1}] = fill >= 0.75 ? -140.0 : fill >= 0.55 ? -60.0 : 0.0;
      }
      o += f.wordCount;
    }
    o = 0;
    for (const auto& f : fragments) {
      const int64_t e = o + f.wordCount - 1;
      // A fragment too long for one line has to be broken somewhere, so its closing comma becomes
      // a forced end, unless the text from there to the sentence's end fits on a line.
      if (f.length > M && w(e).text.endsWith(',') && !w(e).nonFinalRepeat && !skipForced(e)) forced.insert(e);
      o += f.wordCount;
    }
  }

  // Looks for the next sentence end after word i, or the last word if there is none, and measures
  // from word i itself: with 32 characters per line, 30 characters up to that end mean the comma
  // is not forced.
  bool skipForced(int64_t i) const {
    if (i >= n() - 1) return false;
    int64_t a = n() - 1;
    for (int64_t j = i + 1; j < n(); ++j)
      if (w(j).sentenceBreak) {
        a = j;
        break;
      }
    int64_t j = i;
    while (true) {
      if (captionLength(j, a) <= P.maxCharsPerLine) return true;
      if (j < i && (w(j).breakWeight > 0 || w(j).sentenceBreak)) return false;
      if (j <= 0) return false;
      --j;
    }
  }

  // Widens from i to both sides while the neighbours share its group id; a word without a group is
  // a run of its own.
  std::pair<int64_t, int64_t> groupRun(int64_t i) const {
    if (w(i).groupId.isEmpty()) return {i, i};
    int64_t a = i, b = i;
    while (a > 0 && !w(a - 1).groupId.isEmpty() && w(a - 1).groupId == w(i).groupId) --a;
    while (b < n() - 1 && !w(b + 1).groupId.isEmpty() && w(b + 1).groupId == w(i).groupId) ++b;
    return {a, b};
  }

  bool validBoundary(int64_t i) const {
    if (i >= n() - 1) return true;
    if (sameGroup(i, i + 1)) {
      auto [a, b] = groupRun(i);
      // A line may end inside a group only if the whole group is too long for one line, since it
      // has to be broken somewhere then.
      return captionLength(a, b) > P.maxCharsPerLine;
    }
    return true;
  }

  int64_t spanned(int64_t i, const std::vector<LinePtr>& lines) const {
    auto [g0, g1] = groupRun(i);
    int64_t first = -1, last = -1;
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k]->e >= g0) {
        first = int64_t(k);
        break;
      }
    for (size_t k = 0; k < lines.size(); ++k)
      if (lines[k]->s <= g1) last = int64_t(k);
    if (lines.empty() || first < 0 || last < 0) return 1;
    return last - first + 1;
  }

  bool validPageBoundary(int64_t L, const std::vector<LinePtr>& lines) const {
    if (L >= int64_t(lines.size()) - 1) return true;
    const int64_t a = lines[size_t(L)]->e, b = lines[size_t(L) + 1]->s;
    if (sameGroup(a, b)) {
      const int64_t h = spanned(a, lines);
      // A page may end inside a group only if the group needs more lines than a page can hold, and
      // a page holds at most 3 here: with two lines per page, a group on 3 lines may be split and
      // one on 2 may not.
      return h > std::min<int64_t>(std::max<int64_t>(P.maxLinesPerPage, 1), 3);
    }
    return true;
  }

  bool forcedInside(const Line& l) const {
    // A forced word at the line's own end is fine, hence c < l.e; it is a fault only when the line
    // runs on past it.
    for (int64_t c : forced)
      if (l.s <= c && c < l.e) return true;
    return false;
  }

  // True rejects the line: it runs past a comma and then stops in mid-phrase. Lines that end a
  // sentence, or end on punctuation that is not a non-final repeat, are exempt.
  bool commaRule(const Line& l) const {
    const auto& last = w(l.e);
    if (last.sentenceBreak) return false;
    if (last.punctuated && !last.nonFinalRepeat) return false;
    const bool startsSentence = l.s == 0 || w(l.s - 1).sentenceBreak;
    for (int64_t j = l.s; j < l.e; ++j) {
      if (!(w(j).text.endsWith(',') && !w(j).nonFinalRepeat)) continue;
      if (!startsSentence) return true;
      // A short opening is let through at a sentence start: with 40 characters per line the limit
      // is 14, so "Well," passes if the next word follows within 400 ms.
      if (!(double(captionLength(l.s, j)) < 0.35 * double(P.maxCharsPerLine) && w(j + 1).gapBeforeMs < 400))
        return true;
    }
    return false;
  }

  double nat(int64_t s, int64_t e) const {
    auto it = natural.find({s, e});
    return it == natural.end() ? 0.0 : double(float(it->second));
  }

  std::vector<LinePtr> candidates(int64_t f) const {
    std::vector<LinePtr> out;
    // With 32 characters, a lyrics reduction of 4 and S of 10, the first line gets 18 and later
    // ones 28.
    int64_t B = P.maxCharsPerLine - P.lyricsLineBudgetReduction - (f == 0 ? S : 0);
    if (B < 2) B = 1;
    if (f >= n()) return out;
    int64_t L = 0;
    for (int64_t i = f; i < n(); ++i) {
      // A manual start may begin a line but not sit inside one, so no candidate reaches it from an
      // earlier word.
      if (i > f && P.lineLayoutManualStartIndexes.count(i)) break;
      L += textLen(i) + (i > f ? 1 : 0);
      // The first word is let past this check even when it exceeds the budget, as a word cannot be
      // split; the check at the loop's end then stops the growth.
      if (i > f && L > B) break;
      if (validBoundary(i)) {
        auto c = std::make_shared<Line>(Line{f, i, L, nat(f, i)});
        if (!forcedInside(*c) && !commaRule(*c)) out.push_back(c);
      }
      if (L > B) break;
    }
    // When the rules reject every length, one word is taken regardless of them, so the search
    // always moves forward.
    if (out.empty()) out.push_back(std::make_shared<Line>(Line{f, f, captionLength(f, f), nat(f, f)}));
    return out;
  }

  // Adds to the bonus already in l.score, so a line is priced once; pricing it again from its new
  // score would count everything twice.
  double lineCost(const Line& l) const {
    const double M1 = double(std::max<int64_t>(P.maxCharsPerLine, 1));
    // k is the number of words after the first, so k <= 1 means one or two words.
    const int64_t s = l.s, e = l.e, L = l.len, k = e - s;
    const double h = double(L) / M1;
    const bool fin = e == n() - 1;
    const auto& last = w(e);
    double sc = l.score;
    bool skip2 = false;
    // With 40 characters per line, a line of 10 fills 0.25 and pays 0.10 * 350 = 35 here; unless
    // it is the last line it pays a further 0.20 * 900 = 180 below.
    if (h < 0.35) sc += (0.35 - h) * 350;
    else if (h < 0.55) sc += (0.55 - h) * 120;
    else if (h > 0.85 && k >= 3) {
      sc += -45;
      skip2 = true;
    }
    if (!skip2) {
      if (commaEnd(e) && k < 2 && !fin) sc += 450;
      else if (k <= 1 && !last.sentenceBreak && !fin) sc += 180;
    }
    if (!fin && h < 0.45) sc += (0.45 - h) * 900;
    if (!P.lineLayoutIsScopedToSinglePage) {
      if (fin && s > 0 && h < 0.45) {
        // Keeps a stub from being left at the end: 8 of 40 characters cost 0.25 * 1600 = 400, and
        // 550 more with three words or fewer.
        sc += (0.45 - h) * 1600;
        if (k <= 2) sc += 550;
      } else if (e == n() - 2 && double(textLen(n() - 1)) < 0.45 * M1) {
        // Charges the line before as well, when stopping here would leave one short word alone on
        // the last line.
        sc += 900;
      }
    }
    // Ending on a start word costs less when the next word is a start word too.
    const double t = (e < n() - 1 && w(e + 1).isStartWord) ? 150 : 500;
    if (last.isStrongStartWord && !last.sentenceBreak && !last.punctuated) sc += 1000;
    else if (last.isStartWord && !last.isStrongStartWord && !breakWord(e)) sc += t;
    if (e < n() - 1) {
      const auto& u = w(e + 1);
      const int64_t c = textLen(e + 1);
      // What follows charges for stopping early: it applies where no break is due and the next
      // word would still have fitted.
      if (last.breakWeight <= 0 && !last.sentenceBreak && !commaEnd(e) && double(L + 1 + c) <= M1) {
        bool inQuote = false;
        if (u.isUnitOpenerStartWord) {
          int64_t count = 0;
          // Opening curly quotes minus closing ones, counted from the first word of the text;
          // above 0 the next word lies inside an open quotation.
          for (int64_t i = 0; i <= e; ++i)
            for (QChar ch : w(i).text) count += ch == QChar(0x201C) ? 1 : ch == QChar(0x201D) ? -1 : 0;
          inQuote = count > 0;
        }
        if (!u.isStartWord) {
          // For 30 of 40 characters used this comes to 10/40 * 300 + 180 = 255.
          sc += (M1 - double(L)) / M1 * 300 + 180;
        } else if (!u.isUnitOpenerStartWord || inQuote) {
          const double r = (M1 - double(L)) / M1;
          if (r > 0.3) sc += r * 200;
          if (h < 0.45 && e + 2 < n() && double(L + c + textLen(e + 2) + 2) <= M1) sc += 260;
        }
      }
    }
    if (last.sentenceBreak) sc += -25;
    else if ((last.breakWeight > 0 || commaEnd(e)) && h >= 0.55) sc += -10;
    for (int64_t i = s; i < e; ++i) {
      if ((w(i).punctuated && !w(i).nonFinalRepeat) || w(i).breakWeight > 0 || w(i).sentenceBreak) {
        const int64_t g = w(i + 1).gapBeforeMs;
        if (g > 300) {
          // A pause of 500 ms after a break word inside the line costs 50 in single-page layout,
          // where the cost stops at 80, and 100 otherwise.
          if (P.lineLayoutIsScopedToSinglePage) sc += std::min(double(g - 300) * 0.25, 80.0);
          else sc += double(g - 300) * 0.5;
        }
      }
    }
    if (s > 0 && w(s).text.endsWith(',') && !w(s).nonFinalRepeat && !(w(s).isStartWord && w(s - 1).sentenceBreak))
      sc += 400;
    if (!last.sentenceBreak && (!last.punctuated || last.nonFinalRepeat))
      for (int64_t j = s; j < e; ++j)
        if (commaEnd(j)) sc += 200;
    return sc;
  }

  double pageCost(const Page& page) const {
    const auto& ls = page.lines;
    const int64_t M = P.maxCharsPerLine;
    const double M1 = double(std::max<int64_t>(M, 1));
    // front and back need at least one line on the page.
    const auto& l1 = *ls.front();
    const auto& lk = *ls.back();
    const auto& first = w(l1.s);
    const int64_t pe = lk.e;
    const auto& f = w(pe);
    const bool fin = pe == n() - 1;
    const int64_t spk = l1.s == 0 ? S : 0;
    double sc = 10;
    const bool active = (P.maxCharactersPerSecond > 0 || P.maxWordsPerMinute > 0) && P.captionTypeClosed;
    const int64_t d = f.end - first.start;
    // Both stay false when no reading speed applies or the duration is not positive, so such a
    // page gets neither the bonus nor the charge further down.
    bool valid = false, exceeded = false;
    if (active && d > 0) {
      int64_t C = 0;
      for (auto& l : ls) C += l->len;
      // Rounded before comparing: at a limit of 17, 52 characters in 3 s round to 17 and pass,
      // while 53 round to 18 and exceed it.
      if (P.maxCharactersPerSecond > 0 && std::round(double(C) * 1000.0 / double(d)) > double(P.maxCharactersPerSecond))
        exceeded = true;
      if (P.maxWordsPerMinute > 0 && std::round(double(pe - l1.s + 1) * 60000.0 / double(d)) > double(P.maxWordsPerMinute))
        exceeded = true;
      valid = !exceeded;
    }
    for (auto& l : ls) {
      const double hl = double(l->len) / M1;
      if (hl < 0.35) sc += (0.35 - hl) * 350;
      else if (hl < 0.55) sc += (0.55 - hl) * 120;
    }
    if (ls.size() == 1) {
      const int64_t k1 = l1.e - l1.s;
      if (P.maxLinesPerPage >= 2 && !fin && !f.sentenceBreak && !f.punctuated) sc += 260;
      if (k1 <= 1) {
        if (!f.sentenceBreak && !fin) sc += 220;
        else if (fin && l1.s > 0) sc += 320;
      }
    } else if (ls.size() == 2) {
      const auto& l2 = *ls[1];
      const int64_t L1 = l1.len, L2 = l2.len;
      const auto& o = w(l2.s);
      if (P.maxLinesPerPage >= 2) sc += -90;
      // Two lines that would fit on one are charged, unless a pause of 400 ms or more separates
      // them.
      if (L1 + L2 + 1 <= M - spk && o.gapBeforeMs <= 399) sc += 280;
      const int64_t mx = std::max(L1, L2), mn = std::min(L1, L2);
      if (mx > 0) sc += double(mx - mn) / double(mx) * 320;
      // While rebalancing, the second line is measured against the first: 30 and 18 characters
      // differ by 0.4, so 0.15 * 700 = 105. Otherwise it is measured against the line width.
      if (compareBreaks) {
        if (L2 < L1 && double(L1 - L2) / double(L1) > 0.25) sc += (double(L1 - L2) / double(L1) - 0.25) * 700;
      } else if (double(L2) / M1 < 0.45) {
        sc += (0.45 - double(L2) / M1) * 700;
      }
      if (w(l1.e).isStartWord && !breakWord(l1.e) && !o.isStartWord) sc += 5000;
      if (breakWord(l1.e) && !breakWord(l2.e)) sc += 120;
      // A page within its reading speed is not charged for the pause between its lines.
      if (o.gapBeforeMs >= 301 && !valid) sc += double(o.gapBeforeMs - 300) * 2;
    } else if (ls.size() == 3) {
      const int64_t L1 = ls[0]->len, L2 = ls[1]->len, L3 = ls[2]->len;
      sc += -105;
      // Only the first pair gives up room for S, as S stands on the page's first line.
      if ((L1 + L2 + 1 <= M - spk && w(ls[1]->s).gapBeforeMs < 400) || (L2 + L3 + 1 <= M && w(ls[2]->s).gapBeforeMs < 400))
        sc += 280;
      const int64_t mx = std::max({L1, L2, L3}), mn = std::min({L1, L2, L3});
      if (mx > 0) sc += double(mx - mn) / double(mx) * 320;
      if (double(L3) / M1 < 0.45) sc += (0.45 - double(L3) / M1) * 700;
      for (int j = 1; j <= 2; ++j) {
        const int64_t oi = ls[size_t(j) - 1]->e, ti = ls[size_t(j)]->s;
        if (w(oi).isStartWord && !breakWord(oi) && !w(ti).isStartWord) sc += 5000;
        if (breakWord(oi) && !breakWord(ls[size_t(j)]->e)) sc += 120;
        if (w(ti).gapBeforeMs >= 301 && !valid) sc += double(w(ti).gapBeforeMs - 300) * 2;
      }
    }
    // Far above the other charges, so a page ends on a start word only when the alternatives are
    // worse still.
    if (f.isStartWord && !breakWord(pe)) sc += 10000;
    if (f.sentenceBreak) sc += -30;
    else if (f.breakWeight > 0 || commaEnd(pe)) sc += -15;
    if (active && d > 0) {
      if (valid) sc += -200;
      else if (exceeded) sc += 300;
    }
    const int64_t minMs = int64_t(P.minCaptionDurationSeconds * 1000);
    if (minMs > 0 && !fin) {
      // The page can last until the next word minus the gap: with a minimum of 1000 ms and a gap
      // of 80, a next word 1050 ms after the start leaves 970 and costs 400. The last page has no
      // next word and is skipped.
      const auto& next = w(pe + 1);
      if (double(next.start) - (double(first.start) + double(P.minGapMs)) < double(minMs)) sc += 400;
    }
    return sc;
  }

  // The result for a start word does not depend on the lines before it, which is what makes
  // remembering it by f correct.
  LineResult bestLines(int64_t f, std::map<int64_t, LineResult>& memo) const {
    if (f >= n()) return {{}, 0};
    if (auto it = memo.find(f); it != memo.end()) return it->second;
    bool have = false;
    LineResult best;
    for (auto& c : candidates(f)) {
      c->score = lineCost(*c);
      LineResult later = bestLines(c->e + 1, memo);
      const double total = c->score + later.score;
      // Logged after the recursion, so candidates further on in the text appear before this one,
      // and a remembered start logs nothing again.
      log.push_back(QString::asprintf("TRACE LINE candidate fromIndex=%lld [%lld..%lld] len=%lld score=%.1f "
                                      "future=%.1f total=%.1f",
                                      (long long)f, (long long)c->s, (long long)c->e, (long long)c->len, c->score,
                                      later.score, total));
      // Strictly greater, so on a tie the earlier candidate stays, which is the shorter line.
      if (!have || best.score > total) {
        have = true;
        best.lines = {c};
        best.lines.insert(best.lines.end(), later.lines.begin(), later.lines.end());
        best.score = total;
      }
    }
    if (!have) best.score = DBL_MAX;
    memo[f] = best;
    return best;
  }

  // Expects two adjacent lines. It moves the break between them without changing the words they
  // cover, and returns the cheapest pair by line costs plus page cost.
  std::vector<LinePtr> rebalance(const std::vector<LinePtr>& in) {
    const int64_t s = in[0]->s, e = in[1]->e, i0 = in[0]->e, M = P.maxCharsPerLine;
    const int64_t budget1 = s == 0 ? M - S : M;
    std::vector<LinePtr> best = in;
    double bestCost = DBL_MAX;
    // The present break is tried first, so another one has to be strictly cheaper to replace it.
    // It also skips the checks below, which leaves at least one pair to return.
    std::vector<int64_t> breaks{i0};
    for (int64_t b = s; b < e; ++b)
      if (b != i0) breaks.push_back(b);
    for (int64_t b : breaks) {
      if (b != i0 && !validBoundary(b)) continue;
      auto A = std::make_shared<Line>(Line{s, b, captionLength(s, b), 0});
      auto B = std::make_shared<Line>(Line{b + 1, e, captionLength(b + 1, e), 0});
      if (b != i0) {
        if (A->len > budget1 || B->len > M) continue;
        // If the second line was at least as long as the first, a break that makes it the shorter
        // one is refused.
        if (in[1]->len >= in[0]->len && B->len < A->len) continue;
        if (forcedInside(*A) || forcedInside(*B)) continue;
        if (commaRule(*A) || commaRule(*B)) continue;
        bool pause = false;
        // Refuses a break that leaves a pause of 1000 ms or more inside a line; the pause at b + 1
        // falls between the lines and does not count.
        for (int64_t j = s + 1; j <= e; ++j)
          if (j != b + 1 && w(j).gapBeforeMs > 999) pause = true;
        if (pause) continue;
      }
      // Bonuses belong to exact ranges, so they are looked up anew for both halves.
      A->score = nat(s, b);
      A->score = lineCost(*A);
      B->score = nat(b + 1, e);
      B->score = lineCost(*B);
      Page page{{A, B}, 0};
      compareBreaks = true;
      const double pc = pageCost(page);
      compareBreaks = false;
      const double total = A->score + B->score + pc;
      if (bestCost > total) {
        bestCost = total;
        // Keeping the break returns the original line objects with the scores they already had.
        best = b == i0 ? in : std::vector<LinePtr>{A, B};
      }
    }
    return best;
  }

  // With the page search's decision for a line where no page may end: that line alone.
  PageResult bestPages(const std::vector<LinePtr>& lines, int64_t d, bool rebalancing, std::map<int64_t, PageResult>& memo) {
    // The memo is keyed by line index here, not by word index as in bestLines.
    const int64_t m = int64_t(lines.size());
    if (d >= m) return {{}, 0};
    if (auto it = memo.find(d); it != memo.end()) return it->second;
    std::vector<std::shared_ptr<Page>> cands;
    auto make = [&](std::vector<LinePtr> ls) {
      auto p = std::make_shared<Page>(Page{std::move(ls), 0});
      p->score = pageCost(*p);
      return p;
    };
    if (validPageBoundary(d, lines)) cands.push_back(make({lines[size_t(d)]}));
    if (P.maxLinesPerPage >= 2 && d + 1 < m && !forced.count(lines[size_t(d)]->e)) {
      if (validPageBoundary(d + 1, lines)) {
        std::vector<LinePtr> pair{lines[size_t(d)], lines[size_t(d) + 1]};
        // Rebalancing keeps the pair's first and last word, so the next page still starts at line
        // d + 2 and remembered results stay valid.
        if (rebalancing) pair = rebalance(pair);
        cands.push_back(make(pair));
      }
      // Three lines are the most a page gets, even with a higher limit, and they are taken as they
      // are, without rebalancing.
      if (P.maxLinesPerPage != 2 && d + 2 < m && !forced.count(lines[size_t(d) + 1]->e) && validPageBoundary(d + 2, lines))
        cands.push_back(make({lines[size_t(d)], lines[size_t(d) + 1], lines[size_t(d) + 2]}));
    }
    // With no permitted page end, one line is taken anyway, so the recursion still advances.
    if (cands.empty()) cands.push_back(make({lines[size_t(d)]}));
    bool have = false;
    PageResult best;
    for (auto& c : cands) {
      PageResult later = bestPages(lines, d + int64_t(c->lines.size()), rebalancing, memo);
      const double total = c->score + later.score;
      log.push_back(QString::asprintf("TRACE PAGE candidate fromLineIndex=%lld linesInPage=%lld pageScore=%.1f "
                                      "future=%.1f total=%.1f",
                                      (long long)d, (long long)c->lines.size(), c->score, later.score, total));
      // On a tie the page with fewer lines stays, as candidates were added from one line upwards.
      if (!have || best.score > total) {
        have = true;
        best.pages = {c};
        best.pages.insert(best.pages.end(), later.pages.begin(), later.pages.end());
        best.score = total;
      }
    }
    memo[d] = best;
    return best;
  }
};

}  // namespace reference
