#pragma once

// A small transcript for window tests: named speakers, their ranges in order, and words one a
// second (each 600 ms long), put into the open file's state.

#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "state/AppState.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

namespace apptest {

inline QBSpeakerPtr makeSpeaker(const char* uuid, const char* name, const char* color) {
  auto s = std::make_shared<QBSpeaker>();
  s->setUuid(QString::fromLatin1(uuid));
  s->setName(QString::fromLatin1(name));
  s->setColor(QString::fromLatin1(color));
  return s;
}

struct RangeAt {
  const char* uuid;
  QBSpeakerPtr speaker;
  qint64 start;
};

// Sets the speakers, one range per entry (counted on its speaker) and `wordCount` words
// "word0" … at 0, 1000, 2000 … ms. Returns the words.
inline WordList setSpeakerTranscript(AppState& state, const SpeakerSet& speakers, std::initializer_list<RangeAt> ranges,
                                     int wordCount) {
  state.setSpeakers(speakers);
  std::vector<QBSpeakerRangePtr> made;
  for (const RangeAt& at : ranges) {
    auto r = std::make_shared<QBSpeakerRange>();
    r->setUuid(QString::fromLatin1(at.uuid));
    r->setSpeaker(at.speaker);
    r->setStart(at.start);
    at.speaker->setRangeCount(at.speaker->rangeCount() + 1);
    made.push_back(r);
  }
  WordList words;
  for (int i = 0; i < wordCount; ++i) {
    auto w = std::make_shared<QBWord>();
    w->setUuid(QStringLiteral("W%1").arg(i));
    w->setName(QStringLiteral("word%1").arg(i));
    w->setStart(1000 * i);
    w->setEnd(1000 * i + 600);
    words.push_back(w);
  }
  state.setSpeakerRanges(made);
  state.setWords(words);
  return words;
}

}  // namespace apptest
