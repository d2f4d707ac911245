/*
 * Gives a scene its desktop services: links opened through a helper process, pop-up dialogs built
 * from scene nodes, sharing by clipboard, reminders, rumble and a network check. Requests return
 * at once and leave work in member lists that Poll carries on: it delivers due reminders, turns
 * keys into dialog answers, collects ended helpers and runs the answer callbacks. Poll therefore
 * has to be called regularly, or callbacks never run and ended helpers stay uncollected. One
 * dialog is up at a time; further ones wait in a queue that Answer advances.
 */
#include "platform/sdl/services.h"

#include <SDL.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/log.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_internal.h"

extern char** environ;

namespace nz::sdl {

namespace {
// A cross-cast: the object serving as the scene's text layout may also implement GraphicsHooks.
// When it does not, or there is no layout, the result is null, and callers test for that.
GraphicsHooks* Hooks(Scene& scene) { return dynamic_cast<GraphicsHooks*>(scene.TextLayout()); }
const char* AnswerName(DialogAnswer a) {
  return a == DialogAnswer::Yes ? "yes" : a == DialogAnswer::No ? "no" : "close";
}
}  // namespace

DesktopServices::DesktopServices(Scene& scene, ServicesOptions options)
    : _scene(scene), _opts(std::move(options)) {}

DesktopServices::~DesktopServices() {
  // The device is closed before the subsystem it came from is shut down.
  if (_haptic) SDL_HapticClose(_haptic);
  if (_hapticTried) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  // WNOHANG collects helpers that have already ended without holding up shutdown for one still
  // running.
  for (const Opener& o : _children) waitpid(o.pid, nullptr, WNOHANG);
}

bool DesktopServices::OpenURL(const std::string& url) {
  if (const char* why = UrlRefusal(url)) {
    Log().warn("refused to open URL {}: {}", UrlForLog(url), why);
    return false;
  }
  // The URL is one argument of the opener, never a line for a shell.
  std::string prog = _opts.opener;
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  // The browser talks to itself: its warnings are no line of the game's console, and it must
  // not read the keys typed into the terminal the game was started from.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // File actions run in the order they were added, so stdout already points at /dev/null when
  // stderr is made a copy of it.
  posix_spawn_file_actions_adddup2(&quiet, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog.c_str(), &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  // posix_spawnp returns the error number itself rather than setting errno, hence strerror(rc).
  if (rc != 0) {
    Log().error("cannot open URL {}: {} failed ({})", UrlForLog(url), prog, std::strerror(rc));
    return false;
  }
  // The pid is kept so that Poll or WaitForOpeners can reap the process; true means only that the
  // opener started, as its exit status comes later.
  _children.push_back({pid, UrlForLog(url)});
  _scene.GetTrace().Event("url", {{"url", url}});
  return true;
}

// The opener hands the URL on and ends; one that ends in failure found no browser to take it,
// which is the one thing about it the game's console says.
void DesktopServices::Ended(const Opener& o, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  if (WIFEXITED(status))
    Log().warn("no browser took URL {}: {} ended with status {}", o.url, _opts.opener,
               WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    Log().warn("no browser took URL {}: {} was stopped by signal {}", o.url, _opts.opener,
               WTERMSIG(status));
}

// Blocks until each opener has ended, unlike the check in Poll. A child that cannot be waited for
// is dropped without a report.
void DesktopServices::WaitForOpeners() {
  for (const Opener& o : _children) {
    int status = 0;
    if (waitpid(o.pid, &status, 0) == o.pid) Ended(o, status);
  }
  _children.clear();
}

// With a dialog already up the request joins the queue. With dialogs switched off or no graphics
// hooks, No is queued in _pending, so the caller's callback still runs, from Poll.
void DesktopServices::ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) {
  if (_opts.dialogs && Hooks(_scene)) {
    if (_dialog)
      _queue.push_back({req, std::move(done)});
    else
      OpenInGame({req, std::move(done)});
    return;
  }
  Log().info("dialog \"{}\" with no window to show it on: answered no", req.title);
  _scene.GetTrace().Event("native_dialog",
                          {{"title", req.title}, {"message", req.message}, {"answer", "no"}});
  // Answers arrive in a later frame, as from a phone's dialog.
  _pending.push_back({DialogAnswer::No, std::move(done)});
}

namespace {

Node* Box(Node* parent, const char* name, Vec2 pos, Vec2 size) {
  Node* n = parent->CreateChild(name);
  n->SetAnchoredPosition(pos);
  n->SetSizeDelta(size);
  return n;
}

Text* Label(Node* n, const std::string& text, int size, Color color, bool bold) {
  Text* t = n->AddComponent<Text>();
  t->SetText(text);
  t->fontSize = size;
  t->color = color;
  t->bold = bold;
  t->richText = false;
  t->alignment = Text::Align::MiddleCenter;
  return t;
}

}  // namespace

// Drawn with the game's own pop-up frame and buttons, in the game's font: the main answer on
// top, the others below it; Space and Enter press the main one, Esc the last.
void DesktopServices::OpenInGame(Asked asked) {
  // Stored before anything is built: req and the label pointers in the choices below refer into
  // _asked, not into the parameter just moved from.
  _asked = std::move(asked);
  const DialogRequest& req = _asked.req;
  Node* root = _scene.Root();
  _dialog = root->CreateChild("YesNoDialog");
  _dialog->SetAnchors({0, 0}, {1, 1});
  _dialog->SetSizeDelta({0, 0});
  // The dim covers the whole screen and takes every tap: nothing under it is pressed.
  Image* dim = _dialog->AddComponent<Image>();
  dim->color = {0, 0, 0, 0.6f};
  const bool hasClose = !req.close.empty();
  const float buttons = hasClose ? 3.f : 2.f;
  // Two buttons give 520 and three give 630. Buttons start at height / 2 - 315 and step down by
  // 110, so the last sits at -165 or -220, in both cases 95 above the panel's lower edge at
  // -height / 2.
  const float height = 300 + buttons * 110;
  Node* panel = Box(_dialog, "panel", {0, 0}, {660, height});
  Image* frame = panel->AddComponent<Image>();
  frame->SetSpritePath("ui/popup");
  frame->type = Image::Type::Sliced;
  const Color ink = Color::FromRGBA8(0x3A, 0x2E, 0x2A), red = Color::FromRGBA8(0x7A, 0x1E, 0x30);
  Label(Box(panel, "title", {0, height / 2 - 70}, {580, 60}), req.title, 34, red, true);
  Text* message = Label(Box(panel, "message", {0, height / 2 - 175}, {560, 140}), req.message, 27,
                        ink, false);
  message->alignment = Text::Align::MiddleCenter;
  struct Choice {
    const char* name;
    const std::string* label;
    const char* sprite;
    DialogAnswer answer;
  };
  std::vector<Choice> choices = {{"btn_yes", &req.yes, "ui/btn_plain", DialogAnswer::Yes},
                                 {"btn_no", &req.no, "ui/btn_plain_navy", DialogAnswer::No}};
  if (hasClose) choices.push_back({"btn_close", &req.close, "ui/btn_plain_navy", DialogAnswer::Close});
  float y = height / 2 - 315;
  for (const Choice& c : choices) {
    Node* btn = Box(panel, c.name, {0, y}, {440, 92});
    Image* img = btn->AddComponent<Image>();
    img->SetSpritePath(c.sprite);
    img->type = Image::Type::Sliced;
    Node* label = btn->CreateChild("label");
    label->SetAnchors({0, 0}, {1, 1});
    label->SetSizeDelta({0, 0});
    Label(label, *c.label, 30, {1, 1, 1, 1}, true);
    // Copied by value because c refers into the local choices, which are gone by the time the
    // button is pressed.
    const DialogAnswer answer = c.answer;
    btn->AddComponent<Button>()->AddListener([this, answer] { Answer(answer); });
    y -= 110;
  }
  _scene.GetTrace().Event("dialog_show", {{"name", "YesNoDialog"}, {"title", req.title}});
  _scene.MarkDirty();
}

// Closes the dialog and queues its callback instead of calling it, so game code does not run
// inside a button's listener. The null check makes a second answer to a closed dialog do nothing.
void DesktopServices::Answer(DialogAnswer answer) {
  if (!_dialog) return;
  _dialog->Destroy();
  _dialog = nullptr;
  Asked asked = std::move(_asked);
  _asked = {};
  _scene.GetTrace().Event("native_dialog", {{"title", asked.req.title},
                                            {"message", asked.req.message},
                                            {"answer", AnswerName(answer)}});
  _scene.MarkDirty();
  _pending.push_back({answer, std::move(asked.done)});
  if (!_queue.empty()) {
    // Moved out before the erase, which would destroy the front element; _dialog is already null,
    // so the next dialog can open straight away.
    Asked next = std::move(_queue.front());
    _queue.erase(_queue.begin());
    OpenInGame(std::move(next));
  }
}

void DesktopServices::Poll() {
  _reminders.DeliverDue();
  // The keys belong to the dialog while it is up: the screen under it never sees them.
  if (_dialog) {
    Input& in = _scene.GetInput();
    if (in.TakeKeyPressed(Key::Enter) || in.TakeKeyPressed(Key::Space))
      Answer(DialogAnswer::Yes);
    else if (in.TakeKeyPressed(Key::Escape))
      Answer(_asked.req.close.empty() ? DialogAnswer::No : DialogAnswer::Close);
  }
  for (auto it = _children.begin(); it != _children.end();) {
    int status = 0;
    // Zero means still running, so the entry stays. The pid means it has ended and its status is
    // reported; an error drops the entry silently.
    pid_t r = waitpid(it->pid, &status, WNOHANG);
    if (r == 0) {
      ++it;
      continue;
    }
    if (r == it->pid) Ended(*it, status);
    it = _children.erase(it);
  }
  if (_pending.empty()) return;
  // Callbacks run from a local list because one may call ShowDialog and append to _pending. Such
  // an answer waits for the next Poll, and the loop's iterators stay valid.
  auto ready = std::move(_pending);
  _pending.clear();
  for (auto& p : ready)
    if (p.done) p.done(p.answer);
}

bool DesktopServices::Share(const std::string& text, const std::string& link) {
  // Text "a" with link "b" gives two lines; if either is empty the other is used alone, with no
  // stray line break.
  std::string all = link.empty() ? text : text.empty() ? link : text + "\n" + link;
  _scene.GetTrace().Event("share", {{"text", text}, {"link", link}});
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_SetClipboardText(all.c_str()) != 0) {
    Log().warn("cannot copy to the clipboard: {}", SDL_GetError());
    return false;
  }
  if (GraphicsHooks* hooks = Hooks(_scene)) {
    hooks->ShowToast("クリップボードにコピーしました", _scene.Time() + _opts.toastSeconds);
    _scene.MarkDirty();
  }
  return true;
}

void DesktopServices::ScheduleNotification(int delaySeconds, const std::string& title,
                                           const std::string& body) {
  _notifications.push_back({delaySeconds, title, body});
  _reminders.Schedule(delaySeconds, title, body);
  Log().info("notification in {} s: {} / {}", delaySeconds, title, body);
  _scene.GetTrace().Event("notify", {{"delay", delaySeconds}, {"title", title}, {"body", body}});
}

void DesktopServices::CancelNotifications() {
  // Both lists are filled together by ScheduleNotification, so both are emptied here.
  _notifications.clear();
  _reminders.CancelAll();
  _scene.GetTrace().Event("notify_cancel");
}

void DesktopServices::Haptic() {
  _scene.GetTrace().Event("haptic");
  // The device is looked for once, on the first call; a machine without one is not probed again.
  if (!_hapticTried) {
    _hapticTried = true;
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
      _haptic = SDL_HapticOpen(0);
      // A device that cannot rumble is closed again, so a non-null _haptic means it is ready to
      // play.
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
    // An entry may carry no address at all, so the pointer is tested before the family is read
    // below.
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP) ||
        !(i->ifa_flags & IFF_RUNNING))
      continue;
    // Other address families, such as link-layer entries, do not count; the first IPv4 or IPv6
    // address found ends the loop.
    up = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
  }
  freeifaddrs(list);
  return up;
}

std::unique_ptr<IServices> CreateServices(Scene& scene) {
  return std::make_unique<DesktopServices>(scene);
}

}  // namespace nz::sdl
