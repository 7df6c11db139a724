#pragma once

// Scripted stand-ins for what an export shows and runs: the panels (save panels answered from a
// script, alerts closed at once, progress sheets recorded) and an open-caption export whose
// progress and completion the test gives.

#include "exchange/ExportPanels.h"
#include "exchange/OpenCaptionVideoExport.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace exporttest {

// A progress sheet: what it was set to and how it ended.
class ScriptedProgressSheet : public ExportProgressSheet {
 public:
  ExportProgressRequest request;
  QList<double> values;
  QList<int> responses;  // each end while shown
  bool shown = true;
  std::function<void()> buttonPressed;

  void setValue(double value) override { values << value; }
  void end(int response) override;
  bool isShown() const override { return shown; }
  // The user presses the sheet's button.
  void press();
};

// Answers save panels from a script (a path, or nothing for Cancel) and closes every alert at
// once, remembering what it was shown.
class ScriptedPanels : public ExportPanels {
 public:
  std::deque<std::optional<QString>> answers;
  // Run before a save panel answers: a test changes the options as the user would.
  std::function<void(const ExportSavePanelRequest&)> beforeAnswer;
  QList<ExportSavePanelRequest> requests;
  QList<ExportAlert> alerts;
  QList<std::shared_ptr<ScriptedProgressSheet>> progressSheets;
  int beeps = 0;

  void runSavePanel(const ExportSavePanelRequest& request, std::function<void(std::optional<QString>)> done) override;
  void runAlert(const ExportAlert& alert, std::function<void()> dismissed) override;
  std::shared_ptr<ExportProgressSheet> runProgressSheet(const ExportProgressRequest& request,
                                                        std::function<void()> buttonPressed) override;
  void beep() override { ++beeps; }
  double naturalLabelWidth(const QString& text) const override { return 7.0 * double(text.size()); }
};

// An export that runs only as far as the test moves it.
class ScriptedOpenCaptionExport : public OpenCaptionVideoExport {
 public:
  QBOpenCaptionExportKind kind = QBOpenCaptionExportKind::BurnedIn;
  QString path;
  int starts = 0;
  int cancels = 0;

  void exportKind(QBOpenCaptionExportKind k, const QString& p, Progress progress, Completion completion) override;
  void cancel() override { ++cancels; }
  void progress(double fraction) const;
  // Completes once; the completion is let go first, as the exporter does, so what it holds is freed.
  void complete(bool success, const QBOpenCaptionExportError& error = {});
  bool completed() const { return !completion_; }

 private:
  Progress progress_;
  Completion completion_;
};

// Makes scripted exports and keeps each for the test.
struct ScriptedExportFactory {
  QList<std::shared_ptr<ScriptedOpenCaptionExport>> made;
  OpenCaptionVideoExportFactory factory();
};

}  // namespace exporttest
