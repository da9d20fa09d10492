// Stopped ECUs leave no thread behind (Linux: the process's tasks).
#include <dirent.h>

#include "sim_fixture.h"

namespace zsim::test {
namespace {

std::size_t Threads() {
  std::size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

using ThreadTest = SimRawTest;

TEST_F(ThreadTest, StoppingEcusJoinsTheirThreads) {
  const std::size_t before = Threads();
  ASSERT_GT(before, 0u);
  for (uint32_t ecu = 1; ecu <= 7; ++ecu) {
    ZorliSimOptions options = Options(ecu);
    options.manualClock = 0;
    Start(options);
  }
  EXPECT_EQ(Threads(), before + 7);
  Connect(3);
  ZorliSim_StopAll();
  EXPECT_EQ(Threads(), before);
}

}  // namespace
}  // namespace zsim::test
