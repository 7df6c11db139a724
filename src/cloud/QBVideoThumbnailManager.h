#pragma once

#include <QObject>
#include <QString>

// Thumbnails of the files list, kept as Thumbnails/<uuid>.jpg in the data folder.
class QBVideoThumbnailManager : public QObject {
  Q_OBJECT

 public:
  explicit QBVideoThumbnailManager(QObject* parent = nullptr);
  QString thumbnailsFolder() const { return folder_; }

 private:
  QString folder_;
};
