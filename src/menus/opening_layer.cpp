/*
 * Plays one of two prologues, chosen by _isOpening, or neither. The startup one is a timed
 * sequence that fades, flips through pictures with captions and then destroys its node, unless a
 * tap ends it sooner. The other types out a text over the dialog dimmer and hands over to
 * PlayLayer when its button is tapped. Start gathers the nodes both rely on before launching
 * either, and setCompleted is shared by the typing routine and the button to agree on when the
 * text is whole.
 */
#include "menus/opening_layer.h"

#include <cmath>
#include <utility>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "menus/top_layer.h"
#include "state/game_manager.h"
#include "ui/click.h"
#include "ui/dialog.h"
#include "ui/layer.h"

namespace nz {

NZ_REGISTER_COMPONENT(OpeningLayer);

// An unknown name leaves out as it was and returns false, so the caller can log it and keep its
// current ease.
bool ParseEase(const std::string& name, Ease& out) {
  std::optional<Ease> ease = EaseByName(name);
  if (ease) out = *ease;
  return ease.has_value();
}

void OpeningLayer::LoadSettings(const nlohmann::json& s) {
  if (s.contains("_isOpening")) _isOpening = static_cast<IsOpening>(s["_isOpening"].get<int>());
  if (s.contains("EaseType") && !ParseEase(s["EaseType"].get<std::string>(), EaseType))
    Log().warn("OpeningLayer: unknown EaseType \"{}\"", s["EaseType"].get<std::string>());
  _motionTime = s.value("_motionTime", _motionTime);
  // The time is added into the step times of PlayStartup, where a negative value would pull the
  // closing fade ahead of the pictures.
  if (_motionTime < 0) _motionTime = 0;
  _prorogueNames = s.value("_prorogueList", _prorogueNames);
  _captions = s.value("_captions", _captions);
  _openingText = s.value("_openingText", _openingText);
  _textSpeed = s.value("_textSpeed", _textSpeed);
}

void OpeningLayer::Start() {
  Resources& res = GetScene()->GetResources();
  _prorogueList.clear();
  for (auto& n : _prorogueNames) _prorogueList.push_back(res.LoadSprite(n));
  _prorogueImage = GetComponent<Image>();
  if (Node* f = GetNode()->FindDeep("Fade")) _fadeImage = f->GetComponent<Image>();
  if (Node* t = GetNode()->FindDeep("OpeningText")) displayText = t->GetComponent<Text>();
  if (Node* c = GetNode()->FindDeep("Caption")) _caption = c->GetComponent<Text>();
  if (Node* b = GetNode()->FindDeep("btn_close")) {
    // Only the typed prologue is closed by the player; the picture prologue runs its course.
    b->SetActive(_isOpening == IsOpening::Playtap);
    auto* click = b->GetComponent<CustomClickEvent>();
    // Uses the click component the layout may already have put on the node, and adds one only if
    // there is none.
    if (!click) click = b->AddComponent<CustomClickEvent>();
    click->RegisterCallback(
        CustomClickEvent::CallbackType::PointerClick, [this] { OnClickClose(); },
        CustomClickEvent::Animation::Shrink);
  }
  if (displayText) displayText->GetNode()->SetActive(_isOpening == IsOpening::Playtap);
  if (_isOpening == IsOpening::Startup) {
    // The picture prologue plays at every launch: a player who has seen it taps it away and
    // finds the title ready.
    auto* click = GetNode()->GetComponent<CustomClickEvent>();
    if (!click) click = GetNode()->AddComponent<CustomClickEvent>();
    click->RegisterCallback(
        CustomClickEvent::CallbackType::PointerClick, [this] { Skip(); },
        CustomClickEvent::Animation::None);
  }
  switch (_isOpening) {
    case IsOpening::Startup:
      PlayStartup();
      break;
    case IsOpening::Playtap:
      PlayTap();
      break;
    case IsOpening::None:
      break;
  }
}

// Out-of-range indices are held at the ends: with 3 pictures, -1 shows the first and 5 the last. A
// picture without a caption of its own blanks the caption.
void OpeningLayer::ShowPicture(int index) {
  if (_prorogueList.empty() || !_prorogueImage) return;
  if (index < 0) index = 0;
  if (index >= static_cast<int>(_prorogueList.size()))
    index = static_cast<int>(_prorogueList.size()) - 1;
  // The flip calls this for each tween value, many of which fall on the same picture; only a
  // change touches the sprite and caption.
  if (index == _current) return;
  _current = index;
  _prorogueImage->SetSprite(_prorogueList[index]);
  if (_caption)
    _caption->SetText(index < static_cast<int>(_captions.size()) ? _captions[index] : "");
}

// Step times add up from the fade F and the flip time T. With F = 1 and T = 4, the cover is full
// at 1, the flip runs from 2 to 6, the last picture rests until 8, the cover is full again at 9
// and the node goes at 10.
void OpeningLayer::PlayStartup() {
  const float F = kFadeTime, T = _motionTime;
  if (_fadeImage) _fadeImage->SetAlpha(0.f);
  if (_caption) _caption->SetText("");
  SequenceHandle seq = tw::NewSequence(GetNode());
  if (_fadeImage) seq.Insert(0.f, tw::Fade(_fadeImage, 1.f, F));
  // The first picture is set when the cover has reached full alpha, and only then does the cover
  // fade away from it.
  seq.InsertCallback(F, [this] {
    ShowPicture(0);
    if (_prorogueImage) _prorogueImage->SetColor({1, 1, 1, 255.f});
    if (_fadeImage) tw::Fade(_fadeImage, 0.f, 1.f);
  });
  seq.InsertCallback(F + 1, [this] { playImageAnimation(); });
  seq.InsertCallback(F + 1 + T + 2, [this, F] {
    if (_fadeImage) tw::Fade(_fadeImage, 1.f, F);
  });
  seq.InsertCallback(2 * F + 1 + T + 2, [this] {
    if (_prorogueImage) _prorogueImage->SetColor({1, 1, 1, 0.f});
    if (_caption) _caption->SetText("");
    if (_fadeImage) tw::Fade(_fadeImage, 0.f, 1.f);
  });
  // The last fade ends one second after the step above: that is where the opening ends.
  seq.AppendInterval(1.f);
  seq.OnComplete([this] { GetNode()->Destroy(); });
}

void OpeningLayer::Skip() {
  // A node already on its way out ignores further taps, so the title's entrance is not finished a
  // second time from here.
  if (_isOpening != IsOpening::Startup || GetNode()->PendingDestroy()) return;
  Log().debug("OpeningLayer: skipped by a tap");
  // Its sequence, the picture flip and the cover's fades go with the node at the end of this
  // frame, so the next tap reaches the title, and the title under it is ready for that tap.
  if (Node* parent = GetNode()->Parent())
    if (auto* title = parent->GetComponent<TopLayer>()) title->FinishEntrance();
  GetNode()->Destroy();
}

void OpeningLayer::playImageAnimation() {
  // The size is cast to int before subtracting: an empty list gives -1, raised to 0, where an
  // unsigned size would wrap around.
  int last = std::max(0, static_cast<int>(_prorogueList.size()) - 1);
  _animValue = 0.f;
  ShowPicture(0);
  if (_motionTime <= 0.f) {  // no time to flip through them: straight to the last one
    ShowPicture(last);
    return;
  }
  // The value runs from 0 to the last index and its floor picks the picture: with 4 pictures, 1.7
  // shows index 1, and index 3 comes when the value reaches 3. An ease that overshoots is caught
  // by the limits in ShowPicture.
  GetScene()
      ->Tweens()
      .To([this] { return _animValue; },
          [this](float v) {
            _animValue = v;
            ShowPicture(static_cast<int>(std::floor(v)));
          },
          static_cast<float>(last), _motionTime)
      .SetEase(EaseType)
      .SetTarget(GetNode());
}

void OpeningLayer::PlayTap() {
  if (GameManager::Instance()) Record<PlayGate>(*this).isPlaying = false;
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.5f;
    if (ui->_dialogFade) {
      ui->_dialogFade->GetNode()->SetActive(true);
      ui->_dialogFade->SetAlpha(UIManager::kDim);
    }
  }
  StartRoutine(TypeText());
}

Routine OpeningLayer::TypeText() {
  if (!displayText) co_return;
  displayText->SetText("");
  // Type by whole characters (UTF-8 sequences), never half of one.
  size_t i = 0;
  // The flag is tested again after each wait, so once a tap has put up the whole text, this loop
  // does not overwrite it with a shorter piece.
  while (i < _openingText.size() && !setCompleted) {
    unsigned char c = static_cast<unsigned char>(_openingText[i]);
    // The lead byte tells the length: 0xE3, which starts a kana, shifted right by 4 is 0xE, so 3
    // bytes. A byte that fits no pattern counts as 1, which keeps the loop moving.
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    // Held to the end of the text in case the last sequence is cut short.
    i = std::min(_openingText.size(), i + len);
    displayText->SetText(_openingText.substr(0, i));
    co_await Seconds(_textSpeed);
  }
  setCompleted = true;
}

void OpeningLayer::OnClickClose() {
  if (_isOpening != IsOpening::Playtap) return;
  if (setCompleted) {
    if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("PlayLayer");
    GetNode()->Destroy();
    return;
  }
  // A tap during typing puts up the whole text at once and leaves the node in place; a later tap
  // takes the branch above and removes it.
  if (displayText) displayText->SetText(_openingText);
  setCompleted = true;
  if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer("PlayLayer");
}

}  // namespace nz
