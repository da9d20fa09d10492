// DAQ: pass-through commands that configure, start and query the slave's
// DAQ lists. The library keeps no DAQ state; every command waits up to T1.
// WriteDAQListEntries is not offered on CAN (the base class answers 0x200).
// Threads: application threads, registry lock not held.
#include "commands/course.h"
#include "transport/channel_on_can.h"

namespace zxcp {

using commands::CommandPacket;
using commands::RunOnSlave;

namespace {

// The start that most DAQ packets share: a reserved zero byte, then a DAQ
// list number (or event channel number, or count of DAQ lists).
CommandPacket& ListStart(CommandPacket& packet, uint16_t number) {
  return packet.Zeros(xcp::kReservedByte).Word(number);
}

}  // namespace

ResultCode clsXCPChannelOnCan::SetDAQListPointer(uint32_t h, uint16_t daqList, uint8_t odt,
                                                 uint8_t entry, uint8_t* response,
                                                 uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kSetDaqPtr, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { ListStart(p, daqList).Byte(odt).Byte(entry); });
}

ResultCode clsXCPChannelOnCan::WriteDAQListEntry(uint32_t h, ODTEntryConfig entry,
                                                 uint8_t* response, uint16_t length) {
  return RunOnSlave(
      FindSlave(h), xcp::cmd::kWriteDaq, &SlaveTimingConfig::T1, response, length,
      [&](CommandPacket& p) {
        p.Byte(entry.bitOffset).Byte(entry.size).Byte(entry.addressExtension).Long(entry.address);
      });
}

ResultCode clsXCPChannelOnCan::SetDAQListMode(uint32_t h, uint8_t mode, DAQListModeConfig config,
                                              uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kSetDaqListMode, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) {
                      p.Byte(mode).Word(config.daqList).Word(config.eventChannel);
                      p.Byte(config.prescaler).Byte(config.priority);
                    });
}

ResultCode clsXCPChannelOnCan::StartStopDAQList(uint32_t h, uint8_t mode, uint16_t daqList,
                                                uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kStartStopDaqList, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { p.Byte(mode).Word(daqList); });
}

ResultCode clsXCPChannelOnCan::StartStopSynchronizedDAQList(uint32_t h, uint8_t mode,
                                                            uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kStartStopSynch, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { p.Byte(mode); });
}

ResultCode clsXCPChannelOnCan::ReadDAQListEntry(uint32_t h, uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kReadDaq, &SlaveTimingConfig::T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetDAQClock(uint32_t h, uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqClock, &SlaveTimingConfig::T1, response, length);
}

ResultCode clsXCPChannelOnCan::GetDAQProcessorInformation(uint32_t h, uint8_t* response,
                                                          uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqProcessorInfo, &SlaveTimingConfig::T1, response,
                    length);
}

ResultCode clsXCPChannelOnCan::GetDAQResolutionInformation(uint32_t h, uint8_t* response,
                                                           uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqResolutionInfo, &SlaveTimingConfig::T1, response,
                    length);
}

ResultCode clsXCPChannelOnCan::GetDAQListMode(uint32_t h, uint16_t daqList, uint8_t* response,
                                              uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqListMode, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { ListStart(p, daqList); });
}

ResultCode clsXCPChannelOnCan::GetEventChannelInformation(uint32_t h, uint16_t eventChannel,
                                                          uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqEventInfo, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { ListStart(p, eventChannel); });
}

ResultCode clsXCPChannelOnCan::ClearDAQList(uint32_t h, uint16_t daqList, uint8_t* response,
                                            uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kClearDaqList, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { ListStart(p, daqList); });
}

ResultCode clsXCPChannelOnCan::GetDAQListInformation(uint32_t h, uint16_t daqList,
                                                     uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kGetDaqListInfo, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { ListStart(p, daqList); });
}

ResultCode clsXCPChannelOnCan::FreeDAQLists(uint32_t h, uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kFreeDaq, &SlaveTimingConfig::T1, response, length);
}

ResultCode clsXCPChannelOnCan::AllocateDAQLists(uint32_t h, uint16_t count, uint8_t* response,
                                                uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kAllocDaq, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { ListStart(p, count); });
}

ResultCode clsXCPChannelOnCan::AllocateODT(uint32_t h, uint16_t daqList, uint8_t count,
                                           uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kAllocOdt, &SlaveTimingConfig::T1, response, length,
                    [&](CommandPacket& p) { ListStart(p, daqList).Byte(count); });
}

ResultCode clsXCPChannelOnCan::AllocateODTEntry(uint32_t h, uint16_t daqList, uint8_t odt,
                                                uint8_t count, uint8_t* response, uint16_t length) {
  return RunOnSlave(FindSlave(h), xcp::cmd::kAllocOdtEntry, &SlaveTimingConfig::T1, response,
                    length, [&](CommandPacket& p) { ListStart(p, daqList).Byte(odt).Byte(count); });
}

}  // namespace zxcp
