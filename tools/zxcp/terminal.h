// Whether standard output is a terminal (on Windows a console, then ready
// for the escape sequences that redraw a line), behind the OS seam
// (terminal_posix.cpp, terminal_win32.cpp).
#pragma once

namespace zxcp::tool {

bool StdoutIsTerminal();

}  // namespace zxcp::tool
