#pragma once

#include "model/QBModelFwd.h"

#include <QString>

#include <cstdint>
#include <optional>

// What caption pages and lines need of the open file. Whoever makes pages and lines gives them
// one (the application state does for the open file); a page or line without one converts no
// frames, counts characters without spaces and punctuation and has no lyrics lines.
class QBCaptionContext {
 public:
  virtual ~QBCaptionContext() = default;

  // Frame number to media milliseconds under the open file's frame duration; QBIntegerMax
  // when there is no usable frame duration.
  virtual int64_t convertFramesToMilliseconds(int64_t frame) const = 0;

  // The open file's caption setting: reading speed counts spaces and punctuation.
  virtual bool cpsIncludesSpacesAndPunctuation() const = 0;

  // The lyrics hook, filled in by the caption engine.
  // Whether the line shows lyrics under the closed-caption rules.
  virtual bool isLyricsLine(const QBCaptionLine& line) const;
  // The first word's caption text with the start-of-page capital, or nothing when the word
  // passes the capital on to the next word.
  virtual std::optional<QString> lyricsPageStartCapitalizedText(const QString& text) const;
  // The plain text of a lyrics line with the lyrics rules (comma, notes) applied.
  virtual QString applyLyricsAssemblyRulesToLine(const QBCaptionLine& line, const QString& text) const;
};
