// The per-user frame-length settings, seen on the bus: they are read when a
// slave is added and decide the length of its command frames.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "ZorliXCP.h"
#include "sim_slave.h"
#include "user_settings.h"

namespace zxcp::test {
namespace {

class FrameLength : public XcpApiTest {
 protected:
  // Adds a second slave under the given settings and returns the data
  // length of its GET_STATUS frame after CONNECT reported `maxCto`.
  std::size_t GetStatusLength(std::optional<uint32_t> canUseMaxDlc,
                              std::optional<uint32_t> canFdUseMaxDlc, uint8_t maxCto) {
    uint32_t slave = 0;
    {
      const ScopedUserSettings settings(canUseMaxDlc, canFdUseMaxDlc);
      EXPECT_EQ(XCP_RemoveSlave(slave_), XCP_ACK);
      EXPECT_EQ(XCP_AddSlaveOnCAN(channel_,
                                  Addressing(nodeConfig_.broadcastId, nodeConfig_.commandId,
                                             nodeConfig_.responseId),
                                  Timing(), &slave),
                XCP_ACK);
    }
    slave_ = slave;
    ConnectWith(0x00, maxCto);
    std::array<uint8_t, 64> response{};
    EXPECT_EQ(XCP_GetStatus(slave_, response.data(), 64), XCP_ACK);
    return node_->LastCommand().data.size();
  }
};

TEST_F(FrameLength, ClassicFramesCarryEightBytesUnlessSwitchedOff) {
  EXPECT_EQ(GetStatusLength(std::nullopt, std::nullopt, 6), 8u);
  EXPECT_EQ(GetStatusLength(0, std::nullopt, 6), 6u);
  EXPECT_EQ(GetStatusLength(2, std::nullopt, 6), 8u);  // any number but 0 counts as set
}

TEST_F(FrameLength, FdFramesFollowMaxCtoUnlessSwitchedToFull) {
  UseFd();
  EXPECT_EQ(GetStatusLength(std::nullopt, std::nullopt, 8), 8u);
  EXPECT_EQ(GetStatusLength(std::nullopt, std::nullopt, 20), 20u);
  EXPECT_EQ(GetStatusLength(std::nullopt, 1, 8), 64u);
}

}  // namespace
}  // namespace zxcp::test
