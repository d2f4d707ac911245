#pragma once
// Non-blocking HTTP GET through libcurl. Requests run on one worker thread (curl's multi
// interface); results are handed to the main thread by Poll(), which the scene calls once a frame,
// so callbacks only ever run inside Poll() on the thread that calls it.
//
// file:// URLs are served too (the bundled content is one), read by the worker itself: a file that
// does not exist answers transportOk with status 404 and an empty body, as a server without that
// object would; a file that exists but cannot be read (permissions, a directory, a pipe or device,
// which could block the worker for good) is a transport failure. A redirect may only lead to http or https, never to file://.
//
// Transport failures (no HTTP answer: refused, DNS, TLS, a stall cut by the low-speed limit, a
// request past its overall limit, too many redirects, a body over maxBodyBytes, whose error reads "body too large") are kept apart
// from HTTP statuses; any status comes with its body. TLS certificates are always verified.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nz {

// Why a request got no HTTP answer, as far as a player need know.
enum class HttpFailure {
  None,          // it was answered
  NoName,        // the host's name could not be looked up (often: no network at all)
  NoConnection,  // nothing answered at the host (refused, unreachable)
  TimedOut,      // a limit on time: no answer, a stall, or too long overall
  Untrusted,     // the host's certificate could not be trusted
  BrokenOff,     // the connection broke off (a TLS failure, nothing sent, cut in the middle)
  TooLarge,      // the body passed maxBodyBytes
  Other,         // anything else: the error text says what
};

struct HttpResult {
  bool transportOk = false;  // false: no HTTP answer at all (refused, DNS, timeout, too large...)
  long status = 0;           // HTTP status when transportOk (file:// gives 200, or 404 if missing)
  std::string error;         // transport failure text, empty when transportOk
  std::string body;          // delivered whatever the status
  std::string url;
  // Validators of the reply, for asking again conditionally next time ("" when it had none).
  std::string etag;          // ETag
  std::string lastModified;  // Last-Modified
  // What came over the wire: headers and the body as sent (compressed when it was).
  uint64_t wireBytes = 0;
  bool timedOut = false;  // the transport failure was a limit on time (overall or a stall)
  HttpFailure failure = HttpFailure::None;
};

// A transport failure in a few words for the console, naming the host: "no connection to
// example.com:8080", "the name example.com could not be looked up". The error text itself is
// for the log file.
std::string FailureInWords(const HttpResult& result);
// Where a URL points, as those words name it: "host" or "host:port" of a web URL, the path of a
// file URL.
std::string UrlPlace(const std::string& url);

// A GET that is answered 304 when the copy the caller holds is still current.
struct HttpConditions {
  std::string etag;          // sent as If-None-Match
  std::string lastModified;  // sent as If-Modified-Since
};

struct HttpSettings {
  long connectTimeoutMs = 10000;
  // Cut a transfer that moves slower than lowSpeedBytes per second for lowSpeedSeconds.
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 30;
  // Cut any request not finished this long after it started, however steadily a server drips:
  // the content file, the house ads and their pictures are small beside this. 0: no limit.
  long totalTimeoutMs = 120000;
  size_t maxBodyBytes = 48u * 1024 * 1024;  // counted as bytes arrive
  long maxRedirects = 5;
  bool allowFileUrls = true;  // file:// as the request's own URL (never through a redirect)
  // Told of every result delivered by Poll() just before its callback (the run's trace).
  std::function<void(const HttpResult&)> onResult;
};

using HttpRequestId = uint64_t;

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});
  ~HttpClient();  // cancels transfers still running; their callbacks are never called
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a GET; done is called from Poll() on the main thread, in a later frame.
  HttpRequestId Get(const std::string& url, std::function<void(const HttpResult&)> done);
  // The same with its own overall limit (a small reply that has no business taking long).
  HttpRequestId Get(const std::string& url, std::function<void(const HttpResult&)> done,
                    long totalTimeoutMs);
  // The same, asking only for something newer than the caller's copy (file:// ignores it).
  HttpRequestId Get(const std::string& url, const HttpConditions& conditions,
                    std::function<void(const HttpResult&)> done);
  // The same with its own body cap too (a reply from a server the game does not control).
  HttpRequestId Get(const std::string& url, std::function<void(const HttpResult&)> done,
                    long totalTimeoutMs, size_t maxBodyBytes);
  // Drops the callback of a pending request (the transfer is abandoned).
  void Cancel(HttpRequestId id);
  // Delivers finished requests; returns how many callbacks ran.
  int Poll();
  // Requests started and not yet delivered.
  size_t Pending() const;
  // Blocks until every pending request has finished (tests and tools), then delivers them.
  void WaitAll();
  // Blocks until every pending request has finished (without delivering: the next Poll() does)
  // or maxMs have passed. True when all have finished. Headless runs use it so that a request
  // costs no game time, and a run repeats exactly however busy the machine is.
  bool WaitForResults(int maxMs);

  HttpSettings& Settings() { return _settings; }

 private:
  HttpRequestId Start(const std::string& url, const HttpConditions& conditions,
                      std::function<void(const HttpResult&)> done, long totalTimeoutMs,
                      size_t maxBodyBytes);
  struct Impl;
  HttpSettings _settings;
  std::unique_ptr<Impl> _impl;
};

}  // namespace nz
