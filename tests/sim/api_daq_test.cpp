// DAQ through the library against the simulated ECU on a clock run by hand:
// the values of the signals at the sample times the timestamps give,
// prescalers, priorities, the sporadic event and a DAQ list on an
// identifier of its own.
#include <cmath>
#include <cstring>

#include "sim_fixture.h"

namespace zsim::test {
namespace {

constexpr uint32_t kCounter = 0x20000000;
constexpr uint32_t kSine = 0x20000004;
constexpr uint32_t kRamp = 0x20000008;
constexpr uint32_t kSquare = 0x2000000C;
constexpr uint32_t kSeconds = 0x20000010;

uint32_t U32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
         static_cast<uint32_t>(bytes[3]) << 24;
}

class DaqTest : public SimApiTest {
 protected:
  void SetUp() override {
    SimApiTest::SetUp();
    ZorliSimOptions options{};
    ASSERT_EQ(ZorliSim_DefaultOptions(1, &options), ZORLI_SIM_OK);
    options.manualClock = 1;
    options.persistent = 0;
    Begin(options);
    ConnectSlave(slave_);
  }

  void Ok(ResultCode result) { ASSERT_EQ(result, XCP_ACK); }

  // Lists of one ODT each with the given entries (size, address).
  void Configure(const std::vector<std::vector<std::pair<uint8_t, uint32_t>>>& lists) {
    Ok(XCP_FreeDAQLists(slave_, response_, 8));
    Ok(XCP_AllocateDAQLists(slave_, static_cast<uint16_t>(lists.size()), response_, 8));
    for (uint16_t list = 0; list < lists.size(); ++list)
      Ok(XCP_AllocateODT(slave_, list, 1, response_, 8));
    for (uint16_t list = 0; list < lists.size(); ++list) {
      Ok(XCP_AllocateODTEntry(slave_, list, 0, static_cast<uint8_t>(lists[list].size()), response_,
                              8));
    }
    for (uint16_t list = 0; list < lists.size(); ++list) {
      Ok(XCP_SetDAQListPointer(slave_, list, 0, 0, response_, 8));
      for (const auto& [size, address] : lists[list]) {
        Ok(XCP_WriteDAQListEntry(slave_, ODTEntryConfig{0xFF, size, 0, address}, response_, 8));
      }
    }
  }

  std::vector<Bytes> Dtos(std::size_t count) {
    std::vector<Bytes> packets;
    uint8_t packet[64];
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (packets.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, packet, sizeof packet) == XCP_ACK) {
        packets.emplace_back(packet, packet + 8);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(packets.size(), count);
    return packets;
  }
};

TEST_F(DaqTest, SamplesHoldTheSignalsAtTheirTimestamps) {
  Configure({{{1, kSquare}, {2, kRamp}}, {{4, kSine}}, {{2, kRamp}}});
  // List 0 on 1 ms with a timestamp, list 1 on 10 ms, list 2 on 100 ms.
  Ok(XCP_SetDAQListMode(slave_, 0x10, DAQListModeConfig{0, 0, 1, 0}, response_, 8));
  Ok(XCP_SetDAQListMode(slave_, 0x00, DAQListModeConfig{1, 1, 1, 0}, response_, 8));
  Ok(XCP_SetDAQListMode(slave_, 0x10, DAQListModeConfig{2, 2, 1, 0}, response_, 8));
  for (uint16_t list = 0; list < 3; ++list) Ok(XCP_StartStopDAQList(slave_, 2, list, response_, 8));
  Ok(XCP_StartStopSynchronizedDAQList(slave_, 1, response_, 8));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 499500), ZORLI_SIM_OK);  // to 499.5 ms
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 10500), ZORLI_SIM_OK);   // to 510 ms
  // 510 samples of list 0, 51 of list 1, 5 of list 2, each event's lists
  // in list order.
  const std::vector<Bytes> dtos = Dtos(510 + 51 + 5);
  unsigned seen[3] = {};
  for (const Bytes& dto : dtos) {
    ASSERT_LT(dto[0], 3) << "absolute ODT numbers 0, 1, 2";
    const unsigned list = dto[0];
    ++seen[list];
    if (list == 0) {
      const uint32_t us = U32(&dto[1]);
      ASSERT_EQ(us % 1000, 0u);
      const uint32_t ms = us / 1000;
      EXPECT_EQ(ms, seen[0]);
      EXPECT_EQ(dto[5], (ms / 500) % 2) << "square at " << ms << " ms";
      EXPECT_EQ(dto[6] | dto[7] << 8, ms % 1000) << "ramp";
    } else if (list == 1) {
      float sine = 0;
      std::memcpy(&sine, &dto[1], 4);
      const double t = seen[1] * 0.010;
      EXPECT_NEAR(sine, std::sin(2 * 3.141592653589793 * t), 1e-6);
    } else {
      EXPECT_EQ(U32(&dto[1]), seen[2] * 100000u) << "timestamp";
      EXPECT_EQ(dto[5] | dto[6] << 8, seen[2] * 100 % 1000) << "ramp";
    }
  }
  EXPECT_EQ(seen[0], 510u);
  EXPECT_EQ(seen[1], 51u);
  EXPECT_EQ(seen[2], 5u);
}

TEST_F(DaqTest, PrescalerPriorityAndTheSporadicEvent) {
  Configure({{{4, kCounter}}, {{4, kCounter}}});
  Ok(XCP_SetDAQListMode(slave_, 0x00, DAQListModeConfig{0, 3, 1, 0x10}, response_, 8));
  Ok(XCP_SetDAQListMode(slave_, 0x00, DAQListModeConfig{1, 3, 2, 0xFF}, response_, 8));
  Ok(XCP_StartStopDAQList(slave_, 1, 0, response_, 8));
  Ok(XCP_StartStopDAQList(slave_, 1, 1, response_, 8));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 1000000), ZORLI_SIM_OK);
  uint8_t packet[64];
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_DATA_QUEUE, packet, 64), XCP_QUEUE_EMPTY)
      << "the sporadic event fires only on request";
  for (int trigger = 0; trigger < 4; ++trigger) {
    ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 2000), ZORLI_SIM_OK);
    ASSERT_EQ(ZorliSim_TriggerEvent(ecu_, 3), ZORLI_SIM_OK);
  }
  // List 1 (priority 0xFF, every second trigger) comes before list 0.
  const std::vector<Bytes> dtos = Dtos(6);
  const Bytes expectedPids{0, 1, 0, 0, 1, 0};
  for (std::size_t i = 0; i < dtos.size(); ++i) {
    EXPECT_EQ(dtos[i][0], expectedPids[i]) << "DTO " << i;
  }
  EXPECT_EQ(U32(&dtos[0][1]), 1002u) << "the counter at the trigger";
  ASSERT_EQ(ZorliSim_TriggerEvent(ecu_, 4), ZORLI_SIM_INVALID_ARGUMENT);
}

TEST_F(DaqTest, AListSendsOnTheIdentifierSetForIt) {
  Configure({{{4, kSeconds}}});
  uint8_t parameters[6] = {0x00, 0x00, 0x21, 0x03, 0x00, 0x00};  // list 0, identifier 0x321
  Ok(XCP_TransportLayerCommand(slave_, 0xFD, parameters, 6, response_, 8));
  Ok(XCP_TransportLayerCommand(slave_, 0xFE, parameters, 2, response_, 8));
  EXPECT_EQ(Bytes(response_, response_ + 8), (Bytes{0xFF, 0, 0, 0, 0x21, 0x03, 0, 0}));
  Ok(XCP_SetDAQListMode(slave_, 0x00, DAQListModeConfig{0, 1, 1, 0}, response_, 8));
  Ok(XCP_StartStopDAQList(slave_, 1, 0, response_, 8));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 20000), ZORLI_SIM_OK);
  const std::vector<Bytes> dtos = Dtos(2);
  // The low half of the f64 seconds at 20 ms.
  const double exact = 0.020;
  uint8_t bytes[8];
  std::memcpy(bytes, &exact, 8);
  EXPECT_EQ(Bytes(dtos[1].begin() + 1, dtos[1].begin() + 5), Bytes(bytes, bytes + 4));
  Ok(XCP_StartStopSynchronizedDAQList(slave_, 0, response_, 8));
  ASSERT_EQ(XCP_GetStatus(slave_, response_, 8), XCP_ACK);
  EXPECT_EQ(response_[1] & 0x40, 0) << "no list runs";
}

}  // namespace
}  // namespace zsim::test
