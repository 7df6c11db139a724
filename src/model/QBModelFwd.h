#pragma once

// Forward declarations of the shared records and of the objects of other layers that the
// records hold only as opaque handles.

#include <QtGlobal>

#include <limits>
#include <memory>

// Records of the model.
class QBWord;
class QBSpeaker;
class QBSpeakerRange;
class QBCaptionPage;
class QBCaptionLine;
class QBCaptionWordsOverride;
class QBCaptionContext;
class QBFile;
class QBMediaFile;
class QBAudioTrack;
class QBAudioChannel;
class QBFilePending;
class QBCaptionSettings;
class QBCaptionTemplate;
class QBOpenCaptionArea;

// Records owned by subsystems above the model; the model only points at them.
class QBOpenCaptionTemplate;    // open-caption style template (src/opencaptions)
class QBOpenCaptionPageTiming;  // open-caption animation phases of a page (src/captions)
class QBAudioTapMixer;          // per-track channel mixer used in playback (src/playback)
class QBRowText;                // styled row text of a speaker range (src/transcript)

// Platform objects, held as opaque handles.
class DatabaseReference;  // a reference to a node of the JSON-tree database (src/platform/clouddb)
class MediaAsset;         // a media asset or a composition of several (src/platform/media)
class MediaComposition;   // an editable composition of tracks (src/platform/media)
class AssetTrack;         // one track of a media asset (src/platform/media)
class AudioMix;           // the input parameters applied to an asset's audio (src/platform/media)
class XmlElement;         // an element of an imported editor document
QT_FORWARD_DECLARE_CLASS(QImage)  // thumbnails; built and drawn by layers that link QtGui

using QBWordPtr = std::shared_ptr<QBWord>;
using QBSpeakerPtr = std::shared_ptr<QBSpeaker>;
using QBSpeakerRangePtr = std::shared_ptr<QBSpeakerRange>;
using QBCaptionPagePtr = std::shared_ptr<QBCaptionPage>;
using QBCaptionLinePtr = std::shared_ptr<QBCaptionLine>;
using QBCaptionWordsOverridePtr = std::shared_ptr<QBCaptionWordsOverride>;
using QBCaptionContextPtr = std::shared_ptr<QBCaptionContext>;
using QBFilePtr = std::shared_ptr<QBFile>;
using QBMediaFilePtr = std::shared_ptr<QBMediaFile>;
using QBAudioTrackPtr = std::shared_ptr<QBAudioTrack>;
using QBAudioChannelPtr = std::shared_ptr<QBAudioChannel>;
using QBFilePendingPtr = std::shared_ptr<QBFilePending>;
using QBCaptionSettingsPtr = std::shared_ptr<QBCaptionSettings>;
using QBCaptionTemplatePtr = std::shared_ptr<QBCaptionTemplate>;
using QBOpenCaptionAreaPtr = std::shared_ptr<QBOpenCaptionArea>;
using QBOpenCaptionTemplatePtr = std::shared_ptr<QBOpenCaptionTemplate>;
using QBOpenCaptionPageTimingPtr = std::shared_ptr<QBOpenCaptionPageTiming>;
using QBAudioTapMixerPtr = std::shared_ptr<QBAudioTapMixer>;
using QBRowTextPtr = std::shared_ptr<QBRowText>;

using DatabaseReferencePtr = std::shared_ptr<DatabaseReference>;
using MediaAssetPtr = std::shared_ptr<MediaAsset>;
using MediaCompositionPtr = std::shared_ptr<MediaComposition>;
using AssetTrackPtr = std::shared_ptr<AssetTrack>;
using AudioMixPtr = std::shared_ptr<AudioMix>;
using XmlElementPtr = std::shared_ptr<XmlElement>;
using ImagePtr = std::shared_ptr<QImage>;

// The failure value of the integer conversions and of searches that find nothing: the largest
// signed 64-bit number.
inline constexpr qint64 QBIntegerMax = std::numeric_limits<qint64>::max();
inline constexpr qint64 QBNotFound = QBIntegerMax;
