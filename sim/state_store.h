// The OS seam of the state folder: where it is, and whole files read and
// replaced so that a reader never sees half of an old and half of a new
// file. One implementation per OS (state_store_posix.cpp,
// state_store_win32.cpp). Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zsim {

// $ZORLI_SIM_STATE, else the per-user default; empty if neither is known.
std::string StateFolder();
// Creates the folder and its parents (only the user may enter them).
bool MakeFolder(const std::string& path, std::string* error);
std::string JoinPath(const std::string& folder, const std::string& name);
// False with *missing set if there is no such file.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* data, bool* missing);
// Writes a new file beside `path`, flushes it to the disk and renames it
// over `path`.
bool StoreWholeFile(const std::string& path, const std::vector<uint8_t>& data, std::string* error);
bool RemoveFile(const std::string& path);
// Stops every simulated ECU when the process exits, where the OS lets
// threads run that long.
void StopAtExit(void (*stop)());

}  // namespace zsim
