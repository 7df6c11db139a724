#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <vector>

// What the closed-caption engine asks of the open-caption layout. The captions manager holds
// none until open captions are laid out; the batch layout then lays open-caption batches out
// through it.
class OpenCaptionEngine {
 public:
  virtual ~OpenCaptionEngine() = default;

  // Lays the words of one speaker batch out into open-caption pages, the prefix on the batch's
  // first page, and appends them to `pages`; nothing for no words.
  virtual void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                          std::vector<QBCaptionPagePtr>& pages) = 0;
};
