#include <windows.h>

#include "terminal.h"

namespace zxcp::tool {

// A console, not a pipe or a file (GetConsoleMode fails for those).
bool StdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace zxcp::tool
