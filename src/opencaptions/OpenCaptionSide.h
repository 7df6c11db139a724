#pragma once

#include "captions/OpenCaptionEngine.h"
#include "opencaptions/QBOpenCaptionLayoutEngine.h"

class QBCaptionsManager;

// The open-caption half of the caption engine, set on the captions manager at launch. So far it
// lays open captions out (batches, the reflow of a page, the overflow tests and the words' display
// texts) with the manager's own layout engine; drawing, timing and the layer keep the interface's
// neutral answers until they are built.
class OpenCaptionSide : public OpenCaptionEngine {
 public:
  explicit OpenCaptionSide(QBCaptionsManager& manager) : layoutEngine_(manager) {}

  QBOpenCaptionLayoutEngine& layoutEngine() { return layoutEngine_; }

  void appendCaptionPagesForWords(const std::vector<QBWordPtr>& words, const QString& speakerName,
                                  std::vector<QBCaptionPagePtr>& pages) override {
    layoutEngine_.appendCaptionPagesForWords(words, speakerName, pages);
  }
  std::optional<std::vector<std::vector<QBWordPtr>>> reflowedLineWordsForPageWords(
      const std::vector<QBWordPtr>& words, const std::set<int64_t>& manualStartIndexes,
      const QString& speakerName) override {
    return layoutEngine_.reflowedLineWordsForPageWords(words, manualStartIndexes, speakerName);
  }
  bool captionLineOverflowsRect(const QBCaptionLine& line) override { return layoutEngine_.captionLineOverflowsRect(line); }
  bool receivingLineWouldOverflowWithWords(const QBCaptionLine& line, const std::vector<QBWordPtr>& words) override {
    return layoutEngine_.receivingLineWouldOverflowWithWords(line, words);
  }
  QString displayTextForWord(const QBWord& word) override { return layoutEngine_.displayTextForWord(word); }

 private:
  QBOpenCaptionLayoutEngine layoutEngine_;
};
