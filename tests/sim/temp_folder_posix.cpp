#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "sim_fixture.h"

namespace zsim::test {

std::string MakeTempFolder() {
  std::string pattern = "/tmp/zorli-sim-test-XXXXXX";
  const char* made = mkdtemp(&pattern[0]);
  return made != nullptr ? made : "";
}

void SetEnvironment(const char* name, const char* value) { setenv(name, value, 1); }

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder + "/" + name;
}

}  // namespace zsim::test
