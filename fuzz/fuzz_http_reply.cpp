// A reply to the content request as the loader handles it: any status and body, a transport
// failure or not. The held story changes only when the body was a content file, and done never
// goes back to false.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/remote_data_manager.h"
#include "engine/http.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::fuzz::Quiet();
  if (size < 2) return 0;
  nz::HttpResult r;
  r.transportOk = (data[0] & 1) != 0;
  static const long kStatus[] = {200, 200, 204, 301, 404, 500, 503, 0};
  r.status = kStatus[(data[0] >> 1) & 7];
  r.url = "https://storage.example.com/nazotoki.json";
  r.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!r.transportOk) r.error = r.body.substr(0, 64);
  const bool wasDone = nz::RemoteDataManager::IsDone();
  nz::RemoteDataManager::Downloaded(r);
  if (wasDone && !nz::RemoteDataManager::IsDone()) __builtin_trap();
  (void)nz::RemoteDataManager::GetTalk(0, 0, 0);
  if (data[0] & 0x80) nz::RemoteDataManager::ResetShared();
  return 0;
}
