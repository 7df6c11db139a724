/*
 * Decides which files a name search and status filter let through, what an empty list says, and
 * how a typed name is taken. Name matching passes both sides through one folding step, so the two
 * strings can be compared directly. The functions keep no state and call for no order; they read
 * the file they are given and leave changes to their caller.
 */
#include "cloud/FilesListRules.h"

#include "model/QBFile.h"
#include "model/QBMediaFile.h"
#include "model/QBText.h"

#include <QCoreApplication>

namespace filesList {

QString foldedForSearch(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  // Walk code points, so marks outside the basic plane are dropped whole.
  for (qsizetype i = 0; i < decomposed.size();) {
    const qbtext::CodePoint cp = qbtext::codePointAt(decomposed, i);
    // A mark encoded as a surrogate pair has two units, so both the copy and the step use
    // cp.units; stepping by one would leave half a pair behind.
    if (QChar::category(cp.value) != QChar::Mark_NonSpacing) out.append(QStringView(decomposed).mid(i, cp.units));
    i += cp.units;
  }
  // Simple case folding keeps one character for one; the full folding a case-insensitive
  // comparison uses also turns the sharp s (and the capital sharp s, which folds to it) and the
  // Latin ligatures into their letters, so "Straße" is found by "strasse".
  QString foldedText = out.toCaseFolded();
  static const std::pair<char16_t, const char16_t*> kFullFoldings[] = {
      {u'\u00DF', u"ss"}, {u'\uFB00', u"ff"}, {u'\uFB01', u"fi"}, {u'\uFB02', u"fl"},
      {u'\uFB03', u"ffi"}, {u'\uFB04', u"ffl"}, {u'\uFB05', u"st"}, {u'\uFB06', u"st"},
  };
  bool expands = false;
  for (const QChar c : std::as_const(foldedText))
    if (c.unicode() == 0x00DF || (c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06)) expands = true;
  if (!expands) return foldedText;
  // Runs after case folding because the table lists only folded forms: "STRAẞE" folds to "straße"
  // first, and then the sharp s becomes "ss", giving "strasse".
  for (const auto& [from, to] : kFullFoldings) foldedText.replace(QChar(from), QString::fromUtf16(to));
  return foldedText;
}

bool nameContains(const QString& name, const QString& searchText) {
  return foldedForSearch(name).contains(foldedForSearch(searchText));
}

// The name test comes first and applies to deleted files too. Any negative filter selects deleted
// files; otherwise a deleted file is refused before its status is compared, so filter 30 shows
// only undeleted files whose status is exactly 30.
bool fileMatches(const QBFile& file, const QString& searchText, qint64 searchStatus) {
  if (searchText.size() >= kMinimumSearchLength && !nameContains(file.name(), searchText)) return false;
  if (searchStatus < 0) return file.deleted() > 0;
  if (file.deleted() != 0) return false;
  return searchStatus == 0 || file.status() == searchStatus;
}

bool addedFileJoinsShownList(const QBFile& file, qint64 searchStatus) {
  if (file.status() >= kStatusTranscribed) {
    const bool deleted = file.deleted() > 0;
    return (deleted && searchStatus == kFilterDeleted) || (!deleted && searchStatus == kFilterAll) ||
           file.status() == searchStatus;
  }
  // A file below status 30 joins under any filter from 0 to 20: one at status 10 joins under 0 or
  // 20, but not under 30 or -1.
  return searchStatus >= 0 && searchStatus <= kStatusProcessing;
}

// Null entries are skipped, and the first match wins if a uuid occurs twice.
QBFilePtr listedFileWithUUID(const std::vector<QBFilePtr>& files, const QString& uuid) {
  for (const QBFilePtr& file : files)
    if (file && file->uuid() == uuid) return file;
  return nullptr;
}

bool rowIsSelectable(const QBFile& file) { return file.status() >= kStatusTranscribed; }

bool statusPopUpIsEnabled(const QBFile& file, bool isConnected) {
  return file.status() >= kStatusTranscribed && isConnected;
}

bool nameIsEditable(const QBFile& file) { return file.fileType() < 2; }

Presentation presentation(qint64 userFilesStillToLoad, int shownFileCount, const QString& searchText,
                          qint64 searchStatus) {
  Presentation p;
  if (userFilesStillToLoad > 0) return p;  // loading: the container with its loading message
  p.loadingMessageVisible = false;
  if (shownFileCount > 0) {
    p.containerVisible = false;
    return p;
  }
  // Uses the same length limit as fileMatches, so a single typed letter with filter 0 does not
  // count as filtering and gives the "will be shown here" text.
  const bool filtered = searchText.size() >= kMinimumSearchLength || searchStatus != 0;
  p.noFilesMessage = filtered ? QCoreApplication::translate("QBFilesViewController", "No matching files")
                              : QCoreApplication::translate("QBFilesViewController", "Transcribed files will be shown here");
  p.noFilesMessageVisible = true;
  return p;
}

RenameDecision renameDecision(const QString& oldName, const QString& typed) {
  // Trimming serves only the emptiness test; a name typed as " Take 2 " is kept with its spaces.
  if (typed.trimmed().isEmpty() || typed == oldName) return {false, oldName};
  return {true, typed};
}

bool filesLayoutIsLarge(double tabViewWidth) { return tabViewWidth >= kLargeLayoutMinimumWidth; }

QString typeToolTip(const QBFile& file) {
  const qint64 type = file.fileType();
  if (type == 0 || type == 1 || type == 2 || type == 5) {
    if (!file.mediaFiles().isEmpty() && file.mediaFiles().first()) return file.mediaFiles().first()->filePath();
    return {};
  }
  if (!file.fcpxEventName().isEmpty() && !file.fcpxClipName().isEmpty())
    return QStringLiteral("%1 > %2").arg(file.fcpxEventName(), file.fcpxClipName());
  return {};
}

}  // namespace filesList
