// The PNG image sequence: one picture per generated frame, with runs of frames that show the same
// caption picture encoded once and written under each of their names, on a bounded pool.
#include "opencaptions/QBOpenCaptionVideoExporter.h"

#include "opencaptions/OpenCaptionPngEncoder.h"
#include "opencaptions/OpenCaptionPngSequence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <cerrno>
#include <cstdio>
#include <semaphore>

namespace {

// Writes a file whole under a temporary name beside it and renames it, so that no half picture
// ever carries a frame's name. Unbuffered, so that a short write (a full disk, a file size limit)
// is seen here: a buffered flush can drop the rest of the data and still report success. Not
// synced to the disk one by one (a sync per picture made the disk's latency the sequence's pace);
// the folder only takes its name once every picture is in it.
bool writeWhole(const QString& path, const QByteArray& data, QString* error) {
  const QFileInfo info(path);
  const QString temporary = info.dir().filePath(QStringLiteral(".%1.tmp").arg(info.fileName()));
  QFile file(temporary);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
            file.write(data) == data.size();
  if (!ok) *error = file.errorString();
  file.close();
  if (ok && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    *error = qt_error_string(errno);
    ok = false;
  }
  if (!ok) QFile::remove(temporary);
  return ok;
}

struct Batch {
  QBOpenCaptionImagePtr image;
  int64_t first = 0;  // the index of the frame of the first name; the names follow on
  QStringList names;
  bool refused = false;  // a picture that could not be made
};

}  // namespace

QBOpenCaptionExportError QBOpenCaptionVideoExporter::runPngSequence(const QString& folder, const Progress& progress) {
  if (!QDir().mkpath(folder))
    return QBOpenCaptionExportError::fromFile(QStringLiteral("Cannot create the folder %1").arg(folder));
  const int64_t n = generatedFrameCount_;
  if (n < 1) return errorWithCode(4, QStringLiteral("This file has no frames to export."));

  const QString base = QFileInfo(outputPath_).fileName();
  const int digits = OpenCaptionPngSequence::digitCount(n);
  const int permits = OpenCaptionPngSequence::batchLimit(QThread::idealThreadCount());
  QThreadPool pool;
  pool.setMaxThreadCount(permits);
  std::counting_semaphore<> batchPermits(permits);
  std::mutex lock;  // the first error, the last progress report and the count written
  QBOpenCaptionExportError firstError;
  double lastReport = 0;
  const QDir dir(folder);
  // Transparent rows compressed once; frames without a caption share its one transparent picture.
  const OpenCaptionPngEncoder encoder(frameSize_);

  const auto submit = [&](Batch batch) {
    batchPermits.acquire();
    observe(FrameStep::Entered, batch.first);
    pool.start([&, batch = std::move(batch)] {
      bool skip = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        skip = cancelled_.load() || firstError.isError();
      }
      if (!skip) {
        const QByteArray data = batch.refused ? QByteArray() : encoder.encode(batch.image.get());
        QString writeError;
        if (!data.isEmpty()) {
          for (qsizetype k = 0; k < batch.names.size(); ++k) {
            const QString& name = batch.names[k];
            if (!writeWhole(dir.filePath(name), data, &writeError)) {
              writeError = QStringLiteral("Cannot write %1: %2").arg(name, writeError);
              break;
            }
            observe(FrameStep::Written, batch.first + k);
          }
        }
        std::lock_guard<std::mutex> guard(lock);
        if (!data.isEmpty() && writeError.isEmpty()) {
          framesWritten_ += batch.names.size();
          reportProgress(progress, double(framesWritten_.load()) / double(n), &lastReport);
        } else if (!firstError.isError()) {
          firstError = writeError.isEmpty() ? errorWithCode(5, QStringLiteral("A caption frame could not be written."))
                                            : QBOpenCaptionExportError::fromFile(writeError);
        }
      }
      observe(FrameStep::Left, batch.first);
      batchPermits.release();
    });
  };

  std::optional<Batch> open;
  for (int64_t i = 0; i < n; ++i) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (cancelled_.load() || firstError.isError()) break;
    }
    const QString name = OpenCaptionPngSequence::fileName(base, i, digits);
    QBOpenCaptionImagePtr image = captionImageAtTime(MediaTime::multiply(generatedFrameDuration_, i));
    if (frameIsRefused(i)) {
      if (open) submit(std::move(*open));
      open = Batch{nullptr, i, {name}, true};
      break;
    }
    if (open && open->image == image) {
      open->names << name;
      continue;
    }
    if (open) submit(std::move(*open));
    open = Batch{std::move(image), i, {name}};
  }
  if (open) submit(std::move(*open));
  pool.waitForDone();

  if (cancelled_.load()) return errorWithCode(1, QStringLiteral("The export was cancelled."));
  return firstError;
}
