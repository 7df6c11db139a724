#pragma once

#include <QtGlobal>
#include <cfloat>
#include <cstdint>
#include <type_traits>
#include <vector>

// The explicit-stack search that both caption layouts (closed and open) run for their line and
// page searches, so that both keep the same candidate order and ties.
namespace bestchain {

// Solves "the best chain of candidates from a start index to the end" for `from` and every start
// index it reaches, keeping each answer in `entries`. No recursion: a group of thousands of words
// would overflow the stack of a recursive descent. Frames open in the order a recursive descent
// opens them (a candidate is prepared, then the layout after it solved, then the totals compared)
// so that traces read the same. Equal totals keep the earlier candidate. A start index without
// candidates answers the largest score and ends the chain.
//   form(at) -> the candidates at `at`;    prepare(candidate) before the layout after it is solved;
//   nextOf(at, candidate) -> the start index after it;    report(at, candidate, future, total).
template <typename Entry, typename Form, typename Prepare, typename Next, typename Report>
void solveBestChains(int64_t from, int64_t n, std::vector<Entry>& entries, Form form, Prepare prepare, Next nextOf,
                     Report report) {
  using Candidates = std::invoke_result_t<Form, int64_t>;
  if (static_cast<int64_t>(entries.size()) < n) entries.resize(static_cast<size_t>(n));
  auto entry = [&](int64_t i) -> Entry& { return entries[static_cast<size_t>(i)]; };
  struct Frame {
    explicit Frame(int64_t start) : at(start) {}
    int64_t at;
    Candidates candidates;
    qsizetype k = 0;
    bool started = false;
    bool waiting = false;
    bool hasBest = false;
    double bestScore = 0;
    qsizetype best = 0;
  };
  std::vector<Frame> stack;
  stack.emplace_back(from);
  while (!stack.empty()) {
    Frame& fr = stack.back();
    if (!fr.started) {
      if (entry(fr.at).solved) {
        stack.pop_back();
        continue;
      }
      fr.started = true;
      fr.candidates = form(fr.at);
    }
    if (fr.k < fr.candidates.size()) {
      auto& candidate = fr.candidates[fr.k];
      const int64_t next = nextOf(fr.at, candidate);
      if (!fr.waiting) {
        prepare(candidate);
        if (next < n && !entry(next).solved) {
          fr.waiting = true;
          stack.emplace_back(next);  // invalidates fr and candidate
          continue;
        }
      }
      fr.waiting = false;
      const double future = next < n ? entry(next).score : 0.0;
      const double total = candidate.score + future;
      report(fr.at, candidate, future, total);
      if (!fr.hasBest || fr.bestScore > total) {
        fr.hasBest = true;
        fr.bestScore = total;
        fr.best = fr.k;
      }
      ++fr.k;
      continue;
    }
    auto& solved = entry(fr.at);
    solved.solved = true;
    if (fr.hasBest) {
      solved.score = fr.bestScore;
      solved.first = fr.candidates[fr.best];
      solved.next = nextOf(fr.at, solved.first);
    } else {
      solved.score = DBL_MAX;
      solved.next = fr.at;  // the walk stops here rather than hand on an empty candidate
    }
    stack.pop_back();
  }
}

// Follows the solved chain from `from`, handing each chosen candidate to `append`.
template <typename Entry, typename Append>
void walkBestChain(const std::vector<Entry>& entries, int64_t from, int64_t n, Append append) {
  for (int64_t i = from; i < n;) {
    const auto& e = entries[static_cast<size_t>(i)];
    if (e.next <= i) break;
    append(e.first);
    i = e.next;
  }
}


}  // namespace bestchain
