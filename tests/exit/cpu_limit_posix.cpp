#include <dirent.h>
#include <sched.h>

#include <cstdlib>

#include "cpu_limit.h"

namespace zxcp::test {

void KeepToTwoProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t two;
  CPU_ZERO(&two);
  int kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  // Every thread, those the libraries started at load included: affinity
  // belongs to a thread on Linux, and only new threads inherit it.
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* entry = readdir(tasks)) {
    const int tid = std::atoi(entry->d_name);
    if (tid > 0) sched_setaffinity(tid, sizeof two, &two);  // best effort
  }
  closedir(tasks);
}

}  // namespace zxcp::test
