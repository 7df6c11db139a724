#pragma once

#include "LaunchRules.h"
#include "LaunchTables.h"
#include "StateTypes.h"
#include "model/MediaTime.h"
#include "model/QBColor.h"
#include "platform/clouddb/Database.h"

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <limits>
#include <map>
#include <optional>
#include <vector>

// The viewing modes of the main window (the value of currentMode).
enum QBViewingMode : qint64 {
  QBViewingModeLogIn = 0,
  QBViewingModeFiles = 1,
  QBViewingModeTranscript = 2,
  QBViewingModeCaptions = 3,
};

// Line spacing of a paragraph of transcript or export text.
struct ParagraphStyle {
  double lineSpacing = 0.0;
  double minimumLineHeight = 0.0;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The typing attributes of a row being edited.
struct TextAttributes {
  QFont font;
  QBColor color;
  ParagraphStyle paragraphStyle;
};

// The shared data state of the application: the environment, the database references, the signed-in
// account, the files list and pending imports, the open file with its records, the playhead, the
// selection, the operations in progress and the text metrics. Controllers, views and players are
// not here: the application delegate owns them and hands each controller this state.
//
// Accessors are plain storage (a getter named as the property, a setter named set + property),
// except the custom setters declared at the end. "None" is an empty pointer or an empty optional;
// -1 in an index or a time means there is none. Everything belongs to the main thread, except
// isBlockingReturnEnterKeyPress, which is cleared from a background queue and so is atomic.
class AppState : public QObject {
  Q_OBJECT

 public:
  using StartWordTable = LaunchTables::StartWordTable;
  using SpeakerColorPalette = std::map<QString, QBColor>;

  explicit AppState(QObject* parent = nullptr);
  ~AppState() override;

  // Environment: set once at start-up; only the two text sizes change afterwards.
  const QString& appVersionString() const { return appVersionString_; }
  QString& appVersionString() { return appVersionString_; }
  void setAppVersionString(QString value) { appVersionString_ = std::move(value); }
  const LaunchRules::OSVersion& versionOS() const { return versionOS_; }
  LaunchRules::OSVersion& versionOS() { return versionOS_; }
  void setVersionOS(LaunchRules::OSVersion value) { versionOS_ = std::move(value); }
  const QString& systemID() const { return systemID_; }
  QString& systemID() { return systemID_; }
  void setSystemID(QString value) { systemID_ = std::move(value); }
  double textSizeDisplay() const { return textSizeDisplay_; }
  void setTextSizeDisplay(double value) { textSizeDisplay_ = value; }
  double textSizeExport() const { return textSizeExport_; }
  void setTextSizeExport(double value) { textSizeExport_ = value; }
  const QBColor& brandColor() const { return brandColor_; }
  QBColor& brandColor() { return brandColor_; }
  void setBrandColor(QBColor value) { brandColor_ = std::move(value); }
  const QBColor& defaultTextColor() const { return defaultTextColor_; }
  QBColor& defaultTextColor() { return defaultTextColor_; }
  void setDefaultTextColor(QBColor value) { defaultTextColor_ = std::move(value); }
  const QBColor& dimmedTextColor() const { return dimmedTextColor_; }
  QBColor& dimmedTextColor() { return dimmedTextColor_; }
  void setDimmedTextColor(QBColor value) { dimmedTextColor_ = std::move(value); }
  const QBColor& editingTextColor() const { return editingTextColor_; }
  QBColor& editingTextColor() { return editingTextColor_; }
  void setEditingTextColor(QBColor value) { editingTextColor_ = std::move(value); }
  const QBColor& strikethroughTextColor() const { return strikethroughTextColor_; }
  QBColor& strikethroughTextColor() { return strikethroughTextColor_; }
  void setStrikethroughTextColor(QBColor value) { strikethroughTextColor_ = std::move(value); }
  const QBColor& overriddenWordTintColor() const { return overriddenWordTintColor_; }
  QBColor& overriddenWordTintColor() { return overriddenWordTintColor_; }
  void setOverriddenWordTintColor(QBColor value) { overriddenWordTintColor_ = std::move(value); }
  const QStringList& availableLanguagesCodes() const { return availableLanguagesCodes_; }
  QStringList& availableLanguagesCodes() { return availableLanguagesCodes_; }
  void setAvailableLanguagesCodes(QStringList value) { availableLanguagesCodes_ = std::move(value); }
  const QStringList& availableLanguagesLabels() const { return availableLanguagesLabels_; }
  QStringList& availableLanguagesLabels() { return availableLanguagesLabels_; }
  void setAvailableLanguagesLabels(QStringList value) { availableLanguagesLabels_ = std::move(value); }
  const QStringList& availableLanguagesNewSpeakerNames() const { return availableLanguagesNewSpeakerNames_; }
  QStringList& availableLanguagesNewSpeakerNames() { return availableLanguagesNewSpeakerNames_; }
  void setAvailableLanguagesNewSpeakerNames(QStringList value) { availableLanguagesNewSpeakerNames_ = std::move(value); }
  const QStringList& availableLanguagesLyricsNames() const { return availableLanguagesLyricsNames_; }
  QStringList& availableLanguagesLyricsNames() { return availableLanguagesLyricsNames_; }
  void setAvailableLanguagesLyricsNames(QStringList value) { availableLanguagesLyricsNames_ = std::move(value); }
  const StartWordTable& startWords() const { return startWords_; }
  StartWordTable& startWords() { return startWords_; }
  void setStartWords(StartWordTable value) { startWords_ = std::move(value); }
  const StartWordTable& startWordsStrong() const { return startWordsStrong_; }
  StartWordTable& startWordsStrong() { return startWordsStrong_; }
  void setStartWordsStrong(StartWordTable value) { startWordsStrong_ = std::move(value); }
  const StartWordTable& startWordsUnitOpeners() const { return startWordsUnitOpeners_; }
  StartWordTable& startWordsUnitOpeners() { return startWordsUnitOpeners_; }
  void setStartWordsUnitOpeners(StartWordTable value) { startWordsUnitOpeners_ = std::move(value); }
  const std::vector<QBCaptionTemplatePtr>& captionTemplatesBuiltIn() const { return captionTemplatesBuiltIn_; }
  std::vector<QBCaptionTemplatePtr>& captionTemplatesBuiltIn() { return captionTemplatesBuiltIn_; }
  void setCaptionTemplatesBuiltIn(std::vector<QBCaptionTemplatePtr> value) { captionTemplatesBuiltIn_ = std::move(value); }
  const SpeakerColorPalette& speakerColorPalette() const { return speakerColorPalette_; }
  SpeakerColorPalette& speakerColorPalette() { return speakerColorPalette_; }
  void setSpeakerColorPalette(SpeakerColorPalette value) { speakerColorPalette_ = std::move(value); }
  const QStringList& exportFCPXKeywordTypeCodes() const { return exportFCPXKeywordTypeCodes_; }
  QStringList& exportFCPXKeywordTypeCodes() { return exportFCPXKeywordTypeCodes_; }
  void setExportFCPXKeywordTypeCodes(QStringList value) { exportFCPXKeywordTypeCodes_ = std::move(value); }
  const QStringList& exportFCPXKeywordTypeLabels() const { return exportFCPXKeywordTypeLabels_; }
  QStringList& exportFCPXKeywordTypeLabels() { return exportFCPXKeywordTypeLabels_; }
  void setExportFCPXKeywordTypeLabels(QStringList value) { exportFCPXKeywordTypeLabels_ = std::move(value); }

  // Cloud connection and root references.
  const clouddb::Reference& fbRef() const { return fbRef_; }
  clouddb::Reference& fbRef() { return fbRef_; }
  void setFbRef(clouddb::Reference value) { fbRef_ = std::move(value); }
  const clouddb::Reference& filesMetadataRef() const { return filesMetadataRef_; }
  clouddb::Reference& filesMetadataRef() { return filesMetadataRef_; }
  void setFilesMetadataRef(clouddb::Reference value) { filesMetadataRef_ = std::move(value); }
  const clouddb::Reference& filesOpenMirrorMetadataRef() const { return filesOpenMirrorMetadataRef_; }
  clouddb::Reference& filesOpenMirrorMetadataRef() { return filesOpenMirrorMetadataRef_; }
  void setFilesOpenMirrorMetadataRef(clouddb::Reference value) { filesOpenMirrorMetadataRef_ = std::move(value); }
  const clouddb::Reference& statsMetadataRef() const { return statsMetadataRef_; }
  clouddb::Reference& statsMetadataRef() { return statsMetadataRef_; }
  void setStatsMetadataRef(clouddb::Reference value) { statsMetadataRef_ = std::move(value); }
  const clouddb::Reference& statusMetadataRef() const { return statusMetadataRef_; }
  clouddb::Reference& statusMetadataRef() { return statusMetadataRef_; }
  void setStatusMetadataRef(clouddb::Reference value) { statusMetadataRef_ = std::move(value); }
  const clouddb::Reference& transcriptsMetadataRef() const { return transcriptsMetadataRef_; }
  clouddb::Reference& transcriptsMetadataRef() { return transcriptsMetadataRef_; }
  void setTranscriptsMetadataRef(clouddb::Reference value) { transcriptsMetadataRef_ = std::move(value); }
  const clouddb::Reference& usersMetadataRef() const { return usersMetadataRef_; }
  clouddb::Reference& usersMetadataRef() { return usersMetadataRef_; }
  void setUsersMetadataRef(clouddb::Reference value) { usersMetadataRef_ = std::move(value); }
  const clouddb::Reference& usersOnlineMetadataRef() const { return usersOnlineMetadataRef_; }
  clouddb::Reference& usersOnlineMetadataRef() { return usersOnlineMetadataRef_; }
  void setUsersOnlineMetadataRef(clouddb::Reference value) { usersOnlineMetadataRef_ = std::move(value); }
  const clouddb::Reference& connectionMetadataRef() const { return connectionMetadataRef_; }
  clouddb::Reference& connectionMetadataRef() { return connectionMetadataRef_; }
  void setConnectionMetadataRef(clouddb::Reference value) { connectionMetadataRef_ = std::move(value); }
  bool isConnected() const { return isConnected_; }
  void setIsConnected(bool value) { isConnected_ = value; }
  qint64 externalServiceStatus() const { return externalServiceStatus_; }
  void setExternalServiceStatus(qint64 value) { externalServiceStatus_ = value; }
  const clouddb::Reference& currentUserOnlineRef() const { return currentUserOnlineRef_; }
  clouddb::Reference& currentUserOnlineRef() { return currentUserOnlineRef_; }
  void setCurrentUserOnlineRef(clouddb::Reference value) { currentUserOnlineRef_ = std::move(value); }
  const FileSet& syncedTranscripts() const { return syncedTranscripts_; }
  FileSet& syncedTranscripts() { return syncedTranscripts_; }
  void setSyncedTranscripts(FileSet value) { syncedTranscripts_ = std::move(value); }

  // Signed-in account.
  const AuthUserPtr& currentUser() const { return currentUser_; }
  AuthUserPtr& currentUser() { return currentUser_; }
  void setCurrentUser(AuthUserPtr value) { currentUser_ = std::move(value); }
  const AuthListenerHandle& authStateListenerHandle() const { return authStateListenerHandle_; }
  AuthListenerHandle& authStateListenerHandle() { return authStateListenerHandle_; }
  void setAuthStateListenerHandle(AuthListenerHandle value) { authStateListenerHandle_ = std::move(value); }
  bool hasCheckedAuthOnLaunch() const { return hasCheckedAuthOnLaunch_; }
  void setHasCheckedAuthOnLaunch(bool value) { hasCheckedAuthOnLaunch_ = value; }
  bool providerSignInPending() const { return providerSignInPending_; }
  void setProviderSignInPending(bool value) { providerSignInPending_ = value; }
  const QString& closeAccountAppleWebState() const { return closeAccountAppleWebState_; }
  QString& closeAccountAppleWebState() { return closeAccountAppleWebState_; }
  void setCloseAccountAppleWebState(QString value) { closeAccountAppleWebState_ = std::move(value); }
  bool hasLoggedSessionStats() const { return hasLoggedSessionStats_; }
  void setHasLoggedSessionStats(bool value) { hasLoggedSessionStats_ = value; }
  qint64 userStatus() const { return userStatus_; }
  void setUserStatus(qint64 value) { userStatus_ = value; }
  const QString& userEmailAddress() const { return userEmailAddress_; }
  QString& userEmailAddress() { return userEmailAddress_; }
  void setUserEmailAddress(QString value) { userEmailAddress_ = std::move(value); }
  const QString& userFirstName() const { return userFirstName_; }
  QString& userFirstName() { return userFirstName_; }
  void setUserFirstName(QString value) { userFirstName_ = std::move(value); }
  const QString& userLastName() const { return userLastName_; }
  QString& userLastName() { return userLastName_; }
  void setUserLastName(QString value) { userLastName_ = std::move(value); }
  const QMap<QString, QString>& userCustomWords() const { return userCustomWords_; }
  QMap<QString, QString>& userCustomWords() { return userCustomWords_; }
  void setUserCustomWords(QMap<QString, QString> value) { userCustomWords_ = std::move(value); }
  const std::vector<QBCaptionTemplatePtr>& captionTemplatesUser() const { return captionTemplatesUser_; }
  std::vector<QBCaptionTemplatePtr>& captionTemplatesUser() { return captionTemplatesUser_; }
  void setCaptionTemplatesUser(std::vector<QBCaptionTemplatePtr> value) { captionTemplatesUser_ = std::move(value); }
  const std::vector<QBOpenCaptionAreaPtr>& captionAreasUser() const { return captionAreasUser_; }
  std::vector<QBOpenCaptionAreaPtr>& captionAreasUser() { return captionAreasUser_; }
  void setCaptionAreasUser(std::vector<QBOpenCaptionAreaPtr> value) { captionAreasUser_ = std::move(value); }
  const std::vector<QBOpenCaptionTemplatePtr>& openCaptionTemplatesUser() const { return openCaptionTemplatesUser_; }
  std::vector<QBOpenCaptionTemplatePtr>& openCaptionTemplatesUser() { return openCaptionTemplatesUser_; }
  void setOpenCaptionTemplatesUser(std::vector<QBOpenCaptionTemplatePtr> value) { openCaptionTemplatesUser_ = std::move(value); }
  const QString& unverifiedAccountMessage() const { return unverifiedAccountMessage_; }
  QString& unverifiedAccountMessage() { return unverifiedAccountMessage_; }
  void setUnverifiedAccountMessage(QString value) { unverifiedAccountMessage_ = std::move(value); }
  const clouddb::Reference& userStatusRef() const { return userStatusRef_; }
  clouddb::Reference& userStatusRef() { return userStatusRef_; }
  void setUserStatusRef(clouddb::Reference value) { userStatusRef_ = std::move(value); }
  const clouddb::Reference& userEmailAddressRef() const { return userEmailAddressRef_; }
  clouddb::Reference& userEmailAddressRef() { return userEmailAddressRef_; }
  void setUserEmailAddressRef(clouddb::Reference value) { userEmailAddressRef_ = std::move(value); }
  const clouddb::Reference& userFirstNameRef() const { return userFirstNameRef_; }
  clouddb::Reference& userFirstNameRef() { return userFirstNameRef_; }
  void setUserFirstNameRef(clouddb::Reference value) { userFirstNameRef_ = std::move(value); }
  const clouddb::Reference& userLastNameRef() const { return userLastNameRef_; }
  clouddb::Reference& userLastNameRef() { return userLastNameRef_; }
  void setUserLastNameRef(clouddb::Reference value) { userLastNameRef_ = std::move(value); }
  const clouddb::Reference& userCustomWordsRef() const { return userCustomWordsRef_; }
  clouddb::Reference& userCustomWordsRef() { return userCustomWordsRef_; }
  void setUserCustomWordsRef(clouddb::Reference value) { userCustomWordsRef_ = std::move(value); }
  const clouddb::Reference& userCaptionTemplatesRef() const { return userCaptionTemplatesRef_; }
  clouddb::Reference& userCaptionTemplatesRef() { return userCaptionTemplatesRef_; }
  void setUserCaptionTemplatesRef(clouddb::Reference value) { userCaptionTemplatesRef_ = std::move(value); }
  const clouddb::Reference& userCaptionAreasRef() const { return userCaptionAreasRef_; }
  clouddb::Reference& userCaptionAreasRef() { return userCaptionAreasRef_; }
  void setUserCaptionAreasRef(clouddb::Reference value) { userCaptionAreasRef_ = std::move(value); }
  const clouddb::Reference& userOpenCaptionTemplatesRef() const { return userOpenCaptionTemplatesRef_; }
  clouddb::Reference& userOpenCaptionTemplatesRef() { return userOpenCaptionTemplatesRef_; }
  void setUserOpenCaptionTemplatesRef(clouddb::Reference value) { userOpenCaptionTemplatesRef_ = std::move(value); }
  const clouddb::Reference& userFilesMetadataRef() const { return userFilesMetadataRef_; }
  clouddb::Reference& userFilesMetadataRef() { return userFilesMetadataRef_; }
  void setUserFilesMetadataRef(clouddb::Reference value) { userFilesMetadataRef_ = std::move(value); }

  // Files list.
  const std::vector<QBFilePtr>& files() const { return files_; }
  std::vector<QBFilePtr>& files() { return files_; }
  void setFiles(std::vector<QBFilePtr> value) { files_ = std::move(value); }
  qint64 userFilesStillToLoad() const { return userFilesStillToLoad_; }
  void setUserFilesStillToLoad(qint64 value) { userFilesStillToLoad_ = value; }
  const QSet<QString>& pendingUserFilesAdded() const { return pendingUserFilesAdded_; }
  QSet<QString>& pendingUserFilesAdded() { return pendingUserFilesAdded_; }
  void setPendingUserFilesAdded(QSet<QString> value) { pendingUserFilesAdded_ = std::move(value); }
  const QSet<QString>& pendingUserFilesDeleted() const { return pendingUserFilesDeleted_; }
  QSet<QString>& pendingUserFilesDeleted() { return pendingUserFilesDeleted_; }
  void setPendingUserFilesDeleted(QSet<QString> value) { pendingUserFilesDeleted_ = std::move(value); }
  const QString& pendingUserFilesDelayID() const { return pendingUserFilesDelayID_; }
  QString& pendingUserFilesDelayID() { return pendingUserFilesDelayID_; }
  void setPendingUserFilesDelayID(QString value) { pendingUserFilesDelayID_ = std::move(value); }

  // Pending imports and the editor's dropped clips.
  const std::vector<QBFilePendingPtr>& filesPending() const { return filesPending_; }
  std::vector<QBFilePendingPtr>& filesPending() { return filesPending_; }
  void setFilesPending(std::vector<QBFilePendingPtr> value) { filesPending_ = std::move(value); }
  const std::vector<QBFilePendingPtr>& filesToProcess() const { return filesToProcess_; }
  std::vector<QBFilePendingPtr>& filesToProcess() { return filesToProcess_; }
  void setFilesToProcess(std::vector<QBFilePendingPtr> value) { filesToProcess_ = std::move(value); }
  const QSet<QString>& filesAwaitingCreation() const { return filesAwaitingCreation_; }
  QSet<QString>& filesAwaitingCreation() { return filesAwaitingCreation_; }
  void setFilesAwaitingCreation(QSet<QString> value) { filesAwaitingCreation_ = std::move(value); }
  const std::optional<QList<QUrl>>& droppedFilesBeforeLaunch() const { return droppedFilesBeforeLaunch_; }
  std::optional<QList<QUrl>>& droppedFilesBeforeLaunch() { return droppedFilesBeforeLaunch_; }
  void setDroppedFilesBeforeLaunch(std::optional<QList<QUrl>> value) { droppedFilesBeforeLaunch_ = std::move(value); }
  const QStringList& droppedFilesAwaitingProcessing() const { return droppedFilesAwaitingProcessing_; }
  QStringList& droppedFilesAwaitingProcessing() { return droppedFilesAwaitingProcessing_; }
  void setDroppedFilesAwaitingProcessing(QStringList value) { droppedFilesAwaitingProcessing_ = std::move(value); }
  const XmlDocumentPtr& droppedXMLDoc() const { return droppedXMLDoc_; }
  XmlDocumentPtr& droppedXMLDoc() { return droppedXMLDoc_; }
  void setDroppedXMLDoc(XmlDocumentPtr value) { droppedXMLDoc_ = std::move(value); }
  const std::vector<XmlElementPtr>& droppedClipsToImport() const { return droppedClipsToImport_; }
  std::vector<XmlElementPtr>& droppedClipsToImport() { return droppedClipsToImport_; }
  void setDroppedClipsToImport(std::vector<XmlElementPtr> value) { droppedClipsToImport_ = std::move(value); }
  const std::vector<XmlElementPtr>& droppedClipsToExport() const { return droppedClipsToExport_; }
  std::vector<XmlElementPtr>& droppedClipsToExport() { return droppedClipsToExport_; }
  void setDroppedClipsToExport(std::vector<XmlElementPtr> value) { droppedClipsToExport_ = std::move(value); }
  qint64 droppedClipsToExportRemaining() const { return droppedClipsToExportRemaining_; }
  void setDroppedClipsToExportRemaining(qint64 value) { droppedClipsToExportRemaining_ = value; }
  const std::vector<XmlElementPtr>& droppedClipsToRelink() const { return droppedClipsToRelink_; }
  std::vector<XmlElementPtr>& droppedClipsToRelink() { return droppedClipsToRelink_; }
  void setDroppedClipsToRelink(std::vector<XmlElementPtr> value) { droppedClipsToRelink_ = std::move(value); }
  const std::optional<std::vector<QBFilePtr>>& filesToRelink() const { return filesToRelink_; }
  std::optional<std::vector<QBFilePtr>>& filesToRelink() { return filesToRelink_; }
  void setFilesToRelink(std::optional<std::vector<QBFilePtr>> value) { filesToRelink_ = std::move(value); }
  const QSet<QString>& droppedUsedResourcesIds() const { return droppedUsedResourcesIds_; }
  QSet<QString>& droppedUsedResourcesIds() { return droppedUsedResourcesIds_; }
  void setDroppedUsedResourcesIds(QSet<QString> value) { droppedUsedResourcesIds_ = std::move(value); }
  const QHash<QString, QStringList>& keywordCollections() const { return keywordCollections_; }
  QHash<QString, QStringList>& keywordCollections() { return keywordCollections_; }
  void setKeywordCollections(QHash<QString, QStringList> value) { keywordCollections_ = std::move(value); }
  const std::vector<TimecodeReaderPtr>& timecodeReaders() const { return timecodeReaders_; }
  std::vector<TimecodeReaderPtr>& timecodeReaders() { return timecodeReaders_; }
  void setTimecodeReaders(std::vector<TimecodeReaderPtr> value) { timecodeReaders_ = std::move(value); }

  // The open file.
  const QBFilePtr& currentFile() const { return currentFile_; }
  QBFilePtr& currentFile() { return currentFile_; }
  void setCurrentFile(QBFilePtr value) { currentFile_ = std::move(value); }
  const std::optional<std::vector<QBWordPtr>>& words() const { return words_; }
  std::optional<std::vector<QBWordPtr>>& words() { return words_; }
  void setWords(std::optional<std::vector<QBWordPtr>> value) { words_ = std::move(value); }
  const std::optional<WordSet>& wordsDeleted() const { return wordsDeleted_; }
  std::optional<WordSet>& wordsDeleted() { return wordsDeleted_; }
  void setWordsDeleted(std::optional<WordSet> value) { wordsDeleted_ = std::move(value); }
  const std::optional<SpeakerSet>& speakers() const { return speakers_; }
  std::optional<SpeakerSet>& speakers() { return speakers_; }
  void setSpeakers(std::optional<SpeakerSet> value) { speakers_ = std::move(value); }
  const std::optional<SpeakerSet>& speakersDeleted() const { return speakersDeleted_; }
  std::optional<SpeakerSet>& speakersDeleted() { return speakersDeleted_; }
  void setSpeakersDeleted(std::optional<SpeakerSet> value) { speakersDeleted_ = std::move(value); }
  const std::optional<std::vector<QBSpeakerRangePtr>>& speakerRanges() const { return speakerRanges_; }
  std::optional<std::vector<QBSpeakerRangePtr>>& speakerRanges() { return speakerRanges_; }
  void setSpeakerRanges(std::optional<std::vector<QBSpeakerRangePtr>> value) { speakerRanges_ = std::move(value); }
  const std::optional<SpeakerRangeSet>& speakerRangesDeleted() const { return speakerRangesDeleted_; }
  std::optional<SpeakerRangeSet>& speakerRangesDeleted() { return speakerRangesDeleted_; }
  void setSpeakerRangesDeleted(std::optional<SpeakerRangeSet> value) { speakerRangesDeleted_ = std::move(value); }
  const QSet<QString>& speakerColorUsed() const { return speakerColorUsed_; }
  QSet<QString>& speakerColorUsed() { return speakerColorUsed_; }
  void setSpeakerColorUsed(QSet<QString> value) { speakerColorUsed_ = std::move(value); }
  const std::optional<std::vector<QBCaptionPagePtr>>& captionPages() const { return captionPages_; }
  std::optional<std::vector<QBCaptionPagePtr>>& captionPages() { return captionPages_; }
  void setCaptionPages(std::optional<std::vector<QBCaptionPagePtr>> value) { captionPages_ = std::move(value); }
  const std::optional<std::vector<QBCaptionWordsOverridePtr>>& captionWordsOverrides() const { return captionWordsOverrides_; }
  std::optional<std::vector<QBCaptionWordsOverridePtr>>& captionWordsOverrides() { return captionWordsOverrides_; }
  void setCaptionWordsOverrides(std::optional<std::vector<QBCaptionWordsOverridePtr>> value) { captionWordsOverrides_ = std::move(value); }
  const QBCaptionStatsPtr& captionStats() const { return captionStats_; }
  QBCaptionStatsPtr& captionStats() { return captionStats_; }
  void setCaptionStats(QBCaptionStatsPtr value) { captionStats_ = std::move(value); }
  const std::optional<std::vector<qint64>>& shotChangeFrames() const { return shotChangeFrames_; }
  std::optional<std::vector<qint64>>& shotChangeFrames() { return shotChangeFrames_; }
  void setShotChangeFrames(std::optional<std::vector<qint64>> value) { shotChangeFrames_ = std::move(value); }
  const clouddb::Reference& wordsMetadataRef() const { return wordsMetadataRef_; }
  clouddb::Reference& wordsMetadataRef() { return wordsMetadataRef_; }
  void setWordsMetadataRef(clouddb::Reference value) { wordsMetadataRef_ = std::move(value); }
  const clouddb::Reference& speakersMetadataRef() const { return speakersMetadataRef_; }
  clouddb::Reference& speakersMetadataRef() { return speakersMetadataRef_; }
  void setSpeakersMetadataRef(clouddb::Reference value) { speakersMetadataRef_ = std::move(value); }
  const clouddb::Reference& speakerRangesMetadataRef() const { return speakerRangesMetadataRef_; }
  clouddb::Reference& speakerRangesMetadataRef() { return speakerRangesMetadataRef_; }
  void setSpeakerRangesMetadataRef(clouddb::Reference value) { speakerRangesMetadataRef_ = std::move(value); }
  const clouddb::Reference& captionPagesMetadataRef() const { return captionPagesMetadataRef_; }
  clouddb::Reference& captionPagesMetadataRef() { return captionPagesMetadataRef_; }
  void setCaptionPagesMetadataRef(clouddb::Reference value) { captionPagesMetadataRef_ = std::move(value); }
  qint64 wordsStillToLoad() const { return wordsStillToLoad_; }
  void setWordsStillToLoad(qint64 value) { wordsStillToLoad_ = value; }
  qint64 speakersStillToLoad() const { return speakersStillToLoad_; }
  void setSpeakersStillToLoad(qint64 value) { speakersStillToLoad_ = value; }
  qint64 speakerRangesStillToLoad() const { return speakerRangesStillToLoad_; }
  void setSpeakerRangesStillToLoad(qint64 value) { speakerRangesStillToLoad_ = value; }
  qint64 waveformsStillToLoad() const { return waveformsStillToLoad_; }
  void setWaveformsStillToLoad(qint64 value) { waveformsStillToLoad_ = value; }
  const QByteArray& waveformCombinedData() const { return waveformCombinedData_; }
  QByteArray& waveformCombinedData() { return waveformCombinedData_; }
  void setWaveformCombinedData(QByteArray value) { waveformCombinedData_ = std::move(value); }
  float waveformCombinedMax() const { return waveformCombinedMax_; }
  void setWaveformCombinedMax(float value) { waveformCombinedMax_ = value; }
  qint64 waveformCombinedSampleCount() const { return waveformCombinedSampleCount_; }
  void setWaveformCombinedSampleCount(qint64 value) { waveformCombinedSampleCount_ = value; }
  const QHash<QString, double>& rowHeights() const { return rowHeights_; }
  QHash<QString, double>& rowHeights() { return rowHeights_; }
  void setRowHeights(QHash<QString, double> value) { rowHeights_ = std::move(value); }
  bool loadFileDoTransitionInProgress() const { return loadFileDoTransitionInProgress_; }
  void setLoadFileDoTransitionInProgress(bool value) { loadFileDoTransitionInProgress_ = value; }
  bool hasPreloadedRowsToLastMediaTime() const { return hasPreloadedRowsToLastMediaTime_; }
  void setHasPreloadedRowsToLastMediaTime(bool value) { hasPreloadedRowsToLastMediaTime_ = value; }
  qint64 lastMediaTimeSaved() const { return lastMediaTimeSaved_; }
  void setLastMediaTimeSaved(qint64 value) { lastMediaTimeSaved_ = value; }
  bool isSavingLocalDataBeforeQuitting() const { return isSavingLocalDataBeforeQuitting_; }
  void setIsSavingLocalDataBeforeQuitting(bool value) { isSavingLocalDataBeforeQuitting_ = value; }

  // Access to the open file.
  DatabaseHandle currentFileUsersOnlineHandle() const { return currentFileUsersOnlineHandle_; }
  void setCurrentFileUsersOnlineHandle(DatabaseHandle value) { currentFileUsersOnlineHandle_ = value; }
  bool hasFullAccess() const { return hasFullAccess_; }
  void setHasFullAccess(bool value) { hasFullAccess_ = value; }
  bool hasSetInitialFileAccess() const { return hasSetInitialFileAccess_; }
  void setHasSetInitialFileAccess(bool value) { hasSetInitialFileAccess_ = value; }
  bool otherSystemHeldFileAccess() const { return otherSystemHeldFileAccess_; }
  void setOtherSystemHeldFileAccess(bool value) { otherSystemHeldFileAccess_ = value; }
  bool isViewingOnly() const { return isViewingOnly_; }
  void setIsViewingOnly(bool value) { isViewingOnly_ = value; }

  // Playback.
  qint64 lastDisplayedVideoFrame() const { return lastDisplayedVideoFrame_; }
  void setLastDisplayedVideoFrame(qint64 value) { lastDisplayedVideoFrame_ = value; }
  const MediaTime& playbackStartTime() const { return playbackStartTime_; }
  MediaTime& playbackStartTime() { return playbackStartTime_; }
  void setPlaybackStartTime(MediaTime value) { playbackStartTime_ = std::move(value); }
  bool isScrubbingMedia() const { return isScrubbingMedia_; }
  void setIsScrubbingMedia(bool value) { isScrubbingMedia_ = value; }

  // Playhead and highlight.
  const QBWordPtr& currentWord() const { return currentWord_; }
  QBWordPtr& currentWord() { return currentWord_; }
  void setCurrentWord(QBWordPtr value) { currentWord_ = std::move(value); }
  qint64 currentWordIndex() const { return currentWordIndex_; }
  void setCurrentWordIndex(qint64 value) { currentWordIndex_ = value; }
  qint64 currentWordStartTime() const { return currentWordStartTime_; }
  void setCurrentWordStartTime(qint64 value) { currentWordStartTime_ = value; }
  qint64 currentWordEndTime() const { return currentWordEndTime_; }
  void setCurrentWordEndTime(qint64 value) { currentWordEndTime_ = value; }
  qint64 nextWordStartTime() const { return nextWordStartTime_; }
  void setNextWordStartTime(qint64 value) { nextWordStartTime_ = value; }
  bool isAfterCurrentWord() const { return isAfterCurrentWord_; }
  void setIsAfterCurrentWord(bool value) { isAfterCurrentWord_ = value; }
  bool isBeforeFirstWord() const { return isBeforeFirstWord_; }
  void setIsBeforeFirstWord(bool value) { isBeforeFirstWord_ = value; }
  qint64 currentSpeakerRangeIndex() const { return currentSpeakerRangeIndex_; }
  void setCurrentSpeakerRangeIndex(qint64 value) { currentSpeakerRangeIndex_ = value; }
  bool autoScrollOnNextHighlightWord() const { return autoScrollOnNextHighlightWord_; }
  void setAutoScrollOnNextHighlightWord(bool value) { autoScrollOnNextHighlightWord_ = value; }
  qint64 relativePositionOfNextHighlightWord() const { return relativePositionOfNextHighlightWord_; }
  void setRelativePositionOfNextHighlightWord(qint64 value) { relativePositionOfNextHighlightWord_ = value; }

  // Selection and pointer.
  const QBWordPtr& selectionWordStart() const { return selectionWordStart_; }
  QBWordPtr& selectionWordStart() { return selectionWordStart_; }
  void setSelectionWordStart(QBWordPtr value) { selectionWordStart_ = std::move(value); }
  const QBWordPtr& selectionWordEnd() const { return selectionWordEnd_; }
  QBWordPtr& selectionWordEnd() { return selectionWordEnd_; }
  void setSelectionWordEnd(QBWordPtr value) { selectionWordEnd_ = std::move(value); }
  qint64 selectionExtensionDirection() const { return selectionExtensionDirection_; }
  void setSelectionExtensionDirection(qint64 value) { selectionExtensionDirection_ = value; }
  const QBWordPtr& selectionWordMouseDown() const { return selectionWordMouseDown_; }
  QBWordPtr& selectionWordMouseDown() { return selectionWordMouseDown_; }
  void setSelectionWordMouseDown(QBWordPtr value) { selectionWordMouseDown_ = std::move(value); }
  const QBWordPtr& selectionWordMouseUp() const { return selectionWordMouseUp_; }
  QBWordPtr& selectionWordMouseUp() { return selectionWordMouseUp_; }
  void setSelectionWordMouseUp(QBWordPtr value) { selectionWordMouseUp_ = std::move(value); }
  const std::optional<QPointF>& mouseDownPendingPoint() const { return mouseDownPendingPoint_; }
  std::optional<QPointF>& mouseDownPendingPoint() { return mouseDownPendingPoint_; }
  void setMouseDownPendingPoint(std::optional<QPointF> value) { mouseDownPendingPoint_ = std::move(value); }
  qint64 mouseDownPendingSpeakerRangeIndex() const { return mouseDownPendingSpeakerRangeIndex_; }
  void setMouseDownPendingSpeakerRangeIndex(qint64 value) { mouseDownPendingSpeakerRangeIndex_ = value; }

  // Word edit in progress.
  bool isEditing() const { return isEditing_; }
  void setIsEditing(bool value) { isEditing_ = value; }
  const QString& editingText() const { return editingText_; }
  QString& editingText() { return editingText_; }
  void setEditingText(QString value) { editingText_ = std::move(value); }
  const QString& editingTextOriginal() const { return editingTextOriginal_; }
  QString& editingTextOriginal() { return editingTextOriginal_; }
  void setEditingTextOriginal(QString value) { editingTextOriginal_ = std::move(value); }
  const std::vector<QBWordPtr>& wordsEditing() const { return wordsEditing_; }
  std::vector<QBWordPtr>& wordsEditing() { return wordsEditing_; }
  void setWordsEditing(std::vector<QBWordPtr> value) { wordsEditing_ = std::move(value); }
  const WordSet& wordsEditingOriginalData() const { return wordsEditingOriginalData_; }
  WordSet& wordsEditingOriginalData() { return wordsEditingOriginalData_; }
  void setWordsEditingOriginalData(WordSet value) { wordsEditingOriginalData_ = std::move(value); }
  bool wordsEditingStartsWithNewParagraph() const { return wordsEditingStartsWithNewParagraph_; }
  void setWordsEditingStartsWithNewParagraph(bool value) { wordsEditingStartsWithNewParagraph_ = value; }
  bool disallowLockTimingOnEditedWords() const { return disallowLockTimingOnEditedWords_; }
  void setDisallowLockTimingOnEditedWords(bool value) { disallowLockTimingOnEditedWords_ = value; }
  const QString& debugCharacterEditing() const { return debugCharacterEditing_; }
  QString& debugCharacterEditing() { return debugCharacterEditing_; }
  void setDebugCharacterEditing(QString value) { debugCharacterEditing_ = std::move(value); }

  // Speaker-range operations in progress.
  const QBSpeakerRangePtr& pendingNewSpeakerRange() const { return pendingNewSpeakerRange_; }
  QBSpeakerRangePtr& pendingNewSpeakerRange() { return pendingNewSpeakerRange_; }
  void setPendingNewSpeakerRange(QBSpeakerRangePtr value) { pendingNewSpeakerRange_ = std::move(value); }
  const QBSpeakerRangePtr& pendingNewTailSpeakerRange() const { return pendingNewTailSpeakerRange_; }
  QBSpeakerRangePtr& pendingNewTailSpeakerRange() { return pendingNewTailSpeakerRange_; }
  void setPendingNewTailSpeakerRange(QBSpeakerRangePtr value) { pendingNewTailSpeakerRange_ = std::move(value); }
  const QBSpeakerRangePtr& pendingSpeakerMenuRange() const { return pendingSpeakerMenuRange_; }
  QBSpeakerRangePtr& pendingSpeakerMenuRange() { return pendingSpeakerMenuRange_; }
  void setPendingSpeakerMenuRange(QBSpeakerRangePtr value) { pendingSpeakerMenuRange_ = std::move(value); }
  bool pendingNewSpeakerRangesWereInserted() const { return pendingNewSpeakerRangesWereInserted_; }
  void setPendingNewSpeakerRangesWereInserted(bool value) { pendingNewSpeakerRangesWereInserted_ = value; }
  const QBWordPtr& pendingOriginalPreviousWord() const { return pendingOriginalPreviousWord_; }
  QBWordPtr& pendingOriginalPreviousWord() { return pendingOriginalPreviousWord_; }
  void setPendingOriginalPreviousWord(QBWordPtr value) { pendingOriginalPreviousWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalCurrentWord() const { return pendingOriginalCurrentWord_; }
  QBWordPtr& pendingOriginalCurrentWord() { return pendingOriginalCurrentWord_; }
  void setPendingOriginalCurrentWord(QBWordPtr value) { pendingOriginalCurrentWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalLastWord() const { return pendingOriginalLastWord_; }
  QBWordPtr& pendingOriginalLastWord() { return pendingOriginalLastWord_; }
  void setPendingOriginalLastWord(QBWordPtr value) { pendingOriginalLastWord_ = std::move(value); }
  const QBWordPtr& pendingOriginalNextWord() const { return pendingOriginalNextWord_; }
  QBWordPtr& pendingOriginalNextWord() { return pendingOriginalNextWord_; }
  void setPendingOriginalNextWord(QBWordPtr value) { pendingOriginalNextWord_ = std::move(value); }
  qint32 speakerRangeAddButtonState() const { return speakerRangeAddButtonState_; }
  void setSpeakerRangeAddButtonState(qint32 value) { speakerRangeAddButtonState_ = value; }
  const IndexSet& deleteSpeakerRangeButtonsVisible() const { return deleteSpeakerRangeButtonsVisible_; }
  IndexSet& deleteSpeakerRangeButtonsVisible() { return deleteSpeakerRangeButtonsVisible_; }
  void setDeleteSpeakerRangeButtonsVisible(IndexSet value) { deleteSpeakerRangeButtonsVisible_ = std::move(value); }
  const IndexSet& deleteSpeakerRangeButtonsFadingIn() const { return deleteSpeakerRangeButtonsFadingIn_; }
  IndexSet& deleteSpeakerRangeButtonsFadingIn() { return deleteSpeakerRangeButtonsFadingIn_; }
  void setDeleteSpeakerRangeButtonsFadingIn(IndexSet value) { deleteSpeakerRangeButtonsFadingIn_ = std::move(value); }
  const IndexSet& deleteSpeakerRangeButtonsFadingOut() const { return deleteSpeakerRangeButtonsFadingOut_; }
  IndexSet& deleteSpeakerRangeButtonsFadingOut() { return deleteSpeakerRangeButtonsFadingOut_; }
  void setDeleteSpeakerRangeButtonsFadingOut(IndexSet value) { deleteSpeakerRangeButtonsFadingOut_ = std::move(value); }

  // Caption operations in progress (captionEditorPopoverOpen has its own setter below).
  const QVariantMap& captionVerticalOffsetSnapshot() const { return captionVerticalOffsetSnapshot_; }
  QVariantMap& captionVerticalOffsetSnapshot() { return captionVerticalOffsetSnapshot_; }
  void setCaptionVerticalOffsetSnapshot(QVariantMap value) { captionVerticalOffsetSnapshot_ = std::move(value); }
  const QString& captionVerticalOffsetPageUUID() const { return captionVerticalOffsetPageUUID_; }
  QString& captionVerticalOffsetPageUUID() { return captionVerticalOffsetPageUUID_; }
  void setCaptionVerticalOffsetPageUUID(QString value) { captionVerticalOffsetPageUUID_ = std::move(value); }
  const std::optional<double>& copiedCaptionVerticalOffset() const { return copiedCaptionVerticalOffset_; }
  std::optional<double>& copiedCaptionVerticalOffset() { return copiedCaptionVerticalOffset_; }
  void setCopiedCaptionVerticalOffset(std::optional<double> value) { copiedCaptionVerticalOffset_ = std::move(value); }
  bool openCaptionTemplatePreviewPending() const { return openCaptionTemplatePreviewPending_; }
  void setOpenCaptionTemplatePreviewPending(bool value) { openCaptionTemplatePreviewPending_ = value; }
  const QBOpenCaptionTemplatePtr& openCaptionTemplateBeforePreview() const { return openCaptionTemplateBeforePreview_; }
  QBOpenCaptionTemplatePtr& openCaptionTemplateBeforePreview() { return openCaptionTemplateBeforePreview_; }
  void setOpenCaptionTemplateBeforePreview(QBOpenCaptionTemplatePtr value) { openCaptionTemplateBeforePreview_ = std::move(value); }
  const QString& pendingCaptionColorActionName() const { return pendingCaptionColorActionName_; }
  QString& pendingCaptionColorActionName() { return pendingCaptionColorActionName_; }
  void setPendingCaptionColorActionName(QString value) { pendingCaptionColorActionName_ = std::move(value); }

  // Text metrics.
  double lineFragmentPadding() const { return lineFragmentPadding_; }
  void setLineFragmentPadding(double value) { lineFragmentPadding_ = value; }
  double paragraphSpacingDisplay() const { return paragraphSpacingDisplay_; }
  void setParagraphSpacingDisplay(double value) { paragraphSpacingDisplay_ = value; }
  double lineHeightDisplay() const { return lineHeightDisplay_; }
  void setLineHeightDisplay(double value) { lineHeightDisplay_ = value; }
  const ParagraphStyle& paragraphStyleDisplay() const { return paragraphStyleDisplay_; }
  ParagraphStyle& paragraphStyleDisplay() { return paragraphStyleDisplay_; }
  void setParagraphStyleDisplay(ParagraphStyle value) { paragraphStyleDisplay_ = std::move(value); }
  const TextAttributes& editingTextAttributes() const { return editingTextAttributes_; }
  TextAttributes& editingTextAttributes() { return editingTextAttributes_; }
  void setEditingTextAttributes(TextAttributes value) { editingTextAttributes_ = std::move(value); }
  double paragraphSpacingExport() const { return paragraphSpacingExport_; }
  void setParagraphSpacingExport(double value) { paragraphSpacingExport_ = value; }
  double lineHeightExport() const { return lineHeightExport_; }
  void setLineHeightExport(double value) { lineHeightExport_ = value; }
  const ParagraphStyle& paragraphStyleExport() const { return paragraphStyleExport_; }
  ParagraphStyle& paragraphStyleExport() { return paragraphStyleExport_; }
  void setParagraphStyleExport(ParagraphStyle value) { paragraphStyleExport_ = std::move(value); }

  // Return and Enter are ignored for a moment after one was handled.
  bool isBlockingReturnEnterKeyPress() const { return isBlockingReturnEnterKeyPress_.load(); }
  void setIsBlockingReturnEnterKeyPress(bool value) { isBlockingReturnEnterKeyPress_.store(value); }

  // Viewing mode. The window's mode setter stores the mode here and then restyles the window.
  QBViewingMode currentMode() const { return currentMode_; }
  void setCurrentMode(QBViewingMode mode);

  // YES while a caption editing popover of the timeline is open. Storing it asks, in this order,
  // for the caption toolbar buttons, the navigation controls, the word-attribute buttons, the
  // editing panel's options and the speakers panel's pop-ups to refresh, and then tells whether
  // the transport controls (play/pause, rate, previous and next frame) are enabled: exactly when
  // no popover is open.
  bool captionEditorPopoverOpen() const { return captionEditorPopoverOpen_; }
  void setCaptionEditorPopoverOpen(bool open);

  // The highlight's cached span of the current word: none, so the next highlight recomputes it.
  void resetWordFastHighlightTiming();

  // Time conversions over the open file's video frame duration and timecode. Without an open file
  // (or without a usable frame duration) they give the failure values of the model's conversions.
  MediaTime convertFramesToCMTime(qint64 frame) const;
  qint64 convertFramesToMilliseconds(qint64 frame) const;
  qint64 convertMillisecondsToFrames(qint64 milliseconds) const;
  qint64 convertMillisecondsToTransitionFrames(qint64 milliseconds) const;
  qint64 convertFramesForHighFrameRate(qint64 frames) const;
  qint64 convertCMTimeToMilliseconds(const MediaTime& time) const;
  qint64 convertCMTimeToFrames(const MediaTime& time) const;
  qint64 convertCMTimeToFloorFrame(const MediaTime& time) const;
  qint64 pointsPerFrame() const;
  double convertCMTimeToPoints(const MediaTime& time) const;
  qint64 convertPointsToMilliseconds(double points) const;
  QString timecodeFromCMTime(const MediaTime& time) const;
  QString timeAsHMSTextFromCMTime(const MediaTime& time, bool useTimecode) const;
  // Language tests of the open file (false without one).
  bool languageIs(const QString& code) const;
  bool languageIsNot(const QString& code) const;
  bool languageNeedsCurrencySpace() const;
  QString nbspJoinedTokenForString(const QString& first, const QString& second) const;

 signals:
  void currentModeChanged(QBViewingMode mode);
  void refreshCaptionButtonsRequested();
  void refreshNavigationControlsRequested();
  void refreshWordAttributeButtonsRequested();
  void refreshEditingOptionsRequested();
  void updateSpeakerPopupsEnabledStateRequested();
  void transportControlsEnabledChanged(bool enabled);

 private:

  // Environment: set once at start-up; only the two text sizes change afterwards.
  QString appVersionString_{};
  LaunchRules::OSVersion versionOS_{};
  QString systemID_{};
  double textSizeDisplay_ = 14;
  double textSizeExport_ = 12;
  QBColor brandColor_{};
  QBColor defaultTextColor_{};
  QBColor dimmedTextColor_{};
  QBColor editingTextColor_{};
  QBColor strikethroughTextColor_{};
  QBColor overriddenWordTintColor_{};
  QStringList availableLanguagesCodes_{};
  QStringList availableLanguagesLabels_{};
  QStringList availableLanguagesNewSpeakerNames_{};
  QStringList availableLanguagesLyricsNames_{};
  StartWordTable startWords_{};
  StartWordTable startWordsStrong_{};
  StartWordTable startWordsUnitOpeners_{};
  std::vector<QBCaptionTemplatePtr> captionTemplatesBuiltIn_{};
  SpeakerColorPalette speakerColorPalette_{};
  QStringList exportFCPXKeywordTypeCodes_{};
  QStringList exportFCPXKeywordTypeLabels_{};

  // Cloud connection and root references.
  clouddb::Reference fbRef_{};
  clouddb::Reference filesMetadataRef_{};
  clouddb::Reference filesOpenMirrorMetadataRef_{};
  clouddb::Reference statsMetadataRef_{};
  clouddb::Reference statusMetadataRef_{};
  clouddb::Reference transcriptsMetadataRef_{};
  clouddb::Reference usersMetadataRef_{};
  clouddb::Reference usersOnlineMetadataRef_{};
  clouddb::Reference connectionMetadataRef_{};
  bool isConnected_ = false;
  qint64 externalServiceStatus_ = 0;
  clouddb::Reference currentUserOnlineRef_{};
  FileSet syncedTranscripts_{};

  // Signed-in account.
  AuthUserPtr currentUser_{};
  AuthListenerHandle authStateListenerHandle_{};
  bool hasCheckedAuthOnLaunch_ = false;
  bool providerSignInPending_ = false;
  QString closeAccountAppleWebState_{};
  bool hasLoggedSessionStats_ = false;
  qint64 userStatus_ = 0;
  QString userEmailAddress_{};
  QString userFirstName_{};
  QString userLastName_{};
  QMap<QString, QString> userCustomWords_{};
  std::vector<QBCaptionTemplatePtr> captionTemplatesUser_{};
  std::vector<QBOpenCaptionAreaPtr> captionAreasUser_{};
  std::vector<QBOpenCaptionTemplatePtr> openCaptionTemplatesUser_{};
  QString unverifiedAccountMessage_{};
  clouddb::Reference userStatusRef_{};
  clouddb::Reference userEmailAddressRef_{};
  clouddb::Reference userFirstNameRef_{};
  clouddb::Reference userLastNameRef_{};
  clouddb::Reference userCustomWordsRef_{};
  clouddb::Reference userCaptionTemplatesRef_{};
  clouddb::Reference userCaptionAreasRef_{};
  clouddb::Reference userOpenCaptionTemplatesRef_{};
  clouddb::Reference userFilesMetadataRef_{};

  // Files list.
  std::vector<QBFilePtr> files_{};
  qint64 userFilesStillToLoad_ = std::numeric_limits<qint64>::max();
  QSet<QString> pendingUserFilesAdded_{};
  QSet<QString> pendingUserFilesDeleted_{};
  QString pendingUserFilesDelayID_{};

  // Pending imports and the editor's dropped clips.
  std::vector<QBFilePendingPtr> filesPending_{};
  std::vector<QBFilePendingPtr> filesToProcess_{};
  QSet<QString> filesAwaitingCreation_{};
  std::optional<QList<QUrl>> droppedFilesBeforeLaunch_{};
  QStringList droppedFilesAwaitingProcessing_{};
  XmlDocumentPtr droppedXMLDoc_{};
  std::vector<XmlElementPtr> droppedClipsToImport_{};
  std::vector<XmlElementPtr> droppedClipsToExport_{};
  qint64 droppedClipsToExportRemaining_ = 0;
  std::vector<XmlElementPtr> droppedClipsToRelink_{};
  std::optional<std::vector<QBFilePtr>> filesToRelink_{};
  QSet<QString> droppedUsedResourcesIds_{};
  QHash<QString, QStringList> keywordCollections_{};
  std::vector<TimecodeReaderPtr> timecodeReaders_{};

  // The open file.
  QBFilePtr currentFile_{};
  std::optional<std::vector<QBWordPtr>> words_{};
  std::optional<WordSet> wordsDeleted_{};
  std::optional<SpeakerSet> speakers_{};
  std::optional<SpeakerSet> speakersDeleted_{};
  std::optional<std::vector<QBSpeakerRangePtr>> speakerRanges_{};
  std::optional<SpeakerRangeSet> speakerRangesDeleted_{};
  QSet<QString> speakerColorUsed_{};
  std::optional<std::vector<QBCaptionPagePtr>> captionPages_{};
  std::optional<std::vector<QBCaptionWordsOverridePtr>> captionWordsOverrides_{};
  QBCaptionStatsPtr captionStats_{};
  std::optional<std::vector<qint64>> shotChangeFrames_{};
  clouddb::Reference wordsMetadataRef_{};
  clouddb::Reference speakersMetadataRef_{};
  clouddb::Reference speakerRangesMetadataRef_{};
  clouddb::Reference captionPagesMetadataRef_{};
  qint64 wordsStillToLoad_ = 0;
  qint64 speakersStillToLoad_ = 0;
  qint64 speakerRangesStillToLoad_ = 0;
  qint64 waveformsStillToLoad_ = 0;
  QByteArray waveformCombinedData_{};
  float waveformCombinedMax_ = 0.0f;
  qint64 waveformCombinedSampleCount_ = 0;
  QHash<QString, double> rowHeights_{};
  bool loadFileDoTransitionInProgress_ = false;
  bool hasPreloadedRowsToLastMediaTime_ = false;
  qint64 lastMediaTimeSaved_ = -1;
  bool isSavingLocalDataBeforeQuitting_ = false;

  // Access to the open file.
  DatabaseHandle currentFileUsersOnlineHandle_ = 0;
  bool hasFullAccess_ = false;
  bool hasSetInitialFileAccess_ = false;
  bool otherSystemHeldFileAccess_ = false;
  bool isViewingOnly_ = false;

  // Playback.
  qint64 lastDisplayedVideoFrame_ = -1;
  MediaTime playbackStartTime_{};
  bool isScrubbingMedia_ = false;

  // Playhead and highlight.
  QBWordPtr currentWord_{};
  qint64 currentWordIndex_ = -1;
  qint64 currentWordStartTime_ = -1;
  qint64 currentWordEndTime_ = -1;
  qint64 nextWordStartTime_ = std::numeric_limits<qint64>::max();
  bool isAfterCurrentWord_ = false;
  bool isBeforeFirstWord_ = false;
  qint64 currentSpeakerRangeIndex_ = -1;
  bool autoScrollOnNextHighlightWord_ = false;
  qint64 relativePositionOfNextHighlightWord_ = -1;

  // Selection and pointer.
  QBWordPtr selectionWordStart_{};
  QBWordPtr selectionWordEnd_{};
  qint64 selectionExtensionDirection_ = 0;
  QBWordPtr selectionWordMouseDown_{};
  QBWordPtr selectionWordMouseUp_{};
  std::optional<QPointF> mouseDownPendingPoint_{};
  qint64 mouseDownPendingSpeakerRangeIndex_ = -1;

  // Word edit in progress.
  bool isEditing_ = false;
  QString editingText_{};
  QString editingTextOriginal_{};
  std::vector<QBWordPtr> wordsEditing_{};
  WordSet wordsEditingOriginalData_{};
  bool wordsEditingStartsWithNewParagraph_ = false;
  bool disallowLockTimingOnEditedWords_ = false;
  QString debugCharacterEditing_{};

  // Speaker-range operations in progress.
  QBSpeakerRangePtr pendingNewSpeakerRange_{};
  QBSpeakerRangePtr pendingNewTailSpeakerRange_{};
  QBSpeakerRangePtr pendingSpeakerMenuRange_{};
  bool pendingNewSpeakerRangesWereInserted_ = false;
  QBWordPtr pendingOriginalPreviousWord_{};
  QBWordPtr pendingOriginalCurrentWord_{};
  QBWordPtr pendingOriginalLastWord_{};
  QBWordPtr pendingOriginalNextWord_{};
  qint32 speakerRangeAddButtonState_ = 0;
  IndexSet deleteSpeakerRangeButtonsVisible_{};
  IndexSet deleteSpeakerRangeButtonsFadingIn_{};
  IndexSet deleteSpeakerRangeButtonsFadingOut_{};

  // Caption operations in progress (captionEditorPopoverOpen has its own setter below).
  QVariantMap captionVerticalOffsetSnapshot_{};
  QString captionVerticalOffsetPageUUID_{};
  std::optional<double> copiedCaptionVerticalOffset_{};
  bool openCaptionTemplatePreviewPending_ = false;
  QBOpenCaptionTemplatePtr openCaptionTemplateBeforePreview_{};
  QString pendingCaptionColorActionName_{};

  // Text metrics.
  double lineFragmentPadding_ = 0.0;
  double paragraphSpacingDisplay_ = 0.0;
  double lineHeightDisplay_ = 0.0;
  ParagraphStyle paragraphStyleDisplay_{};
  TextAttributes editingTextAttributes_{};
  double paragraphSpacingExport_ = 0.0;
  double lineHeightExport_ = 0.0;
  ParagraphStyle paragraphStyleExport_{};

  std::atomic<bool> isBlockingReturnEnterKeyPress_{false};
  QBViewingMode currentMode_ = QBViewingModeLogIn;
  bool captionEditorPopoverOpen_ = false;
};
