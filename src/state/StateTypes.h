#pragma once

#include "model/QBModelFwd.h"

#include <QtGlobal>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

// Types the shared state refers to beyond the model's own. Records are reference objects found by
// identity; the state holds them through shared pointers and never needs their definitions to
// store them.
class QBCaptionStats;  // reading-speed statistics of the open file's pages (src/captions)
using QBCaptionStatsPtr = std::shared_ptr<QBCaptionStats>;

// An ordered run of words (the selection, the words of an edit), in start order.
using WordList = std::vector<QBWordPtr>;

// Unordered collections of records (membership by identity).
using WordSet = std::unordered_set<QBWordPtr>;
using SpeakerSet = std::unordered_set<QBSpeakerPtr>;
using SpeakerRangeSet = std::unordered_set<QBSpeakerRangePtr>;
using FileSet = std::unordered_set<QBFilePtr>;
// Ascending indexes (of speaker ranges).
using IndexSet = std::set<qint64>;

// Handles of other layers' objects, stored and passed back to the layer that made them.
using DatabaseHandle = quint64;  // an observer registration
namespace auth {
class AuthUser;  // the signed-in user of the authentication client
}
using AuthUserPtr = std::shared_ptr<const auth::AuthUser>;
using AuthListenerHandle = quint64;
class XmlDocument;  // an editor document dropped on the application
using XmlDocumentPtr = std::shared_ptr<XmlDocument>;
class AVTimecodeReader;  // reads the start timecode of a media file's timecode track
using TimecodeReaderPtr = std::shared_ptr<AVTimecodeReader>;

// Objects the application delegate, the window and the subsystems make and own. The state names
// them so that every part of the application reaches them the same way, but holds them only as
// non-owning pointers of forward-declared classes (the owner clears a pointer before the object
// goes), so nothing here depends on the widgets' definitions. A class that is not built yet is
// declared here all the same; its pointer stays null until it is.
class QAbstractButton;
class QAbstractTextDocumentLayout;
class QLabel;
class QTextDocument;
class QTextFrame;
class QThreadPool;
class QTimer;
class QWidget;
class QBDisplayLink;          // the per-refresh callback of playback (the display link)
class LayoutConstraint;       // a position or size rule of a view, made by the window
class MediaPlayer;
class NSPopover;              // a popover of the window
class PlayerItemVideoOutput;  // the frame output of a player item
class QBAccountPopoverViewController;
class QBAudioConfigurationViewController;
class QBAuthViewController;
class QBCaptionStatsViewController;
class QBCaptionsManager;
class QBCustomWordsViewController;
class QBEditingViewController;
class QBFileProcessor;
class QBFilesPendingViewController;
class QBFilesViewController;
class QBOpenCaptionStyleControls;
class QBOpenCaptionVideoExporter;
class QBOverrideWordsControls;
class QBPrintingView;
class QBRelinkComplexClipsWC;
class QBScrollAnimation;
class QBScrollViewTranscript;
class QBSearchViewController;
class QBShotChangeDetector;
class QBSpeakerRangeControls;
class QBSpeakersViewController;
class QBTextView;
class QBTimeline;
class QBTimelineManager;
class QBTimelinePlayhead;
class QBVideoThumbnailManager;
class QBWaveformManager;
class UndoManager;
class Updater;
class VideoSurfaceWidget;          // the view a player's picture is drawn in (its layer)
class WebAuthenticationSession;    // a running web sign-in session
