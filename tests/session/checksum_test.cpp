// The local checksums against values known from outside: the check values
// of "123456789" of the CRC catalogues, sums worked out by hand, and the
// carries of each width.
#include "session/checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zxcp::session {
namespace {

struct Known {
  ChecksumType type;
  std::string data;
  bool motorola;
  uint32_t value;
};

std::ostream& operator<<(std::ostream& out, const Known& known) {
  return out << ChecksumName(known.type) << (known.motorola ? " Motorola" : " Intel") << " over "
             << known.data.size() << " bytes";
}

const std::string kCheck = "123456789";
const std::string kEight = "12345678";

class KnownValues : public ::testing::TestWithParam<Known> {};

TEST_P(KnownValues, Match) {
  const Known& known = GetParam();
  const auto* bytes = reinterpret_cast<const uint8_t*>(known.data.data());
  const auto value = ComputeChecksum(known.type, bytes, known.data.size(), known.motorola);
  ASSERT_TRUE(value.ok()) << value.error().text;
  EXPECT_EQ(*value, known.value) << std::hex << *value;
}

INSTANTIATE_TEST_SUITE_P(
    Checksum, KnownValues,
    ::testing::Values(
        // CRC catalogue check values: CRC-16/ARC, CRC-16/CCITT-FALSE, CRC-32.
        Known{ChecksumType::kCrc16, kCheck, false, 0xBB3D},
        Known{ChecksumType::kCrc16Ccitt, kCheck, false, 0x29B1},
        Known{ChecksumType::kCrc32, kCheck, false, 0xCBF43926},
        // CRCs do not depend on the byte order.
        Known{ChecksumType::kCrc32, kCheck, true, 0xCBF43926},
        Known{ChecksumType::kCrc16, "", false, 0x0000},
        Known{ChecksumType::kCrc16Ccitt, "", false, 0xFFFF},
        Known{ChecksumType::kCrc32, "", false, 0x00000000},
        // '1' + ... + '9' = 477 = 0x1DD.
        Known{ChecksumType::kAdd11, kCheck, false, 0xDD},
        Known{ChecksumType::kAdd12, kCheck, false, 0x01DD},
        Known{ChecksumType::kAdd14, kCheck, true, 0x01DD},
        // Words 0x3231 + 0x3433 + 0x3635 + 0x3837, or 0x3132 + ... in Motorola order.
        Known{ChecksumType::kAdd22, kEight, false, 0xD4D0},
        Known{ChecksumType::kAdd22, kEight, true, 0xD0D4},
        Known{ChecksumType::kAdd24, kEight, false, 0xD4D0},
        // 0x34333231 + 0x38373635, or 0x31323334 + 0x35363738.
        Known{ChecksumType::kAdd44, kEight, false, 0x6C6A6866},
        Known{ChecksumType::kAdd44, kEight, true, 0x66686A6C},
        // Carries: 300 bytes of 0xFF are 76500 = 0x12AD4; four words 0xFFFF are 0x3FFFC.
        Known{ChecksumType::kAdd11, std::string(300, '\xFF'), false, 0xD4},
        Known{ChecksumType::kAdd12, std::string(300, '\xFF'), false, 0x2AD4},
        Known{ChecksumType::kAdd14, std::string(300, '\xFF'), false, 0x12AD4},
        Known{ChecksumType::kAdd22, std::string(8, '\xFF'), false, 0xFFFC},
        Known{ChecksumType::kAdd24, std::string(8, '\xFF'), false, 0x3FFFC},
        Known{ChecksumType::kAdd44, std::string(8, '\xFF'), false, 0xFFFFFFFE}));

TEST(Checksum, RefusesWhatItCannotCompute) {
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_FALSE(ComputeChecksum(ChecksumType::kAdd22, data, 3, false).ok());
  EXPECT_FALSE(ComputeChecksum(ChecksumType::kAdd44, data, 2, false).ok());
  EXPECT_FALSE(ComputeChecksum(ChecksumType::kUserDefined, data, 3, false).ok());
  EXPECT_TRUE(ComputeChecksum(ChecksumType::kAdd11, data, 3, false).ok());
}

TEST(Checksum, TypesByCode) {
  for (uint8_t code = 1; code <= 9; ++code) {
    ASSERT_TRUE(ChecksumTypeFromCode(code).has_value()) << int{code};
    EXPECT_EQ(static_cast<uint8_t>(*ChecksumTypeFromCode(code)), code);
  }
  EXPECT_EQ(ChecksumTypeFromCode(0xFF), ChecksumType::kUserDefined);
  EXPECT_FALSE(ChecksumTypeFromCode(0).has_value());
  EXPECT_FALSE(ChecksumTypeFromCode(0x0A).has_value());
  EXPECT_STREQ(ChecksumName(ChecksumType::kCrc16Ccitt), "XCP_CRC_16_CITT");
}

}  // namespace
}  // namespace zxcp::session
