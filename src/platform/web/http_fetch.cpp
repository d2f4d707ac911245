// engine/http.h in the browser: each GET is one fetch() of the page (see library_web.js), so
// the story, house ads and their pictures come the way the page itself came: same origin or
// CORS, compressed as the host sends them, from the browser's cache when it may. Results wait
// here until Poll(), as they do on the desktop, so callbacks still run only inside the frame.
//
// What the browser does not let a page do, and what happens instead:
// - file:// is never fetched by a page: such a URL is a transport failure.
// - A redirect is followed by the browser (its own limit of 20; it never leads to file://).
// - A server of another origin without CORS headers, like an unreachable one, gives no answer
//   at all: a transport failure, as refused or DNS are on the desktop.
// - The body limit is counted as bytes arrive from the stream, and the fetch aborted past it.
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <utility>

#include "engine/http.h"
#include "engine/log.h"

extern "C" {
// library_web.js
void nz_web_fetch(uint32_t id, const char* url, const char* ifNoneMatch, const char* ifModifiedSince,
                  double totalMs, double connectMs, double lowSpeedBytes, double lowSpeedSeconds,
                  double maxBodyBytes);
void nz_web_fetch_cancel(uint32_t id);
}

namespace nz {

namespace {
constexpr const char* kTooLarge = "body too large";

bool IsWebUrl(const std::string& url) {
  auto lower = url.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

HttpResult Failure(const std::string& url, std::string why) {
  HttpResult r;
  r.url = url;
  r.error = std::move(why);
  return r;
}
}  // namespace

// What a client has asked and what has come back for it.
struct WebHttpQueue {
  std::unordered_map<HttpRequestId, std::function<void(const HttpResult&)>> callbacks;
  std::unordered_map<HttpRequestId, std::string> urls;
  std::deque<std::pair<HttpRequestId, HttpResult>> done;
};
struct HttpClient::Impl : WebHttpQueue {};

// The requests in flight and whose they are, so an answer from the page finds its client
// (and none once the client is gone).
std::unordered_map<uint32_t, WebHttpQueue*>& Owners() {
  static std::unordered_map<uint32_t, WebHttpQueue*> owners;
  return owners;
}

HttpClient::HttpClient(HttpSettings settings)
    : _settings(std::move(settings)), _impl(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
  for (auto& [id, fn] : _impl->callbacks) {
    nz_web_fetch_cancel(static_cast<uint32_t>(id));
    Owners().erase(static_cast<uint32_t>(id));
  }
}

HttpRequestId HttpClient::Start(const std::string& url, const HttpConditions& conditions,
                                std::function<void(const HttpResult&)> done, long totalTimeoutMs,
                                size_t maxBodyBytes) {
  // Ids are unique across clients: the page answers by id alone.
  static uint32_t nextId = 1;
  uint32_t id = nextId++;
  _impl->callbacks[id] = std::move(done);
  _impl->urls[id] = url;
  if (!IsWebUrl(url)) {
    // javascript:, data:, file: and the like never reach the browser's fetch.
    _impl->done.emplace_back(id, Failure(url, "unsupported URL scheme in the browser"));
    return id;
  }
  Owners()[id] = _impl.get();
  nz_web_fetch(id, url.c_str(), conditions.etag.c_str(), conditions.lastModified.c_str(),
               static_cast<double>(totalTimeoutMs), static_cast<double>(_settings.connectTimeoutMs),
               static_cast<double>(_settings.lowSpeedBytes),
               static_cast<double>(_settings.lowSpeedSeconds), static_cast<double>(maxBodyBytes));
  return id;
}

void HttpClient::Cancel(HttpRequestId id) {
  if (!_impl->callbacks.erase(id)) return;
  _impl->urls.erase(id);
  auto& q = _impl->done;
  q.erase(std::remove_if(q.begin(), q.end(), [id](const auto& d) { return d.first == id; }),
          q.end());
  if (Owners().erase(static_cast<uint32_t>(id))) nz_web_fetch_cancel(static_cast<uint32_t>(id));
}

int HttpClient::Poll() {
  std::deque<std::pair<HttpRequestId, HttpResult>> ready;
  ready.swap(_impl->done);
  int ran = 0;
  for (auto& [id, result] : ready) {
    // Looked up one at a time: an earlier callback may have cancelled a later request.
    auto it = _impl->callbacks.find(id);
    if (it == _impl->callbacks.end()) continue;
    auto fn = std::move(it->second);
    _impl->callbacks.erase(it);
    _impl->urls.erase(id);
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

size_t HttpClient::Pending() const { return _impl->callbacks.size(); }

// A page cannot block for the network: answers come between frames. Both report what is known.
bool HttpClient::WaitForResults(int) {
  size_t finished = 0;
  for (const auto& d : _impl->done)
    if (_impl->callbacks.count(d.first)) ++finished;
  return finished >= _impl->callbacks.size();
}

void HttpClient::WaitAll() { Poll(); }

}  // namespace nz

// The page's answer to nz_web_fetch. body is malloc'ed by the page and taken over here.
extern "C" EMSCRIPTEN_KEEPALIVE void nz_web_http_done(uint32_t id, int transportOk, int status,
                                                      const char* error, char* body,
                                                      double bodyLen, const char* etag,
                                                      const char* lastModified, double wireBytes,
                                                      int timedOut) {
  auto& owners = nz::Owners();
  auto it = owners.find(id);
  if (it == owners.end()) {
    std::free(body);
    return;
  }
  nz::WebHttpQueue* impl = it->second;
  owners.erase(it);
  nz::HttpResult r;
  auto u = impl->urls.find(id);
  if (u != impl->urls.end()) r.url = u->second;
  r.transportOk = transportOk != 0;
  r.status = transportOk ? status : 0;
  r.error = error ? error : "";
  if (body) r.body.assign(body, static_cast<size_t>(bodyLen));
  std::free(body);
  r.etag = etag ? etag : "";
  r.lastModified = lastModified ? lastModified : "";
  r.wireBytes = static_cast<uint64_t>(wireBytes);
  r.timedOut = timedOut != 0;
  if (r.error == "too large") r.error = nz::kTooLarge;
  impl->done.emplace_back(id, std::move(r));
}
