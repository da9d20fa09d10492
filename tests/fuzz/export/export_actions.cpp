#include "export_actions.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace zxcp::fuzz {

namespace {

// A data element has at most this many bytes (AG 4): a data buffer rounded
// up to it holds whole elements whatever the slave's granularity.
constexpr std::size_t kMaxGranularity = 4;
// DOWNLOAD_MAX reads a packet of MAX_CTO bytes, at most a CAN FD frame;
// PROGRAM_MAX one of MAX_CTO_PGM bytes, which a slave may report as 255.
constexpr std::size_t kMaxCtoBytes = 64;
constexpr std::size_t kMaxCtoPgmBytes = 255;
// UNLOCK reads at most MAX_CTO - 2 key bytes per call.
constexpr std::size_t kKeyBytesPerCall = kMaxCtoBytes - 2;

// ---- Fields drawn from the input --------------------------------------

template <typename T>
T Draw(Session& s);

template <>
uint8_t Draw(Session& s) {
  return s.In().Byte();
}
template <>
uint16_t Draw(Session& s) {
  return s.In().U16();
}
template <>
uint32_t Draw(Session& s) {
  return s.In().U32();
}
template <>
CalibrationPage Draw(Session& s) {
  CalibrationPage page{};
  page.segment = s.In().Byte();
  page.page = s.In().Byte();
  return page;
}
template <>
DAQListModeConfig Draw(Session& s) {
  DAQListModeConfig config{};
  config.daqList = s.In().U16();
  config.eventChannel = s.In().U16();
  config.prescaler = s.In().Byte();
  config.priority = s.In().Byte();
  return config;
}
template <>
ODTEntryConfig Draw(Session& s) {
  ODTEntryConfig entry{};
  entry.bitOffset = s.In().Byte();
  entry.size = s.In().Byte();
  entry.addressExtension = s.In().Byte();
  entry.address = s.In().U32();
  return entry;
}
template <>
ProgramFormatConfig Draw(Session& s) {
  ProgramFormatConfig format{};
  format.compression = s.In().Byte();
  format.encryption = s.In().Byte();
  format.programming = s.In().Byte();
  format.access = s.In().Byte();
  return format;
}

// A value the library passes on unread: one byte of the input is enough.
uint32_t Unread(Session& s) { return s.In().Byte() * 0x01010101u; }

// ---- Shapes of exports ------------------------------------------------

// (slave, fields..., response, responseLength): most commands.
template <auto kExport, typename... Fields>
ResultCode WithResponse(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  // A braced list draws the fields in order.
  const std::tuple<Fields...> fields{Draw<Fields>(s)...};
  const Region response = s.Response();
  return std::apply(
      [&](const Fields&... field) {
        return kExport(slave, field..., response.Data(), response.Length8());
      },
      fields);
}

// (slave, n, data, dataLength, response, responseLength): DOWNLOAD,
// DOWNLOAD_NEXT, PROGRAM, PROGRAM_NEXT.
template <auto kExport>
ResultCode WithData(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  const uint8_t n = s.In().Byte();
  const uint8_t dataLength = s.In().Byte();
  const std::size_t wholeElements =
      (dataLength + kMaxGranularity - 1) / kMaxGranularity * kMaxGranularity;
  const Region data = s.Payload(wholeElements);
  const Region response = s.Response();
  return kExport(slave, n, data.Data(), dataLength, response.Data(), response.Length8());
}

// (slave, data, response, responseLength): DOWNLOAD_MAX, PROGRAM_MAX, whose
// data fill a packet of at most kPacketBytes.
template <auto kExport, std::size_t kPacketBytes>
ResultCode WithFullPacket(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  const Region data = s.Payload(kPacketBytes);
  const Region response = s.Response();
  return kExport(slave, data.Data(), response.Data(), response.Length8());
}

// (slave, sub-command, parameters, parameterLength, response, length):
// TRANSPORT_LAYER_CMD, USER_CMD.
template <auto kExport>
ResultCode WithParameters(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  const uint8_t subCommand = s.In().Byte();
  const uint16_t parameterLength = s.In().Length16();
  const Region parameters = s.Payload(parameterLength);
  const Region response = s.Response();
  return kExport(slave, subCommand, parameters.Data(), parameterLength, response.Data(),
                 response.Length8());
}

// ---- Exports of their own shape --------------------------------------

ResultCode InitializeCanChannel(Session& s) {
  const bool given = s.Given();
  const uint16_t canChannel = s.CanChannel();
  const uint32_t v1 = Unread(s);
  const uint32_t v2 = Unread(s);
  const uint32_t v3 = Unread(s);
  const uint32_t v4 = Unread(s);
  uint16_t channel = 0;
  const ResultCode result =
      XCP_InitializeCanChannel(given ? &channel : nullptr, canChannel, v1, v2, v3, v4);
  if (result == XCP_ACK) s.Opened(channel);
  return result;
}

ResultCode InitializeCanChannelFD(Session& s) {
  const bool given = s.Given();
  const uint16_t canChannel = s.CanChannel();
  const uint32_t fdValue = Unread(s);
  uint16_t channel = 0;
  const ResultCode result =
      XCP_InitializeCanChannelFD(given ? &channel : nullptr, canChannel, fdValue);
  if (result == XCP_ACK) s.Opened(channel);
  return result;
}

ResultCode UninitializeChannel(Session& s) { return XCP_UninitializeChannel(s.ChannelHandle()); }

ResultCode AddSlaveOnCAN(Session& s) {
  const uint16_t channel = s.ChannelHandle();
  const CanSlaveAddressing addressing = s.Addressing();
  const SlaveTimingConfig timing = s.Timing();
  const bool given = s.Given();
  uint32_t slave = 0;
  const ResultCode result =
      XCP_AddSlaveOnCAN(channel, addressing, timing, given ? &slave : nullptr);
  if (result == XCP_ACK) s.Registered(slave, addressing);
  return result;
}

ResultCode RemoveSlave(Session& s) { return XCP_RemoveSlave(s.SlaveHandle()); }

ResultCode Unlock(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  const uint8_t keyLength = s.In().Byte();
  const Region key = s.Payload(std::min<std::size_t>(keyLength, kKeyBytesPerCall));
  const Region response = s.Response();
  return XCP_Unlock(slave, keyLength, key.Data(), response.Data(), response.Length8());
}

ResultCode DequeuePacket(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  const uint32_t queue = s.Queues();
  const Region buffer = s.Buffer(s.In().Length16());
  return XCP_DequeuePacket(slave, queue, buffer.Data(), buffer.Length16());
}

ResultCode ResetQueue(Session& s) {
  const uint32_t slave = s.SlaveHandle();
  return XCP_ResetQueue(slave, s.Queues());
}

ResultCode GetErrorText(Session& s) {
  const ResultCode code = s.Code();
  const Region text = s.Buffer(XCP_ERROR_TEXT_SIZE);
  const ResultCode result = XCP_GetErrorText(code, reinterpret_cast<char*>(text.Data()));
  if (text.Data() == nullptr) {
    if (result != XCP_INVALID_PARAMETER) Violated("a null text gave " + Hex(result));
  } else if (result == XCP_ACK) {
    if (std::memchr(text.Data(), 0, text.Length()) == nullptr) {
      Violated("the text of " + Hex(code) + " has no terminator");
    }
  } else if (result != XCP_BUFFER_TOO_SMALL) {
    Violated("XCP_GetErrorText gave " + Hex(result));
  }
  return result;
}

}  // namespace

const std::array<ExportAction, kExportCount> kExportActions{{
    {"XCP_InitializeCanChannel", &InitializeCanChannel},
    {"XCP_UninitializeChannel", &UninitializeChannel},
    {"XCP_AddSlaveOnCAN", &AddSlaveOnCAN},
    {"XCP_RemoveSlave", &RemoveSlave},
    {"XCP_Connect", &WithResponse<&XCP_Connect, uint8_t>},
    {"XCP_Disconnect", &WithResponse<&XCP_Disconnect>},
    {"XCP_GetStatus", &WithResponse<&XCP_GetStatus>},
    {"XCP_Synchronize", &WithResponse<&XCP_Synchronize>},
    {"XCP_GetCommunicationMode", &WithResponse<&XCP_GetCommunicationMode>},
    {"XCP_GetIdentification", &WithResponse<&XCP_GetIdentification, uint8_t>},
    {"XCP_SetRequest", &WithResponse<&XCP_SetRequest, uint8_t, uint16_t>},
    {"XCP_GetSeed", &WithResponse<&XCP_GetSeed, uint8_t, uint8_t>},
    {"XCP_Unlock", &Unlock},
    {"XCP_SetMemoryTransferAddress",
     &WithResponse<&XCP_SetMemoryTransferAddress, uint8_t, uint32_t>},
    {"XCP_Upload", &WithResponse<&XCP_Upload, uint8_t>},
    {"XCP_ShortUpload", &WithResponse<&XCP_ShortUpload, uint8_t, uint8_t, uint32_t>},
    {"XCP_BuildChecksum", &WithResponse<&XCP_BuildChecksum, uint32_t>},
    {"XCP_TransportLayerCommand", &WithParameters<&XCP_TransportLayerCommand>},
    {"XCP_UserCommand", &WithParameters<&XCP_UserCommand>},
    {"XCP_Download", &WithData<&XCP_Download>},
    {"XCP_DownloadNext", &WithData<&XCP_DownloadNext>},
    {"XCP_DownloadMax", &WithFullPacket<&XCP_DownloadMax, kMaxCtoBytes>},
    {"XCP_ModifyBits", &WithResponse<&XCP_ModifyBits, uint8_t, uint16_t, uint16_t>},
    {"XCP_SetCalibrationPage", &WithResponse<&XCP_SetCalibrationPage, uint8_t, CalibrationPage>},
    {"XCP_GetCalibrationPage", &WithResponse<&XCP_GetCalibrationPage, uint8_t, uint8_t>},
    {"XCP_GetPagingProcessorInformation", &WithResponse<&XCP_GetPagingProcessorInformation>},
    {"XCP_GetSegmentInformation",
     &WithResponse<&XCP_GetSegmentInformation, uint8_t, uint8_t, uint8_t, uint8_t>},
    {"XCP_GetPageInformation", &WithResponse<&XCP_GetPageInformation, CalibrationPage>},
    {"XCP_SetSegmentMode", &WithResponse<&XCP_SetSegmentMode, uint8_t, uint8_t>},
    {"XCP_GetSegmentMode", &WithResponse<&XCP_GetSegmentMode, uint8_t>},
    {"XCP_CopyCalibrationPage",
     &WithResponse<&XCP_CopyCalibrationPage, CalibrationPage, CalibrationPage>},
    {"XCP_SetDAQListPointer", &WithResponse<&XCP_SetDAQListPointer, uint16_t, uint8_t, uint8_t>},
    {"XCP_WriteDAQListEntry", &WithResponse<&XCP_WriteDAQListEntry, ODTEntryConfig>},
    {"XCP_SetDAQListMode", &WithResponse<&XCP_SetDAQListMode, uint8_t, DAQListModeConfig>},
    {"XCP_StartStopDAQList", &WithResponse<&XCP_StartStopDAQList, uint8_t, uint16_t>},
    {"XCP_StartStopSynchronizedDAQList", &WithResponse<&XCP_StartStopSynchronizedDAQList, uint8_t>},
    {"XCP_WriteDAQListEntries", &WithResponse<&XCP_WriteDAQListEntries, uint32_t, uint32_t>},
    {"XCP_ReadDAQListEntry", &WithResponse<&XCP_ReadDAQListEntry>},
    {"XCP_GetDAQClock", &WithResponse<&XCP_GetDAQClock>},
    {"XCP_GetDAQProcessorInformation", &WithResponse<&XCP_GetDAQProcessorInformation>},
    {"XCP_GetDAQResolutionInformation", &WithResponse<&XCP_GetDAQResolutionInformation>},
    {"XCP_GetDAQListMode", &WithResponse<&XCP_GetDAQListMode, uint16_t>},
    {"XCP_GetEventChannelInformation", &WithResponse<&XCP_GetEventChannelInformation, uint16_t>},
    {"XCP_ClearDAQList", &WithResponse<&XCP_ClearDAQList, uint16_t>},
    {"XCP_GetDAQListInformation", &WithResponse<&XCP_GetDAQListInformation, uint16_t>},
    {"XCP_FreeDAQLists", &WithResponse<&XCP_FreeDAQLists>},
    {"XCP_AllocateDAQLists", &WithResponse<&XCP_AllocateDAQLists, uint16_t>},
    {"XCP_AllocateODT", &WithResponse<&XCP_AllocateODT, uint16_t, uint8_t>},
    {"XCP_AllocateODTEntry", &WithResponse<&XCP_AllocateODTEntry, uint16_t, uint8_t, uint8_t>},
    {"XCP_ProgramStart", &WithResponse<&XCP_ProgramStart>},
    {"XCP_ProgramClear", &WithResponse<&XCP_ProgramClear, uint8_t, uint32_t>},
    {"XCP_Program", &WithData<&XCP_Program>},
    {"XCP_ProgramReset", &WithResponse<&XCP_ProgramReset>},
    {"XCP_GetPGMProcessorInformation", &WithResponse<&XCP_GetPGMProcessorInformation>},
    {"XCP_GetSectorInformation", &WithResponse<&XCP_GetSectorInformation, uint8_t, uint8_t>},
    {"XCP_ProgramPrepare", &WithResponse<&XCP_ProgramPrepare, uint16_t>},
    {"XCP_ProgramFormat", &WithResponse<&XCP_ProgramFormat, ProgramFormatConfig>},
    {"XCP_ProgramNext", &WithData<&XCP_ProgramNext>},
    {"XCP_ProgramMax", &WithFullPacket<&XCP_ProgramMax, kMaxCtoPgmBytes>},
    {"XCP_ProgramVerify", &WithResponse<&XCP_ProgramVerify, uint8_t, uint16_t, uint32_t>},
    {"XCP_DequeuePacket", &DequeuePacket},
    {"XCP_ResetQueue", &ResetQueue},
    {"XCP_InitializeCanChannelFD", &InitializeCanChannelFD},
    {"XCP_GetErrorText", &GetErrorText},
}};

}  // namespace zxcp::fuzz
