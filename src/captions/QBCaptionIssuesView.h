#pragma once

#include <QWidget>

#include <vector>

namespace captionissues {
struct IssueRow;
struct IssuesPopoverGeometry;
}  // namespace captionissues

// The content of the caption issues popover: the title "Caption Issues" over a list of the pages
// with issues, each row its start time, its first line and one chip per broken rule, or "No issues
// found". A click on a row reports its index. The texts are plain.
class QBCaptionIssuesView : public QWidget {
  Q_OBJECT

 public:
  // `geometry` sizes the list (captionissues::issuesPopoverGeometry for the rows' count).
  QBCaptionIssuesView(const std::vector<captionissues::IssueRow>& rows,
                      const captionissues::IssuesPopoverGeometry& geometry, QWidget* parent = nullptr);

 signals:
  void rowClicked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
