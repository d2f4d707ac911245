/*
 * Runs HTTP requests and file URL reads on one worker thread and hands the results back on the
 * thread that calls Poll. Start records the callback and queues a job; the worker reads a file
 * itself or gives a web request to curl's multi handle, then puts the result in done. Poll takes
 * the finished results and runs their callbacks. An id stays in callbacks until its result is
 * handed over or it is cancelled, so that map decides which results still count. The queues and
 * the map are shared under one mutex, while the curl transfers are touched by the worker alone.
 */
#include "engine/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace nz {

namespace {

constexpr const char* kTooLarge = "body too large";

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsFileUrl(const std::string& url) {
  static constexpr char kPrefix[] = "file:";
  if (url.size() < sizeof kPrefix - 1) return false;
  for (size_t i = 0; i + 1 < sizeof kPrefix; ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

// Local path of a file:// URL (percent-decoded); nullopt when the URL is malformed or names
// another host.
std::optional<std::string> FilePath(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  char* path = nullptr;
  char* host = nullptr;
  // The flag lets the URL parse even if this curl was built without the file scheme. Both strings
  // belong to curl and are freed below on success and failure alike.
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
    // Only this machine: "file:///x" or "file://localhost/x".
    bool local = curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host ||
                 host[0] == '\0' || strcasecmp(host, "localhost") == 0;
    if (local) out = path;
  }
  curl_free(host);
  curl_free(path);
  curl_url_cleanup(u);
  return out;
}

HttpResult Failure(const std::string& url, std::string error,
                   HttpFailure failure = HttpFailure::Other) {
  HttpResult r;
  r.url = url;
  r.error = std::move(error);
  r.failure = failure;
  return r;
}

HttpFailure FailureOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpFailure::NoName;
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::TimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpFailure::Untrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return HttpFailure::BrokenOff;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpFailure::TooLarge;
    default:
      return HttpFailure::Other;
  }
}

// file:// is read here rather than by curl so that a missing file reads as a 404, like a server
// that has no such object, while anything else that stops the read is a transport failure.
HttpResult ReadFileUrl(const std::string& url, const HttpSettings& settings) {
  if (!settings.allowFileUrls) return Failure(url, "file URLs are not allowed");
  auto path = FilePath(url);
  if (!path) return Failure(url, "malformed file URL");
  // Non-blocking open: a FIFO would otherwise hold the worker until a writer came, and the game
  // with it on quit. Only a regular file gets further.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      HttpResult r;
      r.url = url;
      r.transportOk = true;
      r.status = 404;
      return r;
    }
    return Failure(url, std::string("cannot open file: ") + std::strerror(err));
  }
  HttpResult r;
  r.url = url;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure(url, "not a regular file");
  }
  // Tested before the reserve below, so an oversized file costs no memory.
  if (static_cast<uint64_t>(st.st_size) > settings.maxBodyBytes) {
    ::close(fd);
    return Failure(url, kTooLarge, HttpFailure::TooLarge);
  }
  r.body.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Failure(url, std::string("cannot read file: ") + std::strerror(err));
    }
    if (n == 0) break;
    if (r.body.size() + static_cast<size_t>(n) > settings.maxBodyBytes) {  // grew while read
      ::close(fd);
      return Failure(url, kTooLarge, HttpFailure::TooLarge);
    }
    r.body.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  r.transportOk = true;
  // A file is read whole each time: the job's conditions do not reach here, so there is no 304
  // reply.
  r.status = 200;
  return r;
}

struct Job {
  HttpRequestId id = 0;
  std::string url;
  HttpSettings settings;
  HttpConditions conditions;
};

// Header values go out on one line each: a validator holding a line break, or one too long to be
// an honest ETag or date, is not sent (the reply is then a whole story, which is only slower).
bool HeaderSafe(const std::string& v) {
  return !v.empty() && v.size() <= 1024 && v.find_first_of("\r\n") == std::string::npos;
}

std::string ReplyHeader(CURL* e, const char* name) {
  struct curl_header* h = nullptr;
  // Index 0 and request -1 pick the first such header of the last response, so after a redirect
  // the final server's value is taken. The text belongs to the curl handle and is copied out
  // before the handle goes.
  if (curl_easy_header(e, name, 0, CURLH_HEADER, -1, &h) != CURLHE_OK || !h || !h->value)
    return {};
  return h->value;
}

// Everything curl needs for one web request. curl holds pointers to this object and its error
// buffer, so it lives on the heap at a fixed address until it is freed with its handle.
struct Transfer {
  HttpRequestId id = 0;
  std::string url;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  size_t maxBody = 0;
  bool tooLarge = false;
  char errbuf[CURL_ERROR_SIZE] = {};
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Counted as the bytes arrive: a server that lies about (or omits) its length is cut all the
  // same. Returning short makes curl abort the transfer.
  if (t->body.size() + n > t->maxBody) {
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

}  // namespace

struct HttpClient::Impl {
  // Shared between the main thread and the worker, under mu.
  mutable std::mutex mu;
  std::condition_variable doneCv;
  std::deque<Job> incoming;
  std::vector<HttpRequestId> cancels;
  std::vector<std::pair<HttpRequestId, HttpResult>> done;
  std::unordered_map<HttpRequestId, std::function<void(const HttpResult&)>> callbacks;
  bool stop = false;

  // Worker only.
  std::unordered_map<HttpRequestId, Transfer*> active;

  HttpRequestId nextId = 1;  // main thread only
  CURLM* multi = nullptr;
  std::thread worker;

  Impl() {
    GlobalInit();
    // The worker reads multi without the lock, so it must be set before the thread starts and stay
    // unchanged until the join.
    multi = curl_multi_init();
    worker = std::thread([this] { Run(); });
  }

  // The join comes before the multi handle is cleaned up, because the worker uses it and drops its
  // remaining transfers on the way out. Callbacks still waiting are not run.
  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    Wake();
    worker.join();
    if (multi) curl_multi_cleanup(multi);
  }

  // A wakeup sent while the worker is busy is kept by curl, and the next poll returns at once, so
  // a job queued just before the sleep is not left waiting.
  void Wake() {
    if (multi) {
      curl_multi_wakeup(multi);
    } else {
      doneCv.notify_all();
    }
  }

  void Deliver(HttpRequestId id, HttpResult result) {
    {
      std::lock_guard<std::mutex> lock(mu);
      done.emplace_back(id, std::move(result));
    }
    doneCv.notify_all();
  }

  // Ends a transfer without reporting it, for cancelled as well as finished ones. The easy handle
  // leaves the multi handle before it is cleaned up, and the header list goes after it because
  // curl only keeps a pointer to the list. t is invalid afterwards.
  void Drop(Transfer* t) {
    curl_multi_remove_handle(multi, t->easy);
    curl_easy_cleanup(t->easy);
    curl_slist_free_all(t->headers);
    active.erase(t->id);
    delete t;
  }

  // A job either ends up in active or gets a failure delivered, so its callback is not left
  // waiting.
  void Start(Job& job) {
    auto* t = new Transfer;
    t->id = job.id;
    t->url = job.url;
    t->maxBody = job.settings.maxBodyBytes;
    t->easy = curl_easy_init();
    if (!t->easy) {
      delete t;
      Deliver(job.id, Failure(job.url, "cannot create transfer"));
      return;
    }
    const HttpSettings& s = job.settings;
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "nazotoki");
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    if (HeaderSafe(job.conditions.etag))
      t->headers = curl_slist_append(t->headers, ("If-None-Match: " + job.conditions.etag).c_str());
    if (HeaderSafe(job.conditions.lastModified))
      t->headers = curl_slist_append(
          t->headers, ("If-Modified-Since: " + job.conditions.lastModified).c_str());
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    // file:// never reaches curl (ReadFileUrl); a redirect must not lead anywhere but the web.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, s.maxRedirects);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);  // 2: the name must match the certificate
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
    // A stall is cut early; the overall limit ends a server that drips just fast enough.
    if (s.totalTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s.totalTimeoutMs);
    if (s.lowSpeedBytes > 0 && s.lowSpeedSeconds > 0) {
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, s.lowSpeedBytes);
      curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, s.lowSpeedSeconds);
    }
    // Refuse early when the server announces too much; OnBody counts when it does not.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxBodyBytes));
    if (curl_multi_add_handle(multi, e) != CURLM_OK) {
      curl_easy_cleanup(e);
      curl_slist_free_all(t->headers);
      delete t;
      Deliver(job.id, Failure(job.url, "cannot start transfer"));
      return;
    }
    active[t->id] = t;
  }

  // Turns curl's outcome into a result. Any HTTP status, 404 or 500 included, counts as transport
  // success; only a transfer that was cut or broke down gets an error. All reads from the handle
  // and from t come before Drop, which frees both.
  void Finish(Transfer* t, CURLcode code) {
    HttpResult r;
    r.url = t->url;
    if (code == CURLE_OK) {
      r.transportOk = true;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(t->body);
      r.etag = ReplyHeader(t->easy, "ETag");
      r.lastModified = ReplyHeader(t->easy, "Last-Modified");
      curl_off_t bodyBytes = 0;
      long headerBytes = 0;
      curl_easy_getinfo(t->easy, CURLINFO_SIZE_DOWNLOAD_T, &bodyBytes);
      curl_easy_getinfo(t->easy, CURLINFO_HEADER_SIZE, &headerBytes);
      r.wireBytes = static_cast<uint64_t>(std::max<curl_off_t>(bodyBytes, 0)) +
                    static_cast<uint64_t>(std::max(headerBytes, 0L));
    } else if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      // A body cut by OnBody comes back as a write error, which FailureOf would class as Other;
      // the flag tells the real reason.
      r.error = kTooLarge;
      r.failure = HttpFailure::TooLarge;
    } else {
      r.error = t->errbuf[0] ? t->errbuf : curl_easy_strerror(code);
      r.timedOut = code == CURLE_OPERATION_TIMEDOUT;
      r.failure = FailureOf(code);
    }
    HttpRequestId id = t->id;
    Drop(t);
    Deliver(id, std::move(r));
  }

  // The worker's loop: take the queued work under the lock, do it without the lock, move the
  // transfers on, then sleep. File reads happen inline, so running transfers pause for that time.
  void Run() {
    for (;;) {
      std::deque<Job> jobs;
      std::vector<HttpRequestId> dropped;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (stop) break;
        jobs.swap(incoming);
        dropped.swap(cancels);
      }
      // Cancel itself removes a job that is still queued, so an id here belongs to an earlier
      // round. One that is not in active has already been answered.
      for (HttpRequestId id : dropped) {
        auto it = active.find(id);
        if (it != active.end()) Drop(it->second);
      }
      for (Job& job : jobs) {
        if (IsFileUrl(job.url)) {
          Deliver(job.id, ReadFileUrl(job.url, job.settings));
        } else {
          Start(job);
        }
      }
      if (multi) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
          if (m->msg != CURLMSG_DONE) continue;
          Transfer* t = nullptr;
          curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
          if (t) Finish(t, m->data.result);
        }
        // Sleeps until a socket is ready, curl's next timer, or Wake().
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      } else {
        std::unique_lock<std::mutex> lock(mu);
        doneCv.wait_for(lock, std::chrono::milliseconds(100));
      }
    }
    while (!active.empty()) Drop(active.begin()->second);
  }
};

HttpClient::HttpClient(HttpSettings settings)
    : _settings(settings), _impl(std::make_unique<Impl>()) {
  if (!_impl->multi) Log().error("HTTP: curl could not start; every request will fail");
}

HttpClient::~HttpClient() = default;

HttpRequestId HttpClient::Start(const std::string& url, const HttpConditions& conditions,
                                std::function<void(const HttpResult&)> done, long totalTimeoutMs,
                                size_t maxBodyBytes) {
  HttpRequestId id = _impl->nextId++;
  Job job{id, url, _settings, conditions};
  job.settings.totalTimeoutMs = totalTimeoutMs;
  job.settings.maxBodyBytes = maxBodyBytes;
  {
    std::lock_guard<std::mutex> lock(_impl->mu);
    // The callback is stored under the same lock that queues the job; a result that came before
    // its callback would be thrown away by Poll.
    _impl->callbacks[id] = std::move(done);
    if (_impl->multi || IsFileUrl(url)) {
      _impl->incoming.push_back(std::move(job));
    } else {
      // With no multi handle a web request fails here, but through done, so its callback still
      // runs from Poll and not inside Start.
      _impl->done.emplace_back(id, Failure(url, "HTTP unavailable"));
    }
  }
  _impl->Wake();
  return id;
}

// Once the erase succeeds the callback will not run, whatever the worker is doing. Unknown,
// finished or already cancelled ids end there. A job still queued is simply removed; otherwise the
// worker is told to drop it, and a result already in done is skipped by Poll.
void HttpClient::Cancel(HttpRequestId id) {
  {
    std::lock_guard<std::mutex> lock(_impl->mu);
    if (!_impl->callbacks.erase(id)) return;
    auto& q = _impl->incoming;
    auto it = std::find_if(q.begin(), q.end(), [id](const Job& j) { return j.id == id; });
    if (it != q.end()) {
      q.erase(it);
      return;
    }
    _impl->cancels.push_back(id);
  }
  _impl->Wake();
}

// Results are taken in one swap and callbacks run without the lock, so they may call Start, Cancel
// or Pending, which would deadlock otherwise. Each is erased before it runs and no longer counts
// as pending inside itself. Returns how many results were handed over, cancelled ones left out.
int HttpClient::Poll() {
  std::vector<std::pair<HttpRequestId, HttpResult>> ready;
  {
    std::lock_guard<std::mutex> lock(_impl->mu);
    ready.swap(_impl->done);
  }
  int ran = 0;
  for (auto& [id, result] : ready) {
    std::function<void(const HttpResult&)> fn;
    {
      // Looked up one at a time: an earlier callback may have cancelled a later request.
      std::lock_guard<std::mutex> lock(_impl->mu);
      auto it = _impl->callbacks.find(id);
      if (it == _impl->callbacks.end()) continue;
      fn = std::move(it->second);
      _impl->callbacks.erase(it);
    }
    if (result.transportOk) {
      Log().debug("HTTP {} -> {} ({} bytes)", result.url, result.status, result.body.size());
    } else {
      Log().debug("HTTP {} failed: {}", result.url, result.error);
    }
    if (_settings.onResult) _settings.onResult(result);
    if (fn) fn(result);
    ++ran;
  }
  return ran;
}

size_t HttpClient::Pending() const {
  std::lock_guard<std::mutex> lock(_impl->mu);
  return _impl->callbacks.size();
}

// Waits until every live request has a result but runs no callbacks; Poll must follow. With three
// live requests and done holding two of their results plus a cancelled one, finished is 2 and the
// wait goes on. False means the time ran out first; with nothing pending it is true at once.
bool HttpClient::WaitForResults(int maxMs) {
  std::unique_lock<std::mutex> lock(_impl->mu);
  auto allDone = [this] {
    size_t finished = 0;
    for (const auto& entry : _impl->done)
      if (_impl->callbacks.count(entry.first)) ++finished;
    return finished >= _impl->callbacks.size();
  };
  return _impl->doneCv.wait_for(lock, std::chrono::milliseconds(maxMs), allDone);
}

// Blocks until no request is pending, including any that the callbacks start. The lock is let go
// before Poll, which takes it itself.
void HttpClient::WaitAll() {
  while (Pending() > 0) {
    {
      std::unique_lock<std::mutex> lock(_impl->mu);
      _impl->doneCv.wait_for(lock, std::chrono::milliseconds(50),
                             [this] { return !_impl->done.empty(); });
    }
    Poll();
  }
}

}  // namespace nz
