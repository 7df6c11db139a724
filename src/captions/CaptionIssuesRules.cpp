/*
 * Works out what the caption issue views and the position button show, as plain values built from
 * the arguments. The functions keep no state and do not call one another, so they can be used in
 * any order. Labels and tool tips pass through one translation helper, while image names are fixed
 * identifiers and stay untranslated.
 */
#include "CaptionIssuesRules.h"

#include "model/QBCaptionPage.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace captionissues {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("CaptionIssues", text); }
}  // namespace

QString positionImageName(std::optional<int32_t> position) {
  if (!position) return QStringLiteral("caption-small-none");
  const int32_t row = *position / 10;
  const int32_t column = *position % 10;
  // The sign test is needed because division truncates toward zero: -5 gives row 0 and column -5,
  // which would pass the upper limits and index before the array. 21 gives row 2 and column 1,
  // "caption-small-top-center"; 13 has column 3 and falls back to none.
  if (*position < 0 || row > 2 || column > 2) return QStringLiteral("caption-small-none");
  static const char* const rows[] = {"bottom", "middle", "top"};
  static const char* const columns[] = {"left", "center", "right"};
  return QStringLiteral("caption-small-%1-%2").arg(QLatin1String(rows[row]), QLatin1String(columns[column]));
}

PositionButtonState positionButtonState(const PositionButtonInput& in) {
  PositionButtonState state;
  state.hidden = in.openCaptions;
  state.enabled = !in.openCaptions && in.hasPage && in.playerRate == 0 && !in.editorPopoverOpen && !in.viewingOnly;
  return state;
}

QStringList tokenLabelsForCaptionPage(const QBCaptionPage& page, double maxCharactersPerSecond) {
  const uint64_t bits = page.issueCategories();
  QStringList labels;
  if (bits & QBCaptionIssueCategoryReadingSpeed) {
    // Rounding up first leaves the format nothing to round, so 17.2 shows as 18, not 17.
    labels << (maxCharactersPerSecond <= 0 ? tr("%1 WPM").arg(std::ceil(page.wpm()), 0, 'f', 0)
                                           : tr("%1 CPS").arg(std::ceil(page.cps()), 0, 'f', 0));
  }
  if (bits & QBCaptionIssueCategoryDurationTooShort) labels << tr("Duration too short");
  if (bits & QBCaptionIssueCategoryDurationTooLong) labels << tr("Duration too long");
  if (bits & QBCaptionIssueCategoryShotChange) labels << tr("Shot change");
  if (bits & QBCaptionIssueCategoryLineLength) labels << tr("Line length");
  if (bits & QBCaptionIssueCategoryTooManyLines) labels << tr("Too many lines");
  if (bits & QBCaptionIssueCategoryGapTooShort) labels << tr("Gap too short");
  return labels;
}

IssuesPopoverGeometry issuesPopoverGeometry(int pagesWithIssues, double roomAbovePoints) {
  IssuesPopoverGeometry g;
  g.rows = std::max(pagesWithIssues, 1);
  // With 300 points of room and 7 pages, 248 points remain and 4 rows fit: the list is 204 high,
  // the document 360 and the content 232.
  const double room = roomAbovePoints - 24 - kIssuesTitleBand;
  int fitting = int(std::floor(room / kIssueRowPitch));
  // Fewer than three fitting rows become two even when the room is smaller, which also covers the
  // negative result when there is no screen.
  if (fitting < 3) fitting = 2;
  g.shownRows = std::min({fitting, g.rows, kMostIssueRowsShown});
  g.listHeight = g.shownRows * kIssueRowPitch - 4;
  g.documentHeight = g.rows * kIssueRowPitch - 4;
  g.contentHeight = g.listHeight + kIssuesTitleBand;
  return g;
}

IssuesButtonLook issuesButtonLook(int64_t pagesWithIssues) {
  IssuesButtonLook look;
  look.toolTip = tr("View caption issues");
  look.hasIssues = pagesWithIssues > 0;
  if (look.hasIssues) {
    look.title = QString::number(pagesWithIssues);
  } else {
    look.image = QStringLiteral("checkmark");
    look.accessibleDescription = tr("No caption issues");
  }
  return look;
}

QString issueRowTimeText(int64_t startFrame, const MediaTime& videoFrameDuration, const QBTimecodeFields& timecode) {
  // Without a usable frame duration the start stays zero, whatever the page's frame.
  const MediaTime start = qbtime::isUsableFrameDuration(videoFrameDuration)
                              ? qbtime::convertFramesToCMTime(startFrame, videoFrameDuration)
                              : MediaTime::zero();
  if (timecode.start.isValid() && timecode.frameQuanta != 0) return qbtime::timecodeFromCMTime(start, timecode);
  if (qbtime::isUsableFrameDuration(videoFrameDuration)) {
    // 30000/1001 gives 29.97, so the timecode counts 30 frames a second.
    const double fps = double(videoFrameDuration.timescale) / double(videoFrameDuration.value);
    return qbtime::timecodeFromCMTime(start, videoFrameDuration, uint32_t(std::llround(fps)), false,
                                      MediaTime::invalid(), false);
  }
  return qbtime::timeAsHMSTextFromCMTime(start, false, QBTimecodeFields{});
}

}  // namespace captionissues
