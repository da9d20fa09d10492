// Whether standard output is a terminal, behind the OS seam
// (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

namespace zxcp::tool {

bool StdoutIsTerminal();

}  // namespace zxcp::tool
