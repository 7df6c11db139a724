#pragma once

#include "cloud/TranscriptRecords.h"
#include "model/QBModelFwd.h"
#include "platform/clouddb/Database.h"
#include "state/StateTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class AppState;
class CaptionEditingHost;
class QBCaptionsManager;

// Page uuid -> QBCaptionPageRecord: the records of pages taken before a caption edit, put back by
// its undo. A record compares equal to its page's record exactly when nothing stored about the page
// changed.
using QBCaptionPageSnapshots = QHash<QString, clouddb::Value>;

// What one undo step needs to put the pages back, as records and uuids (never pages): the records
// of the pages that changed or went away, the uuids of the pages that came into being (deleted on
// restore) and of those of `records` that no longer exist (recreated on restore).
struct CaptionPageRestore {
  QBCaptionPageSnapshots records;
  QStringList deletePageUUIDs;
  QStringList recreatePageUUIDs;
  bool isEmpty() const { return records.isEmpty() && deletePageUUIDs.isEmpty(); }
};

// The one writer of the open file's caption data, and its undo. Pages are written as their
// records under transcripts/<f>/captions/pages, overrides under .../captions/words_overrides,
// the caption type, settings, template and frame duration in the file record; leaving captions
// mode removes all of it. Every write first passes the view-only guard (a refused write is logged
// and sends nothing) and is sent with the state's save completion, so a write the database refuses
// reaches the save-failure alert. No write stamps the file's `updated`: the edits that want the
// stamp ask for it themselves. What follows a write in the window (the player's seek, the
// displays and controls) goes through caption editing's host; without one nothing outside the
// records and the database is told.
//
// Undo works on records only: taking every page's record before an edit, registering after it one
// restore of what changed (into the undo group the caller has open), and restoring, which
// registers its own reverse so one step serves undo and redo. A restore holds records, uuid lists,
// the seek time and the action name, never pages, so a page it recreates is a new page with the
// old uuid. Everything runs on the main thread.
class CaptionPageStore {
 public:
  CaptionPageStore(AppState& ad, QBCaptionsManager& captionsManager);

  void setHost(CaptionEditingHost* host) { host_ = host; }
  CaptionEditingHost* host() const { return host_; }

  // --- Saving ---
  // Replaces the stored page set with the open file's pages, then records the caption type
  // ("closed" when the file has none) on the file and in `caption_type`, refreshes what follows the
  // type and fixes the frame duration when missing. Without a page list nothing happens; an empty
  // list removes the stored pages and writes nothing else.
  void saveAllCaptionPages();
  // One update of the pages node: the removed pages (those with a uuid) removed, the added pages
  // written, so a page in both lists ends up stored. Nothing for two empty lists.
  void saveCaptionPagesRemovingPages(const std::vector<QBCaptionPagePtr>& removing,
                                     const std::vector<QBCaptionPagePtr>& adding);
  // One update of the pages node rewriting the given pages; nothing for none.
  void saveUpdatedCaptionPages(const std::vector<QBCaptionPagePtr>& pages);
  // An edit's removed, added and updated pages in one update of the pages node: the removals
  // first, so a page listed both as removed and as added or updated ends up stored.
  void saveCaptionPageChanges(const std::vector<QBCaptionPagePtr>& removed, const std::vector<QBCaptionPagePtr>& added,
                              const std::vector<QBCaptionPagePtr>& updated);
  // Writes `caption_settings` (the limits, and for open captions the open entry built from the
  // file's template, area, alignments and safe area, whose uuid becomes the file's template uuid)
  // and `caption_template_uuid` (removed when the file has none), in one update of the file
  // record. Nothing unless the file has its record and caption settings.
  void persistCaptionSettingsForCurrentFile();
  // Once the video's frame duration is known, a file with a caption type and present media that has
  // no caption frame duration takes the video's. It is written only while the file is editable; a
  // stored one is never replaced.
  void saveCaptionFrameDurationIfMissing();
  // A frame duration taken while the open file was only viewed (the player is set up before this
  // computer's access to the file is known) is written once the file may be edited.
  void writeCaptionFrameDurationKeptWhileViewing();
  // Sets the override's node to its record (QBWordsOverrideRecord), whole.
  void saveCaptionWordsOverride(const QBCaptionWordsOverridePtr& wordsOverride);
  // Removes every words override of the open file (the words_overrides node) in one removal.
  void removeAllCaptionWordsOverrides();
  // Removes one override's node.
  void removeCaptionWordsOverride(const QString& uuid);
  // Takes the page's view off the timeline and forgets it.
  void removeTimelineView(QBCaptionPage& page);

  // --- Removing ---
  // The caption keys of files/<file>, in the order removeCaptionData removes them.
  static const QStringList& fileCaptionKeys();
  // Removes the file's caption pages and words overrides (transcripts/<file>/captions), then each
  // of fileCaptionKeys() from files/<file>: one removal each, every one with the save completion.
  // A file that can only be viewed writes nothing, and the refusal is logged. False when nothing
  // was written. The caption data in memory is left to the caller.
  bool removeCaptionData(const QBFilePtr& file);

  // --- Snapshots and undo ---
  // The record of every page that has a uuid (lines without one get one).
  QBCaptionPageSnapshots snapshotsForAllCaptionPages();
  // The records of these pages, keyed by page uuid (pages without a uuid left out).
  QBCaptionPageSnapshots snapshotsForCaptionPages(const std::vector<QBCaptionPagePtr>& pages);
  // The same behind the opaque handle the transcript's hosts pass around.
  std::shared_ptr<const void> sharedSnapshotsForAllCaptionPages();
  // For an edit whose page changes stay close to a stretch of media time (words added in a gap):
  // the records of the pages within `reach` places of it, behind the same handle; from here on the
  // pages given to the store to write are collected, and the restore registered from the handle
  // compares only those (a written page beyond the reach with the record the store last had).
  std::shared_ptr<const void> sharedSnapshotsForCaptionPagesNearTimes(qint64 startMs, qint64 endMs, size_t reach);
  // How many places the relayout of edited words reaches beyond the pages around their times:
  // the seam neighbours, the page after each changed one (its prefix), the page before (its floor).
  static constexpr size_t kRelayoutReach = 4;
  // After an edit: compares the live pages with `before` and, when a page changed, vanished or
  // appeared, registers one page restore with the undo manager, in the group the caller has open.
  // It does not name the step; the caller does.
  void registerCaptionPageRestoreWithPagesBefore(const QBCaptionPageSnapshots& before, qint64 seekTime,
                                                 const QString& actionName, bool registersReverseRestore);
  // What puts the pages back as they were at `before`: the records of the pages that changed or
  // vanished since (the vanished ones also to recreate) and the uuids of the pages that appeared.
  CaptionPageRestore captionPageRestoreSince(const QBCaptionPageSnapshots& before) const;
  // The same when the edit can only have changed, removed or added `changedPages` (live or gone)
  // and `before` holds the snapshots of those among them that existed: the rest of the file is not
  // compared.
  CaptionPageRestore captionPageRestoreSince(const QBCaptionPageSnapshots& before,
                                             const std::vector<QBCaptionPagePtr>& changedPages) const;
  // The records of the listed pages within `reach` places of any of `pages`, keyed by page uuid:
  // the state before an edit whose changes stay close to those pages.
  QBCaptionPageSnapshots snapshotsForCaptionPagesAround(const std::vector<QBCaptionPagePtr>& pages, size_t reach);
  // The restore of such an edit from the pages it wrote (collected since
  // beginCollectingWrittenPages). A written page that `before` lacks although `listedBefore` held
  // it lay outside the window: it is compared with the record the store last had for it, taken
  // before the edit's write replaced it.
  CaptionPageRestore captionPageRestoreSince(const QBCaptionPageSnapshots& before,
                                             const std::vector<QBCaptionPagePtr>& changedPages,
                                             const std::vector<const QBCaptionPage*>& listedBefore) const;
  // From here on the pages given to the store to write (removed, added or updated) are collected;
  // `takeWrittenPages` answers them and stops, or nothing when all pages were written (or nothing
  // was collected). An edit whose page changes all pass through the store compares only those.
  void beginCollectingWrittenPages();
  std::optional<std::vector<QBCaptionPagePtr>> takeWrittenPages();
  // Puts the pages back as the restore says (the pages to delete removed with their timeline views,
  // the records applied, the vanished pages recreated, one save, speaker names, reading speeds,
  // statistics and move flags) without a seek, a window refresh or an undo registration, and
  // returns the restore that leads back.
  CaptionPageRestore applyCaptionPageRestore(const CaptionPageRestore& restore);
  // The same for a handle from sharedSnapshotsForAllCaptionPages or
  // sharedSnapshotsForCaptionPagesNearTimes; nothing for a null one.
  void registerCaptionPageRestore(const std::shared_ptr<const void>& before, qint64 seekTime,
                                  const QString& actionName, bool registersReverseRestore);
  // Deletes the pages of `deletePageUUIDs`, puts the records back on the live pages they name and
  // recreates those of `recreatePageUUIDs` that no live page has (unless a live page already holds
  // one of their words), saves, refreshes, seeks to `seekTime` when it is not negative and, with
  // the flag, registers its own reverse; then names the undo step.
  void restoreCaptionPagesFromSnapshots(const QBCaptionPageSnapshots& snapshots, const QStringList& deletePageUUIDs,
                                        const QStringList& recreatePageUUIDs, qint64 seekTime,
                                        const QString& actionName, bool registersReverseRestore = true);
  // The page restore that also removes the override `removeOverrideUUID` (when given) and
  // re-creates the override of `restoreOverrideData` (its record with its "uuid"; null for none).
  // It always seeks and always registers its reverse.
  void restoreCaptionPagesAndOverrideFromSnapshots(const QBCaptionPageSnapshots& snapshots,
                                                   const QStringList& deletePageUUIDs,
                                                   const QStringList& recreatePageUUIDs,
                                                   const QString& removeOverrideUUID,
                                                   const clouddb::Value& restoreOverrideData, qint64 seekTime,
                                                   const QString& actionName);
  // An override's record with its "uuid", as the override restore takes it.
  static clouddb::Value restoreDataForWordsOverride(const QBCaptionWordsOverride& wordsOverride);

  // --- Pages from records ---
  // Rebuilds the page from the record (the reader's rules); its words are looked up among the
  // file's words, the first with a uuid winning.
  void applyCaptionPageSnapshot(const clouddb::Value& record, const QBCaptionPagePtr& page);
  // A new page with the uuid and the record applied; its reading speed is left to the caller.
  QBCaptionPagePtr captionPageFromSnapshot(const clouddb::Value& record, const QString& uuid);
  // Replaces every page with pages made from the records, in ascending start frame, each with its
  // reading speed (a words override's pages replaced by the new pages of their uuids), then applies
  // the speaker names. Saves nothing and registers nothing.
  void replaceAllCaptionPagesFromSnapshots(const QBCaptionPageSnapshots& snapshots);
  // The same, after taking every page's timeline view away, followed by one update of the pages
  // node: a null for each of `removedPageUUIDs`, then the record of every page now present.
  void replaceAllCaptionPagesFromSnapshotsAndSave(const QBCaptionPageSnapshots& snapshots,
                                                  const QStringList& removedPageUUIDs);
  // The first page with the uuid, or none.
  QBCaptionPagePtr captionPageForUUID(const QString& uuid) const;
  // Whether a live page holds a word that the record's word lines name.
  bool liveCaptionPageHoldsWordsFromSnapshot(const clouddb::Value& record) const;

 private:
  struct Restore;
  // Registers the restore in the open group unless it is empty.
  void registerCaptionPageRestore(CaptionPageRestore restore, qint64 seekTime, const QString& actionName,
                                  bool registersReverseRestore);
  // The page's record (serializedDataForCaptionPage), shared with the last one made for the page
  // while it still matches: a snapshot of unchanged pages builds nothing.
  clouddb::Value recordOf(QBCaptionPage& page);
  void addPageChanges(std::map<QString, clouddb::Value>& values, const QString& prefix,
                      const std::vector<QBCaptionPagePtr>& removed, const std::vector<QBCaptionPagePtr>& added,
                      const std::vector<QBCaptionPagePtr>& updated);
  bool mayWrite(const QString& what) const;
  void writeCaptionFrameDuration(const QBFile& file) const;
  clouddb::Reference captionPagesRef();
  clouddb::Reference wordsOverridesRef() const;
  void beginRestore(Restore& restore, const QBCaptionPageSnapshots& snapshots, const QStringList& deletePageUUIDs,
                    const QStringList& recreatePageUUIDs);
  void deletePages(Restore& restore, const QStringList& deletePageUUIDs, bool removeTimelineViews);
  void applyAndRecreate(Restore& restore, const QBCaptionPageSnapshots& snapshots, const QStringList& recreatePageUUIDs);
  void finishRestore(Restore& restore, std::map<QString, clouddb::Value> overrideChanges);
  // Deletes, applies and recreates as a restore does, saves and refreshes the pages in memory;
  // returns the way back.
  // The restore to `before` over `pages` (the live pages to compare, by uuid in `live`).
  CaptionPageRestore captionPageRestoreOver(const QBCaptionPageSnapshots& before,
                                            const std::vector<QBCaptionPagePtr>& pages,
                                            const QHash<QString, const QBCaptionPage*>& live) const;
  CaptionPageRestore restorePages(const QBCaptionPageSnapshots& snapshots, const QStringList& deletePageUUIDs,
                                  const QStringList& recreatePageUUIDs, bool removeTimelineViews);
  // One update of the pages node with the values, when there are any and the file may be written.
  void writePageChanges(std::map<QString, clouddb::Value> values, const QString& summary);

  AppState& ad_;
  QBCaptionsManager& captionsManager_;
  CaptionEditingHost* host_ = nullptr;
  std::weak_ptr<QBFile> frameDurationKeptWhileViewing_;
  // Whether the page still has the record last made for it, when `record` is that record.
  bool pageKeepsItsLastRecord(const QBCaptionPage& page, const clouddb::Value& record) const;

  // The last record made for each page uuid of the open file, with what it was made of.
  struct LastRecord {
    clouddb::Value record;
    transcriptrecords::CaptionPageSignature signature;
  };
  QHash<QString, LastRecord> records_;
  std::weak_ptr<QBFile> recordsFile_;
  // The pages written since beginCollectingWrittenPages, and whether all of them were.
  std::optional<std::vector<QBCaptionPagePtr>> writtenPages_;
  bool wroteAllPages_ = false;
  // The records that writes since beginCollectingWrittenPages replaced, by page uuid: each page's
  // record from before its first such write.
  QHash<QString, clouddb::Value> replacedRecords_;
};
