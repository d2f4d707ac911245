// The text font with fallback faces, as the browser build uses it: the page ships the face cut
// down to the common characters and adds the pieces holding a story's rarer ones.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sdl/font.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {
namespace {

namespace fs = std::filesystem;

TEST(FontFallback, ACharacterTheFontLacksIsDrawnFromTheFallbackTheRestFromTheFont) {
  std::string full = FindJapaneseFont();
  if (full.empty()) GTEST_SKIP() << "no Japanese font";
  if (std::system("command -v pyftsubset >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pyftsubset";
  fs::path dir = fs::temp_directory_path() / ("nz-font-fallback-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string cut = (dir / "cut.otf").string();
  std::string cmd = "pyftsubset '" + full + "' --font-number=0 --text=abc --output-file='" + cut +
                    "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(TTF_Init(), 0);
  {
    FontSet fonts;
    std::string err;
    ASSERT_TRUE(fonts.Open(cut, &err)) << err;
    const char32_t kana = U'あ';
    TTF_Font* without = fonts.Get(32, false, 0, kana);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(TTF_GlyphIsProvided32(without, kana));

    EXPECT_FALSE(fonts.AddFallback((dir / "missing.otf").string(), &err));
    EXPECT_NE(err.find("missing.otf"), std::string::npos) << err;

    ASSERT_TRUE(fonts.AddFallback(full, &err)) << err;
    TTF_Font* with = fonts.Get(32, false, 0, kana);
    ASSERT_NE(with, nullptr);
    EXPECT_TRUE(TTF_GlyphIsProvided32(with, kana));
    // What the cut face has still comes from it.
    EXPECT_EQ(fonts.Get(32, false, 0, U'a'), fonts.Get(32, false));
    EXPECT_NE(with, fonts.Get(32, false));
    // Measured at the fallback's size: a full-width kana is about one em.
    float adv = fonts.Advance(32, false, U'い');
    EXPECT_GT(adv, 28.f);
    EXPECT_LT(adv, 36.f);
    // Bold from a fallback is the face emboldened; plain again is plain.
    EXPECT_TRUE(TTF_GetFontStyle(fonts.Get(32, true, 0, kana)) & TTF_STYLE_BOLD);
    EXPECT_FALSE(TTF_GetFontStyle(fonts.Get(32, false, 0, kana)) & TTF_STYLE_BOLD);
  }
  TTF_Quit();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nz::sdl
