#pragma once

#include "model/MediaTime.h"
#include "model/QBModelFwd.h"

// What the file library needs of the application's player: whether it has an item, the item's
// asset and the play time. The playback subsystem's player answers it; tests give their own.
class PlayerPosition {
 public:
  virtual ~PlayerPosition() = default;
  virtual bool hasCurrentItem() const = 0;
  virtual MediaAssetPtr currentItemAsset() const = 0;
  virtual MediaTime currentTime() const = 0;
};
