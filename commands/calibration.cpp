// Calibration and page switching: DOWNLOAD, DOWNLOAD_NEXT, DOWNLOAD_MAX,
// MODIFY_BITS and the page and segment commands. Every one waits up to T1.
// ShortDownload is not offered on CAN (the base class answers 0x200).
// Threads: application threads, registry lock not held.
#include "commands/course.h"
#include "commands/data_packet.h"
#include "transport/channel_on_can.h"

namespace zxcp {

using commands::CommandPacket;
using commands::DataCommand;
using commands::RunCommand;

namespace {

// The download family's data packets fill MAX_CTO.
DataCommand DownloadCommand(const clsXCPSlave& slave, uint8_t code) {
  return DataCommand{code, slave.MaxCto(), slave.Timing().T1, false};
}

}  // namespace

ResultCode clsXCPChannelOnCan::Download(uint32_t h, uint8_t n, const uint8_t* data,
                                        uint8_t dataLength, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return commands::RunDataCommand(*slave, DownloadCommand(*slave, xcp::cmd::kDownload), n, data,
                                  dataLength, response, length);
}

ResultCode clsXCPChannelOnCan::DownloadNext(uint32_t h, uint8_t n, const uint8_t* data,
                                            uint8_t dataLength, uint8_t* response,
                                            uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return commands::RunDataCommand(*slave, DownloadCommand(*slave, xcp::cmd::kDownloadNext), n, data,
                                  dataLength, response, length);
}

ResultCode clsXCPChannelOnCan::DownloadMax(uint32_t h, const uint8_t* data, uint8_t* response,
                                           uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return commands::RunMaxDataCommand(*slave, DownloadCommand(*slave, xcp::cmd::kDownloadMax), data,
                                     response, length);
}

ResultCode clsXCPChannelOnCan::ModifyBits(uint32_t h, uint8_t shift, uint16_t andMask,
                                          uint16_t xorMask, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kModifyBits, slave->Order());
  packet.Byte(shift).Word(andMask).Word(xorMask);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::SetCalibrationPage(uint32_t h, uint8_t mode, CalibrationPage page,
                                                  uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kSetCalPage, slave->Order());
  packet.Byte(mode).Byte(page.segment).Byte(page.page);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetCalibrationPage(uint32_t h, uint8_t accessMode, uint8_t segment,
                                                  uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kGetCalPage, slave->Order());
  packet.Byte(accessMode).Byte(segment);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetPagingProcessorInformation(uint32_t h, uint8_t* response,
                                                             uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  const CommandPacket packet(xcp::cmd::kGetPagProcessorInfo, slave->Order());
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetSegmentInformation(uint32_t h, uint8_t mode, uint8_t segment,
                                                     uint8_t information, uint8_t mappingIndex,
                                                     uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kGetSegmentInfo, slave->Order());
  packet.Byte(mode).Byte(segment).Byte(information).Byte(mappingIndex);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetPageInformation(uint32_t h, CalibrationPage page,
                                                  uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kGetPageInfo, slave->Order());
  packet.Zeros(xcp::kReservedByte).Byte(page.segment).Byte(page.page);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::SetSegmentMode(uint32_t h, uint8_t mode, uint8_t segment,
                                              uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kSetSegmentMode, slave->Order());
  packet.Byte(mode).Byte(segment);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetSegmentMode(uint32_t h, uint8_t segment, uint8_t* response,
                                              uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kGetSegmentMode, slave->Order());
  packet.Zeros(xcp::kReservedByte).Byte(segment);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

ResultCode clsXCPChannelOnCan::CopyCalibrationPage(uint32_t h, CalibrationPage source,
                                                   CalibrationPage destination, uint8_t* response,
                                                   uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kCopyCalPage, slave->Order());
  packet.Byte(source.segment).Byte(source.page).Byte(destination.segment).Byte(destination.page);
  return RunCommand(*slave, packet, slave->Timing().T1, response, length);
}

}  // namespace zxcp
