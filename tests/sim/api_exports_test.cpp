// The library's exports against a simulated ECU, end to end: every export
// in one session, checked against the ECU's memory through the host
// interface; CAN FD; Motorola; several ECUs on one bus.
#include <cstring>
#include <string>

#include "sim_fixture.h"

namespace zsim::test {
namespace {

using ExportsTest = SimApiTest;

constexpr uint32_t kRam = 0x20000200;
constexpr uint32_t kCal = 0x30000000;
constexpr uint32_t kFlash = 0x08004000;  // sector 1

ZorliSimOptions ManualOptions(uint32_t ecu = 1) {
  ZorliSimOptions options{};
  EXPECT_EQ(ZorliSim_DefaultOptions(ecu, &options), ZORLI_SIM_OK);
  options.manualClock = 1;
  options.persistent = 0;
  return options;
}

TEST_F(ExportsTest, EveryExportInOneSession) {
  Begin(ManualOptions());
  ConnectSlave(slave_);
  EXPECT_EQ(Bytes(response_, response_ + 8), (Bytes{0xFF, 0x15, 0xC0, 8, 8, 0, 1, 1}));
  uint8_t* r = response_;
  const uint8_t n = sizeof response_;

  // Connection and status.
  ASSERT_EQ(XCP_GetStatus(slave_, r, n), XCP_ACK);
  EXPECT_EQ(r[2], 0x10) << "PGM locked";
  ASSERT_EQ(XCP_GetCommunicationMode(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{0xFF, 0, 0x01, 0, 255, 0, 0, 0x10}));
  ASSERT_EQ(XCP_GetIdentification(slave_, 1, r, n), XCP_ACK);
  EXPECT_EQ(r[4], 14);
  ASSERT_EQ(XCP_Upload(slave_, 7, r, n), XCP_ACK);
  EXPECT_EQ(std::string(r + 1, r + 8), "ZORLI-S");
  ASSERT_EQ(XCP_SetRequest(slave_, 0x08, 0, r, n), XCP_ACK);
  EXPECT_EQ(NextCommandPacket(slave_, 2), (Bytes{0xFD, 0x01})) << "EV_CLEAR_DAQ";
  EXPECT_EQ(XCP_Synchronize(slave_, nullptr, 0), XCP_ACK);
  ExpectErrorPacket(slave_, 0x00);
  Unlock(slave_, 0x10);  // GET_SEED and UNLOCK

  // Memory, transport layer, user command.
  const uint8_t pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, kRam, pattern, 8), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, r, n), XCP_ACK);
  ASSERT_EQ(XCP_Upload(slave_, 4, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r + 1, r + 5), (Bytes{1, 2, 3, 4}));
  ASSERT_EQ(XCP_ShortUpload(slave_, 3, 0, kRam + 5, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r + 1, r + 4), (Bytes{6, 7, 8}));
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, r, n), XCP_ACK);
  ASSERT_EQ(XCP_BuildChecksum(slave_, 8, r, n), XCP_ACK);
  EXPECT_EQ(r[1], 0x09) << "CRC32 by default";
  uint8_t slaveId[4] = {0x58, 0x43, 0x50, 0x00};
  EXPECT_EQ(XCP_TransportLayerCommand(slave_, 0xFF, slaveId, 4, nullptr, 0), XCP_ACK);
  uint8_t echo[2] = {0xAB, 0xCD};
  ASSERT_EQ(XCP_UserCommand(slave_, 0x01, echo, 2, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 3), (Bytes{0xFF, 0xAB, 0xCD}));

  // Calibration and pages.
  uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, r, n), XCP_ACK);
  ASSERT_EQ(XCP_Download(slave_, 10, data, 6, nullptr, 0), XCP_ACK);  // a block of 10
  ASSERT_EQ(XCP_DownloadNext(slave_, 4, data, 4, r, n), XCP_ACK);
  EXPECT_EQ(HostRead(kRam, 10), (Bytes{9, 8, 7, 6, 5, 4, 9, 8, 7, 6}));
  ASSERT_EQ(XCP_DownloadMax(slave_, data, r, n), XCP_ACK);
  EXPECT_EQ(HostRead(kRam + 10, 7), (Bytes{9, 8, 7, 6, 5, 4, 3}));
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ModifyBits(slave_, 8, 0xFFF0, 0x0100, r, n), XCP_ACK);
  EXPECT_EQ(HostRead(kRam, 4), (Bytes{9, 0, 6, 6})) << "bits 8..11 cleared, bit 16 toggled";
  ASSERT_EQ(XCP_SetCalibrationPage(slave_, 0x03, CalibrationPage{0, 1}, r, n), XCP_ACK);
  ASSERT_EQ(XCP_GetCalibrationPage(slave_, 0x02, 0, r, n), XCP_ACK);
  EXPECT_EQ(r[3], 1);
  ASSERT_EQ(XCP_SetCalibrationPage(slave_, 0x83, CalibrationPage{0, 0}, r, n), XCP_ACK);
  ASSERT_EQ(XCP_GetPagingProcessorInformation(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 3), (Bytes{0xFF, 1, 1}));
  ASSERT_EQ(XCP_GetSegmentInformation(slave_, 0, 0, 1, 0, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r + 4, r + 8), (Bytes{0x00, 0x10, 0, 0})) << "length 0x1000";
  ASSERT_EQ(XCP_GetPageInformation(slave_, CalibrationPage{0, 1}, r, n), XCP_ACK);
  EXPECT_EQ(r[1], 0x0F) << "the reference page cannot be written";
  ASSERT_EQ(XCP_SetSegmentMode(slave_, 1, 0, r, n), XCP_ACK);
  ASSERT_EQ(XCP_GetSegmentMode(slave_, 0, r, n), XCP_ACK);
  EXPECT_EQ(r[2], 1);
  ASSERT_EQ(XCP_CopyCalibrationPage(slave_, CalibrationPage{0, 1}, CalibrationPage{0, 0}, r, n),
            XCP_ACK);

  // DAQ.
  ASSERT_EQ(XCP_FreeDAQLists(slave_, r, n), XCP_ACK);
  ASSERT_EQ(XCP_AllocateDAQLists(slave_, 1, r, n), XCP_ACK);
  ASSERT_EQ(XCP_AllocateODT(slave_, 0, 1, r, n), XCP_ACK);
  ASSERT_EQ(XCP_AllocateODTEntry(slave_, 0, 0, 2, r, n), XCP_ACK);
  ASSERT_EQ(XCP_SetDAQListPointer(slave_, 0, 0, 0, r, n), XCP_ACK);
  ASSERT_EQ(XCP_WriteDAQListEntry(slave_, ODTEntryConfig{0xFF, 2, 0, 0x20000000}, r, n), XCP_ACK);
  ASSERT_EQ(XCP_SetDAQListPointer(slave_, 0, 0, 0, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ReadDAQListEntry(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{0xFF, 0xFF, 2, 0, 0, 0, 0, 0x20}));
  ASSERT_EQ(XCP_SetDAQListMode(slave_, 0x10, DAQListModeConfig{0, 1, 1, 0}, r, n), XCP_ACK);
  ASSERT_EQ(XCP_GetDAQListMode(slave_, 0, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{0xFF, 0x10, 0, 0, 1, 0, 1, 0}));
  ASSERT_EQ(XCP_StartStopDAQList(slave_, 2, 0, r, n), XCP_ACK);
  ASSERT_EQ(XCP_StartStopSynchronizedDAQList(slave_, 1, r, n), XCP_ACK);
  ASSERT_EQ(XCP_StartStopDAQList(slave_, 0, 0, r, n), XCP_ACK);
  EXPECT_EQ(XCP_WriteDAQListEntries(slave_, 0, 0, r, n), XCP_NOT_AVAILABLE);
  ASSERT_EQ(XCP_GetDAQClock(slave_, r, n), XCP_ACK);
  ASSERT_EQ(XCP_GetDAQProcessorInformation(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{0xFF, 0x93, 1, 0, 4, 0, 0, 0}));
  ASSERT_EQ(XCP_GetDAQResolutionInformation(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 8), (Bytes{0xFF, 1, 7, 0, 0, 0x34, 1, 0}));
  ASSERT_EQ(XCP_GetEventChannelInformation(slave_, 2, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 7), (Bytes{0xFF, 0x44, 0xFF, 5, 100, 6, 0}));
  ASSERT_EQ(XCP_GetDAQListInformation(slave_, 0, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 4), (Bytes{0xFF, 0x04, 1, 2}));
  ASSERT_EQ(XCP_ClearDAQList(slave_, 0, r, n), XCP_ACK);

  // Programming.
  ASSERT_EQ(XCP_GetPGMProcessorInformation(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 3), (Bytes{0xFF, 0x43, 64}));
  ASSERT_EQ(XCP_GetSectorInformation(slave_, 0, 1, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r + 4, r + 8), (Bytes{0x00, 0x40, 0x00, 0x08}));
  ASSERT_EQ(XCP_ProgramPrepare(slave_, 0x100, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ProgramStart(slave_, r, n), XCP_ACK);
  EXPECT_EQ(Bytes(r, r + 7), (Bytes{0xFF, 0, 0x41, 8, 255, 0, 0}));
  ASSERT_EQ(XCP_ProgramFormat(slave_, ProgramFormatConfig{0, 0, 0, 0}, r, n), XCP_ACK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kFlash, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ProgramClear(slave_, 0, 0x4000, r, n), XCP_ACK);
  ASSERT_EQ(XCP_Program(slave_, 8, data, 6, nullptr, 0), XCP_ACK);  // a block of 8
  ASSERT_EQ(XCP_ProgramNext(slave_, 2, data, 2, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ProgramMax(slave_, data, r, n), XCP_ACK);
  ASSERT_EQ(XCP_Program(slave_, 0, nullptr, 0, r, n), XCP_ACK);
  EXPECT_EQ(HostRead(kFlash, 16), (Bytes{9, 8, 7, 6, 5, 4, 9, 8, 9, 8, 7, 6, 5, 4, 3, 0xFF}));
  ASSERT_EQ(XCP_ProgramVerify(slave_, 0, 0x0002, 0, r, n), XCP_ACK);
  ASSERT_EQ(XCP_ProgramReset(slave_, r, n), XCP_ACK);

  // Queues, texts, teardown.
  ConnectSlave(slave_);
  EXPECT_EQ(XCP_ResetQueue(slave_, XCP_COMMAND_QUEUE_BIT | XCP_DATA_QUEUE_BIT), XCP_ACK);
  uint8_t packet[64];
  EXPECT_EQ(XCP_DequeuePacket(slave_, XCP_COMMAND_QUEUE, packet, sizeof packet), XCP_QUEUE_EMPTY);
  char text[XCP_ERROR_TEXT_SIZE];
  EXPECT_EQ(XCP_GetErrorText(XCP_TIMEOUT, text), XCP_ACK);
  ASSERT_EQ(XCP_Disconnect(slave_, r, n), XCP_ACK);
  EXPECT_EQ(XCP_RemoveSlave(slave_), XCP_ACK);
  EXPECT_EQ(XCP_UninitializeChannel(channel_), XCP_ACK);
  open_ = false;
  const ZorliSimStatistics stats = StatsOf(ecu_);
  EXPECT_GT(stats.commands, 60u);
  EXPECT_EQ(stats.errors, 1u) << "SYNCH's";
}

TEST_F(ExportsTest, CanFdCarriesFullPackets) {
  Begin(ManualOptions(), true);
  ConnectSlave(slave_);
  EXPECT_EQ(response_[3], 64);
  uint8_t data[64];
  for (uint8_t i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 64), XCP_ACK);
  ASSERT_EQ(XCP_Download(slave_, 62, data, 62, response_, 64), XCP_ACK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 64), XCP_ACK);
  ASSERT_EQ(XCP_Upload(slave_, 63, response_, 64), XCP_ACK);
  EXPECT_EQ(Bytes(response_ + 1, response_ + 63), Bytes(data, data + 62));
  EXPECT_EQ(HostRead(kRam, 62), Bytes(data, data + 62));
}

TEST_F(ExportsTest, MotorolaWordEcuOrdersFieldsAndElements) {
  ZorliSimOptions options = ManualOptions();
  options.byteOrder = ZORLI_SIM_MOTOROLA;
  options.granularity = 2;
  Begin(options);
  ConnectSlave(slave_);
  EXPECT_EQ(response_[2], 0xC3);
  // Elements go out most significant byte first; addresses count words.
  uint8_t data[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_Download(slave_, 3, data, 6, response_, 8), XCP_ACK);
  EXPECT_EQ(HostRead(kRam, 6), (Bytes{0x22, 0x11, 0x44, 0x33, 0x66, 0x55}));
  ASSERT_EQ(XCP_ShortUpload(slave_, 1, 0, kRam + 2, response_, 8), XCP_ACK);
  EXPECT_EQ(Bytes(response_, response_ + 4), (Bytes{0xFF, 0, 0x66, 0x55}));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 1234567), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_GetDAQClock(slave_, response_, 8), XCP_ACK);
  EXPECT_EQ(Bytes(response_ + 4, response_ + 8), (Bytes{0x00, 0x12, 0xD6, 0x87}));
  // The counter signal, a u32 in two words, big-endian.
  ASSERT_EQ(XCP_ShortUpload(slave_, 2, 0, 0x20000000, response_, 8), XCP_ACK);
  EXPECT_EQ(Bytes(response_ + 2, response_ + 6), (Bytes{0, 0, 0x04, 0xD2})) << "1234 ms";
}

TEST_F(ExportsTest, SeveralEcusShareABusWithMemoriesOfTheirOwn) {
  Begin(ManualOptions(1));
  uint32_t second = 0;
  uint32_t seventh = 0;
  const uint32_t ecu2 = AddEcu(ManualOptions(2), &second);
  const uint32_t ecu7 = AddEcu(ManualOptions(7), &seventh);
  uint8_t slaveId[4] = {0x58, 0x43, 0x50, 0x00};
  EXPECT_EQ(XCP_TransportLayerCommand(seventh, 0xFF, slaveId, 4, nullptr, 0), XCP_ACK);
  // Every ECU answers the broadcast (the seventh's answer ends the call);
  // an answer still on its way when a CONNECT below waits would pass for
  // that CONNECT's.
  for (const uint32_t slave : {slave_, second}) {
    EXPECT_EQ(NextCommandPacket(slave).at(0), kRes);
  }
  uint8_t value = 1;
  for (const uint32_t slave : {slave_, second, seventh}) {
    ConnectSlave(slave);
    ASSERT_EQ(XCP_SetMemoryTransferAddress(slave, 0, kRam, response_, 8), XCP_ACK);
    ASSERT_EQ(XCP_Download(slave, 1, &value, 1, response_, 8), XCP_ACK);
    ++value;
  }
  EXPECT_EQ(HostRead(kRam, 1, ZORLI_SIM_PAGE_XCP, ecu_), Bytes{1});
  EXPECT_EQ(HostRead(kRam, 1, ZORLI_SIM_PAGE_XCP, ecu2), Bytes{2});
  EXPECT_EQ(HostRead(kRam, 1, ZORLI_SIM_PAGE_XCP, ecu7), Bytes{3});
  ASSERT_EQ(XCP_GetIdentification(seventh, 0, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_Upload(seventh, 7, response_, 8), XCP_ACK);
  EXPECT_EQ(std::string(response_ + 1, response_ + 8), "ZORLI-S");
  uint32_t found = 0;
  EXPECT_EQ(ZorliSim_Find(0, 7, &found), ZORLI_SIM_OK);
  EXPECT_EQ(found, ecu7);
  ZorliSimOptions again = ManualOptions(7);
  uint32_t refused = 0;
  EXPECT_EQ(ZorliSim_Start(&again, &refused), ZORLI_SIM_IN_USE);
}

TEST_F(ExportsTest, ErrorsArriveAsPacketsInTheCommandQueue) {
  Begin(ManualOptions());
  ConnectSlave(slave_);
  struct Case {
    const char* what;
    ResultCode (*send)(uint32_t);
    uint8_t error;
  };
  const Case cases[] = {
      {"PROGRAM_CLEAR while PGM is locked",
       [](uint32_t s) { return XCP_ProgramClear(s, 0, 0x4000, nullptr, 0); }, 0x25},
      {"upload outside the map",
       [](uint32_t s) { return XCP_ShortUpload(s, 1, 0, 0x40000000, nullptr, 0); }, 0x22},
      {"download to flash",
       [](uint32_t s) {
         uint8_t byte = 0;
         XCP_SetMemoryTransferAddress(s, 0, kFlash, nullptr, 0);
         return XCP_Download(s, 1, &byte, 1, nullptr, 0);
       },
       0x24},
      {"page 2",
       [](uint32_t s) {
         return XCP_SetCalibrationPage(s, 2, CalibrationPage{0, 2}, nullptr, 0);
       },
       0x26},
      {"copy into the reference page",
       [](uint32_t s) {
         return XCP_CopyCalibrationPage(s, CalibrationPage{0, 0}, CalibrationPage{0, 1}, nullptr,
                                        0);
       },
       0x23},
      {"ALLOC_ODT before ALLOC_DAQ",
       [](uint32_t s) { return XCP_AllocateODT(s, 0, 1, nullptr, 0); }, 0x29},
      {"too many lists", [](uint32_t s) { return XCP_AllocateDAQLists(s, 1000, nullptr, 0); },
       0x30},
      {"start of an empty list",
       [](uint32_t s) {
         XCP_AllocateDAQLists(s, 1, nullptr, 0);
         return XCP_StartStopDAQList(s, 1, 0, nullptr, 0);
       },
       0x2A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(XCP_ResetQueue(slave_, XCP_COMMAND_QUEUE_BIT), XCP_ACK);
    ASSERT_EQ(c.send(slave_), XCP_ACK);
    Bytes packet = NextCommandPacket(slave_, 2);
    while (packet.at(0) == 0xFF) packet = NextCommandPacket(slave_, 2);  // a helper's answer
    EXPECT_EQ(packet, (Bytes{0xFE, c.error}));
  }
  // The reference page refuses writes while XCP accesses it.
  ASSERT_EQ(XCP_SetCalibrationPage(slave_, 0x02, CalibrationPage{0, 1}, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kCal, response_, 8), XCP_ACK);
  uint8_t byte = 5;
  ASSERT_EQ(XCP_Download(slave_, 1, &byte, 1, nullptr, 0), XCP_ACK);
  ExpectErrorPacket(slave_, 0x24);
}

}  // namespace
}  // namespace zsim::test

namespace zsim::test {
namespace {

using FaultsThroughLibrary = SimApiTest;

TEST_F(FaultsThroughLibrary, DelaysBusyErasesAndResetsAsTheLibrarySeesThem) {
  ZorliSimOptions options = ManualOptions();
  options.protectedResources = 0;
  Begin(options);
  // Short time-outs: the calls below that the ECU leaves unanswered end soon.
  ASSERT_EQ(XCP_RemoveSlave(slave_), XCP_ACK);
  ASSERT_EQ(XCP_AddSlaveOnCAN(channel_, AddressingOf(1), Timing(50), &slave_), XCP_ACK);
  ConnectSlave(slave_);
  // An answer later than T1: the call times out, the answer lands in the
  // command queue when it comes.
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_RESPONSE_DELAY, 100), ZORLI_SIM_OK);
  EXPECT_EQ(XCP_GetStatus(slave_, response_, 8), XCP_TIMEOUT);
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 100000), ZORLI_SIM_OK);
  EXPECT_EQ(NextCommandPacket(slave_, 1), Bytes{0xFF});
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_RESPONSE_DELAY, 0), ZORLI_SIM_OK);
  // ERR_CMD_BUSY for the next command, then the usual answer.
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_BUSY, 1), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_GetStatus(slave_, nullptr, 0), XCP_ACK);
  ExpectErrorPacket(slave_, 0x10);
  ASSERT_EQ(XCP_GetStatus(slave_, response_, 8), XCP_ACK);
  // A long erase: EV_CMD_PENDING at once, the answer at its end.
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_ERASE_TIME, 50), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_ProgramStart(slave_, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, 0x08000000, response_, 8), XCP_ACK);
  ASSERT_EQ(XCP_ProgramClear(slave_, 0, 0xC000, nullptr, 0), XCP_ACK);  // 3 sectors, 150 ms
  EXPECT_EQ(NextCommandPacket(slave_, 2), (Bytes{0xFD, 0x05}));
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 100000), ZORLI_SIM_OK);
  EXPECT_EQ(NextCommandPacket(slave_, 2), (Bytes{0xFD, 0x05})) << "repeated while erasing";
  ASSERT_EQ(ZorliSim_AdvanceClock(ecu_, 50000), ZORLI_SIM_OK);
  EXPECT_EQ(NextCommandPacket(slave_, 1), Bytes{0xFF});
  // A reset ends the session: nothing answers until CONNECT.
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_RESET, 0), ZORLI_SIM_OK);
  EXPECT_EQ(XCP_GetStatus(slave_, response_, 8), XCP_TIMEOUT);
  ConnectSlave(slave_);
  // No response: the command runs, the call times out.
  ASSERT_EQ(ZorliSim_InjectFault(ecu_, ZORLI_SIM_FAULT_NO_RESPONSE, 1), ZORLI_SIM_OK);
  EXPECT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 8), XCP_TIMEOUT);
  uint8_t byte = 0x5C;
  ASSERT_EQ(XCP_Download(slave_, 1, &byte, 1, response_, 8), XCP_ACK);
  EXPECT_EQ(HostRead(kRam, 1), Bytes{0x5C});
}

}  // namespace
}  // namespace zsim::test

namespace zsim::test {
namespace {

class PacedBusSession : public SimApiTest, public ::testing::WithParamInterface<bool /* FD */> {};

// The library and two ECUs on a bus that keeps real time, classic and CAN FD
// with bit-rate switch.
TEST_P(PacedBusSession, RunsOverTheWireTime) {
  const bool fd = GetParam();
  ASSERT_EQ(ZbSim_SetBusBitRate(0, 500000, 2000000), kZbStatusOk);
  Begin(ManualOptions(1), fd);
  uint32_t second = 0;
  AddEcu(ManualOptions(2), &second);
  if (fd) {
    // Bit-rate switch on the commands (bit 30 of the broadcast identifier
    // setting), so the ECU answers with it too.
    CanSlaveAddressing addressing = AddressingOf(1);
    addressing.broadcastId |= XCP_ID_BRS;
    addressing.responseId |= XCP_ID_BRS;
    ASSERT_EQ(XCP_RemoveSlave(slave_), XCP_ACK);
    ASSERT_EQ(XCP_AddSlaveOnCAN(channel_, addressing, Timing(), &slave_), XCP_ACK);
  }
  ConnectSlave(slave_);
  ConnectSlave(second);
  Bytes data(60);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
  ASSERT_EQ(ZorliSim_WriteMemory(ecu_, 0, kRam, data.data(), 60), ZORLI_SIM_OK);
  ASSERT_EQ(XCP_SetMemoryTransferAddress(slave_, 0, kRam, response_, 64), XCP_ACK);
  ASSERT_EQ(XCP_Upload(slave_, 60, nullptr, 0), XCP_ACK);
  Bytes uploaded;
  const std::size_t perFrame = fd ? 63 : 7;
  while (uploaded.size() < data.size()) {
    const Bytes packet = NextCommandPacket(slave_, 1 + perFrame);
    ASSERT_EQ(packet.at(0), 0xFF);
    uploaded.insert(uploaded.end(), packet.begin() + 1, packet.end());
  }
  uploaded.resize(data.size());
  EXPECT_EQ(uploaded, data);
  ASSERT_EQ(XCP_GetStatus(second, response_, 8), XCP_ACK);
  ZbSimBusLoad load{};
  ASSERT_EQ(ZbSim_GetBusLoad(0, &load), kZbStatusOk);
  EXPECT_EQ(load.frames, fd ? 10u : 18u) << "every command and answer crossed the bus";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PacedBusSession, ::testing::Values(false, true));

}  // namespace
}  // namespace zsim::test
