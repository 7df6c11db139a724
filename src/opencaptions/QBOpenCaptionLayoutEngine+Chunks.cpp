// Word chunks for display type Words: a few words at a time, each chunk one caption page of one
// line. A chunk is usually one word; it grows only over words spoken within 150 ms of its start,
// over single characters and across boundaries inside a word group, and never past the budget.
#include "captions/QBCaptionRecords.h"
#include "model/QBWord.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"
#include "opencaptions/QBOpenCaptionTemplate.h"

#include <QTextBoundaryFinder>
#include <algorithm>

bool QBOpenCaptionLayoutEngine::isWords() const { return openTemplate()->displayType() == 1; }

// Maps fragments to the index of each one's last word in the joined word list: sizes 3, 0 and 2
// give {2, 4}. Empty fragments are skipped, since an empty first one would otherwise insert -1.
std::set<int64_t> QBOpenCaptionLayoutEngine::fragmentEndIndexesForFragments(
    const std::vector<QBCaptionFragmentPtr>& fragments) {
  std::set<int64_t> ends;
  int64_t o = 0;
  for (const auto& fragment : fragments) {
    o += static_cast<int64_t>(fragment->words.size());
    if (!fragment->words.isEmpty()) ends.insert(o - 1);
  }
  return ends;
}

// Counts graphemes rather than UTF-16 units, so a letter with a combining accent or an emoji
// stored as a surrogate pair is still one character, while "a," is two. The first boundary after
// the start falls at the end of the text only when there is a single grapheme.
bool QBOpenCaptionLayoutEngine::wordIsSingleCharacterAtIndex(int64_t i, const Words& w) {
  const QString text = w.facts.at(i).text.normalized(QString::NormalizationForm_C);
  if (text.isEmpty()) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  return finder.toNextBoundary() == text.size();
}

// Greedy pass over the words that covers each exactly once, in order. Hard starts are checked
// first, then the budget, then whether the chunk may close after word i. fragmentEnds changes only
// the reason shown in the trace, not where a chunk ends.
QBOpenLines QBOpenCaptionLayoutEngine::chunksForWords(const Words& w, const std::set<int64_t>& fragmentEnds,
                                                      const std::set<int64_t>& hardStarts, double prefixWidth) const {
  QBOpenLines chunks;
  const int64_t n = w.count();
  auto width = [&](int64_t k) { return w.widths[static_cast<size_t>(k)]; };
  for (int64_t s = 0; s < n;) {
    // The speaker prefix takes room from the first chunk only: a line budget of 1000 with a prefix
    // of 200 leaves 800, then 1000 for the chunks after it. The floor of 1 also keeps the
    // percentage in the trace from dividing by zero.
    const double budget = std::max(1.0, lineBudget() - (chunks.isEmpty() ? prefixWidth : 0.0));
    double running = width(s);
    bool legibility = false;
    bool singleChar = false;
    int64_t end = s;
    const char* reason = "end";
    if (s < n - 1) {
      for (int64_t i = s;;) {
        // Looks at i + 1, so a hard start on the chunk's own first word has no effect.
        if (hardStarts.count(i + 1)) {
          end = i;
          reason = "wall";
          break;
        }
        const double c = running + w.gap + width(i + 1);
        if (c > budget) {
          // Word i + 1 does not fit, so walk back to the latest word the chunk may end on. If
          // there is none, the chunk is word s alone, even when that word is itself over budget;
          // this keeps end >= s and the outer loop moving.
          int64_t j = s;
          for (int64_t k = i; k > s; --k)
            if (isValidBoundaryAfterWordIndex(k, w) && !wordIsSingleCharacterAtIndex(k, w)) {
              j = k;
              break;
            }
          reason = j == i ? "width" : "width-backtrack";
          end = j;
          // Words after j go back to the next chunk, so the running sum has to be measured again.
          running = widthOf(w, s, j);
          break;
        }
        if (isValidBoundaryAfterWordIndex(i, w)) {
          // Runs from the start of the first word to the end of word i. With words at 0-80 and
          // 90-200 ms, 80 is under 150 and the chunk takes the second word; 200 is not, so it can
          // close there.
          if (w.facts.at(i).end - w.facts.at(s).start < 150) {
            legibility = true;
          } else if (wordIsSingleCharacterAtIndex(i, w)) {
            singleChar = true;
          } else {
            end = i;
            reason = fragmentEnds.count(i) ? "fragment" : legibility ? "legibility" : "word";
            break;
          }
        }
        running = c;
        ++i;
        if (i == n - 1) {
          end = n - 1;
          reason = "end";
          break;
        }
      }
    }
    QBOpenLineCandidate chunk;
    chunk.startIndex = s;
    chunk.endIndex = end;
    chunk.width = running;
    chunks.append(chunk);
    if (trace_) {
      const auto& first = w.facts.at(s);
      const auto& last = w.facts.at(end);
      // The caption text is appended after formatting, so a percent sign in it is not read as a
      // format directive. The width can exceed 100% for a lone word that is too wide.
      logTrace(QString::asprintf("TRACE OPEN CHUNK [%lld..%lld] %lldms lastWord=%lldms close=%s extended=%s width=%.0f%% | ",
                                 static_cast<long long>(s), static_cast<long long>(end),
                                 static_cast<long long>(last.end - first.start),
                                 static_cast<long long>(last.end - last.start), reason,
                                 singleChar ? "single-char" : "none", running / budget * 100.0) +
               stringForWords(w, s, end));
    }
    s = end + 1;
  }
  return chunks;
}

// Passes no hard starts, and does nothing unless pages are being built. The speaker name goes on
// the first page alone, matching the one chunk whose budget was reduced for it.
void QBOpenCaptionLayoutEngine::appendChunkedPagesForWords(const Words& w,
                                                           const std::vector<QBCaptionFragmentPtr>& fragments,
                                                           const QString& speakerName, double prefixWidth) {
  if (!pagesBeingBuilt_) return;
  const QBOpenLines chunks = chunksForWords(w, fragmentEndIndexesForFragments(fragments), {}, prefixWidth);
  for (qsizetype c = 0; c < chunks.size(); ++c) {
    QBOpenPageCandidate page;
    page.lines = {chunks[c]};
    pagesBeingBuilt_->push_back(captionPageForPageCandidate(page, w.words, c == 0 ? speakerName : QStringLiteral("")));
  }
}

// The fragments' words, joined in order, must be the words of w, because manual starts, fragment
// offsets and chunk indexes all count from its first word.
std::vector<std::vector<QBWordPtr>> QBOpenCaptionLayoutEngine::chunkedLineWordsForPageWords(
    const Words& w, const std::vector<QBCaptionFragmentPtr>& fragments, const std::set<int64_t>& manualStartIndexes,
    const QString& speakerName) {
  const double prefixWidth = measuredWidthForPrefix(speakerName);
  std::set<int64_t> hardStarts = manualStartIndexes;
  // Every fragment group after the first starts a new line.
  std::vector<int64_t> firstWordOfFragment;
  int64_t o = 0;
  for (const auto& fragment : fragments) {
    firstWordOfFragment.push_back(o);
    o += static_cast<int64_t>(fragment->words.size());
  }
  const auto groups = layoutGroupRangesForFragments(fragments, speakerName);
  // A group names its first fragment, which is turned into a word index here: with fragments of 3
  // and 2 words, a group starting at fragment 1 puts a hard start at word 3.
  for (size_t g = 1; g < groups.size(); ++g) hardStarts.insert(firstWordOfFragment[static_cast<size_t>(groups[g].first)]);
  std::vector<std::vector<QBWordPtr>> lines;
  for (const QBOpenLineCandidate& chunk : chunksForWords(w, fragmentEndIndexesForFragments(fragments), hardStarts, prefixWidth))
    lines.emplace_back(w.words.begin() + chunk.startIndex, w.words.begin() + chunk.endIndex + 1);
  return lines;
}
