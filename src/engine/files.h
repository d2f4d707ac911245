#pragma once
// The persistent data directory and whole-file reads and writes. Writes are atomic: a temporary
// file beside the target is written, flushed and renamed over it, so a crash leaves the old or the
// new file, never half of one. Temporary files left by a writer that was killed are removed by the
// next write of the same file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nz {

// The user's data directory for the game: $XDG_DATA_HOME/nazotoki, else ~/.local/share/nazotoki.
std::string DefaultDataDir();
// Creates the directory (and parents). False on failure.
bool EnsureDir(const std::string& dir);

// Why a ReadFile gave nothing.
enum class ReadFailure { None, Missing, NotRegular, TooLarge, Unreadable };

// The sizes past which a local file is taken as damaged rather than read whole: the save file
// and settings are a few kilobytes, a scene file some tens of kilobytes.
inline constexpr size_t kMaxSaveFileBytes = 1u * 1024 * 1024;
inline constexpr size_t kMaxSettingsFileBytes = 1u * 1024 * 1024;
inline constexpr size_t kMaxSceneFileBytes = 4u * 1024 * 1024;

// The whole file; nothing when it is missing, not a regular file (a pipe or device is never
// opened for reading, so it cannot block), larger than maxBytes, or cannot be read. why, when
// given, says which.
std::optional<std::string> ReadFile(const std::string& path, size_t maxBytes = SIZE_MAX,
                                    ReadFailure* why = nullptr);
bool WriteFileAtomic(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);

}  // namespace nz
