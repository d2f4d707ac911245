// Opening the window: the font is looked up while the display starts, and what cannot be had is
// told the same way as when the two were done one after the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {
namespace {

TEST(Startup, AWindowThatCannotBeHadSaysWhyFontFirst) {
  struct Case {
    const char* what;
    const char* driver;  // SDL's video driver
    const char* font;    // "" finds the system's Japanese font
    const char* said;    // the start of the error, "" when the window opens
  } cases[] = {
      {"both there", "dummy", "", ""},
      {"no such font", "dummy", "/no/such/font.ttc", "font file not found: /no/such/font.ttc"},
      {"no display", "no-such-display", "", "cannot open a window (no display?)"},
      {"neither", "no-such-display", "/no/such/font.ttc", "font file not found"},
  };
  const char* was = std::getenv("SDL_VIDEODRIVER");
  std::string saved = was ? was : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("SDL_VIDEODRIVER", c.driver, 1);
    GraphicsOptions o;
    o.window = true;
    o.renderer = "software";
    o.fontFile = c.font;
    std::string err;
    auto gfx = Graphics::Create(o, &err);
    if (!*c.said) {
      ASSERT_TRUE(gfx) << err;
      EXPECT_FALSE(gfx->FontFile().empty());
      continue;
    }
    EXPECT_FALSE(gfx);
    EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
  }
  if (was)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace nz::sdl
