// DAQ: pass-through commands that configure, start and query the slave's
// DAQ lists. The library keeps no DAQ state; every command waits up to T1.
// WriteDAQListEntries is not offered on CAN (the base class answers 0x200).
// Threads: application threads, registry lock not held.
#include "commands/course.h"
#include "transport/channel_on_can.h"

namespace zxcp {

using commands::CommandPacket;
using commands::RunCommand;

namespace {

// The course of every DAQ command once its packet is laid out.
ResultCode RunDaq(clsXCPSlave& slave, const CommandPacket& packet, uint8_t* response,
                  uint16_t length) {
  return RunCommand(slave, packet, slave.Timing().T1, response, length);
}

// The start that most DAQ packets share: a reserved zero byte, then a DAQ
// list number (or event channel number, or count of DAQ lists).
CommandPacket ListPacket(uint8_t code, const clsXCPSlave& slave, uint16_t number) {
  CommandPacket packet(code, slave.Order());
  packet.Zeros(xcp::kReservedByte).Word(number);
  return packet;
}

}  // namespace

ResultCode clsXCPChannelOnCan::SetDAQListPointer(uint32_t h, uint16_t daqList, uint8_t odt,
                                                 uint8_t entry, uint8_t* response,
                                                 uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet = ListPacket(xcp::cmd::kSetDaqPtr, *slave, daqList);
  packet.Byte(odt).Byte(entry);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::WriteDAQListEntry(uint32_t h, ODTEntryConfig entry,
                                                 uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kWriteDaq, slave->Order());
  packet.Byte(entry.bitOffset).Byte(entry.size).Byte(entry.addressExtension).Long(entry.address);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::SetDAQListMode(uint32_t h, uint8_t mode, DAQListModeConfig config,
                                              uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kSetDaqListMode, slave->Order());
  packet.Byte(mode).Word(config.daqList).Word(config.eventChannel);
  packet.Byte(config.prescaler).Byte(config.priority);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::StartStopDAQList(uint32_t h, uint8_t mode, uint16_t daqList,
                                                uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kStartStopDaqList, slave->Order());
  packet.Byte(mode).Word(daqList);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::StartStopSynchronizedDAQList(uint32_t h, uint8_t mode,
                                                            uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet(xcp::cmd::kStartStopSynch, slave->Order());
  packet.Byte(mode);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::ReadDAQListEntry(uint32_t h, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, CommandPacket(xcp::cmd::kReadDaq, slave->Order()), response, length);
}

ResultCode clsXCPChannelOnCan::GetDAQClock(uint32_t h, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, CommandPacket(xcp::cmd::kGetDaqClock, slave->Order()), response, length);
}

ResultCode clsXCPChannelOnCan::GetDAQProcessorInformation(uint32_t h, uint8_t* response,
                                                          uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, CommandPacket(xcp::cmd::kGetDaqProcessorInfo, slave->Order()), response,
                length);
}

ResultCode clsXCPChannelOnCan::GetDAQResolutionInformation(uint32_t h, uint8_t* response,
                                                           uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, CommandPacket(xcp::cmd::kGetDaqResolutionInfo, slave->Order()), response,
                length);
}

ResultCode clsXCPChannelOnCan::GetDAQListMode(uint32_t h, uint16_t daqList, uint8_t* response,
                                              uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, ListPacket(xcp::cmd::kGetDaqListMode, *slave, daqList), response, length);
}

ResultCode clsXCPChannelOnCan::GetEventChannelInformation(uint32_t h, uint16_t eventChannel,
                                                          uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, ListPacket(xcp::cmd::kGetDaqEventInfo, *slave, eventChannel), response,
                length);
}

ResultCode clsXCPChannelOnCan::ClearDAQList(uint32_t h, uint16_t daqList, uint8_t* response,
                                            uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, ListPacket(xcp::cmd::kClearDaqList, *slave, daqList), response, length);
}

ResultCode clsXCPChannelOnCan::GetDAQListInformation(uint32_t h, uint16_t daqList,
                                                     uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, ListPacket(xcp::cmd::kGetDaqListInfo, *slave, daqList), response, length);
}

ResultCode clsXCPChannelOnCan::FreeDAQLists(uint32_t h, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, CommandPacket(xcp::cmd::kFreeDaq, slave->Order()), response, length);
}

ResultCode clsXCPChannelOnCan::AllocateDAQLists(uint32_t h, uint16_t count, uint8_t* response,
                                                uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  return RunDaq(*slave, ListPacket(xcp::cmd::kAllocDaq, *slave, count), response, length);
}

ResultCode clsXCPChannelOnCan::AllocateODT(uint32_t h, uint16_t daqList, uint8_t count,
                                           uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet = ListPacket(xcp::cmd::kAllocOdt, *slave, daqList);
  packet.Byte(count);
  return RunDaq(*slave, packet, response, length);
}

ResultCode clsXCPChannelOnCan::AllocateODTEntry(uint32_t h, uint16_t daqList, uint8_t odt,
                                                uint8_t count, uint8_t* response, uint16_t length) {
  clsXCPSlave* slave = FindSlave(h);
  if (slave == nullptr) return rc::kInvalidHandle;
  CommandPacket packet = ListPacket(xcp::cmd::kAllocOdtEntry, *slave, daqList);
  packet.Byte(odt).Byte(count);
  return RunDaq(*slave, packet, response, length);
}

}  // namespace zxcp
