/*
 * Carries out the game's requests to the desktop: links, dialogs, sharing, reminders, rumble. The
 * window and the toast are reached through the scene's text layout, when that object is also a
 * GraphicsHooks. ShowDialog learns its answer at once but queues it in _pending, and the callback
 * runs from Poll, so Poll has to be called regularly. Poll also delivers due reminders and
 * collects URL openers that have exited, whose process ids OpenURL puts in _children.
 */
#include "platform/sdl/services.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "engine/log.h"
#include "engine/scene.h"
#include "platform/sdl/sdl_internal.h"

extern char** environ;

namespace nz::sdl {

namespace {
// Null when the text layout is not a GraphicsHooks, so callers test the result before using it.
GraphicsHooks* Hooks(Scene& scene) { return dynamic_cast<GraphicsHooks*>(scene.TextLayout()); }
const char* AnswerName(DialogAnswer a) {
  return a == DialogAnswer::Yes ? "yes" : a == DialogAnswer::No ? "no" : "close";
}
}  // namespace

DesktopServices::DesktopServices(Scene& scene, ServicesOptions options)
    : _scene(scene), _opts(std::move(options)) {}

DesktopServices::~DesktopServices() {
  // The device is closed before the haptic subsystem it came from is shut down.
  if (_haptic) SDL_HapticClose(_haptic);
  if (_hapticTried) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  // WNOHANG collects openers that have already exited without holding up shutdown for one still
  // running.
  for (pid_t p : _children) waitpid(p, nullptr, WNOHANG);
}

bool DesktopServices::OpenURL(const std::string& url) {
  if (const char* why = UrlRefusal(url)) {
    Log().warn("refused to open URL {}: {}", UrlForLog(url), why);
    return false;
  }
  // The URL is one argument of the opener, never a line for a shell.
  std::string prog = _opts.opener;
  // The array wants writable pointers, hence the local copy of the opener's name; the closing null
  // marks the end of the arguments.
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // Looks the program up in PATH and returns the error number itself, which is why rc and not
  // errno goes to strerror. Zero says only that the process was started, not that a page opened.
  int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    Log().error("cannot open URL {}: {} failed ({})", UrlForLog(url), prog, std::strerror(rc));
    return false;
  }
  // Remembered so that Poll can collect the exit status; an uncollected child would stay behind as
  // a zombie.
  _children.push_back(pid);
  _scene.GetTrace().Event("url", {{"url", url}});
  return true;
}

void DesktopServices::WaitForOpeners() {
  for (pid_t p : _children) waitpid(p, nullptr, 0);
  _children.clear();
}

// Blocks while the box is up, yet never calls done itself. The answer stays No when dialogs are
// switched off, there is no window, or the box cannot be shown.
void DesktopServices::ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) {
  DialogAnswer answer = DialogAnswer::No;
  GraphicsHooks* hooks = Hooks(_scene);
  SDL_Window* window = hooks ? hooks->Window() : nullptr;
  if (_opts.dialogs && window) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    bool hasClose = !req.close.empty();
    // Escape means "no" (or "close" when there is one); Return means "yes".
    buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, req.yes.c_str()});
    // The numbers 0, 1 and 2 are the ids the answer is worked out from below. Escape belongs to
    // this button only when there is no close button to take it.
    buttons.push_back({hasClose ? Uint32{0} : Uint32{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}, 1,
                       req.no.c_str()});
    if (hasClose)
      buttons.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, req.close.c_str()});
    SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION,
                           window,
                           req.title.c_str(),
                           req.message.c_str(),
                           static_cast<int>(buttons.size()),
                           buttons.data(),
                           nullptr};
    int id = -1;
    if (SDL_ShowMessageBox(&box, &id) != 0) {
      Log().warn("cannot show the dialog \"{}\" ({}): answered no", req.title, SDL_GetError());
    } else {
      // A negative id means the box went away without a button: with a close button that counts as
      // Close, with only two buttons as No.
      answer = id == 0                           ? DialogAnswer::Yes
               : id == 2 || (id < 0 && hasClose) ? DialogAnswer::Close
                                                 : DialogAnswer::No;
    }
    // The box held the frame loop: whatever is on screen must be drawn again.
    _scene.MarkDirty();
    hooks->ModalDialogClosed();
  } else {
    Log().info("dialog \"{}\" with no window to show it on: answered no", req.title);
  }
  _scene.GetTrace().Event(
      "native_dialog",
      {{"title", req.title}, {"message", req.message}, {"answer", AnswerName(answer)}});
  // Answers arrive in a later frame, as from a phone's dialog.
  _pending.push_back({answer, std::move(done)});
}

void DesktopServices::Poll() {
  _reminders.DeliverDue();
  // waitpid gives 0 while the child still runs, so only then is the entry kept; a collected child
  // and a failed wait both drop it.
  for (auto it = _children.begin(); it != _children.end();)
    it = waitpid(*it, nullptr, WNOHANG) != 0 ? _children.erase(it) : std::next(it);
  if (_pending.empty()) return;
  // The queue is emptied before any callback runs, since a callback may show another dialog and
  // push to _pending. That new answer then waits for the next Poll instead of disturbing this
  // loop.
  auto ready = std::move(_pending);
  _pending.clear();
  for (auto& p : ready)
    if (p.done) p.done(p.answer);
}

bool DesktopServices::Share(const std::string& text, const std::string& link) {
  // Text "a" with link "b" gives two lines, "a" then "b"; when one of them is empty the other
  // stands alone without a line break.
  std::string all = link.empty() ? text : text.empty() ? link : text + "\n" + link;
  _scene.GetTrace().Event("share", {{"text", text}, {"link", link}});
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_SetClipboardText(all.c_str()) != 0) {
    Log().warn("cannot copy to the clipboard: {}", SDL_GetError());
    return false;
  }
  // The toast is optional: with no hooks the copy has still succeeded and the result is true.
  if (GraphicsHooks* hooks = Hooks(_scene)) {
    hooks->ShowToast("クリップボードにコピーしました", _scene.Time() + _opts.toastSeconds);
    _scene.MarkDirty();
  }
  return true;
}

void DesktopServices::ScheduleNotification(int delaySeconds, const std::string& title,
                                           const std::string& body) {
  // Kept apart from _reminders: this list holds each request until the next cancel, even after its
  // reminder has been shown.
  _notifications.push_back({delaySeconds, title, body});
  _reminders.Schedule(delaySeconds, title, body);
  Log().info("notification in {} s: {} / {}", delaySeconds, title, body);
  _scene.GetTrace().Event("notify", {{"delay", delaySeconds}, {"title", title}, {"body", body}});
}

void DesktopServices::CancelNotifications() {
  _notifications.clear();
  _reminders.CancelAll();
  _scene.GetTrace().Event("notify_cancel");
}

void DesktopServices::Haptic() {
  _scene.GetTrace().Event("haptic");
  // The device is looked for once, on the first call. When none is found, later calls only leave
  // their trace event.
  if (!_hapticTried) {
    _hapticTried = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
      _haptic = SDL_HapticOpen(0);
      // A device that cannot rumble is closed and set to null, so the null test before playing is
      // enough.
      if (_haptic && SDL_HapticRumbleInit(_haptic) != 0) {
        SDL_HapticClose(_haptic);
        _haptic = nullptr;
      }
    }
  }
  // Half strength for 40 milliseconds.
  if (_haptic) SDL_HapticRumblePlay(_haptic, 0.5f, 40);
}

bool DesktopServices::HasTouchScreen() {
  // A desktop with a touch panel pinches like a phone; without one the wheel zooms.
  return SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumTouchDevices() > 0;
}

bool DesktopServices::IsNetworkReachable() {
  // Like a phone's reachability flag: is any interface besides loopback up with an address?
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
    // An interface may be listed without an address, so the pointer is tested before its family is
    // read.
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) ||
        !(i->ifa_flags & IFF_RUNNING))
      continue;
    // Entries of other address families leave this false and the search goes on; the first IPv4 or
    // IPv6 one ends it.
    up = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return up;
}

std::unique_ptr<IServices> CreateServices(Scene& scene) {
  return std::make_unique<DesktopServices>(scene);
}

}  // namespace nz::sdl
