// Calibration and page commands through the exports: frames, element
// conversion, frame counts, the order of the checks, full data packets.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "frame_table.h"

namespace zxcp::test {
namespace {

// Rows without a CONNECT run on a new slave record: Intel, AG 1, MAX_CTO 8.
const FrameRow kCalibrationFrames[] = {
    {"Download_AG1_NoConnect",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 6, Data(), 6, r, l); },
     {0xF0, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
    {"Download_AG1_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 6, Data(), 6, r, l); },
     {0xF0, 0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
    {"Download_AG2_Intel",
     kAg2,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 2, Data(), 4, r, l); },
     {0xF0, 0x02, 0x11, 0x22, 0x33, 0x44}},
    {"Download_AG2_Motorola",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 2, Data(), 4, r, l); },
     {0xF0, 0x02, 0x22, 0x11, 0x44, 0x33}},
    {"Download_AG4_Intel",
     kAg4,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 1, Data(), 4, r, l); },
     {0xF0, 0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}},
    {"Download_AG4_Motorola",
     kAg4 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_Download(s, 1, Data(), 4, r, l); },
     {0xF0, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    // A partial last element is sent whole.
    {"DownloadNext_AG2_Motorola_PartialElement",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadNext(s, 2, Data(), 3, r, l); },
     {0xEF, 0x02, 0x22, 0x11, 0x44, 0x33}},
    {"DownloadNext_AG4_Motorola",
     kAg4 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadNext(s, 1, Data(), 4, r, l); },
     {0xEF, 0x01, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    {"DownloadMax_AG1",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadMax(s, Data(), r, l); },
     {0xEE, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
    {"DownloadMax_AG2_Motorola",
     kAg2 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadMax(s, Data(), r, l); },
     {0xEE, 0x00, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55}},
    {"DownloadMax_AG4_Intel",
     kAg4,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadMax(s, Data(), r, l); },
     {0xEE, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44}},
    {"DownloadMax_AG4_Motorola",
     kAg4 | kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_DownloadMax(s, Data(), r, l); },
     {0xEE, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11}},
    {"ModifyBits_Intel",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ModifyBits(s, 3, 0xFFF0, 0x0001, r, l); },
     {0xEC, 0x03, 0xF0, 0xFF, 0x01, 0x00}},
    {"ModifyBits_Motorola",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_ModifyBits(s, 3, 0xFFF0, 0x0001, r, l); },
     {0xEC, 0x03, 0xFF, 0xF0, 0x00, 0x01}},
    {"SetCalibrationPage",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_SetCalibrationPage(s, 3, {1, 2}, r, l);
     },
     {0xEB, 0x03, 0x01, 0x02}},
    {"GetCalibrationPage",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetCalibrationPage(s, 2, 5, r, l); },
     {0xEA, 0x02, 0x05}},
    {"GetPagingProcessorInformation",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetPagingProcessorInformation(s, r, l); },
     {0xE9}},
    {"GetSegmentInformation",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_GetSegmentInformation(s, 1, 2, 3, 4, r, l);
     },
     {0xE8, 0x01, 0x02, 0x03, 0x04}},
    {"GetPageInformation",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_GetPageInformation(s, {1, 2}, r, l);
     },
     {0xE7, 0x00, 0x01, 0x02}},
    {"SetSegmentMode",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_SetSegmentMode(s, 1, 5, r, l); },
     {0xE6, 0x01, 0x05}},
    {"GetSegmentMode",
     std::nullopt,
     [](uint32_t s, uint8_t* r, uint8_t l) { return XCP_GetSegmentMode(s, 5, r, l); },
     {0xE5, 0x00, 0x05}},
    {"CopyCalibrationPage",
     kMotorola,
     [](uint32_t s, uint8_t* r, uint8_t l) {
       return XCP_CopyCalibrationPage(s, {0, 1}, {2, 3}, r, l);
     },
     {0xE4, 0x00, 0x01, 0x02, 0x03}},
};

using CalibrationFrames = FrameTableTest;
TEST_P(CalibrationFrames, SendsTheFrameAndCopiesTheAnswer) { ExpectRow(); }
INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationFrames, ::testing::ValuesIn(kCalibrationFrames),
                         FrameRowName);

using CalibrationCounts = CountTableTest;
TEST_P(CalibrationCounts, BlockFramesAreSentOnlyWithoutBuffer) { ExpectCount(); }
INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationCounts, ::testing::ValuesIn([] {
                           auto cases = CountCases("Download", XCP_Download);
                           const auto next = CountCases("DownloadNext", XCP_DownloadNext);
                           cases.insert(cases.end(), next.begin(), next.end());
                           return cases;
                         }()),
                         CountCaseName);

// ---- The order of the checks ---------------------------------------------

struct OrderRow {
  const char* name;
  uint8_t commModeBasic;
  uint8_t maxCto;
  bool busy;  // run while another command of the slave is pending
  ExportCall call;
  ResultCode expected;
};

// A row that fails several checks shows which comes first; the others fail
// one data check each.
const OrderRow kCalibrationOrder[] = {
    {"MaxNullDataFirst", kIntel, 8, true,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_DownloadMax(s, nullptr, r, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"NullDataBeforeBufferLength", kIntel, 8, true,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_Download(s, 1, nullptr, 1, r, 0); },
     XCP_INVALID_PARAMETER},
    {"BlockWithBufferBeforeBufferLength", kIntel, 8, true,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_Download(s, 7, Data(), 0, r, 0); },
     XCP_INVALID_PARAMETER},
    {"BufferLengthBeforeBusy", kIntel, 8, true,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_DownloadNext(s, 1, Data(), 0, r, 0); },
     XCP_BUFFER_TOO_SMALL},
    {"BusyBeforeDataChecks", kIntel, 8, true,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_Download(s, 1, Data(), 7, nullptr, 0); },
     XCP_ERR_CMD_BUSY},
    {"MaxBusy", kIntel, 8, true,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_DownloadMax(s, Data(), nullptr, 0); },
     XCP_ERR_CMD_BUSY},
    {"NoDataLength", kIntel, 8, false,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_Download(s, 1, Data(), 0, nullptr, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"NextNoDataForNoElements", kIntel, 8, false,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_DownloadNext(s, 0, Data(), 0, nullptr, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"DataBeyondPacket_AG1", kIntel, 8, false,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_Download(s, 1, Data(), 7, nullptr, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"DataBeyondPacket_AG4", kAg4, 8, false,
     [](uint32_t s, uint8_t*, uint8_t) { return XCP_Download(s, 1, Data(), 5, nullptr, 0); },
     XCP_ERR_OUT_OF_RANGE},
    // MAX_CTO without room for data: refused before the pointer and buffer.
    {"NoRoom_AG1", kIntel, 2, false,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_Download(s, 1, nullptr, 1, r, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"NoRoom_AG4", kAg4, 4, false,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_DownloadNext(s, 1, nullptr, 1, r, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"MaxNoRoom_AG1", kIntel, 1, false,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_DownloadMax(s, Data(), r, 0); },
     XCP_ERR_OUT_OF_RANGE},
    {"MaxNoRoom_AG4", kAg4, 4, false,
     [](uint32_t s, uint8_t* r, uint8_t) { return XCP_DownloadMax(s, Data(), r, 0); },
     XCP_ERR_OUT_OF_RANGE},
};

void PrintTo(const OrderRow& row, std::ostream* os) { *os << row.name; }

class CalibrationOrder : public XcpApiTest, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(CalibrationOrder, FirstFailingCheckDecidesAndNothingIsSent) {
  const OrderRow& row = GetParam();
  ConnectWith(row.commModeBasic, row.maxCto);
  std::array<uint8_t, kClassicFrame> response{};
  const auto check = [&] {
    const std::size_t before = node_->CommandCount();
    EXPECT_EQ(row.call(slave_, response.data(), 0), row.expected);
    EXPECT_EQ(node_->CommandCount(), before);
  };
  if (!row.busy) return check();
  BeginBusy();
  check();
  EXPECT_EQ(EndBusy(), XCP_ACK);
}

INSTANTIATE_TEST_SUITE_P(Calibration, CalibrationOrder, ::testing::ValuesIn(kCalibrationOrder),
                         [](const ::testing::TestParamInfo<OrderRow>& info) {
                           return std::string(info.param.name);
                         });

// ---- Full data packets on CAN FD ------------------------------------------

class CalibrationFd : public XcpApiTest {
 protected:
  void SetUp() override {
    XcpApiTest::SetUp();
    UseFd();
  }
};

TEST_F(CalibrationFd, DownloadMaxFillsSixtyFourBytes) {
  constexpr uint8_t kMaxCto = 64;
  ConnectWith(kIntel, kMaxCto, kMaxCto);
  std::array<uint8_t, kClassicFrame> response{};
  ASSERT_EQ(XCP_DownloadMax(slave_, Data(), response.data(), kClassicFrame), XCP_ACK);
  Bytes expected{0xEE};
  expected.insert(expected.end(), Data(), Data() + kMaxCto - 1);
  EXPECT_EQ(node_->LastCommand().data, expected);
  EXPECT_EQ(response[0], 0xFF);
}

// MAX_CTO - AG no multiple of AG: the whole elements that fit and zeros;
// the caller's array needs to hold only those elements.
TEST_F(CalibrationFd, DownloadMaxSendsWholeElementsOnly) {
  struct Case {
    uint8_t commModeBasic;
    uint8_t maxCto;
    Bytes data;  // exactly the whole elements that fit
    Bytes packet;
  };
  const Case cases[] = {
      {kAg2 | kMotorola,
       11,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88},
       {0xEE, 0x00, 0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77, 0x00}},
      {kAg4 | kMotorola,
       10,
       {0x11, 0x22, 0x33, 0x44},
       {0xEE, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    ConnectWith(c.commModeBasic, c.maxCto);
    std::vector<uint8_t> data = c.data;  // on the heap: an over-read shows
    // With a buffer, so that the answer cannot meet the next CONNECT.
    std::array<uint8_t, kClassicFrame> response{};
    ASSERT_EQ(XCP_DownloadMax(slave_, data.data(), response.data(), kClassicFrame), XCP_ACK);
    const Bytes frame = node_->LastCommand().data;
    ASSERT_GE(frame.size(), c.packet.size());
    EXPECT_EQ(frame, Padded(c.packet, frame.size()));
  }
}

}  // namespace
}  // namespace zxcp::test
