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
class TimecodeReader;  // reads a media file's start timecode
using TimecodeReaderPtr = std::shared_ptr<TimecodeReader>;
