// Test support: keeps the calling process on two of its processors, so that
// races between many threads show as they do on a small machine.
#pragma once

namespace zxcp::test {
void KeepToTwoProcessors();
}  // namespace zxcp::test
