#pragma once

#include <QString>

// The names of the user defaults the application registers, reads or stores. Spelled once here so
// that a typo is a compile error rather than a silently unread setting.
namespace DefaultsKeys {

inline constexpr const char* AppleHighlightColor = "AppleHighlightColor";
inline constexpr const char* NSInitialToolTipDelay = "NSInitialToolTipDelay";
inline constexpr const char* QBAutoPlayAfterEditing = "QBAutoPlayAfterEditing";
inline constexpr const char* QBAutoPreviewAfterAnimationChange = "QBAutoPreviewAfterAnimationChange";
inline constexpr const char* QBBetaLegacyFilesMigrationComplete = "QBBetaLegacyFilesMigrationComplete";
inline constexpr const char* QBCaptionsDefaultType = "QBCaptionsDefaultType";
inline constexpr const char* QBCaptionsDefaultOpenTemplateUUID = "QBCaptionsDefaultOpenTemplateUUID";
inline constexpr const char* QBCaptionsInitialTemplateUUID = "QBCaptionsInitialTemplateUUID";
inline constexpr const char* QBCaptionsLyricsFormat = "QBCaptionsLyricsFormat";
inline constexpr const char* QBCaptionsSpeakerMode = "QBCaptionsSpeakerMode";
inline constexpr const char* QBCustomWordsAddAccount = "QBCustomWordsAddAccount";
inline constexpr const char* QBCustomWordsAddFile = "QBCustomWordsAddFile";
inline constexpr const char* QBCustomWordsViewAccount = "QBCustomWordsViewAccount";
inline constexpr const char* QBCustomWordsViewFile = "QBCustomWordsViewFile";
inline constexpr const char* QBDefaultDiarization = "QBDefaultDiarization";
inline constexpr const char* QBDefaultLanguage = "QBDefaultLanguage";
inline constexpr const char* QBDefaultViewingMode = "QBDefaultViewingMode";
inline constexpr const char* QBExportAvidDSTimecode = "QBExportAvidDSTimecode";
inline constexpr const char* QBExportFCPXFavoriteRangesOnly = "QBExportFCPXFavoriteRangesOnly";
inline constexpr const char* QBExportFCPXKeywordType = "QBExportFCPXKeywordType";
inline constexpr const char* QBExportiTunesTimedTextTimecode = "QBExportiTunesTimedTextTimecode";
inline constexpr const char* QBExportPDFAndPrintWords = "QBExportPDFAndPrintWords";
inline constexpr const char* QBExportPlainTextTimestamps = "QBExportPlainTextTimestamps";
inline constexpr const char* QBExportPlainTextWords = "QBExportPlainTextWords";
inline constexpr const char* QBExportSubRipTimestampSource = "QBExportSubRipTimestampSource";
inline constexpr const char* QBExportSubRipIncludeStyling = "QBExportSubRipIncludeStyling";
inline constexpr const char* QBLastRatingReviewRequest = "QBLastRatingReviewRequest";
inline constexpr const char* QBPlaybackRate = "QBPlaybackRate";
inline constexpr const char* QBRememberMe = "QBRememberMe";
inline constexpr const char* QBRemoveProfanities = "QBRemoveProfanities";
inline constexpr const char* QBRightPanelTabViewV4 = "QBRightPanelTabViewV4";
inline constexpr const char* QBShowEditingControls = "QBShowEditingControls";
inline constexpr const char* QBShowMissingMediaWarning = "QBShowMissingMediaWarning";
inline constexpr const char* QBShowNavigationControls = "QBShowNavigationControls";
inline constexpr const char* QBTextSizeDisplay = "QBTextSizeDisplay";
inline constexpr const char* QBTextSizeExport = "QBTextSizeExport";

// Read and removed by the migration at start-up; never registered.
inline constexpr const char* QBDefaultIdentifySpeakers = "QBDefaultIdentifySpeakers";

// Stored (not registered) at launch and at quit.
inline constexpr const char* NSTableViewCanEstimateRowHeights = "NSTableViewCanEstimateRowHeights";
inline constexpr const char* NSApplicationCrashOnExceptions = "NSApplicationCrashOnExceptions";
inline constexpr const char* QBMainWindowFrame = "QBMainWindowFrame";

// Read by the caption engine at start-up.
inline constexpr const char* QBCaptionLayoutTrace = "QBCaptionLayoutTrace";
inline constexpr const char* QBCaptionLayoutSweep = "QBCaptionLayoutSweep";

}  // namespace DefaultsKeys

// The value registered at start-up for the user default that names the default open-caption
// template (a built-in's or a saved template's uuid): Social Bro.
inline const QString QBCaptionsDefaultOpenTemplateUUIDRegisteredValue = QStringLiteral("open-social-bro");
