#pragma once
// File helpers of the stores in the data folder.
#include <optional>
#include <string>
#include <sys/types.h>

namespace foundation {

// Whole contents of a file; none when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
// Writes `contents` to a temporary file in the same folder (created with
// `mode`), flushes it to disk and renames it over `path`, so readers see the
// old or the new file, never a part. Creates the folder when missing.
bool writeFileAtomically(const std::string& path, const std::string& contents, mode_t mode);
// The room the device leaves for these stores, as its host sets it (the
// simulator filling the phone's storage): after `writes` more files are
// written, every write fails as on a full disk (ENOSPC) until it is set
// again; negative: as much room as the disk has (the default).
void setStorageRoom(int writes);
// Creates a folder and its parents (0700 for new ones).
bool makeDirectories(const std::string& path);
// Changes each time setDataDirectory() moves the folder.
unsigned dataDirectoryGeneration();

}  // namespace foundation
