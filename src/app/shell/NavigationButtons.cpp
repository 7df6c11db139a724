/*
 * Picks the look and shortcut of the navigation buttons for the current mode. Each table is built
 * once, on the first call, and handed out by reference, so callers must not expect a copy of their
 * own.
 */
#include "NavigationButtons.h"

#include "widgets/ToolTips.h"

namespace viewing {

const std::array<NavigationButtonLook, 4>& navigationButtons(bool captionsMode) {
  using namespace shortcut;
  // Within a table the modifier tells the larger step from the smaller. Here plain Up moves one
  // sentence and Option with Up moves one speaker range; 0 means no modifier.
  static const std::array<NavigationButtonLook, 4> transcript = {{
      {"navigationButton1", "previous_range_off", "previous_range_on", "Previous speaker range", kOption, kUpArrow},
      {"navigationButton2", "previous_sentence_off", "previous_sentence_on", "Previous sentence", 0, kUpArrow},
      {"navigationButton8", "next_sentence_off", "next_sentence_on", "Next sentence", 0, kDownArrow},
      {"navigationButton9", "next_range_off", "next_range_on", "Next speaker range", kOption, kDownArrow},
  }};
  static const std::array<NavigationButtonLook, 4> captions = {{
      {"navigationButton1", "previous_caption_page_off", "previous_caption_page_on", "Previous caption", kCommand,
       kLeftArrow},
      {"navigationButton2", "previous_caption-line_off", "previous_caption-line_on", "Previous line", kOption,
       kLeftArrow},
      {"navigationButton8", "next_caption_line_off", "next_caption_line_on", "Next line", kOption, kRightArrow},
      {"navigationButton9", "next_caption_page_off", "next_caption_page_on", "Next caption", kCommand, kRightArrow},
  }};
  // Every mode other than captions gets the transcript table.
  return captionsMode ? captions : transcript;
}

}  // namespace viewing
