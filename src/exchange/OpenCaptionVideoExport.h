#pragma once

#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include <functional>
#include <memory>

class QBCaptionsManager;

// One open-caption video export as the export commands drive it: started once, cancelled from
// any thread. The application uses the open-caption exporter; tests put a scripted one in.
class OpenCaptionVideoExport {
 public:
  using Progress = QBOpenCaptionVideoExporter::Progress;
  using Completion = QBOpenCaptionVideoExporter::Completion;

  virtual ~OpenCaptionVideoExport() = default;
  // Progress (0 to 1) and the single completion come on the main thread; a start that fails at
  // once may complete before this returns.
  virtual void exportKind(QBOpenCaptionExportKind kind, const QString& path, Progress progress,
                          Completion completion) = 0;
  virtual void cancel() = 0;
};

using OpenCaptionVideoExportFactory = std::function<std::shared_ptr<OpenCaptionVideoExport>()>;

// An export through the open-caption exporter of `manager`'s open file.
std::shared_ptr<OpenCaptionVideoExport> makeOpenCaptionVideoExport(QBCaptionsManager& manager);
