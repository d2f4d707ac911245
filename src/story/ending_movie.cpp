#include "story/ending_movie.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/trace.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/pref_keys.h"
#include "ui/click.h"

namespace nz {

NZ_REGISTER_COMPONENT(EndingMoviePlayer);

void EndingMoviePlayer::LoadSettings(const nlohmann::json& s) {
  manifest = s.value("manifest", manifest);
  music = s.value("music", music);
}

void EndingMoviePlayer::Awake() {
  if (_built) return;
  _built = true;
  Scene* scene = GetScene();
  if (!scene) return;
  auto* click = GetNode()->GetComponent<CustomClickEvent>();
  if (!click) click = GetNode()->AddComponent<CustomClickEvent>();
  click->RegisterCallback(
      CustomClickEvent::CallbackType::PointerClick, [this] { OnTap(); },
      CustomClickEvent::Animation::None);
  _card = GetNode()->Find("EndCard");
  if (_card) _card->SetActive(false);
  nlohmann::json film = scene->GetResources().LoadSettings(manifest);
  if (!film.contains("frames") || !film["frames"].is_array() || film["frames"].empty()) {
    Log().warn("EndingMoviePlayer: the film \"{}\" has no pictures", manifest);
    return;
  }
  if (film.contains("fade") && film["fade"].is_number())
    fadeTime = std::max(0.f, film["fade"].get<float>());
  int i = 0;
  for (auto& f : film["frames"]) {
    if (!f.is_object() || !f.contains("sprite") || !f["sprite"].is_string()) continue;
    Node* n = GetNode()->CreateChild("Frame" + std::to_string(++i));
    n->SetAnchors({0, 0}, {1, 1});
    n->SetSizeDelta({0, 0});
    auto* img = n->AddComponent<Image>();
    img->raycastTarget = false;
    img->SetSpritePath(f["sprite"].get<std::string>());
    img->SetAlpha(0);
    float d =
        f.contains("duration") && f["duration"].is_number() ? f["duration"].get<float>() : 5.f;
    _frames.push_back({img, std::max(0.1f, d)});
  }
}

float EndingMoviePlayer::TotalTime() const {
  float t = fadeTime;
  for (auto& f : _frames) t += f.duration;
  return t;
}

bool EndingMoviePlayer::Skippable() const {
  Scene* s = GetScene();
  Prefs* p = s ? s->GetPrefs() : nullptr;
  return p && p->GetInt(pref_key::ENDING_SEEN) == 1;
}

void EndingMoviePlayer::MarkSeen() {
  Scene* s = GetScene();
  if (Prefs* p = s ? s->GetPrefs() : nullptr; p && p->GetInt(pref_key::ENDING_SEEN) != 1)
    p->SetInt(pref_key::ENDING_SEEN, 1);
}

void EndingMoviePlayer::ShowEndCard() {
  Scene* scene = GetScene();
  if (!scene || EndCardShown()) return;
  _cardShownAt = scene->Time();
  scene->GetTrace().Event("end_card", {{"action", "show"}});
  if (!_card) {
    Log().warn("EndingMoviePlayer: no \"EndCard\" to end on");
    return;
  }
  _card->SetAsLastSibling();
  _card->SetActive(true);
  if (auto* group = _card->GetComponent<CanvasGroup>()) {
    group->SetAlpha(0);
    tw::Fade(group, 1, kCardFade).SetEase(Ease::OutQuad);
  }
}

void EndingMoviePlayer::OnTap() {
  Scene* scene = GetScene();
  if (EndCardShown()) {
    // The tap that ended the credits, or one right after it, must not pass the card unread.
    if (!scene || scene->Time() < _cardShownAt + kCardFade - 1e-6) return;
    scene->GetTrace().Event("end_card", {{"action", "close"}});
    if (onEnd) onEnd();
    return;
  }
  // A first viewing plays to the end: taps are only the player's impatience.
  if (!Skippable()) return;
  Log().debug("EndingMoviePlayer: skipped by a tap");
  ShowEndCard();
}

void EndingMoviePlayer::Reset() {
  // While the node is destroyed its children (the slides) go first.
  if (GetNode()->ChildCount() == 0) _frames.clear();
  Scene* scene = GetScene();
  for (auto& f : _frames) {
    if (scene) {
      scene->Tweens().Kill(f.image);
      scene->Tweens().Kill(f.image->GetNode());
    }
    f.image->SetAlpha(0);
    f.image->GetNode()->SetLocalScale({1, 1});
  }
  _current = -1;
  _cardShownAt = -1;
  if (_card) {
    if (scene) scene->Tweens().Kill(_card->GetComponent<CanvasGroup>());
    _card->SetActive(false);
  }
}

void EndingMoviePlayer::OnEnable() {
  Awake();
  Reset();
  _playing = true;
  StartRoutine(Play());
}

void EndingMoviePlayer::OnDisable() {
  _playing = false;
  StopAllRoutines();
  Reset();
}

void EndingMoviePlayer::OnDestroy() {
  // The slides are children of this node and are gone by now (their tweens with them).
  _frames.clear();
}

Routine EndingMoviePlayer::Play() {
  // The film's music starts on the next frame, after the talk that showed the film has had its
  // own say about the music (it pauses the story's music first).
  co_await NextFrame();
  if (Scene* s = GetScene())
    if (auto* sm = s->FindComponent<SoundManager>(); sm && !music.empty()) {
      sm->StopAllBGM();
      sm->CurrentBGM = music;
      sm->PlayBGM(music);
    }
  for (size_t i = 0; i < _frames.size(); ++i) {
    _current = static_cast<int>(i);
    Image* img = _frames[i].image;
    img->GetNode()->SetAsLastSibling();
    // The slide fading in shows the one before through it, and nothing under that: those are
    // put out of sight, so their pictures need not be kept.
    if (i >= 2) _frames[i - 2].image->SetAlpha(0);
    // Each slide fades in over the one before and drifts slowly closer while it is up.
    tw::Fade(img, 1, fadeTime).SetEase(Ease::OutQuad);
    tw::Scale(img->GetNode(), 1.06f, _frames[i].duration + fadeTime).SetEase(Ease::Linear);
    co_await Seconds(_frames[i].duration);
  }
  co_await Seconds(fadeTime);
  _playing = false;
}

}  // namespace nz
