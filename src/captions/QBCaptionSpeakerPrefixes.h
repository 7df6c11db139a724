#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <functional>
#include <vector>

// Speaker-name prefixes: the text the file's caption speaker mode puts before the first line of
// the first page of each speaker range. The captions manager answers its operations of the same
// names with these, passing the open file's state.
namespace QBCaptionSpeakerPrefixes {

// The prefix of a name in a mode: "none" "", "hyphenNoSpace" "-", "hyphen" "- ", "name" "Name: ",
// "nameUpper" "NAME: ", "bracketsName" "[Name] ", "bracketsNameUpper" "[NAME] ",
// "arrowsNameUpper" ">> NAME: ". An empty or unknown mode, or an empty name, gives "".
QString formattedSpeakerPrefixForName(const QString& name, const QString& mode);

// The prefix of a range: "" for a null range or one hidden in captions (itself or its speaker);
// a lyrics range gets "" in closed captions and the lyrics note and a space in open captions
// unless the mode is empty or "none".
QString formattedSpeakerPrefixForRange(const QBSpeakerRangePtr& range, const QString& mode, bool captionTypeOpen,
                                       const QString& lyricsNote);

// Some range's prefix length differs between the two modes.
bool speakerPrefixLengthChangesFromMode(const std::vector<QBSpeakerRangePtr>& ranges, const QString& fromMode,
                                        const QString& toMode, bool captionTypeOpen, const QString& lyricsNote);

// Puts the right prefix on the first line of every page, walking the pages in order: a page that
// begins another range than the page before carries that range's prefix, every other page "".
// In the mode "none" (or no mode) every first line gets "", so no page keeps a prefix of an
// earlier mode.
void applySpeakerNamesToCaptionPages(const std::vector<QBCaptionPagePtr>& pages, const QString& mode,
                                     const std::function<QBSpeakerRangePtr(int64_t)>& speakerRangeAtTime,
                                     bool captionTypeOpen, const QString& lyricsNote);

}  // namespace QBCaptionSpeakerPrefixes
