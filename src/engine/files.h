#pragma once
// The persistent data directory and whole-file reads and writes. Writes are atomic: a temporary
// file beside the target is written, flushed and renamed over it, so a crash leaves the old or the
// new file, never half of one. Temporary files left by a writer that was killed are removed by the
// next write of the same file.
#include <optional>
#include <string>

namespace nz {

// The user's data directory for the game: $XDG_DATA_HOME/nazotoki, else ~/.local/share/nazotoki.
std::string DefaultDataDir();
// Creates the directory (and parents). False on failure.
bool EnsureDir(const std::string& dir);

std::optional<std::string> ReadFile(const std::string& path);
bool WriteFileAtomic(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);

}  // namespace nz
