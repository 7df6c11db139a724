#pragma once

#include "model/QBModelFwd.h"

#include <QString>

#include <vector>

// The rules of the files list that do not depend on any object: what a search text matches, which
// files a filter shows, where a file joins the list, what the empty list says and which layout the
// files area takes. Everything here is a plain function of its arguments.
namespace filesList {

// File statuses as the service writes them.
inline constexpr qint64 kStatusUploaded = 10;
inline constexpr qint64 kStatusProcessing = 20;
inline constexpr qint64 kStatusTranscribed = 30;
inline constexpr qint64 kStatusVerified = 40;
inline constexpr qint64 kStatusExported = 50;
// The status filter's values besides a status: every file that is not deleted, and the deleted ones.
inline constexpr qint64 kFilterAll = 0;
inline constexpr qint64 kFilterDeleted = -1;
// A status pop-up's item that deletes the file.
inline constexpr qint64 kStatusItemDeleted = -1;

// How long a row takes to slide out of the list (or into it).
inline constexpr int kRowSlideMs = 200;
// Search texts shorter than this do not filter by name.
inline constexpr int kMinimumSearchLength = 2;
// Below this width of the window's tab view the files area takes its small layout.
inline constexpr double kLargeLayoutMinimumWidth = 1660.0;

// The text in the form both sides of a name search are compared in: canonical decomposition, the
// combining (non-spacing) marks dropped, then full case folding. "Café" and "CAFE" both give
// "cafe"; "Straße", "STRASSE" and "STRAẞE" all give "strasse".
QString foldedForSearch(const QString& text);
// Whether `name` contains `searchText`, ignoring case and diacritics.
bool nameContains(const QString& name, const QString& searchText);

// Whether a file is shown under the search text and the status filter.
bool fileMatches(const QBFile& file, const QString& searchText, qint64 searchStatus);
// Whether a file added to the user's list while the list is shown joins the shown list. The name
// search is not applied here.
bool addedFileJoinsShownList(const QBFile& file, qint64 searchStatus);

// The listed file with this uuid, or none.
QBFilePtr listedFileWithUUID(const std::vector<QBFilePtr>& files, const QString& uuid);

// Rows of files not yet transcribed cannot be selected or opened.
bool rowIsSelectable(const QBFile& file);
// A row's status pop-up can be used only for a transcribed file while the database is connected,
// so the status is never changed offline.
bool statusPopUpIsEnabled(const QBFile& file, bool isConnected);
// Files made from the user's own audio and video files (types 0 and 1) can be renamed, and so can a
// file whose record names no type (-1); types 2 and above keep the name they came with.
bool nameIsEditable(const QBFile& file);

// What the files view shows instead of (or over) its table.
struct Presentation {
  bool containerVisible = true;
  bool loadingMessageVisible = true;
  bool noFilesMessageVisible = false;
  QString noFilesMessage;
};
Presentation presentation(qint64 userFilesStillToLoad, int shownFileCount, const QString& searchText,
                          qint64 searchStatus);

// The name a rename keeps: an empty or whitespace-only text keeps the old name (and nothing is
// written); any other text is taken as typed.
struct RenameDecision {
  bool write = false;
  QString name;
};
RenameDecision renameDecision(const QString& oldName, const QString& typed);

// The files area's layout for the width of the window's tab view.
bool filesLayoutIsLarge(double tabViewWidth);

// The type column's tool tip: the first media file's path for files made from the user's own
// media, "<event> > <clip>" for the editor's other clips when both names are set, else nothing.
QString typeToolTip(const QBFile& file);

}  // namespace filesList
