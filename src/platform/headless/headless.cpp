/*
 * Turns the game's platform requests into trace events, with replies taken from queues. ShowDialog
 * picks its answer at once but parks the callback in _pending, and Poll delivers it later.
 */
#include "platform/headless/headless.h"

#include "engine/log.h"
#include "engine/scene.h"

namespace nz::headless {

bool Services::OpenURL(const std::string& url) {
  // A null pointer means there is no objection to the URL. A refused one is logged but leaves no
  // trace event.
  if (const char* why = UrlRefusal(url)) {
    Log().warn("refused to open URL {}: {}", UrlForLog(url), why);
    return false;
  }
  _scene.GetTrace().Event("url", {{"url", url}});
  return true;
}

void Services::ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) {
  DialogAnswer answer = DialogAnswer::No;
  if (!_answers.empty()) {
    answer = _answers.front();
    _answers.pop_front();
  }
  // Indexed by the enum's value, so the order must match DialogAnswer.
  static const char* kNames[] = {"yes", "no", "close"};
  _scene.GetTrace().Event("native_dialog", {{"title", req.title},
                                            {"message", req.message},
                                            {"answer", kNames[static_cast<int>(answer)]}});
  // A real dialog answers in a later frame, never inside the call that opened it.
  _pending.push_back({answer, std::move(done)});
}

void Services::Poll() {
  if (_pending.empty()) return;
  // The list is emptied before any callback runs: a callback may open another dialog, which then
  // lands in the fresh list and is answered by the next Poll.
  auto ready = std::move(_pending);
  _pending.clear();
  for (auto& p : ready) {
    if (p.done) p.done(p.answer);
  }
}

bool Services::Share(const std::string& text, const std::string& link) {
  _scene.GetTrace().Event("share", {{"text", text}, {"link", link}});
  return true;
}

void Services::ScheduleNotification(int delaySeconds, const std::string& title,
                                    const std::string& body) {
  _scene.GetTrace().Event("notify", {{"delay", delaySeconds}, {"title", title}, {"body", body}});
}

void Services::CancelNotifications() { _scene.GetTrace().Event("notify_cancel"); }

void Services::Haptic() {
  ++_haptics;
  _scene.GetTrace().Event("haptic");
}

std::string Services::TakeAdOutcome() {
  if (_adOutcomes.empty()) return "";
  std::string o = _adOutcomes.front();
  _adOutcomes.pop_front();
  return o;
}

// The cast gives null when another platform is in use.
Services* Current(Scene& scene) { return dynamic_cast<Services*>(scene.Platform()); }

}  // namespace nz::headless
