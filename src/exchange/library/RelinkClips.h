#pragma once

#include "model/QBModelFwd.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Pairing "QB Processing" clips the drop could not match with transcribed multicam, synchronized
// and compound files, by hand: one row per file, each with a choice among the unmatched clips.
namespace relinkclips {

inline constexpr int kNotSet = -1;

// What the sheet shows: the files' names (rows) and the clips' names (the choices of every row).
struct Request {
  QStringList fileNames;
  QStringList clipNames;
};

// The choice of each row: a clip index, or kNotSet.
class Pairing {
 public:
  explicit Pairing(int rows) : choices_(static_cast<size_t>(rows), kNotSet) {}
  int rows() const { return static_cast<int>(choices_.size()); }
  int choice(int row) const { return choices_.at(static_cast<size_t>(row)); }
  // Chooses `clip` for `row`; any other row that had the same clip goes back to kNotSet, so a clip
  // is paired with one file at most. Returns the rows set back.
  std::vector<int> choose(int row, int clip);
  const std::vector<int>& choices() const { return choices_; }

 private:
  std::vector<int> choices_;
};

}  // namespace relinkclips
