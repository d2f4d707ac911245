// One table of ease names: every curve answers to its name, and the opening's settings and a
// story effect's read the same names ("OutBack" in both).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/easing.h"
#include "menus/opening_layer.h"
#include "story/effects.h"

namespace nz::test {
namespace {

TEST(EaseNames, EveryCurveAnswersToItsNameInTheOpeningAndTheStory) {
  for (int i = 0; i <= static_cast<int>(Ease::InOutFlash); ++i) {
    const Ease ease = static_cast<Ease>(i);
    const std::string name(EaseName(ease));
    ASSERT_FALSE(name.empty()) << i;
    EXPECT_EQ(EaseByName(name), ease) << name;
    Ease opening = ease == Ease::Linear ? Ease::OutQuad : Ease::Linear;
    EXPECT_TRUE(ParseEase(name, opening)) << name;
    EXPECT_EQ(opening, ease) << name;
    EXPECT_EQ(ParseEase(nlohmann::json(name), Ease::OutQuad == ease ? Ease::Linear : Ease::OutQuad),
              ease)
        << name;
  }
}

TEST(EaseNames, AnUnknownNameChangesNothing) {
  for (const char* name : {"outBack", "OutBack ", "", "Back"}) {
    EXPECT_FALSE(EaseByName(name).has_value()) << name;
    Ease opening = Ease::InCubic;
    EXPECT_FALSE(ParseEase(std::string(name), opening)) << name;
    EXPECT_EQ(opening, Ease::InCubic) << name;
    EXPECT_EQ(ParseEase(nlohmann::json(name), Ease::InCubic), Ease::InCubic) << name;
  }
}

}  // namespace
}  // namespace nz::test
