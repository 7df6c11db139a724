/*
 * Decides what the pending-files list shows and allows, and carries out changes to it, without
 * touching a widget. The evaluate functions turn the files and a GateState into button, spinner
 * and text states; others judge drops, reorder or remove rows, and apply an option to one file or
 * to all. Several only compute a result, but evaluateBusyErrorStatus and the apply functions write
 * to the shared file objects, and removeRows and applyRowMoves alter the vector passed in. Row
 * numbers refer to that vector, so they hold only until it changes.
 */
#include "intake/PendingListRules.h"

#include "model/QBAudioChannel.h"
#include "model/QBAudioTrack.h"
#include "model/QBFilePending.h"
#include "model/QBMediaFile.h"
#include "model/QBTimeConversions.h"
#include "intake/IntakePendingView.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <set>

namespace pendinglist {

namespace {
// Free functions have no class context for translation, so the texts are looked up under
// "PendingList"; changing that string would lose their translations.
QString tr(const char* text) { return QCoreApplication::translate("PendingList", text); }

// An empty selection counts as invalid. That test must come first, since max_element would
// otherwise return the end iterator and be dereferenced.
bool validRows(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected) {
  return !selected.isEmpty() && *std::max_element(selected.begin(), selected.end()) < static_cast<int>(files.size()) &&
         *std::min_element(selected.begin(), selected.end()) >= 0;
}
}  // namespace

// One enabled channel above the threshold in any track of any media file is enough. A level
// exactly at the threshold counts as silent, and a file without tracks has no audible audio.
bool hasAudibleAudio(const QBFilePending& file) {
  for (const QBMediaFilePtr& media : file.mediaFiles()) {
    if (!media) continue;
    for (const QBAudioTrackPtr& track : media->audioTracks()) {
      if (!track) continue;
      for (const QBAudioChannelPtr& channel : track->audioChannels())
        if (channel && channel->enabled() && channel->waveformMax() > kAudibleThresholdDb) return true;
    }
  }
  return false;
}

bool isAnalysing(const QBFilePending& file) {
  for (const QBMediaFilePtr& media : file.mediaFiles()) {
    if (!media) continue;
    for (const QBAudioTrackPtr& track : media->audioTracks())
      if (track && track->isGeneratingWaveform()) return true;
  }
  return false;
}

// Runs in two passes over the files and then derives the spinner, the error button and the
// transcribe button from what they found. The caller passes in whether the indicator is showing
// now and gets back both the change to make and the new state.
BusyErrorStatus evaluateBusyErrorStatus(const std::vector<QBFilePendingPtr>& files, const GateState& state,
                                        bool showingIndicator) {
  BusyErrorStatus out;
  // Finished analysis first, so a file whose last track just finished gets its audio error now.
  for (const QBFilePendingPtr& file : files) {
    if (!file) continue;
    if (isAnalysing(*file)) {
      out.anyAnalysing = true;
    } else {
      // The flag is only cleared here; a file still being analysed keeps the value it had, and the
      // second pass reads that flag, not the tracks.
      file->setIsGeneratingWaveforms(false);
      // Each file without a running track is listed on every call, not just the ones that finished
      // since the last call, so handling this list has to tolerate repeats.
      out.finishedAnalysis.push_back(file);
    }
  }
  for (const QBFilePendingPtr& file : files) {
    if (!file) continue;
    file->setAudioError(!file->isGeneratingWaveforms() && !hasAudibleAudio(*file));
    out.anyAudioError = out.anyAudioError || file->audioError();
  }
  out.isShowingWaveformsIndicator = showingIndicator;
  // The spinner is told to change only when the state flips. With analysis running, the first call
  // reports Start; a later call that passes showingIndicator as true reports neither Start nor
  // Stop.
  if (!out.anyAnalysing && showingIndicator) {
    out.spinner = SpinnerChange::Stop;
    out.isShowingWaveformsIndicator = false;
  } else if (out.anyAnalysing && !showingIndicator) {
    out.spinner = SpinnerChange::Start;
    out.isShowingWaveformsIndicator = true;
  }
  if (out.isShowingWaveformsIndicator) out.spinnerToolTip = tr("Analyzing audio");

  const bool listed = !files.empty();
  // Red is tested before yellow, so an audio error hides a slow-service warning. Connection and
  // service problems count only while files are listed.
  if (out.anyAudioError || (listed && !state.isConnected) || (listed && state.externalServiceStatus == -1))
    out.errorButton = ErrorButtonLook::Red;
  else if (listed && state.externalServiceStatus == 0)
    out.errorButton = ErrorButtonLook::Yellow;
  out.spinnerOffset = out.errorButton == ErrorButtonLook::Hidden ? kSpinnerOffsetWithoutError : kSpinnerOffsetWithError;
  // This reads the indicator state just updated above, so the call that stops the spinner can also
  // enable the button. Service status 0 turns the error button yellow but does not block
  // transcribing.
  out.transcribeEnabled = !out.isShowingWaveformsIndicator && !out.anyAudioError && state.userStatus > 29 &&
                          state.externalServiceStatus != -1 && listed && state.isConnected;
  return out;
}

PendingViewState evaluatePendingView(qsizetype fileCount, const GateState& state, bool awaitingProcessingEmpty) {
  PendingViewState out;
  out.listEmpty = fileCount == 0;
  // A local copy, so that clearing it below already affects addFilesEnabled in this same call. The
  // real flag is in the caller's state, which clearDroppedXMLDoc asks it to reset.
  bool xmlDoc = state.droppedXMLDocPresent;
  if (!out.listEmpty) {
    out.audioPanelHeight = kNoSelectionPanelHeight;
  } else {
    if (awaitingProcessingEmpty && xmlDoc) {
      out.clearDroppedXMLDoc = true;
      xmlDoc = false;
    }
    // Verification is tested before service trouble, so status 15 gets this text even when the
    // service is unavailable, along with the resend button below. Status 0 gets neither.
    if (state.userStatus >= 1 && state.userStatus <= 29)
      out.instructions = tr("The email address on this account\nneeds to be verified before the\nfirst file can be "
                            "transcribed.\n\nPlease check your mailbox\nfor a welcome email and click\nthe verification "
                            "link.");
    else if (state.externalServiceStatus == -1)
      out.instructions = tr("Transcription is not available\nplease try again later");
    else
      out.instructions = tr("Import files\nby clicking the + button\nor dropping here");
    out.resendButtonVisible = state.userStatus != 0 && state.userStatus < 30;
  }
  out.addFilesEnabled = state.userStatus >= 30 && !xmlDoc && state.externalServiceStatus != -1;
  return out;
}

TableViewState evaluateTableViewState(bool processing, bool hasSelection) {
  TableViewState out;
  out.tableEnabled = !processing;
  out.addFilesEnabled = !processing;
  out.removeEnabled = !processing && hasSelection;
  out.transcribeTitle = processing ? tr("Cancel") : tr("Transcribe");
  out.reloadRowsBehindFirst = processing;
  return out;
}

bool importAllowed(const GateState& state) {
  return state.userStatus >= 30 && !state.droppedXMLDocPresent && state.externalServiceStatus >= 0;
}

bool openFilesAccepted(bool hasCheckedAuthOnLaunch, const GateState& state) {
  // Until the launch check has run, userStatus is not consulted, so files opened at start are not
  // refused because of it. The other two conditions apply from the beginning.
  return (!hasCheckedAuthOnLaunch || state.userStatus >= 30) && !state.droppedXMLDocPresent &&
         state.externalServiceStatus != -1;
}

QString errorPopoverText(bool isConnected, qint64 externalServiceStatus) {
  // The order sets the priority: a missing connection hides any service message, and the audio
  // text is what remains when neither applies.
  if (!isConnected) return tr("File(s) cannot be transcribed\nbecause there is no internet connection");
  if (externalServiceStatus == 0) return tr("Files may take longer\nthan usual to process");
  if (externalServiceStatus == -1) return tr("Transcription is not available\nplease try again later");
  return tr("One or more files do not have\na valid audio channel enabled");
}

QString dropCountText(qsizetype count) {
  return count == 1 ? tr("Import 1 file") : tr("Import %1 files").arg(count);
}
QString dropLibraryText() { return tr("Import Final Cut Pro Library"); }

qint64 totalDurationSeconds(const std::vector<QBFilePendingPtr>& files) {
  qint64 total = 0;
  for (const QBFilePendingPtr& file : files) {
    if (!file) continue;
    const double seconds = static_cast<double>(file->duration()) / 1000.0;
    // Each file is rounded up before adding, so two files of 1200 ms count as 2 + 2 = 4 seconds
    // and not 3. The float cast swallows tiny fractions of long files: 100000001 ms is 100000.001
    // s, which float stores as 100000, so no second is added.
    total += static_cast<qint64>(std::ceil(static_cast<float>(seconds)));
  }
  return total;
}

ConfirmationTexts confirmationTexts(qsizetype fileCount, qint64 totalSeconds, bool editorDrop) {
  ConfirmationTexts out;
  out.message = fileCount == 1 ? tr("Transcribe 1 file?") : tr("Transcribe %1 files?").arg(fileCount);
  out.informative = tr("The total duration is %1.").arg(qbtime::timeAsHMSTextFromSeconds(totalSeconds));
  if (editorDrop) {
    out.informative += fileCount == 1
                           ? tr("\n\nAfter submitting the file, please wait for processing to finish so the updated "
                                "clip can be sent back to Final Cut Pro. You should choose to replace the clip when "
                                "prompted.")
                           : tr("\n\nAfter submitting the files, please wait for processing to finish so the updated "
                                "clips can be sent back to Final Cut Pro. You should choose to replace clips when "
                                "prompted.");
  }
  return out;
}

AlertTexts removeAlertTexts(RemoveAction action) {
  if (action == RemoveAction::AskRemoveAll)
    return {tr("Remove all imported files?"), tr("You cannot undo this action."), tr("Remove All")};
  return {tr("Remove selected imported files?"), tr("You cannot undo this action."), tr("Remove Selected")};
}

std::vector<int> removalOrder(const QList<int>& selected, qsizetype count) {
  // Descending order lets the rows be erased one after another without shifting those still to
  // come, and the set drops duplicates. Selecting 1, 3, 3 and 9 in a list of five gives 3, 1.
  std::set<int, std::greater<>> rows;
  for (int row : selected)
    if (row >= 0 && row < count) rows.insert(row);
  return {rows.begin(), rows.end()};
}

void removeRows(std::vector<QBFilePendingPtr>& files, const QList<int>& selected) {
  for (int row : removalOrder(selected, static_cast<qsizetype>(files.size()))) files.erase(files.begin() + row);
}

RemoveAction removeButtonAction(bool optionHeld, qsizetype fileCount, qsizetype selectedCount) {
  // With the option key held the selection does not matter, only whether there are files.
  // removeEnabledForModifiers tests the same conditions, so keep the two in step.
  if (optionHeld) return fileCount > 0 ? RemoveAction::AskRemoveAll : RemoveAction::None;
  return selectedCount > 0 ? RemoveAction::AskRemoveSelected : RemoveAction::None;
}

RemoveAction deleteKeyAction(bool textEditing, qsizetype selectedCount) {
  // While a text is being edited, the delete key belongs to the editor and must not remove files.
  return !textEditing && selectedCount > 0 ? RemoveAction::AskRemoveSelected : RemoveAction::None;
}

bool removeEnabledForModifiers(bool optionHeld, qsizetype fileCount, qsizetype selectedCount) {
  return optionHeld ? fileCount > 0 : selectedCount > 0;
}

DraggedRange draggedRange(const QList<int>& rows) {
  if (rows.isEmpty()) return {};
  const auto [lo, hi] = std::minmax_element(rows.begin(), rows.end());
  // The range spans from the lowest to the highest row and includes any gap: rows 2 and 5 give
  // location 2 and length 4.
  return {*lo, *hi - *lo + 1};
}

DropDecision validateDrop(const DropProposal& p, const GateState& state, qsizetype fileCount) {
  DropDecision out;
  // Dropping a block on its own edges or inside it would move nothing. For rows 2 and 3, location
  // 2 and length 2, the proposed rows 2, 3 and 4 fail this test while 1 and 5 pass.
  if (p.fromThisTable && p.operation == DropOperation::Above &&
      (p.proposedRow < p.dragged.location || p.proposedRow > p.dragged.location + p.dragged.length)) {
    out.operation = kDragMove;
    out.targetRow = p.proposedRow;
    return out;
  }
  if (p.hasFileUrls) {
    // Once file URLs are present the answer is settled here: a refusal returns the untouched
    // default and the library case is not tried.
    if (!importAllowed(state) || p.mediaUrlCount < 1) return out;
    out.operation = kDragCopy;
    out.showCount = true;
    out.countText = dropCountText(p.mediaUrlCount);
    if (fileCount > 0) {
      out.targetRow = p.proposedRow;
    } else {
      // An empty list has no row to drop between, so the target becomes the table as a whole, row
      // -1 with On.
      out.targetRow = -1;
      out.targetOperation = DropOperation::On;
    }
    return out;
  }
  if (p.hasEditorLibrary && importAllowed(state)) {
    out.operation = kDragCopy;
    out.showCount = true;
    out.countText = dropLibraryText();
    out.targetRow = p.proposedRow;
  }
  return out;
}

// Yields from/to pairs for applyRowMoves, to be applied in order, each counted in the list as the
// earlier moves left it.
std::vector<std::pair<int, int>> rowMoves(const QList<int>& dragged, int row) {
  QList<int> rows = dragged;
  std::sort(rows.begin(), rows.end());
  // unique removes only neighbouring duplicates, so it depends on the sort before it.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<std::pair<int, int>> moves;
  int k = 0;
  for (int i : rows) {
    // Taking a row from above the target shifts the later ones up, hence i - k: rows 0 and 1
    // dropped at 3 give (0,2) twice, which turns A B C D into C A B D. Rows 4 and 5 dropped at 1
    // give (4,1) and (5,2), keeping their order.
    if (i < row)
      moves.emplace_back(i - k, row - 1);
    else if (i > row)
      moves.emplace_back(i, row + k);
    else
      continue;
    ++k;
  }
  return moves;
}

void applyRowMoves(std::vector<QBFilePendingPtr>& files, const std::vector<std::pair<int, int>>& moves) {
  // Every move takes one file out and puts one back, so the size read here stays right for the
  // whole loop.
  const int n = static_cast<int>(files.size());
  for (const auto& [from, to] : moves) {
    if (from < 0 || from >= n || to < 0 || to >= n) continue;
    // The copy keeps the file alive while it is out of the vector. The index to counts positions
    // after the erase, so n - 1 means the end.
    QBFilePendingPtr file = files[from];
    files.erase(files.begin() + from);
    files.insert(files.begin() + to, file);
  }
}

QByteArray encodeRowIndexes(const QList<int>& rows) {
  QJsonArray array;
  for (int row : rows) array.append(row);
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<int>> decodeRowIndexes(const QByteArray& data) {
  const QJsonDocument doc = QJsonDocument::fromJson(data);
  // An empty array is valid and gives an empty list; nullopt is kept for data that is not a row
  // list at all.
  if (!doc.isArray()) return std::nullopt;
  QList<int> rows;
  for (const QJsonValue& v : doc.array()) {
    // JSON numbers are doubles, so whole values have to be checked for. A single bad entry such as
    // 1.5, -1 or a string rejects the entire list instead of being skipped.
    if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < 0) return std::nullopt;
    rows << v.toInt();
  }
  return rows;
}

const std::vector<Language>& availableLanguages() {
  // Built once on the first call, so the names stay in the translation active then. languageIndex
  // returns positions in this table, so reordering it changes the index of each moved language.
  static const std::vector<Language> languages = {
      {"da", tr("Danish")},  {"nl", tr("Dutch")},    {"en-AU", tr("English (Australian)")},
      {"en-GB", tr("English (British)")}, {"en-US", tr("English (North American)")},
      {"fr", tr("French")},  {"de", tr("German")},   {"it", tr("Italian")},
      {"pt", tr("Portuguese")}, {"es", tr("Spanish")}, {"sv", tr("Swedish")},
  };
  return languages;
}

bool isEnglish(const QString& code) { return code.startsWith(QLatin1String("en")); }

int languageIndex(const QString& code) {
  const auto& languages = availableLanguages();
  for (size_t i = 0; i < languages.size(); ++i)
    if (languages[i].code == code) return static_cast<int>(i);
  return -1;
}

QString englishOnlyToolTip() { return tr("English only"); }
QStringList diarizationItems() { return {tr("Single speaker"), tr("Detect speakers")}; }

namespace {
bool inList(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file) {
  return file && std::find(files.begin(), files.end(), file) != files.end();
}
}  // namespace

// The result tells whether the change went to the whole list, not whether it succeeded: it is
// false both for a single file and for one that is not listed. With the option key held, the file
// must still be listed before the others are changed.
bool applyLanguage(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, const QString& code,
                   bool optionHeld) {
  if (!inList(files, file)) return false;
  const auto set = [&](const QBFilePendingPtr& f) {
    f->setLanguage(code);
    // Removing profanities is limited to English, so another language switches it off. Changing
    // back to English does not switch it on again.
    if (!isEnglish(code)) f->setRemoveProfanities(false);
  };
  if (!optionHeld) {
    set(file);
    return false;
  }
  for (const QBFilePendingPtr& f : files)
    if (f) set(f);
  return true;
}

bool applyDiarization(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, bool on, bool optionHeld) {
  // Only the single-file case needs the file to be listed; with the option key held the change
  // reaches every listed file, whatever file was passed.
  if (!optionHeld) {
    if (inList(files, file)) file->setDiarisation(on);
    return false;
  }
  for (const QBFilePendingPtr& f : files)
    if (f) f->setDiarisation(on);
  return true;
}

bool applyRemoveProfanities(const std::vector<QBFilePendingPtr>& files, const QBFilePendingPtr& file, bool on,
                            bool optionHeld) {
  if (!file) return false;
  if (!optionHeld) {
    file->setRemoveProfanities(on);
    return false;
  }
  // Files in other languages are switched off here even when on is true, which keeps the option
  // limited to English across a mixed list.
  for (const QBFilePendingPtr& f : files)
    if (f) f->setRemoveProfanities(on && isEnglish(f->language()));
  return true;
}

RowLook rowLook(const QBFilePending& file, bool processing) {
  RowLook out;
  out.popupsEnabled = !processing;
  out.nameEditable = !processing && (file.fileType() == 0 || file.fileType() == 1);
  out.profanitiesEnabled = isEnglish(file.language());
  out.languageIndex = languageIndex(file.language());
  out.diarizationIndex = file.diarisation() ? 1 : 0;
  if (processing) out.statusText = tr("Pending");
  const qint64 type = file.fileType();
  // These types show "event > clip", and only when both names are present. With one missing the
  // tooltip stays empty, because the media path below is used for other types only.
  if (type == 3 || type == 4 || type == 6) {
    if (!file.fcpxEventName().isEmpty() && !file.fcpxClipName().isEmpty())
      out.detailsToolTip = QStringLiteral("%1 > %2").arg(file.fcpxEventName(), file.fcpxClipName());
  } else if (!file.mediaFiles().isEmpty() && file.mediaFiles().first()) {
    out.detailsToolTip = file.mediaFiles().first()->url().toLocalFile();
    // toLocalFile gives an empty string for a URL that is not a local file, so the full URL is
    // shown instead.
    if (out.detailsToolTip.isEmpty()) out.detailsToolTip = file.mediaFiles().first()->url().toString();
  }
  return out;
}

bool nameEditingMayBegin(bool isConnected) { return isConnected; }

double SelectionLayout::audioPanelHeight(double panelHeight) const {
  if (panelShown) return customWordsHeight + panelHeight;
  // selectionLayout sets a title for every valid selection, so an empty title means there is none
  // and the placeholder height is added. With several files selected, only the custom words
  // section takes up space.
  return customWordsTitle.isEmpty() ? customWordsHeight + kNoSelectionPanelHeight : customWordsHeight;
}

double SelectionLayout::scrollViewHeight(double panelHeight) const { return panelShown ? panelHeight - 40 : 0; }

QStringList sharedCustomWords(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected) {
  if (!validRows(files, selected)) return {};
  QStringList words;
  // The lowest selected row sets the order of the result. If it has the words a, b, c and the
  // other selected file has c, a, the shared words are a, c.
  const QBFilePendingPtr& first = files[*std::min_element(selected.begin(), selected.end())];
  if (!first) return {};
  for (const QString& word : first->customWords()) {
    const bool everywhere = std::all_of(selected.begin(), selected.end(), [&](int row) {
      return files[row] && files[row]->customWords().contains(word);
    });
    if (everywhere) words << word;
  }
  return words;
}

SelectionLayout selectionLayout(const std::vector<QBFilePendingPtr>& files, const QList<int>& selected,
                                double customWordsSectionHeight) {
  SelectionLayout out;
  out.removeEnabled = !selected.isEmpty();
  // Rows beyond the list, as after files were removed, are marked stale and returned early, before
  // anything indexes the vector with them.
  if (!selected.isEmpty() && !validRows(files, selected)) {
    out.stale = true;
    return out;
  }
  if (selected.isEmpty()) {
    out.noSelectionLabelAlpha = 1;
    return out;
  }
  out.customWords = sharedCustomWords(files, selected);
  out.customWordsTitle = selected.size() == 1 ? tr("Custom Words") : tr("Shared Custom Words");
  out.customWordsHeight = customWordsSectionHeight;
  // The audio panel belongs to one file, so a larger selection shows only the shared words.
  // Indexing is in range because validRows passed above.
  if (selected.size() == 1) {
    out.panelShown = true;
    out.panelFile = files[selected.first()];
  }
  return out;
}

bool isSafeFileName(const QString& partial) {
  // Path separators and the colon are refused wherever they stand, while an empty name passes.
  return !partial.contains(QLatin1Char('\\')) && !partial.contains(QLatin1Char(':')) &&
         !partial.contains(QLatin1Char('/'));
}

}  // namespace pendinglist
