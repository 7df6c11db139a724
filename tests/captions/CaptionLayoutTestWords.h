/*
 * Builds caption words for layout tests from plain text, with no audio or real timings behind
 * them. Text is split at spaces into inputs, which a test may give gaps or group ids before they
 * are prepared. A first pass sets times and whatever a word shows by itself; a second compares
 * each word with its follower, so it needs the finished list.
 */
#pragma once

// Words for the layout tests, prepared the way source-word preparation prepares real words:
// punctuation, sentence breaks, break weights (with the pause after the word), stutters, and the
// start-word flags of a few English words.

#include "captions/CaptionLayoutWords.h"

#include <QStringList>
#include <random>
#include <vector>

namespace layouttest {

struct WordInput {
  QString text;
  int64_t gapBeforeMs = 0;
  QString groupId;
};

inline QString trimmedLower(const QString& t) {
  int a = 0, b = int(t.size());
  while (a < b && (t[a].isPunct() || t[a].isSpace())) ++a;
  while (b > a && (t[b - 1].isPunct() || t[b - 1].isSpace())) --b;
  return t.mid(a, b - a).toLower();
}

inline std::vector<CaptionLayoutWord> prepare(const std::vector<WordInput>& inputs) {
  static const QStringList strong{"the", "a", "and", "but", "to", "of", "in", "with", "because"};
  static const QStringList start{"that", "which", "this", "so", "then", "when"};
  static const QStringList openers{"and", "but", "because"};
  std::vector<CaptionLayoutWord> out;
  int64_t t = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    CaptionLayoutWord w;
    w.text = inputs[i].text;
    w.groupId = inputs[i].groupId;
    w.gapBeforeMs = i == 0 ? 0 : inputs[i].gapBeforeMs;
    t += w.gapBeforeMs;
    w.start = t;
    // Length stands in for speaking time: a three-letter word lasts 80 + 40 * 3 = 200 ms.
    t += 80 + 40 * w.text.size();
    w.end = t;
    const QString last = w.text.isEmpty() ? QString() : QString(w.text.back());
    // A lone mark is not a punctuated word, hence the size check, which also rules out empty text.
    w.punctuated = w.text.size() > 1 && QStringLiteral(",;:.?!").contains(last);
    const QString key = trimmedLower(w.text);
    w.isStrongStartWord = strong.contains(key);
    w.isStartWord = w.isStrongStartWord || start.contains(key);
    w.isUnitOpenerStartWord = openers.contains(key);
    out.push_back(w);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    auto& w = out[i];
    // Only a group's last word may end a sentence or earn a punctuation weight.
    const bool insideGroup = i + 1 < out.size() && !w.groupId.isEmpty() && w.groupId == out[i + 1].groupId;
    w.nonFinalRepeat = i + 1 < out.size() && !trimmedLower(w.text).isEmpty() &&
                       trimmedLower(w.text) == trimmedLower(out[i + 1].text);
    const bool stopping = w.text.size() > 1 && QStringLiteral(".?!").contains(w.text.back());
    const bool pausing = w.text.size() > 1 && QStringLiteral(",;:").contains(w.text.back());
    w.sentenceBreak = !insideGroup && stopping;
    // A stutter's comma earns nothing: in "I, I" the first word weighs 0.
    w.breakWeight = w.sentenceBreak ? 100 : (!insideGroup && pausing && !w.nonFinalRepeat) ? 50 : 0;
    // The pause counts even inside a group or without punctuation: a comma followed by 650 ms
    // weighs 50 + 6 = 56.
    if (i + 1 < out.size() && out[i + 1].gapBeforeMs >= 400) w.breakWeight += out[i + 1].gapBeforeMs / 100;
  }
  return out;
}

inline std::vector<WordInput> inputsFromText(const QString& text) {
  std::vector<WordInput> inputs;
  for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) inputs.push_back({word, 0, {}});
  return inputs;
}

}  // namespace layouttest
