/*
 * Answers save panels and alerts before the call returns, and keeps what each was asked. Progress
 * sheets and exports are shared between the recording lists and the code under test, so a test can
 * move them on later.
 */
#include "ScriptedPanels.h"

namespace exporttest {

void ScriptedProgressSheet::end(int response) {
  if (!shown) return;
  shown = false;
  responses << response;
}

void ScriptedProgressSheet::press() {
  if (!shown) return;
  // The sheet ends before the callback runs, so the callback sees isShown() false.
  end(kExportSheetFirstButton);
  if (buttonPressed) buttonPressed();
}

void ScriptedPanels::runSavePanel(const ExportSavePanelRequest& request,
                                  std::function<void(std::optional<QString>)> done) {
  requests << request;
  if (beforeAnswer) beforeAnswer(request);
  std::optional<QString> answer;
  // Each answer serves one panel; a used-up script answers with nothing, which is Cancel.
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  done(answer);
}

void ScriptedPanels::runAlert(const ExportAlert& alert, std::function<void()> dismissed) {
  alerts << alert;
  if (dismissed) dismissed();
}

std::shared_ptr<ExportProgressSheet> ScriptedPanels::runProgressSheet(const ExportProgressRequest& request,
                                                                      std::function<void()> buttonPressed) {
  auto sheet = std::make_shared<ScriptedProgressSheet>();
  sheet->request = request;
  sheet->buttonPressed = std::move(buttonPressed);
  progressSheets << sheet;
  return sheet;
}

void ScriptedOpenCaptionExport::exportKind(QBOpenCaptionExportKind k, const QString& p, Progress progress,
                                           Completion completion) {
  ++starts;
  kind = k;
  path = p;
  progress_ = std::move(progress);
  completion_ = std::move(completion);
}

void ScriptedOpenCaptionExport::progress(double fraction) const {
  if (progress_) progress_(fraction);
}

void ScriptedOpenCaptionExport::complete(bool success, const QBOpenCaptionExportError& error) {
  // With the members emptied first, a second complete() does nothing, and a callback may start the
  // export again without losing its new callbacks.
  Completion completion = std::move(completion_);
  completion_ = nullptr;
  progress_ = nullptr;
  if (completion) completion(success, error);
}

OpenCaptionVideoExportFactory ScriptedExportFactory::factory() {
  // Captures a bare pointer: this factory object must outlive the function it returns.
  return [this] {
    auto one = std::make_shared<ScriptedOpenCaptionExport>();
    made << one;
    return one;
  };
}

}  // namespace exporttest
