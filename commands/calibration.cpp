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
using commands::RunOnSlave;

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
  return RunOnSlave(FindSlave(h), xcp::cmd::kModifyBits, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { p.Byte(shift).Word(andMask).Word(xorMask); });
}

ResultCode clsXCPChannelOnCan::SetCalibrationPage(uint32_t h, uint8_t mode, CalibrationPage page,
                                                  uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kSetCalPage, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { p.Byte(mode).Byte(page.segment).Byte(page.page); });
}

ResultCode clsXCPChannelOnCan::GetCalibrationPage(uint32_t h, uint8_t accessMode, uint8_t segment,
                                                  uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetCalPage, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { p.Byte(accessMode).Byte(segment); });
}

ResultCode clsXCPChannelOnCan::GetPagingProcessorInformation(uint32_t h, uint8_t* response,
                                                             uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetPagProcessorInfo, &SlaveTimingConfig::T1, response,
                    length);
}

ResultCode clsXCPChannelOnCan::GetSegmentInformation(uint32_t h, uint8_t mode, uint8_t segment,
                                                     uint8_t information, uint8_t mappingIndex,
                                                     uint8_t* response, uint16_t length) {
  return RunOnSlave(
      FindSlave(h), xcp::cmd::kGetSegmentInfo, &SlaveTimingConfig::T1, response, length,
      [&](CommandPacket& p) { p.Byte(mode).Byte(segment).Byte(information).Byte(mappingIndex); });
}

ResultCode clsXCPChannelOnCan::GetPageInformation(uint32_t h, CalibrationPage page,
                                                  uint8_t* response, uint16_t length) {
  return RunOnSlave(
      FindSlave(h), xcp::cmd::kGetPageInfo, &SlaveTimingConfig::T1, response, length,
      [&](CommandPacket& p) { p.Zeros(xcp::kReservedByte).Byte(page.segment).Byte(page.page); });
}

ResultCode clsXCPChannelOnCan::SetSegmentMode(uint32_t h, uint8_t mode, uint8_t segment,
                                              uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kSetSegmentMode, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { p.Byte(mode).Byte(segment); });
}

ResultCode clsXCPChannelOnCan::GetSegmentMode(uint32_t h, uint8_t segment, uint8_t* response,
                                              uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetSegmentMode, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { p.Zeros(xcp::kReservedByte).Byte(segment); });
}

ResultCode clsXCPChannelOnCan::CopyCalibrationPage(uint32_t h, CalibrationPage source,
                                                   CalibrationPage destination, uint8_t* response,
                                                   uint16_t length) {
  return RunOnSlave(
      FindSlave(h), xcp::cmd::kCopyCalPage, &SlaveTimingConfig::T1, response, length,
      [&](CommandPacket& p) {
        p.Byte(source.segment).Byte(source.page).Byte(destination.segment).Byte(destination.page);
      });
}

}  // namespace zxcp
