// Before main, and so before the application object and fontconfig start: the layout tests see
// only the font folders of fonts.conf.
#include <cstdlib>

namespace {

const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", NIVORA_TEST_FONTS_CONF, 1);
  return true;
}();

}  // namespace
