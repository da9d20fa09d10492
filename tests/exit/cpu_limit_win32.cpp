#include <windows.h>

#include "cpu_limit.h"

namespace zxcp::test {

void KeepToTwoProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return;
  DWORD_PTR two = 0;
  int kept = 0;
  for (DWORD_PTR bit = 1; bit != 0 && kept < 2; bit <<= 1) {
    if ((process & bit) != 0) {
      two |= bit;
      ++kept;
    }
  }
  SetProcessAffinityMask(GetCurrentProcess(), two);  // best effort
}

}  // namespace zxcp::test
