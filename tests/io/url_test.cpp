// Links handed to the system browser: which are refused, and how a refused one is logged.
#include <gtest/gtest.h>

#include "../common/test_env.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"

namespace nz::test {
namespace {

TEST(Urls, WhatTheOpenerTakes) {
  struct {
    std::string url;
    bool opens;
  } cases[] = {
      {"https://example.com/review?id=1&lang=ja", true},
      {"HTTP://EXAMPLE.COM/", true},
      {"https://example.com/\xE8\xAC\x8E", true},  // a word of the story in the path
      {"mailto:support@example.com", true},
      {"mailto:support@example.com?subject=%E8%AC%8E&body=hello%0D%0Aworld", true},
      {"MAILTO:a@example.com?Subject=x&BODY=y", true},
      {"mailto:a@example.com?", true},
      {"https://example.com/" + std::string(kMaxOpenableUrlBytes - 20, 'a'), true},  // at the cap
      {"https://example.com/" + std::string(kMaxOpenableUrlBytes - 19, 'a'), false},
      {"https://example.com/" + std::string(2 << 20, 'a'), false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"intent://scan/#Intent;scheme=zxing;end", false},
      {"", false},
      {"https://example.com/\n", false},
      {std::string("https://example.com/\0x", 22), false},
      {"https://example.com/\x7F", false},
      {"https://example.com/\xC2\x85", false},      // U+0085, next line
      {"https://example.com/\xE2\x80\xA8", false},  // U+2028, line separator
      {"https://example.com/\xE2\x80\xA9", false},  // U+2029
      {"https://evil.example/\xE2\x80\xAEgpj.exe", false},  // U+202E, right-to-left override
      {"https://example.com/\xE2\x80\xAA", false},  // U+202A
      {"https://example.com/\xE2\x81\xA6", false},  // U+2066, isolate
      {"https://example.com/\xE2\x80\x8F", false},  // U+200F, right-to-left mark
      {"https://example.com/\xD8\x9C", false},      // U+061C
      // Characters drawn as nothing, which hide what a link really says.
      {"https://exa\xE2\x80\x8Bmple.com/", false},      // U+200B, zero-width space
      {"https://exa\xC2\xADmple.com/", false},          // U+00AD, soft hyphen
      {"https://example.com/\xEF\xBB\xBF", false},      // U+FEFF
      {"https://example.com/\xE2\x81\xAA", false},      // U+206A
      {"https://example.com/\xF3\xA0\x81\x81", false},  // U+E0041, tag letter A
      {"https://example.com/\xE1\x85\x9F", false},      // U+115F, Hangul filler
      {"https://example.com/\xE3\x85\xA4", false},      // U+3164, Hangul filler
      {"https://example.com/a\xEF\xB8\x8F", false},     // U+FE0F, variation selector
      {"https://example.com/\xE2\x80\x8D", false},      // U+200D, zero-width joiner
      {"https://example.com/\xE2\x81\xA0", false},      // U+2060, word joiner
      {"https://example.com/\xE3\x80\x80", true},       // U+3000, a space one can see
      {"https://example.com/\xFF", false},          // not UTF-8
      {"https://example.com/\xC0\xAF", false},      // overlong
      {"mailto:a@example.com?attach=/etc/passwd", false},
      {"mailto:a@example.com?subject=x&attachment=%2Fhome", false},
      {"mailto:a@example.com?%61ttach=x", false},  // the same name, percent-written
      {"mailto:a@example.com?bcc=b@example.com", false},
      {"mailto:a@example.com?cc=b@example.com&subject=x", false},
      {"mailto:a@example.com?body=x&&to=c@example.com", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOpenableUrl(c.url), c.opens) << UrlForLog(c.url);
    EXPECT_EQ(UrlRefusal(c.url) == nullptr, c.opens) << UrlForLog(c.url);
  }
}

TEST(Urls, TextBesideALinkKeepsTheSameCharacterRules) {
  struct {
    std::string text;
    const char* why;  // nullptr: taken
  } cases[] = {
      {"謎解きノベルで名推理に挑戦しよう！", nullptr},
      {"一行目\n二行目 https://example.com/s", nullptr},
      {"\x1B]0;owned\x07", "holds a control or direction character"},
      {"a\rb", "holds a control or direction character"},
      {"\xE2\x80\xAEtxt.exe", "holds a control or direction character"},
      {"zero\xE2\x80\x8Bwidth", "holds an invisible character"},
      {"\xF3\xA0\x81\x81", "holds an invisible character"},
      {"\xFF", "not UTF-8"},
      {std::string(kMaxOpenableUrlBytes + 1, 'a'), "longer than the opener takes"},
  };
  for (const auto& c : cases) {
    const char* why = TextRefusal(c.text);
    EXPECT_STREQ(why, c.why) << UrlForLog(c.text);
  }
  EXPECT_STREQ(TextRefusal("a\nb", false), "holds a control or direction character");
  EXPECT_STREQ(UrlRefusal("https://example.com/\n"), "holds a control or direction character");
}

TEST(Urls, ARefusedLinkIsLoggedShortAndPrintable) {
  Scene scene(AssetsDir());
  headless::Services services(scene);
  LogCapture log;
  // This link breaks two rules, the length and the direction override. 21 + 3 + 204800 bytes make
  // 204824, and the log is expected to give the length as the reason.
  std::string huge = "https://evil.example/\xE2\x80\xAE" + std::string(200 << 10, 'a');
  EXPECT_FALSE(services.OpenURL(huge));
  EXPECT_FALSE(services.OpenURL("javascript:\x01x"));
  // Each refusal writes exactly one line, so the indexes below match the order of the calls.
  ASSERT_EQ(log.Lines().size(), 2u);
  const std::string first = log.Lines()[0];
  EXPECT_LT(first.size(), 300u) << "a 200 KiB link is not written whole";
  EXPECT_EQ(first.rfind("refused to open URL https://evil.example/\\u202Eaaa", 0), 0u) << first;
  // The size in the message is that of the whole link, not of the shortened part that is printed.
  EXPECT_NE(first.find("... (" + std::to_string(huge.size()) + " bytes): longer than"),
            std::string::npos)
      << first;
  // The scheme would be refused as well, but the control character is the reason reported.
  EXPECT_EQ(log.Lines()[1],
            "refused to open URL javascript:\\u0001x: holds a control or direction character");
  // The trace gets no "url" event for a link that was refused.
  EXPECT_EQ(scene.GetTrace().Events("url").size(), 0u);
}

}  // namespace
}  // namespace nz::test
