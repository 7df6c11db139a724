#pragma once

// Eight words on four caption pages with the real engine, saved in an in-memory store, for the
// tests of the hand edits of pages and of the caption toolbar.

#include <gtest/gtest.h>

#include "CaptionDisplayFixture.h"
#include "RecordingCaptionEditingHost.h"
#include "captions/CaptionEditingController.h"
#include "cloud/DatabaseReference.h"
#include "model/QBSpeaker.h"
#include "model/QBSpeakerRange.h"
#include "model/QBWord.h"
#include "platform/clouddb/Database.h"
#include "platform/clouddb/MemoryStore.h"
#include "platform/system/MainQueue.h"
#include "platform/system/UndoManager.h"
#include "support/TestSupport.h"


// Eight words a second apart (w0 to w7, 800 ms each: frames 25 i to 25 i + 20 at 25 fps), Ada's
// up to w6 and Bo's from w7, on four pages: p0 "w0 w1", p1 "w2|w3", p2 "w4 w5|w6", p3 "w7", each
// spanning its words. The store holds the pages as saved.
class CaptionPageEditsFixture : public ::testing::Test, public captiondisplaytest::DisplayFixture {
 public:
  void SetUp() override {
    store = std::make_shared<clouddb::MemoryStore>();
    db = std::make_unique<clouddb::Database>(store, QStringLiteral("pageedits"));
    db->setPrincipal(clouddb::Principal::service());
    db->rootReference();
    ASSERT_TRUE(testsupport::advanceUntil(clock, [&] { return db->isConnected(); }));
    undo.setGroupsByEvent(false);
    undo.removeAllActions();
    state.setUndoManager(&undo);
    editing = std::make_unique<CaptionEditingController>(state, *manager);
    editing->setUndoManager(&undo);
    editing->setHost(&window);
    manager->setCaptionEditing(editing.get());
    file->setUuid("F");
    file->setFileMetadataRef(makeDatabaseReference(db->reference("files/F")));
    state.setTranscriptsMetadataRef(db->reference("transcripts"));
    state.setCaptionPagesMetadataRef(db->reference("transcripts/F/captions/pages"));
    state.setCurrentMode(QBViewingModeCaptions);
    state.setIsViewingOnly(false);

    ada = std::make_shared<QBSpeaker>();
    bo = std::make_shared<QBSpeaker>();
    auto r1 = std::make_shared<QBSpeakerRange>();
    r1->setStart(0);
    r1->setSpeaker(ada);
    auto r2 = std::make_shared<QBSpeakerRange>();
    r2->setStart(7000);
    r2->setSpeaker(bo);
    state.setSpeakerRanges(std::vector<QBSpeakerRangePtr>{r1, r2});

    WordList words;
    for (int i = 0; i < 8; ++i) {
      auto word = std::make_shared<QBWord>();
      word->setUuid(QStringLiteral("w%1").arg(i));
      word->setName(QStringLiteral("w%1").arg(i));
      word->setNameCaption(word->name());
      word->setStart(i * 1000);
      word->setEnd(i * 1000 + 800);
      words.push_back(word);
    }
    state.setWords(words);
    std::vector<QBCaptionPagePtr> pages;
    const QStringList pictures = {"w0 w1", "w2|w3", "w4 w5|w6", "w7"};
    for (int p = 0; p < pictures.size(); ++p) {
      auto page = std::make_shared<QBCaptionPage>(manager->captionContext());
      page->setUuid(QStringLiteral("p%1").arg(p));
      page->setPosition(1);
      for (const QString& lineText : pictures[p].split('|')) {
        auto line = std::make_shared<QBCaptionLine>(manager->captionContext());
        line->setUuid(QStringLiteral("l%1-%2").arg(p).arg(page->captionLines().size()));
        for (const QString& name : lineText.split(' ')) {
          const QBWordPtr& word = words[size_t(name.mid(1).toInt())];
          line->words().append(word);
          word->setCaptionPage(page);
        }
        page->captionLines().append(line);
      }
      page->setStartFrame(page->words().first()->start() / 40);
      page->setEndFrame(page->words().last()->end() / 40);
      page->calculateReadingSpeed();
      pages.push_back(page);
    }
    state.setCaptionPages(pages);
    editing->saveAllCaptionPages();
    clock.advance(0);
  }
  void TearDown() override {
    editing.reset();
    db.reset();
  }

  // The pages as "w0 w1|w2 / w3": pages by " / ", lines by "|".
  QString picture() const {
    QStringList out;
    for (const QBCaptionPagePtr& page : *state.captionPages()) {
      QStringList lines;
      for (const QBCaptionLinePtr& line : page->captionLines()) {
        QStringList names;
        for (const QBWordPtr& word : line->words()) names << word->uuid();
        lines << names.join(' ');
      }
      out << lines.join('|');
    }
    return out.join(QStringLiteral(" / "));
  }
  QBCaptionPagePtr page(const QString& uuid) const { return editing->captionPageForUUID(uuid); }
  QBWordPtr word(int i) const { return state.words()->at(size_t(i)); }
  clouddb::Value storedPages() {
    clock.advance(0);
    return store->valueAt({"transcripts", "F", "captions", "pages"});
  }

  VirtualClock clock;
  std::shared_ptr<clouddb::MemoryStore> store;
  std::unique_ptr<clouddb::Database> db;
  UndoManager undo;
  RecordingCaptionEditingHost window;
  std::unique_ptr<CaptionEditingController> editing;
  QBSpeakerPtr ada, bo;
};
