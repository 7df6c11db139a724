#pragma once

#include <QMessageBox>
#include <QPointer>
#include <functional>

#include "opencaptions/OpenCaptionLayoutControls.h"

class MainWindow;
class Popover;
class QBOpenCaptionStyleControls;

// The window's side of the layout controls: the position popover on the caption toolbar's
// position button (the shared Popover around a QBCaptionPositionPopoverView, made anew at every
// opening), the style panel's offset controls, the saved area's delete alert and the panel's
// refresh.
class OpenCaptionLayoutArea : public OpenCaptionLayoutControlsHost {
 public:
  using AlertMaker = std::function<QMessageBox*(QMessageBox::Icon, const QString&, const QString&, const QString&)>;
  OpenCaptionLayoutArea(MainWindow& window, QBOpenCaptionStyleControls& panel, OpenCaptionLayoutControls& controls,
                        AlertMaker makeAlert);
  ~OpenCaptionLayoutArea() override;

  void showCaptionPositionPopover(int32_t position) override;
  void closeCaptionPositionPopover() override;
  bool hasVerticalOffsetField() const override;
  void showVerticalOffsetControls(const openCaptionLayout::VerticalOffsetControls& controls) override;
  void confirmDeleteArea(const QString& message, const QString& informativeText,
                         std::function<void(bool)> answer) override;
  void refreshStylePanel() override;

  // The popover while it shows.
  Popover* captionPositionPopover() const { return popover_; }

 private:
  MainWindow& window_;
  QBOpenCaptionStyleControls& panel_;
  OpenCaptionLayoutControls& controls_;
  AlertMaker makeAlert_;
  QPointer<Popover> popover_;
  QPointer<QObject> hiddenWatcher_;
};
