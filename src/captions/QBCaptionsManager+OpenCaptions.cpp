// The open file's open-caption settings as the rest of the application reads them.
#include "state/AppState.h"
#include "state/DefaultsKeys.h"
#include "captions/OpenCaptionEngine.h"
#include "captions/QBCaptionsManager.h"
#include "model/QBFile.h"
#include "model/QBOpenCaptionArea.h"
#include "opencaptions/OpenCaptionAreas.h"
#include "opencaptions/OpenCaptionTemplateLookup.h"
#include "platform/system/UserDefaults.h"

namespace {

// Builds a new list on each call, so both lookups below see the user's templates as they stand at
// that moment.
QList<QBOpenCaptionTemplatePtr> savedTemplates(const AppState& state) {
  const auto& saved = state.openCaptionTemplatesUser();
  return QList<QBOpenCaptionTemplatePtr>(saved.begin(), saved.end());
}

}  // namespace

QBOpenCaptionTemplatePtr QBCaptionsManager::openCaptionTemplateWithUUID(const QString& uuid) const {
  return opencaptions::openCaptionTemplateWithUUID(uuid, savedTemplates(ad_));
}

QBOpenCaptionTemplatePtr QBCaptionsManager::defaultOpenCaptionTemplate() const {
  return opencaptions::defaultOpenCaptionTemplate(defaults_.stringForKey(DefaultsKeys::QBCaptionsDefaultOpenTemplateUUID),
                                                  savedTemplates(ad_));
}

// Although const, this can write: the first read with a file open stores settings in that file,
// and later reads return that same object. With no file open, nothing is stored and the default
// template itself comes back.
QBOpenCaptionTemplatePtr QBCaptionsManager::openCaptionTemplate() const {
  const QBFilePtr& file = ad_.currentFile();
  if (!file) return defaultOpenCaptionTemplate();
  // The file gets its own copy, so that later edits never reach a built-in or saved template.
  if (!file->openCaptionSettings()) file->setOpenCaptionSettings(defaultOpenCaptionTemplate()->copy());
  return file->openCaptionSettings();
}

// The reference is found by the uuid of the current settings, then compared by serialized content.
// Settings whose uuid matches no template count as modified, since there is nothing to compare
// them with.
bool QBCaptionsManager::isOpenCaptionTemplateModified() const {
  const QBOpenCaptionTemplatePtr current = openCaptionTemplate();
  const QBOpenCaptionTemplatePtr reference = openCaptionTemplateWithUUID(current->uuid());
  if (!reference) return true;
  return reference->serializedDictionary() != current->serializedDictionary();
}

double QBCaptionsManager::viewerAspectMultiplier() const { return ad_.viewerAspectMultiplier(); }

// The built-in fallback is not stored in the file, so until the file has its own area the result
// follows the viewer's aspect.
QBOpenCaptionAreaPtr QBCaptionsManager::captionArea() const {
  const QBFilePtr& file = ad_.currentFile();
  if (file && file->captionArea()) return file->captionArea();
  return openCaptionArea::builtInAreaForAspectMultiplier(viewerAspectMultiplier());
}

int64_t QBCaptionsManager::openCaptionVerticalAlignment() const {
  const QBFilePtr& file = ad_.currentFile();
  // -1 in the file means that no alignment was chosen there.
  if (file && file->openCaptionVerticalAlignment() != -1) return file->openCaptionVerticalAlignment();
  // A multiplier of 1.0 gives 1 and one of 0.56 gives 2.
  return viewerAspectMultiplier() > 0.99 ? 1 : 2;
}

int64_t QBCaptionsManager::openCaptionHorizontalAlignment() const {
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->openCaptionHorizontalAlignment() : 1;
}

int64_t QBCaptionsManager::openCaptionSafeArea() const {
  const QBOpenCaptionAreaPtr area = captionArea();
  // A built-in area determines its own safe area; the file's stored value counts only for other
  // areas.
  if (area->isBuiltIn()) return openCaptionArea::safeAreaForBuiltInUUID(area->presetUUID());
  const QBFilePtr& file = ad_.currentFile();
  return file ? file->openCaptionSafeArea() : 0;
}

QBOpenCaptionTemplatePtr QBCaptionsManager::openCaptionDrawTemplate() const {
  if (openCaptionHoverPreviewTemplate_) return openCaptionHoverPreviewTemplate_;
  return openCaptionTemplate();
}

// The binary search needs pages in ascending display order without overlaps; otherwise it can miss
// a page that covers the frame.
QBCaptionPagePtr QBCaptionsManager::openCaptionPageAtFrame(int64_t f) const {
  // The live layer asks on every displayed frame: the file's pages are searched where they are.
  static const std::vector<QBCaptionPagePtr> kNoPages;
  const std::optional<std::vector<QBCaptionPagePtr>> hover =
      openLayoutEngine_ ? openLayoutEngine_->hoverPreviewPages() : std::nullopt;
  // The reference may point into hover, which therefore has to live until the search ends.
  const std::vector<QBCaptionPagePtr>& pages = hover ? *hover : ad_.captionPages() ? *ad_.captionPages() : kNoPages;
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(pages.size()) - 1;
  while (low <= high) {
    const int64_t middle = low + (high - low) / 2;
    const QBCaptionPagePtr& page = pages[static_cast<size_t>(middle)];
    const int64_t start = displayStartFrameForCaptionPage(page);
    const int64_t end = displayEndFrameForCaptionPage(page);
    // The end frame is exclusive: a page shown from 100 to 150 covers frame 149 but not 150. A
    // frame in a gap between pages matches none and ends in nullptr.
    if (start <= f && f < end) return page;
    if (f < start)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return nullptr;
}
