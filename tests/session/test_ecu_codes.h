// Test support: the protocol's numbers as the TestEcu writes them, written
// out on their own so that the session's table cannot hide behind them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zxcp::test::ecu {

constexpr uint8_t kPositive = 0xFF;
constexpr uint8_t kErr = 0xFE;
constexpr uint8_t kEvent = 0xFD;
constexpr uint8_t kEvCmdPending = 0x05;

// Error codes the ECU answers with.
constexpr uint8_t kErrCmdSynch = 0x00;
constexpr uint8_t kErrCmdUnknown = 0x20;
constexpr uint8_t kErrOutOfRange = 0x22;
constexpr uint8_t kErrWriteProtected = 0x23;
constexpr uint8_t kErrAccessDenied = 0x24;
constexpr uint8_t kErrAccessLocked = 0x25;
constexpr uint8_t kErrSequence = 0x29;

constexpr uint8_t kTypeFd = 0x04;
constexpr uint8_t kPgm = 0x10;
constexpr std::size_t kFdLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

}  // namespace zxcp::test::ecu
