#pragma once

#include <array>
#include <cstdint>

// The four navigation buttons of the transcript toolbar, whose looks and shortcuts follow the
// viewing mode.
namespace viewing {

// One navigation button's look in a mode.
struct NavigationButtonLook {
  const char* outlet;
  const char* image;
  const char* alternateImage;
  const char* toolTip;  // untranslated source text
  std::uint64_t modifiers;
  char16_t key;
};
// The four navigation buttons (1, 2, 8, 9) in captions mode or in any other mode.
const std::array<NavigationButtonLook, 4>& navigationButtons(bool captionsMode);

}  // namespace viewing
