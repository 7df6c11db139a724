/*
 * Judges whether a chosen file may stand in for a media file and words the panel and sheets around
 * that judgement. It keeps no state and changes nothing: decide returns an outcome with the
 * indexes to relink, and sheetFor turns any outcome but Relink into a sheet. The checks run in
 * order and the first failure wins, so a file wrong in both length and tracks is reported for its
 * length.
 */
#include "intake/MediaRelink.h"

#include "model/QBMediaFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace mediarelink {

namespace {
// Free functions have no class to give `tr` a translation context, so it is named here.
QString tr(const char* text) { return QCoreApplication::translate("MediaRelink", text); }
}  // namespace

QString openPanelMessage(const QBMediaFilePtr& mediaFile) {
  if (!mediaFile) return {};
  const QString name = QFileInfo(mediaFile->filePath()).fileName();
  if (name.isEmpty()) return {};
  return (mediaFile->mediaOnline() ? tr("Relink the following media file:\n%1") : tr("Please locate the missing file:\n%1"))
      .arg(name);
}

// `toRelink` is filled before the track checks, so a TracksError can carry indexes too; they are
// meant for use only with Relink or AskToDeleteCaptions.
Decision decide(const OpenFile& file, int index, const QString& storedLayout, const Chosen& chosen) {
  Decision out;
  if (index < 0 || index >= file.mediaFiles.size() || !file.mediaFiles.at(index)) {
    out.outcome = Outcome::TracksError;
    return out;
  }
  const QBMediaFilePtr& pressed = file.mediaFiles.at(index);
  const MediaTime second = MediaTime::make(1000, 1000);
  // With a pressed file of 60 s, 59 s and 61 s pass and 61.001 s is a DurationError. A duration
  // that could not be read is invalid and ends here as well.
  if (!chosen.duration.isValid() ||
      MediaTime::compare(chosen.duration, MediaTime::subtract(pressed->duration(), second)) < 0 ||
      MediaTime::compare(chosen.duration, MediaTime::add(pressed->duration(), second)) > 0) {
    out.outcome = Outcome::DurationError;
    return out;
  }
  // Entries with the same stored path move together, so each has a say: if one of two such entries
  // has video, a sound-only file is refused even when the other one's button was pressed.
  bool videoKept = true;
  for (int i = 0; i < file.mediaFiles.size(); ++i) {
    const QBMediaFilePtr& media = file.mediaFiles.at(i);
    if (!media || media->filePath() != pressed->filePath()) continue;
    out.toRelink << i;
    if ((media->hasVideo() || media->showVideo()) && !chosen.hasVideo) videoKept = false;
  }
  out.layoutWasUnknown = storedLayout.isEmpty();
  if (!videoKept || (!storedLayout.isEmpty() && storedLayout != chosen.audioLayout)) {
    out.outcome = Outcome::TracksError;
    return out;
  }
  // An invalid frame duration on either side skips this check. Otherwise the values must be equal:
  // captions at 1001/24000 s against a file at 1/24 s lead to the question.
  if (file.hasCaptions && file.captionFrameDuration.isValid() && chosen.generatedFrameDuration.isValid() &&
      MediaTime::compare(chosen.generatedFrameDuration, file.captionFrameDuration) != 0) {
    // Deleting the captions would change the stored file: refused before asking where only viewing
    // is allowed.
    out.outcome = file.editable ? Outcome::AskToDeleteCaptions : Outcome::CaptionsCannotBeDeleted;
    return out;
  }
  out.outcome = Outcome::Relink;
  return out;
}

Sheet sheetFor(Outcome outcome) {
  const QString relinkError = QStringLiteral("File relinking error");
  switch (outcome) {
    case Outcome::DurationError:
      return {QStringLiteral("relinkDurationError"), true, relinkError,
              QStringLiteral("The duration of the chosen file does not match the duration of the original file."),
              {tr("OK")}};
    case Outcome::TracksError:
      return {QStringLiteral("relinkTracksError"), true, relinkError,
              QStringLiteral("The audio and video tracks of the chosen file does not match with the tracks found in "
                             "the original file."),
              {tr("OK")}};
    // The button order is binding: the controller deletes the captions only on index 1, so
    // "Cancel" must stay first.
    case Outcome::AskToDeleteCaptions:
      return {QStringLiteral("relinkDeleteCaptions"), false, tr("Delete captions and relink?"),
              tr("The chosen file has a different frame rate, so the saved captions would no longer match. They will "
                 "be deleted and can be recreated later."),
              {tr("Cancel"), tr("Delete Captions and Relink")}};
    case Outcome::CaptionsCannotBeDeleted:
      return {QStringLiteral("relinkCaptionsViewOnly"), true, relinkError,
              tr("The chosen file has a different frame rate, so the saved captions would have to be deleted, but "
                 "this file can only be viewed on this computer."),
              {tr("OK")}};
    case Outcome::Relink:
      break;
  }
  return {};
}

}  // namespace mediarelink
