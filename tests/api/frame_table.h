// Shared tables of the command family tests: the frame that an export call
// sends (after a CONNECT that sets byte order and AG), and the frame-count
// boundaries of the data commands. Classic channel, MAX_CTO 8.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim_slave.h"

namespace zxcp::test {

constexpr std::size_t kClassicFrame = 8;

// Caller data: 0x11, 0x22, ... 0x99, then 0xA0 and up (64 bytes).
inline uint8_t* Data() {
  static std::array<uint8_t, XCP_PACKET_SIZE> data = [] {
    std::array<uint8_t, XCP_PACKET_SIZE> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(i < 9 ? 0x11 * (i + 1) : 0xA0 + i - 9);
    }
    return bytes;
  }();
  return data.data();
}

// `packet` followed by zeros up to `length` bytes.
inline Bytes Padded(Bytes packet, std::size_t length) {
  packet.resize(length, 0);
  return packet;
}

// ---- Frames --------------------------------------------------------------

using ExportCall = ResultCode (*)(uint32_t slave, uint8_t* response, uint8_t length);

struct FrameRow {
  const char* name;
  std::optional<uint8_t> commModeBasic;  // answered to CONNECT; none: no CONNECT
  ExportCall call;
  Bytes packet;  // from the command code on; the rest of the frame is zero
};

class FrameTableTest : public XcpApiTest, public ::testing::WithParamInterface<FrameRow> {
 protected:
  // Runs the row with a response buffer: one frame of the expected bytes,
  // the node's answer copied back.
  void ExpectRow() {
    const FrameRow& row = GetParam();
    if (row.commModeBasic) ConnectWith(*row.commModeBasic);
    node_->AnswerAll({0xFF, 0xA1, 0xA2});
    std::array<uint8_t, kClassicFrame> response{};
    ASSERT_EQ(row.call(slave_, response.data(), static_cast<uint8_t>(response.size())), XCP_ACK);
    ASSERT_EQ(node_->CommandCount(), 1u);
    EXPECT_EQ(node_->LastCommand().data, Padded(row.packet, kClassicFrame));
    EXPECT_EQ(response[0], 0xFF);
    EXPECT_EQ(response[2], 0xA2);
  }
};

inline void PrintTo(const FrameRow& row, std::ostream* os) { *os << row.name; }

inline std::string FrameRowName(const ::testing::TestParamInfo<FrameRow>& info) {
  return info.param.name;
}

// ---- Frame counts of DOWNLOAD/PROGRAM[_NEXT] -----------------------------

using DataExport = ResultCode(XCP_API*)(uint32_t slave, uint8_t n, uint8_t* data,
                                        uint8_t dataLength, uint8_t* response, uint8_t length);

struct CountCase {
  std::string name;
  DataExport call;
  uint8_t commModeBasic;
  uint8_t n;
  bool block;  // n elements need two frames or more
};

// Packet size 8: R = 6 for AG 1 and 2, R = 4 for AG 4. One element of data.
inline std::vector<CountCase> CountCases(const char* exportName, DataExport call) {
  struct Boundary {
    const char* name;
    uint8_t commModeBasic;
    uint8_t n;
    bool block;
  };
  constexpr std::array<Boundary, 7> kBoundaries{{{"AG1_n0", kIntel, 0, false},
                                                 {"AG1_n6", kIntel, 6, false},
                                                 {"AG1_n7", kIntel, 7, true},
                                                 {"AG2_n3", kAg2, 3, false},
                                                 {"AG2_n4", kAg2, 4, true},
                                                 {"AG4_n1", kAg4, 1, false},
                                                 {"AG4_n2", kAg4, 2, true}}};
  std::vector<CountCase> cases;
  for (const Boundary& b : kBoundaries) {
    cases.push_back({std::string(exportName) + "_" + b.name, call, b.commModeBasic, b.n, b.block});
  }
  return cases;
}

class CountTableTest : public XcpApiTest, public ::testing::WithParamInterface<CountCase> {
 protected:
  // A block frame is refused with a buffer and sent without one; any other
  // frame waits for its answer.
  void ExpectCount() {
    const CountCase& c = GetParam();
    ConnectWith(c.commModeBasic);
    const uint8_t ag = c.commModeBasic == kAg4 ? 4 : c.commModeBasic == kAg2 ? 2 : 1;
    std::array<uint8_t, kClassicFrame> response{};
    EXPECT_EQ(c.call(slave_, c.n, Data(), ag, response.data(), kClassicFrame),
              c.block ? XCP_INVALID_PARAMETER : XCP_ACK);
    EXPECT_EQ(node_->CommandCount(), c.block ? 0u : 1u);
    node_->ClearCommands();
    EXPECT_EQ(c.call(slave_, c.n, Data(), ag, nullptr, 0), XCP_ACK);
    ASSERT_EQ(node_->CommandCount(), 1u);
    EXPECT_EQ(node_->LastCommand().data[1], c.n);
  }
};

inline void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

inline std::string CountCaseName(const ::testing::TestParamInfo<CountCase>& info) {
  return info.param.name;
}

}  // namespace zxcp::test
