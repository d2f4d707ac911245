// Managers found in the scene, duplicates, and the build's settings assets.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "ui/resource_setter.h"
#include "ui/settings_data.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

TEST(Singleton, TheSecondCopyOfAManagerRemovesItselfAndTheFirstIsTheInstance) {
  Scene scene(AssetsDir());
  // Opened before the load, so a message logged while the nodes are being created is caught as
  // well.
  LogCapture log;
  // Brace depth decides the JSON shape here: a list made up only of string-keyed pairs becomes an
  // object, and one more pair of braces around it makes an array. So "components" is an array
  // holding one object, {"type": "ModelManager"}.
  nlohmann::json doc = {{"nodes",
                         {{{"name", "First"}, {"components", {{{"type", "ModelManager"}}}}},
                          {{"name", "Second"}, {"components", {{{"type", "ModelManager"}}}}}}}};
  std::string err;
  ASSERT_TRUE(scene.LoadSceneJson(doc, "dup.json", nullptr, &err)) << err;
  auto* first = scene.Find("First")->GetComponent<ModelManager>();
  auto* second = scene.Find("Second")->GetComponent<ModelManager>();
  EXPECT_EQ(ModelManager::Instance(), first);
  EXPECT_TRUE(second->IsDuplicate());
  EXPECT_FALSE(second->Enabled());
  EXPECT_FALSE(first->IsDuplicate());
  EXPECT_TRUE(log.Contains("ModelManager is already in the scene"));
}

TEST(Singleton, AManagerAskedForBeforeItsCreationIsFoundInTheScene) {
  Scene scene(AssetsDir());
  Node* n = scene.Root()->CreateChild("Managers");
  // Switched off before the component is added, so the manager has not registered itself when
  // HeldInstance() is checked below.
  n->SetActive(false);
  auto* mm = n->AddComponent<ModelManager>();
  EXPECT_EQ(ModelManager::HeldInstance(), nullptr);
  LogCapture log;
  EXPECT_EQ(ModelManager::Instance(), nullptr);  // inactive ones are not taken
  EXPECT_TRUE(log.Contains("ModelManager をアタッチしているオブジェクトがシーンにありません"));
  n->SetActive(true);
  // No frame is stepped after the node is switched on; the manager has to be obtainable at once.
  EXPECT_EQ(ModelManager::Instance(), mm);
}

TEST(Singleton, AMissingManagerLogsOnEveryAskAndAGoneOneIsForgotten) {
  {
    // The inner block destroys the scene, and the manager with it, before the next asks. An
    // instance pointer that outlived it would dangle.
    Scene scene(AssetsDir());
    scene.Root()->CreateChild("M")->AddComponent<ModelManager>();
    ASSERT_NE(ModelManager::Instance(), nullptr);
  }
  LogCapture log;
  EXPECT_EQ(ModelManager::Instance(), nullptr);
  EXPECT_EQ(ModelManager::Instance(), nullptr);
  // Two asks, two lines: the message is not held back after its first time.
  EXPECT_EQ(log.Count("ModelManager をアタッチしているオブジェクトがシーンにありません"), 2u);
}

TEST(Settings, TheBuildsSettingsAssetsAreComplete) {
  Resources res(AssetsDir());
  LogCapture log;
  auto editor = EditorSettingData::Load(res);
  ASSERT_TRUE(editor.has_value());
  for (auto* s : {&editor->PRIVACY_POLICY, &editor->REMOTE_URL, &editor->SHARE_TEXT,
                  &editor->REVIEW_DEFAULT_TEXT, &editor->REVIEW_HINT_TEXT, &editor->PUSH_TEXT_48H,
                  &editor->PUSH_TEXT_168H, &editor->RECRUIT_URL})
    EXPECT_FALSE(s->empty());
  // rfind with position 0 can match only at the start, so 0 means the prefix is there; otherwise
  // it gives npos.
  EXPECT_EQ(editor->REMOTE_URL.rfind("file:", 0), 0u);  // the bundled story by default
  auto ads = AdvertisementData::Load(res);
  ASSERT_TRUE(ads.has_value());
  for (auto* a : {&ads->IOS, &ads->ANDROID}) {
    EXPECT_FALSE(a->MAX_INTERSTIAL.empty());
    EXPECT_FALSE(a->ADMOB_RECTANGLE_3.empty());
    EXPECT_FALSE(a->ADGENE_RECTANGLE.empty());
    EXPECT_FALSE(a->HOUSE.empty());
  }
  // Addresses are compared, so Current() has to return a reference to the ANDROID member itself,
  // not an equal copy.
  EXPECT_EQ(&ads->Current(), &ads->ANDROID);
  EXPECT_FALSE(log.Contains("###"));  // no field left unset
}

TEST(Settings, MissingOrMistypedAssetsFailTheirReaders) {
  Resources empty("/nonexistent-assets");
  LogCapture log;
  EXPECT_FALSE(EditorSettingData::Load(empty).has_value());
  EXPECT_FALSE(AdvertisementData::Load(empty).has_value());
  EXPECT_TRUE(log.Contains("EditorSettingData is missing"));
  // A value of the wrong type fails the whole read, whether a number stands for text or text for a
  // number.
  EXPECT_FALSE(EditorSettingData::FromJson({{"REMOTE_URL", 3}}).has_value());
  EXPECT_FALSE(EditorSettingData::FromJson({{"TARGET_DIRECTORY_NUMBER", "1"}}).has_value());
  EXPECT_FALSE(AdvertisementData::FromJson({{"IOS", nlohmann::json::object()}}).has_value());
  // An absent key is milder than a mistyped one: the read succeeds, keeps what was given and logs
  // the unset field.
  auto partial = EditorSettingData::FromJson({{"REMOTE_URL", "https://x/c.json"}});
  ASSERT_TRUE(partial.has_value());
  EXPECT_EQ(partial->REMOTE_URL, "https://x/c.json");
  EXPECT_TRUE(log.Contains("SHARE_TEXT is not set"));
}

TEST(Skin, DefaultPathsResolveTheirFileNames) {
  ResourceSetter r;
  EXPECT_EQ(r._top.Resolve("StartButton"), "Image/layer/top/btn_start.png");
  // Keys are matched as spelt in the table, "BntQuestion" included.
  EXPECT_EQ(r._play.Resolve("BntQuestion"), "Image/layer/play/btn_question.png");
  EXPECT_EQ(r._review.Resolve("BtnNotReview"), "Image/layer/review/btn_nothanks.png");
  EXPECT_EQ(r._qanda.Resolve("Bgcount"), "Image/layer/qa/qa_count.png");
  // An unknown key gives an empty string, not the bare folder path.
  EXPECT_EQ(r._top.Resolve("Nope"), "");
  // Overwrites a default entry, so the check after the reset proves that the table is restored.
  r._top.Files["Bg"] = "other.png";
  r.ResetDefaultPath();
  EXPECT_EQ(r.Find("_top")->Resolve("Bg"), "Image/layer/top/bg.png");
  EXPECT_EQ(r.Find("_nothing"), nullptr);
}

}  // namespace
}  // namespace nz::test
