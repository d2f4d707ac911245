// The ways to ask for a URL, each a Start with the client's own limits filled in: one set for the
// desktop's libcurl client and the browser's fetch client alike.
#include "engine/http.h"

namespace nz {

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
