#include "engine/tween.h"

#include <gtest/gtest.h>

#include "engine/node.h"
#include "engine/scene.h"

namespace nz {
namespace {

class TweenTest : public ::testing::Test {
 protected:
  Scene scene{NZ_SOURCE_DIR "/assets"};
  Node* node = scene.Root()->CreateChild("Mover");
  void Frames(int n) {
    for (int i = 0; i < n; ++i) scene.Step();
  }
};

TEST_F(TweenTest, MoveReachesItsEndOnTheLastFrame) {
  Tween& t = tw::LocalMoveX(node, 100, 0.25f).SetEase(Ease::Linear);
  Frames(6);
  EXPECT_NEAR(node->LocalPosition().x, 40, 1e-3);
  Frames(8);
  EXPECT_FALSE(t.IsComplete());
  Frames(1);
  EXPECT_FLOAT_EQ(node->LocalPosition().x, 100);
  EXPECT_EQ(scene.Tweens().CountFor(node), 0);
}

}  // namespace
}  // namespace nz
