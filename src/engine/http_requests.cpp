// The ways to ask for a URL, each a Start with the client's own limits filled in, and a failure
// told in words: one set for the desktop's libcurl client and the browser's fetch client alike.
#include "engine/http.h"

#include <algorithm>

namespace nz {

namespace {
// "host" or "host:port" of a web URL (without any user name), the path of a file URL, the URL
// itself when it reads as neither.
std::string PlaceOf(const std::string& url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const size_t from = scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", from), url.size());
  std::string authority = url.substr(from, end - from);
  if (const size_t at = authority.rfind('@'); at != std::string::npos)
    authority = authority.substr(at + 1);
  if (!authority.empty()) return authority;
  return end < url.size() ? url.substr(end) : url;
}
}  // namespace

std::string UrlPlace(const std::string& url) { return PlaceOf(url); }

std::string FailureInWords(const HttpResult& r) {
  const std::string place = PlaceOf(r.url);
  HttpFailure failure = r.failure;
  // A client that could not tell the kind still knows a limit on time when it met one.
  if (failure == HttpFailure::None && !r.transportOk)
    failure = r.timedOut ? HttpFailure::TimedOut : HttpFailure::Other;
  switch (failure) {
    case HttpFailure::None:
      return "answered by " + place;
    case HttpFailure::NoName:
      return "the name " + place + " could not be looked up";
    case HttpFailure::NoConnection:
      return "no connection to " + place;
    case HttpFailure::TimedOut:
      return place + " did not answer in time";
    case HttpFailure::Untrusted:
      return "the certificate of " + place + " could not be trusted";
    case HttpFailure::BrokenOff:
      return "the connection to " + place + " broke off";
    case HttpFailure::TooLarge:
      return "the reply from " + place + " was too large";
    case HttpFailure::Other:
      break;
  }
  return place + ": " + (r.error.empty() ? std::string("no answer") : r.error);
}

HttpRequestId HttpClient::Get(const std::string& url, std::function<void(const HttpResult&)> done) {
  return Get(url, std::move(done), _settings.totalTimeoutMs);
}

HttpRequestId HttpClient::Get(const std::string& url, std::function<void(const HttpResult&)> done,
                              long totalTimeoutMs) {
  return Start(url, {}, std::move(done), totalTimeoutMs, _settings.maxBodyBytes);
}

HttpRequestId HttpClient::Get(const std::string& url, std::function<void(const HttpResult&)> done,
                              long totalTimeoutMs, size_t maxBodyBytes) {
  return Start(url, {}, std::move(done), totalTimeoutMs, maxBodyBytes);
}

HttpRequestId HttpClient::Get(const std::string& url, const HttpConditions& conditions,
                              std::function<void(const HttpResult&)> done) {
  return Start(url, conditions, std::move(done), _settings.totalTimeoutMs, _settings.maxBodyBytes);
}

}  // namespace nz
