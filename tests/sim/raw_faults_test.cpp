// Faults on request, the ECU's clock run by hand, block transfers with
// their sequence errors, SHORT_DOWNLOAD (which the library never sends) and
// DAQ overload indications, with raw frames.
#include "sim_fixture.h"

namespace zsim::test {
namespace {

using FaultTest = SimRawTest;

constexpr uint32_t kRam = 0x20000100;

Bytes SetMta(uint32_t address, uint8_t extension = 0) {
  return {0xF6,
          0,
          0,
          extension,
          static_cast<uint8_t>(address),
          static_cast<uint8_t>(address >> 8),
          static_cast<uint8_t>(address >> 16),
          static_cast<uint8_t>(address >> 24)};
}

TEST_F(FaultTest, BusyAnswersTheNextCommandsWithoutRunningThem) {
  Start(Options());
  Connect();
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_BUSY, 2), ZORLI_SIM_OK);
  EXPECT_EQ(Command(SetMta(kRam)).data, (Bytes{kErr, 0x10}));
  EXPECT_EQ(Command({0xF0, 1, 0x42}).data, (Bytes{kErr, 0x10}));
  EXPECT_EQ(Command(SetMta(kRam)).data, (Bytes{kRes}));
  EXPECT_EQ(Command({0xF0, 1, 0x42}).data, (Bytes{kRes}));
  uint8_t byte = 0;
  ASSERT_EQ(ZorliSim_ReadMemory(ecu_, ZORLI_SIM_PAGE_XCP, kRam, &byte, 1), ZORLI_SIM_OK);
  EXPECT_EQ(byte, 0x42);
}

TEST_F(FaultTest, NoResponseRunsTheCommandsUnanswered) {
  Start(Options());
  Connect();
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_NO_RESPONSE, 1), ZORLI_SIM_OK);
  Send(CommandIdOf(1), SetMta(kRam));
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  EXPECT_EQ(Command({0xF0, 1, 0x37}).data, (Bytes{kRes})) << "the MTA was set all the same";
  EXPECT_EQ(StatsOf(ecu_).droppedResponses, 1u);
}

TEST_F(FaultTest, DelayedAnswersComeWhenTheClockGetsThere) {
  Start(Options());
  Connect();
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_RESPONSE_DELAY, 20), ZORLI_SIM_OK);
  Send(CommandIdOf(1), {0xFD});
  Send(CommandIdOf(1), {0xFC});
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 19999), ZORLI_SIM_OK);
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 1), ZORLI_SIM_OK);
  EXPECT_EQ(Next(ResponseIdOf(1))->data.at(0), kRes) << "in order: GET_STATUS first";
  EXPECT_EQ(Next(ResponseIdOf(1))->data, (Bytes{kErr, 0x00}));
}

TEST_F(FaultTest, AResetDisconnectsAndStartsRamAfresh) {
  Start(Options());
  Connect();
  Command(SetMta(kRam));
  Command({0xF0, 1, 0x42});
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 5000), ZORLI_SIM_OK);
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_RESET, 0), ZORLI_SIM_OK);
  uint32_t clock = 1;
  ASSERT_EQ(ZorliSim_GetClock(ecu_, &clock), ZORLI_SIM_OK);
  EXPECT_EQ(clock, 0u);
  Send(CommandIdOf(1), {0xFD});
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  Connect();
  Command(SetMta(kRam));
  EXPECT_EQ(Command({0xF5, 1}).data, (Bytes{kRes, 0}));
}

TEST_F(FaultTest, LongErasesPendAndAnswerWhenDone) {
  ZorliSimOptions options = Options();
  options.protectedResources = 0;
  options.eraseTimeMs = 30;
  Start(options);
  Connect();
  Command({0xD2});
  Command(SetMta(0x08000000));
  Send(CommandIdOf(1), {0xD1, 0, 0, 0, 0x00, 0x80, 0, 0});  // two sectors: 60 ms
  EXPECT_EQ(Next(ResponseIdOf(1))->data, (Bytes{kEv, 0x05}));
  EXPECT_EQ(Command({0xFD}).data, (Bytes{kErr, 0x10})) << "busy while erasing";
  EXPECT_EQ(Command({0xFC}).data, (Bytes{kErr, 0x00})) << "SYNCH still answers";
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 59999), ZORLI_SIM_OK);
  EXPECT_TRUE(Silent(ResponseIdOf(1)));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 1), ZORLI_SIM_OK);
  EXPECT_EQ(Next(ResponseIdOf(1))->data, (Bytes{kRes}));
  EXPECT_EQ(Head(Command({0xFD}), 1), Bytes{kRes});
}

// ---- Block transfers -----------------------------------------------------------

TEST_F(FaultTest, MasterBlockModeWritesTheBlockAtItsLastFrame) {
  const uint32_t handle = Start(Options());
  Connect();
  Command(SetMta(kRam));
  Send(CommandIdOf(1), {0xF0, 14, 1, 2, 3, 4, 5, 6});
  Send(CommandIdOf(1), {0xEF, 8, 7, 8, 9, 10, 11, 12});
  EXPECT_TRUE(Silent(ResponseIdOf(1))) << "no answer inside a block";
  uint8_t byte = 0xAA;
  ASSERT_EQ(ZorliSim_ReadMemory(handle, 0, kRam, &byte, 1), ZORLI_SIM_OK);
  EXPECT_EQ(byte, 0) << "nothing written before the block is whole";
  EXPECT_EQ(Command({0xEF, 2, 13, 14}).data, (Bytes{kRes}));
  Bytes memory(15);
  ASSERT_EQ(ZorliSim_ReadMemory(handle, 0, kRam, memory.data(), 15), ZORLI_SIM_OK);
  EXPECT_EQ(memory, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}));
}

TEST_F(FaultTest, BlockSequenceErrorsNameTheExpectedCount) {
  ZorliSimOptions options = Options();
  options.protectedResources = 0;
  Start(options);
  Connect();
  Command(SetMta(kRam));
  Send(CommandIdOf(1), {0xF0, 10, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(Command({0xEF, 3, 7, 8, 9}).data, (Bytes{kErr, 0x29, 4}));
  EXPECT_EQ(Command({0xEF, 4, 7, 8, 9, 10}).data, (Bytes{kErr, 0x29})) << "the block is gone";
  EXPECT_EQ(Command({0xD0, 1, 0}).data, (Bytes{kErr, 0x29})) << "PROGRAM before PROGRAM_START";
}

TEST_F(FaultTest, ShortDownloadWritesOnCanFdOnly) {
  const uint32_t handle = Start(Options());
  Connect();
  EXPECT_EQ(Command({0xED, 1, 0, 0, 0x00, 0x01, 0x00, 0x20}).data, (Bytes{kErr, 0x22}))
      << "MAX_CTO 8 leaves no room";
  ASSERT_EQ(ZorliSim_Stop(handle), ZORLI_SIM_OK);
  ecu_ = 0;
  const uint32_t fd = Start(Options());
  Connect(1, true);
  Bytes command{0xED, 3, 0, 0, 0x00, 0x01, 0x00, 0x20, 7, 8, 9};
  Send(CommandIdOf(1), command, true);
  EXPECT_EQ(Next(ResponseIdOf(1))->data, (Bytes{kRes}));
  Bytes memory(3);
  ASSERT_EQ(ZorliSim_ReadMemory(fd, 0, kRam, memory.data(), 3), ZORLI_SIM_OK);
  EXPECT_EQ(memory, (Bytes{7, 8, 9}));
}

// ---- DAQ overload ----------------------------------------------------------------

class OverloadTest : public SimRawTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  // One list on the 1 ms event, one ODT with the u8 square signal.
  void StartList() {
    for (const Bytes& command :
         {Bytes{0xD6}, Bytes{0xD5, 0, 1, 0}, Bytes{0xD4, 0, 0, 0, 1}, Bytes{0xD3, 0, 0, 0, 0, 1},
          Bytes{0xE2, 0, 0, 0, 0, 0}, Bytes{0xE1, 0xFF, 1, 0, 0x0C, 0, 0, 0x20},
          Bytes{0xE0, 0x00, 0, 0, 0, 0, 1, 0}, Bytes{0xDE, 1, 0, 0}}) {
      ASSERT_EQ(Command(command).data.at(0), kRes);
    }
  }
};

TEST_P(OverloadTest, LostSamplesAreIndicatedAsTheEcuSays) {
  ZorliSimOptions options = Options();
  options.overloadIndication = GetParam();
  Start(options);
  Connect();
  const Frame info = Command({0xDA});
  const uint8_t expectedBits = GetParam() == ZORLI_SIM_OVERLOAD_PID ? 0x40 : 0x80;
  EXPECT_EQ(info.data.at(1) & 0xC0, expectedBits);
  StartList();
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_DAQ_OVERLOAD, 2), ZORLI_SIM_OK);
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 3000), ZORLI_SIM_OK);  // samples at 1, 2, 3 ms
  const std::optional<Frame> first = Next(ResponseIdOf(1));
  ASSERT_TRUE(first);
  if (GetParam() == ZORLI_SIM_OVERLOAD_EVENT) {
    EXPECT_EQ(first->data, (Bytes{kEv, 0x06}));
    EXPECT_EQ(Next(ResponseIdOf(1))->data, (Bytes{0x00, 0}));
  } else {
    EXPECT_EQ(first->data, (Bytes{0x80, 0})) << "the PID's MSB marks the loss";
  }
  EXPECT_EQ(StatsOf(ecu_).overloads, 2u);
  EXPECT_EQ(StatsOf(ecu_).dtos, 1u);
}

INSTANTIATE_TEST_SUITE_P(Indications, OverloadTest,
                         ::testing::Values(ZORLI_SIM_OVERLOAD_EVENT, ZORLI_SIM_OVERLOAD_PID));

}  // namespace
}  // namespace zsim::test
