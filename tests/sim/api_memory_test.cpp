// Memory through the library against the simulated ECU: block uploads into
// the command queue, checksums of every type against values computed here,
// and calibration page switching with storing of a frozen segment.
#include <cstring>
#include <ostream>

#include "reference_checksum.h"
#include "sim_fixture.h"

namespace zsim::test {
namespace {

constexpr uint32_t kRam = 0x20001000;
constexpr uint32_t kCal = 0x30000000;

ZorliSimOptions Manual(uint32_t granularity = 1, uint32_t order = ZORLI_SIM_INTEL) {
  ZorliSimOptions options{};
  EXPECT_EQ(ZorliSim_DefaultOptions(1, &options), ZORLI_SIM_OK);
  options.manualClock = 1;
  options.persistent = 0;
  options.granularity = granularity;
  options.byteOrder = order;
  return options;
}

// ---- Reference checksums, bit by bit ---------------------------------------------

uint32_t Sum(const Bytes& data, std::size_t width, uint32_t mask, bool motorola) {
  uint64_t sum = 0;
  for (std::size_t i = 0; i + width <= data.size(); i += width) {
    uint32_t value = 0;
    for (std::size_t b = 0; b < width; ++b) {
      const std::size_t at = motorola ? i + b : i + width - 1 - b;
      value = (value << 8) | data[at];
    }
    sum += value;
  }
  return static_cast<uint32_t>(sum & mask);
}

uint32_t Expected(uint8_t type, const Bytes& data, bool motorola) {
  switch (type) {
    case 1:
      return Sum(data, 1, 0xFF, motorola);
    case 2:
      return Sum(data, 1, 0xFFFF, motorola);
    case 3:
      return Sum(data, 1, 0xFFFFFFFF, motorola);
    case 4:
      return Sum(data, 2, 0xFFFF, motorola);
    case 5:
      return Sum(data, 2, 0xFFFFFFFF, motorola);
    case 6:
      return Sum(data, 4, 0xFFFFFFFF, motorola);
    case 7:
      return Crc(data, 16, 0x8005, 0, true, 0);
    case 8:
      return Crc(data, 16, 0x1021, 0xFFFF, false, 0);
    default:
      return Crc32(data);
  }
}

struct ChecksumCase {
  uint8_t type;
  uint32_t order;
};

// The case's name in the test list, e.g. "type4_motorola".
std::ostream& operator<<(std::ostream& out, const ChecksumCase& c) {
  return out << "type" << unsigned{c.type}
             << (c.order == ZORLI_SIM_MOTOROLA ? "_motorola" : "_intel");
}

class ChecksumTest : public SimApiTest, public ::testing::WithParamInterface<ChecksumCase> {};

// The protocol's test pattern and a longer one, against the protocol's own
// results and against the reference computed here.
TEST_P(ChecksumTest, MatchesTheReference) {
  const bool motorola = GetParam().order == ZORLI_SIM_MOTOROLA;
  ZorliSimOptions options = Manual(1, GetParam().order);
  options.checksumType = GetParam().type;
  Begin(options);
  ConnectSlave(slave_);
  const Bytes pattern{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                      0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,
                      0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x00};
  Bytes longer(1000);
  for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i * 7 + 3);
  for (const Bytes& data : {pattern, longer}) {
    ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, kRam, data.data(), static_cast<uint32_t>(data.size())),
              ZORLI_SIM_OK);
    ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 8), XCP_ACK);
    ASSERT_EQ(XCP_BuildChecksum(slave_, static_cast<uint32_t>(data.size()), response_, 8), XCP_ACK);
    EXPECT_EQ(response_[1], GetParam().type);
    uint32_t sum = 0;
    for (int b = 0; b < 4; ++b) {
      const int at = motorola ? 4 + b : 7 - b;
      sum = (sum << 8) | response_[at];
    }
    EXPECT_EQ(sum, Expected(GetParam().type, data, motorola));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, ChecksumTest,
    ::testing::Values(ChecksumCase{1, ZORLI_SIM_INTEL}, ChecksumCase{2, ZORLI_SIM_INTEL},
                      ChecksumCase{3, ZORLI_SIM_INTEL}, ChecksumCase{4, ZORLI_SIM_INTEL},
                      ChecksumCase{4, ZORLI_SIM_MOTOROLA}, ChecksumCase{5, ZORLI_SIM_INTEL},
                      ChecksumCase{5, ZORLI_SIM_MOTOROLA}, ChecksumCase{6, ZORLI_SIM_INTEL},
                      ChecksumCase{6, ZORLI_SIM_MOTOROLA}, ChecksumCase{7, ZORLI_SIM_INTEL},
                      ChecksumCase{8, ZORLI_SIM_INTEL}, ChecksumCase{9, ZORLI_SIM_INTEL}));

// The protocol's published results for its pattern (Intel, Motorola).
TEST(ChecksumReference, AgreesWithThePublishedTable) {
  const Bytes pattern{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                      0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,
                      0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x00};
  EXPECT_EQ(Expected(1, pattern, false), 0x10u);
  EXPECT_EQ(Expected(4, pattern, false), 0x1800u);
  EXPECT_EQ(Expected(4, pattern, true), 0x0710u);
  EXPECT_EQ(Expected(5, pattern, true), 0x00080710u);
  EXPECT_EQ(Expected(6, pattern, false), 0x140C03F8u);
  EXPECT_EQ(Expected(6, pattern, true), 0xFC040B10u);
  EXPECT_EQ(Expected(7, pattern, false), 0xC76Au);
  EXPECT_EQ(Expected(8, pattern, false), 0x9D50u);
  EXPECT_EQ(Expected(9, pattern, false), 0x89CD97CEu);
}

using MemoryTest = SimApiTest;

TEST_F(MemoryTest, ABlockUploadFillsTheCommandQueue) {
  Begin(Manual());
  ConnectSlave(slave_);
  Bytes data(100);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, kRam, data.data(), 100), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_Upload(slave_, 100, nullptr, 0), XCP_ACK);
  Bytes uploaded;
  while (uploaded.size() < 100) {
    const Bytes packet = NextCommandPacket(slave_, 8);
    ASSERT_EQ(packet.at(0), 0xFF);
    uploaded.insert(uploaded.end(), packet.begin() + 1, packet.end());
  }
  uploaded.resize(100);
  EXPECT_EQ(uploaded, data);
  // The MTA moved behind the block.
  ASSERT_EQ(XCP_Upload(slave_, 1, response_, 8), XCP_ACK);
  EXPECT_EQ(response_[1], 0);
}

TEST_F(MemoryTest, DwordElementsAreAlignedInBlocks) {
  Begin(Manual(4));
  ConnectSlave(slave_);
  uint8_t data[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_Download(slave_, 3, data, 4, nullptr, 0), XCP_ACK);
  ASSERT_EQ(XCP_DownloadNext(slave_, 2, data + 4, 4, nullptr, 0), XCP_ACK);
  ASSERT_EQ(XCP_DownloadNext(slave_, 1, data + 8, 4, response_, 8), XCP_ACK);
  EXPECT_EQ(HostRead(kRam, 12), Bytes(data, data + 12));
  ASSERT_EQ(XCP_ShortUpload(slave_, 1, 0, kRam + 2, response_, 8), XCP_ACK);
  EXPECT_EQ(Bytes(response_, response_ + 8), (Bytes{0xFF, 0, 0, 0, 9, 10, 11, 12}));
}

TEST_F(MemoryTest, PagesSwitchAndAFrozenSegmentIsStored) {
  Begin(Manual());
  ConnectSlave(slave_);
  const uint8_t reference[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, ZORLI_SIM_PAGE_REFERENCE, kCal, reference, 4), ZORLI_SIM_OK);
  // The working page was copied at start-up; a COPY_CAL_PAGE renews it.
  ASSERT_EQ(
      XCP_CopyCalibrationPage(slave_, CalibrationPage{0, 1}, CalibrationPage{0, 0}, response_, 8),
      XCP_ACK);
  uint8_t tuned[2] = {0x11, 0x22};
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kCal, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_Download(slave_, 2, tuned, 2, response_, 8), XCP_ACK);
  EXPECT_EQ(HostRead(kCal, 4, ZORLI_SIM_PAGE_WORKING), (Bytes{0x11, 0x22, 0xA2, 0xA3}));
  EXPECT_EQ(HostRead(kCal, 4, ZORLI_SIM_PAGE_REFERENCE), (Bytes{0xA0, 0xA1, 0xA2, 0xA3}));
  // XCP access to the reference page reads it.
  ASSERT_EQ(XCP_SetCalibrationPage(slave_, 0x02, CalibrationPage{0, 1}, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_ShortUpload(slave_, 2, 0, kCal, response_, 8), XCP_ACK);
  EXPECT_EQ(Bytes(response_ + 1, response_ + 3), (Bytes{0xA0, 0xA1}));
  ASSERT_EQ(XCP_GetCalibrationPage(slave_, 0x01, 0, response_, 8), XCP_ACK);
  EXPECT_EQ(response_[3], 0) << "the ECU still uses the working page";
  ASSERT_EQ(XCP_SetCalibrationPage(slave_, 0x02, CalibrationPage{0, 0}, response_, 8), XCP_ACK);
  // Storing without freeze keeps the reference page; with freeze it takes
  // the working page.
  ASSERT_EQ(XCP_SetRequest(slave_, 0x01, 0, response_, 8), XCP_ACK);
  EXPECT_EQ(NextCommandPacket(slave_, 2), (Bytes{0xFD, 0x03}));
  EXPECT_EQ(HostRead(kCal, 2, ZORLI_SIM_PAGE_REFERENCE), (Bytes{0xA0, 0xA1}));
  ASSERT_EQ(XCP_SetSegmentMode(slave_, 0x01, 0, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_SetRequest(slave_, 0x01, 0, response_, 8), XCP_ACK);
  EXPECT_EQ(NextCommandPacket(slave_, 2), (Bytes{0xFD, 0x03}));
  EXPECT_EQ(HostRead(kCal, 2, ZORLI_SIM_PAGE_REFERENCE), (Bytes{0x11, 0x22}));
}

}  // namespace
}  // namespace zsim::test
