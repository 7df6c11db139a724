#include "transcript/WordBoundaryCommands.h"

#include "model/QBCaptionPage.h"
#include "model/QBText.h"
#include "model/QBWord.h"
#include "platform/system/UndoManager.h"
#include "transcript/WordEditingHost.h"
#include "transcript/WordRecordWriter.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString actionName(const char* text) { return QCoreApplication::translate("WordBoundaryCommands", text); }

}  // namespace

void WordBoundaryCommands::joinWords(const WordList& words, const QString& withString) {
  if (words.size() != 2 || !words[0] || !words[1]) return;
  if (words[0]->isOverridden() || words[1]->isOverridden()) return;
  const QBWordPtr& first = words[0];
  const QBWordPtr& second = words[1];
  WordEditingHost& host = c_.host;
  UndoManager& undo = c_.undoManager;
  const bool captions = host.isModeCaptions();

  // The first word's leading marks and the second's trailing marks stay; the marks between go.
  const QString joined =
      qbtext::stripTrailingPunctuation(first->name()) + withString + qbtext::stripLeadingPunctuation(second->name());
  auto holder = std::make_shared<QBWord>();
  holder->setEnd(first->end());
  holder->setName(first->name());
  holder->setStatus(first->status());

  if (captions) {
    first->setPlacedByCurrentEdit(true);
    second->setPlacedByCurrentEdit(true);
  }
  WordRecordWriter writer;
  first->setEnd(second->end());
  first->setName(joined);
  first->setStatus(QBWordStatusChanged);
  writer.writeEndNameStatus(*first);

  // The second word becomes a tombstone the undo brings back.
  second->setDeleted(true);
  WordList live = c_.ad.words().value_or(WordList{});
  live.erase(std::remove(live.begin(), live.end(), second), live.end());
  WordSet tombstones = c_.ad.wordsDeleted().value_or(WordSet{});
  tombstones.insert(second);
  c_.ad.setWords(std::move(live));
  c_.ad.setWordsDeleted(std::move(tombstones));
  writer.writeDeleted(*second, true);
  writer.commit(c_.records);
  host.clearSelection();

  WordEditingHost::CaptionPagesSnapshot snapshot;
  bool pagesChanged = false;
  if (captions) {
    snapshot = host.snapshotsForAllCaptionPages();
    // The joined word now ends on the second word's page: a hand-set end of the first page no
    // longer holds.
    const QBCaptionPagePtr firstPage = first->captionPage();
    const QBCaptionPagePtr secondPage = second->captionPage();
    if (firstPage && secondPage && firstPage != secondPage)
      firstPage->setManualTimingAdjustments(firstPage->manualTimingAdjustments() & ~uint64_t(QBManualTimingAdjustmentEnd));
    pagesChanged = host.relayoutCaptionPagesForEditedWords(words);
  }
  first->setPlacedByCurrentEdit(false);
  second->setPlacedByCurrentEdit(false);

  host.reloadRowsForWords(words);
  if (pagesChanged) host.reloadCaptionsDisplay();
  if (undo.isRedoing()) host.locateMediaFileToMilliseconds(first->start(), nullptr);

  {
    // The page restore goes in first, so that undoing puts the words back before the pages.
    const QString name = actionName("Join Words");
    const UndoGroup group(&undo, name);
    host.registerCaptionPageRestore(snapshot, -1, name, false);
    undo.registerUndo(this, [this, words, withString, holder] { unjoinWords(words, withString, holder); });
  }
  c_.stampFile();
  if (!undo.isRedoing()) host.resumePlayback();
}

void WordBoundaryCommands::unjoinWords(const WordList& words, const QString& withString,
                                       const QBWordPtr& originalFirstWord) {
  if (words.empty() || !originalFirstWord) return;
  const QBWordPtr& first = words.front();
  WordRecordWriter writer;
  first->setEnd(originalFirstWord->end());
  first->setName(originalFirstWord->name());
  first->setStatus(originalFirstWord->status());
  writer.writeEndNameStatus(*first);

  WordList live = c_.ad.words().value_or(WordList{});
  WordSet tombstones = c_.ad.wordsDeleted().value_or(WordSet{});
  for (auto it = std::next(words.begin()); it != words.end(); ++it) {
    const QBWordPtr& word = *it;
    word->setDeleted(false);
    tombstones.erase(word);
    // Back in start order, after any word starting at the same time.
    const auto at = std::upper_bound(live.begin(), live.end(), word->start(),
                                     [](qint64 start, const QBWordPtr& w) { return start < w->start(); });
    live.insert(at, word);
    writer.writeDeleted(*word, false);
  }
  c_.ad.setWords(std::move(live));
  c_.ad.setWordsDeleted(std::move(tombstones));
  writer.commit(c_.records);

  WordEditingHost& host = c_.host;
  if (host.isModeCaptions()) host.updateNameCaptionForWords(*c_.ad.words());
  host.reloadRowsForWords(words);
  host.locateMediaFileToMilliseconds(first->start(), nullptr);
  // The pages come back through the restore the join registered in the same step.
  c_.undoManager.registerUndo(this, [this, words, withString] { joinWords(words, withString); });
  c_.stampFile();
}

void WordBoundaryCommands::addNewParagraphForWord(const QBWordPtr& word) {
  // A word that already begins a paragraph is written again and gets an undo step all the same.
  if (word) setParagraph(word, true);
}

void WordBoundaryCommands::deleteParagraphForWord(const QBWordPtr& word) {
  if (word && word->newParagraph()) setParagraph(word, false);
}

void WordBoundaryCommands::setParagraph(const QBWordPtr& word, bool newParagraph) {
  word->setNewParagraph(newParagraph);
  WordRecordWriter writer;
  writer.writeNewParagraph(*word);
  writer.commit(c_.records);
  c_.stampFile();
  {
    const UndoGroup group(&c_.undoManager,
                          actionName(newParagraph ? "Add Paragraph Break" : "Delete Paragraph Break"));
    c_.undoManager.registerUndo(this, [this, word, newParagraph] {
      if (newParagraph)
        deleteParagraphForWord(word);
      else
        addNewParagraphForWord(word);
    });
  }
  // The row redraw: at once when the user acts, once the player stands on the word during undo
  // and redo.
  c_.ad.setAutoScrollOnNextHighlightWord(true);
  auto redraw = [host = &c_.host, word] { host->reloadRowsForWords({word}); };
  if (!c_.undoManager.isUndoing() && !c_.undoManager.isRedoing())
    redraw();
  else
    c_.host.locateMediaFileToMilliseconds(word->start(), redraw);
}
