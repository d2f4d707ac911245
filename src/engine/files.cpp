#include "engine/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/log.h"

namespace nz {

namespace {

std::string DirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int FsyncRetry(int fd) {
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r;
}

// Temporary files of writers that died before their rename ("<name>.tmp<pid>_<n>"): removed, so
// crashes do not pile up copies of the save file. Those of live processes are left alone.
void RemoveStaleTemporaries(const std::string& path) {
  std::filesystem::path target(path);
  std::string prefix = target.filename().string() + ".tmp";
  std::error_code ec;
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  for (auto it = std::filesystem::directory_iterator(dir, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || !end || *end != '_') continue;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

}  // namespace

std::string DefaultDataDir() {
  // A relative XDG_DATA_HOME is to be ignored, as if it were unset.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/nazotoki";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home && home[0] != '\0') {
    base = home;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  } else {
    base = ".";
  }
  return base + "/.local/share/nazotoki";
}

bool EnsureDir(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (std::filesystem::is_directory(dir, ec)) return true;
  Log().error("Cannot create directory {}", dir);
  return false;
}

std::optional<std::string> ReadFile(const std::string& path, size_t maxBytes, ReadFailure* why) {
  auto fail = [why](ReadFailure f) -> std::optional<std::string> {
    if (why) *why = f;
    return std::nullopt;
  };
  if (why) *why = ReadFailure::None;
  // Non-blocking, so that a FIFO put where a file belongs cannot hang the game on open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return fail(errno == ENOENT || errno == ENOTDIR ? ReadFailure::Missing
                                                    : ReadFailure::Unreadable);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(ReadFailure::NotRegular);
  }
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return fail(ReadFailure::TooLarge);
  }
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail(ReadFailure::Unreadable);
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > maxBytes) {  // grew while being read
      ::close(fd);
      return fail(ReadFailure::TooLarge);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool WriteFileAtomic(const std::string& path, const std::string& contents) {
  static std::atomic<unsigned> counter{0};
  RemoveStaleTemporaries(path);
  // The temporary file sits beside the target so the rename stays on one file system.
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Log().error("Cannot write {}: {}", path, std::strerror(errno));
    return false;
  }
  bool ok = WriteAll(fd, contents.data(), contents.size());
  // Data on disk before the rename: otherwise a crash could leave the new name on an empty file.
  ok = ok && FsyncRetry(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    err = errno;
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    Log().error("Cannot write {}: {}", path, std::strerror(err));
    return false;
  }
  // The rename itself is durable only once the directory is synced.
  int dfd = ::open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    FsyncRetry(dfd);
    ::close(dfd);
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace nz
