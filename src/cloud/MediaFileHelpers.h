#pragma once

#include "model/QBModelFwd.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

class AppState;

// QBFileType values.
enum QBFileType : qint64 {
  QBFileTypeUnknown = -1,
  QBFileTypeAudio = 0,
  QBFileTypeVideo = 1,
  QBFileTypeFCPXAudioClip = 2,
  QBFileTypeFCPXMulticamClip = 3,
  QBFileTypeFCPXSynchronizedClip = 4,
  QBFileTypeFCPXVideoClip = 5,
  QBFileTypeFCPXCompoundClip = 6,
};

// The recurring questions about a file's media: may it be read, is it there, does it show video,
// which channels play, what is its audio layout, what kind of file is it, when was it changed.
// Main thread only; nothing here writes to the database. What must be shown to the user (the
// import alert, the missing-media button, the waveform error) is asked for through signals.
class MediaFileHelpers : public QObject {
  Q_OBJECT

 public:
  explicit MediaFileHelpers(AppState* ad = nullptr, QObject* parent = nullptr);

  // Types and kinds.
  static QString getUIStringForFileType(qint64 fileType);
  static bool isSimpleFile(qint64 fileType);
  static bool isComplexFile(qint64 fileType);
  static bool isAudioFile(qint64 fileType);
  // Whether the type of files with this extension (matched case-insensitively, by extension only)
  // is an audio type or derives from one.
  static bool fileExtensionIsAudio(const QString& extension);
  // The same for a URL's path extension. A URL without an extension asks for the import alert
  // (fileImportErrorAlertRequested) and is not audio.
  bool fileURLIsAudio(const QUrl& url);

  // Access and presence.
  static void checkAccessForMediaFile(const QBMediaFilePtr& mediaFile);
  // Whether `path` is a regular file this process may read.
  static bool isReadableFile(const QString& path);
  // Sets mediaOnline for each media file with a URL whose path `isReadable` accepts (by default a
  // regular file this process may read); never clears it.
  static void getMediaFilesOnlineStatus(const QList<QBMediaFilePtr>& mediaFiles,
                                        const std::function<bool(const QString&)>& isReadable = isReadableFile);
  // The open file's hasMissingMediaFiles, then (on the main queue) missingMediaButtonVisibilityRequested.
  void checkForMissingMediaFiles();
  static bool videoIsOnlineForFile(const QBFilePtr& file);
  static bool simpleFileHasVideoForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);
  static bool complexFileHasVideoForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);

  // Tracks, channels and mixes.
  static void getMediaFileDataForSimpleFile(const QBFilePtr& file);
  static QBAudioChannelPtr getAudioChannelFromTrackChannelIndex(qint64 index, const QBMediaFilePtr& mediaFile);
  // A tap mixer for every audio track of every online media file, its input parameters in the mix.
  static AudioMixPtr createAudioMixForMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);

  // Audio layout signatures: "F%ld" per media file, "T%ld" per track, "C%lu" channels.
  static QString createAudioLayoutTypeFromAsset(const MediaAssetPtr& asset);
  static QString createAudioLayoutTypeFromMediaFile(const QBMediaFilePtr& mediaFile);
  static QString createAudioLayoutTypeFromMediaFiles(const QList<QBMediaFilePtr>& mediaFiles);

  // Dates: invalid when the attributes cannot be read.
  static QDateTime getModificationDateForURL(const QUrl& url);
  static QDateTime getModificationDateForMediaFile(const QBMediaFilePtr& mediaFile);

  // Half a second later asks for the "Error" alert with `message` (waveformErrorAlertRequested).
  void showWaveformGenerationErrorMessage(const QString& message);

 signals:
  // "File import error" with its informative text, the path filled in; critical, as a sheet.
  void fileImportErrorAlertRequested(const QString& messageText, const QString& informativeText);
  void missingMediaButtonVisibilityRequested(bool missing);
  // Media is missing: the right panel shows its first tab.
  void firstRightPanelTabRequested();
  void waveformErrorAlertRequested(const QString& messageText, const QString& informativeText);

 private:
  AppState* ad_;
};
