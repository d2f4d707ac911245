#pragma once
// Sharing a recommendation of the game: the text and the store link go to the platform's share
// sheet (a phone's sheet; on a desktop the clipboard, with a notice on screen).
#include <optional>
#include <string>

#include "engine/component.h"
#include "ui/singleton.h"

namespace nz {

class ShareManager : public SingletonComponent<ShareManager> {
  NZ_COMPONENT(ShareManager)
 public:
  // The sheet opens a second after the press, once the press feedback has played out.
  static constexpr float kShareDelay = 1.f;
  static constexpr const char* kDefaultShareText =
      "謎解きノベル「ナゾトキ」で名推理に挑戦しよう！ https://nazotoki.example.com/s";

  // Scene setting "defaultText": what is shared when the caller has no message.
  void LoadSettings(const nlohmann::json& s) override;
  // Shares message (the default text when there is none) with the store link, a second later.
  // A sheet that fails is tried once more, then with the text alone; then the share is given up.
  // The link and the text keep the link opener's rules (UrlRefusal, TextRefusal): a link refused
  // is left out, a text refused is replaced by the default text; each logged escaped and short.
  void Share(std::optional<std::string> message);
  const std::string& DefaultText() const { return _defaultText; }

 private:
  void ShareNow(const std::string& text, const std::string& link);
  std::string _defaultText = kDefaultShareText;
};

}  // namespace nz
