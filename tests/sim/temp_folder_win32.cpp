#include <windows.h>

#include <cstdlib>
#include <string>

#include "sim_fixture.h"

namespace zsim::test {

std::string MakeTempFolder() {
  char base[MAX_PATH];
  if (GetTempPathA(MAX_PATH, base) == 0) return "";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = std::string(base) + "zorli-sim-test-" +
                               std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(attempt);
    if (CreateDirectoryA(folder.c_str(), nullptr)) return folder;
  }
  return "";
}

void SetEnvironment(const char* name, const char* value) {
  _putenv_s(name, value);
  SetEnvironmentVariableA(name, value);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

}  // namespace zsim::test
