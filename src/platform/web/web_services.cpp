/*
 * Connects the engine's service calls to functions of the page's JavaScript. The plain calls pass
 * straight through and turn an int result into a bool or a log line. A dialog takes a longer path:
 * ShowDialog stores the callback under a fresh id, the page later calls nz_web_dialog_answer,
 * Answer queues the reply, and Poll runs the callback. The exported function finds the object
 * through g_services, so an answer that comes when no instance is registered is dropped.
 */
#include "platform/web/web_services.h"

#include <emscripten.h>

#include "engine/log.h"
#include "engine/scene.h"
#include "platform/sdl/sdl_internal.h"

extern "C" {
// library_web.js
int nz_web_open_url(const char* url);
void nz_web_show_dialog(int id, const char* title, const char* message, const char* yes,
                        const char* no, const char* close);
int nz_web_share(const char* text, const char* link);
int nz_web_notify(int delaySeconds, const char* title, const char* body);
void nz_web_cancel_notifications();
void nz_web_vibrate();
int nz_web_online();
int nz_web_touch_screen();
}

namespace nz::web {

namespace {
WebServices* g_services = nullptr;
const char* AnswerName(DialogAnswer a) {
  return a == DialogAnswer::Yes ? "yes" : a == DialogAnswer::No ? "no" : "close";
}
}  // namespace

WebServices::WebServices(Scene& scene) : _scene(scene) { g_services = this; }
WebServices::~WebServices() {
  // Only the registered instance clears the pointer, so destroying an older one after a newer was
  // made leaves the newer reachable.
  if (g_services == this) g_services = nullptr;
}

bool WebServices::OpenURL(const std::string& url) {
  if (const char* why = UrlRefusal(url)) {
    Log().warn("refused to open URL {}: {}", UrlForLog(url), why);
    return false;
  }
  if (!nz_web_open_url(url.c_str())) {
    Log().warn("the browser did not open {} (a pop-up blocker?)", UrlForLog(url));
    return false;
  }
  _scene.GetTrace().Event("url", {{"url", url}});
  return true;
}

void WebServices::ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) {
  int id = _nextDialog++;
  _open[id] = std::move(done);
  nz_web_show_dialog(id, req.title.c_str(), req.message.c_str(), req.yes.c_str(), req.no.c_str(),
                     req.close.c_str());
}

// Only queues the reply; the callback runs later from Poll, not inside the page's call. An id that
// is not open is ignored. A value other than 0 or 2 counts as No, so 1 and 7 give the same answer.
void WebServices::Answer(int id, int answer) {
  auto it = _open.find(id);
  if (it == _open.end()) return;
  DialogAnswer a = answer == 0 ? DialogAnswer::Yes : answer == 2 ? DialogAnswer::Close : DialogAnswer::No;
  _answered.emplace_back(id, a);
  _scene.MarkDirty();
}

void WebServices::Poll() {
  if (_answered.empty()) return;
  // The queue is moved out first, so an answer queued while a callback runs waits for the next
  // Poll and does not disturb this loop.
  auto ready = std::move(_answered);
  _answered.clear();
  for (auto& [id, a] : ready) {
    auto it = _open.find(id);
    if (it == _open.end()) continue;
    // The callback leaves the map before it runs: it may open another dialog, which inserts into
    // _open, and a second answer queued for this id then finds nothing.
    auto done = std::move(it->second);
    _open.erase(it);
    _scene.GetTrace().Event("dialog", {{"answer", AnswerName(a)}});
    if (done) done(a);
  }
}

bool WebServices::Share(const std::string& text, const std::string& link) {
  // Traced before the outcome is known, so a failed share leaves an event too, unlike OpenURL.
  _scene.GetTrace().Event("share", {{"text", text}, {"link", link}});
  // 1: the share sheet opened; 2: copied (the notice is the game's toast, as on the desktop).
  int how = nz_web_share(text.c_str(), link.c_str());
  if (how == 2) {
    if (auto* hooks = dynamic_cast<sdl::GraphicsHooks*>(_scene.TextLayout())) {
      hooks->ShowToast("クリップボードにコピーしました", _scene.Time() + 2.0);
      _scene.MarkDirty();
    }
  }
  if (how == 0) Log().warn("cannot share: no share sheet and the copy was refused");
  return how != 0;
}

void WebServices::ScheduleNotification(int delaySeconds, const std::string& title,
                                       const std::string& body) {
  // The page asks the player once; without their yes a reminder is only logged.
  if (nz_web_notify(delaySeconds, title.c_str(), body.c_str()))
    Log().info("notification in {} s: {} / {}", delaySeconds, title, body);
  else
    Log().info("notification not allowed by the player, not scheduled: {} / {}", title, body);
}

void WebServices::CancelNotifications() { nz_web_cancel_notifications(); }
void WebServices::Haptic() { nz_web_vibrate(); }
bool WebServices::IsNetworkReachable() { return nz_web_online() != 0; }
bool WebServices::HasTouchScreen() { return nz_web_touch_screen() != 0; }

}  // namespace nz::web

extern "C" EMSCRIPTEN_KEEPALIVE void nz_web_dialog_answer(int id, int answer) {
  if (nz::web::g_services) nz::web::g_services->Answer(id, answer);
}
