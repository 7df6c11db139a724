#pragma once

#include <QtGlobal>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

// Types the shared state refers to. Records are reference objects found by identity; the state
// holds them through shared pointers and never needs their definitions to store them.
class QBWord;
class QBSpeaker;
class QBSpeakerRange;
class QBCaptionPage;
class QBCaptionWordsOverride;
class QBCaptionStats;
class QBCaptionTemplate;
class QBFile;
class QBFilePending;
class QBOpenCaptionArea;
class QBOpenCaptionTemplate;

using QBWordPtr = std::shared_ptr<QBWord>;
using QBSpeakerPtr = std::shared_ptr<QBSpeaker>;
using QBSpeakerRangePtr = std::shared_ptr<QBSpeakerRange>;
using QBCaptionPagePtr = std::shared_ptr<QBCaptionPage>;
using QBCaptionWordsOverridePtr = std::shared_ptr<QBCaptionWordsOverride>;
using QBCaptionStatsPtr = std::shared_ptr<QBCaptionStats>;
using QBCaptionTemplatePtr = std::shared_ptr<QBCaptionTemplate>;
using QBFilePtr = std::shared_ptr<QBFile>;
using QBFilePendingPtr = std::shared_ptr<QBFilePending>;
using QBOpenCaptionAreaPtr = std::shared_ptr<QBOpenCaptionArea>;
using QBOpenCaptionTemplatePtr = std::shared_ptr<QBOpenCaptionTemplate>;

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
class DatabaseReference;
using DatabaseRef = std::shared_ptr<DatabaseReference>;
using DatabaseHandle = quint64;  // an observer registration
class AuthUser;
using AuthUserPtr = std::shared_ptr<AuthUser>;
using AuthListenerHandle = quint64;
namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi
using XmlDocumentPtr = std::shared_ptr<pugi::xml_document>;
using XmlElementPtr = std::shared_ptr<pugi::xml_node>;
class TimecodeReader;
using TimecodeReaderPtr = std::shared_ptr<TimecodeReader>;
