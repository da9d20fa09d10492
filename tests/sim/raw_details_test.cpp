// Protocol details with raw frames: MODIFY_BITS in Motorola order, DAQ
// entries in words and of single bits, DAQ lists that run refuse changes,
// sector names, and clearing by area.
#include <string>

#include "sim_fixture.h"

namespace zsim::test {
namespace {

class Details : public SimRawTest {
 protected:
  void Ok(const std::vector<Bytes>& commands) {
    for (const Bytes& command : commands) {
      ASSERT_EQ(Command(command).data.at(0), kRes)
          << "command 0x" << std::hex << unsigned{command.at(0)};
    }
  }
};

TEST_F(Details, ModifyBitsWorksOnTheEcusByteOrder) {
  ZorliSimOptions options = Options();
  options.byteOrder = ZORLI_SIM_MOTOROLA;
  Start(options);
  const uint8_t value[4] = {0x12, 0x34, 0x56, 0x78};
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, 0x20000100, value, 4), ZORLI_SIM_OK);
  Connect();
  // Clear bits 0..7, then toggle bit 0 and bit 9 (masks most significant
  // byte first).
  Ok({{0xF6, 0, 0, 0, 0x20, 0x00, 0x01, 0x00}, {0xEC, 0, 0xFF, 0x00, 0x02, 0x01}});
  uint8_t after[4] = {};
  ASSERT_EQ(ZorliSim_ReadMemory(ecu_, 0, 0x20000100, after, 4), ZORLI_SIM_OK);
  EXPECT_EQ(Bytes(after, after + 4), (Bytes{0x12, 0x34, 0x54, 0x01}));
  EXPECT_EQ(Command({0xEC, 32, 0xFF, 0xFF, 0, 0}).data, (Bytes{kErr, 0x22})) << "shift 32";
}

TEST_F(Details, DaqEntriesCountWordsAndBits) {
  ZorliSimOptions options = Options();
  options.granularity = 2;
  Start(options);
  Connect();
  // One ODT: the counter as two words, and bit 0 of the square's variable.
  Ok({{0xD6},
      {0xD5, 0, 1, 0},
      {0xD4, 0, 0, 0, 1},
      {0xD3, 0, 0, 0, 0, 2},
      {0xE2, 0, 0, 0, 0, 0},
      {0xE1, 0xFF, 2, 0, 0x00, 0, 0, 0x20},
      {0xE1, 0x00, 1, 0, 0x0C, 0, 0, 0x20},
      {0xE0, 0x00, 0, 0, 2, 0, 1, 0},
      {0xDE, 1, 0, 0}});
  Ok({{0xE2, 0, 0, 0, 0, 0}});
  EXPECT_EQ(Command({0xE1, 0xFF, 1, 0, 0, 0, 0, 0x20}).data, (Bytes{kErr, 0x11}))
      << "a running list refuses new entries";
  EXPECT_EQ(Command({0xDF, 0, 0, 0}).data.at(1), 0x40) << "running";
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 600000), ZORLI_SIM_OK);  // samples at 100 ... 600 ms
  std::optional<Frame> dto;
  for (int sample = 0; sample < 6; ++sample) dto = Next(ResponseIdOf(1));
  ASSERT_TRUE(dto);
  EXPECT_EQ(dto->data, (Bytes{0x00, 0x58, 0x02, 0x00, 0x00, 0x01, 0x00}))
      << "600 ms: counter 600, square 1 (one word)";
}

TEST_F(Details, SectorNamesAndClearingByArea) {
  ZorliSimOptions options = Options();
  options.protectedResources = 0;
  Start(options);
  const uint8_t code[2] = {0x00, 0x11};
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, 0x080FFFFE, code, 2), ZORLI_SIM_OK);
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, ZORLI_SIM_PAGE_REFERENCE, 0x30000000, code, 2),
            ZORLI_SIM_OK);
  Connect();
  EXPECT_EQ(Command({0xCD, 2, 63}).data, (Bytes{kRes, 9}));
  const Frame name = Command({0xF5, 9});
  const std::optional<Frame> rest = Next(ResponseIdOf(1));
  ASSERT_TRUE(rest);
  EXPECT_EQ(std::string(name.data.begin() + 1, name.data.end()) +
                std::string(rest->data.begin() + 1, rest->data.end()),
            "SECTOR-63");
  EXPECT_EQ(Command({0xCD, 1, 64}).data, (Bytes{kErr, 0x22})) << "64 sectors";
  Ok({{0xD2}});
  EXPECT_EQ(Command({0xD1, 1, 0, 0, 0x08, 0, 0, 0}).data, (Bytes{kErr, 0x22})) << "NVRAM";
  EXPECT_EQ(Command({0xD1, 0, 0, 0, 0, 0x40, 0, 0}).data, (Bytes{kErr, 0x22}))
      << "absolute, but the MTA is not a sector's start";
  Ok({{0xD1, 1, 0, 0, 0x02, 0, 0, 0}});  // the code area
  uint8_t flash[2] = {};
  uint8_t reference[2] = {};
  ASSERT_EQ(ZorliSim_ReadMemory(ecu_, 0, 0x080FFFFE, flash, 2), ZORLI_SIM_OK);
  ASSERT_EQ(ZorliSim_ReadMemory(ecu_, ZORLI_SIM_PAGE_REFERENCE, 0x30000000, reference, 2),
            ZORLI_SIM_OK);
  EXPECT_EQ(Bytes(flash, flash + 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(Bytes(reference, reference + 2), Bytes(code, code + 2)) << "not the calibration area";
  Ok({{0xD1, 1, 0, 0, 0x01, 0, 0, 0}});
  ASSERT_EQ(ZorliSim_ReadMemory(ecu_, ZORLI_SIM_PAGE_REFERENCE, 0x30000000, reference, 2),
            ZORLI_SIM_OK);
  EXPECT_EQ(Bytes(reference, reference + 2), (Bytes{0xFF, 0xFF}));
}

}  // namespace
}  // namespace zsim::test
