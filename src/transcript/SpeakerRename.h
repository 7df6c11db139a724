#pragma once

#include "state/StateTypes.h"

#include <QString>
#include <QStringList>

// Whether a speaker may take a new name. Pure: the caller shows the alert and writes.
namespace speakerrename {

enum class RenameCheck {
  Unchanged,  // the name is the speaker's own, character for character: nothing happens
  Reserved,   // the built-in Lyrics speaker's name in one of the languages, in any case
  Duplicate,  // another live speaker (Lyrics included) has exactly this name
  Allowed,
};

// `lyricsNames` is the Lyrics speaker's name in every language. The reserved test, on the name
// trimmed of white space and line ends and ignoring case, comes before the duplicate test, which
// is case-sensitive: while one speaker is called Anna, another may be called anna.
RenameCheck checkRename(const QBSpeakerPtr& speaker, const QString& newName, const SpeakerSet& liveSpeakers,
                        const QStringList& lyricsNames);

// A name field's text trimmed of spaces and tabs at both ends (line ends stay, as typed).
QString trimmedNameEdit(const QString& text);

// The colour names of the colour popover's nine swatches, by the swatch's tag (0 to 8); an empty
// name outside.
QString colorNameForSwatchTag(int tag);
constexpr int kSwatchCount = 9;

}  // namespace speakerrename
