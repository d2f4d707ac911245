#pragma once
// What the engine asks of the machine it runs on. The SDL platform performs these; the headless
// platform records them (in the trace) instead.
#include <functional>
#include <cstddef>
#include <string>

namespace nz {

class IAudio {
 public:
  virtual ~IAudio() = default;
  // One music channel; effects on the others. file may be "" (missing asset): nothing plays.
  virtual void PlayMusic(const std::string& file, bool loop) = 0;
  virtual void StopMusic() = 0;
  virtual void PauseMusic() = 0;
  virtual void ResumeMusic() = 0;
  // Returns a handle for StopEffect, or -1.
  virtual int PlayEffect(const std::string& file, bool loop) = 0;
  virtual void StopEffect(int handle) = 0;
  virtual void PauseAll() {}
  virtual void ResumeAll() {}
  // The file changed on disk (the writer saved it): what was read of it is read again when next
  // played.
  virtual void Forget(const std::string& file) { (void)file; }
};

class SilentAudio : public IAudio {
 public:
  void PlayMusic(const std::string&, bool) override {}
  void StopMusic() override {}
  void PauseMusic() override {}
  void ResumeMusic() override {}
  int PlayEffect(const std::string&, bool) override { return -1; }
  void StopEffect(int) override {}
};

struct DialogRequest {
  std::string title, message;
  std::string yes = "はい", no = "いいえ", close;  // close "" means no third button
};
enum class DialogAnswer { Yes, No, Close };

class IServices {
 public:
  virtual ~IServices() = default;
  // Opens http, https and mailto URLs in the system browser; anything else is refused (false).
  virtual bool OpenURL(const std::string& url) = 0;
  // A native yes/no dialog; the answer arrives on the main thread in a later frame.
  virtual void ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) = 0;
  // The share sheet (desktop: clipboard and a toast). Returns false when sharing failed.
  virtual bool Share(const std::string& text, const std::string& link) = 0;
  virtual void ScheduleNotification(int delaySeconds, const std::string& title,
                                    const std::string& body) = 0;
  virtual void CancelNotifications() = 0;
  virtual void Haptic() = 0;
  virtual bool IsNetworkReachable() = 0;
  // True where fingers are the pointer (pinch to zoom); false on a desktop, where the mouse wheel
  // zooms. Screens word their hints by it.
  virtual bool HasTouchScreen() { return false; }
  // Delivers answers of dialogs; called once a frame.
  virtual void Poll() {}
  // Whether Poll would deliver nothing until a frame asks something of the platform: the
  // window may then leave frames out.
  virtual bool MayRest() const { return false; }
  // How the next full-screen ad ends when the platform decides it ("reward", "close", "fail"),
  // or "" to let it play (a real device, a window).
  virtual std::string TakeAdOutcome() { return ""; }
};

// The longest link handed to the system browser; no store or help page needs more.
inline constexpr size_t kMaxOpenableUrlBytes = 4096;
// True for the links the game may hand to the system browser: http, https and mailto (with at
// most a subject and a body), at most kMaxOpenableUrlBytes long, well-formed UTF-8 without
// control characters or characters that reorder or hide text (U+202E, U+0085, U+2028, U+200B,
// U+00AD, U+FEFF, U+E0041...).
bool IsOpenableUrl(const std::string& url);
// Why a link is refused (for the log), or nullptr when it may be opened.
const char* UrlRefusal(const std::string& url);
// The same rules for a text handed to the system beside a link (a share sheet's message): no
// longer than a link, well-formed UTF-8, nothing hidden or controlling but, when lineBreaks, a
// line break. Why it is refused, or nullptr.
const char* TextRefusal(const std::string& text, bool lineBreaks = true);
// A link as it may go into a log line: at most about 160 bytes of it (then its length), with
// control, direction and broken bytes written out as \xNN or \uNNNN.
std::string UrlForLog(const std::string& url);

}  // namespace nz
