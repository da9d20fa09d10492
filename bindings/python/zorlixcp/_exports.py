"""The 64 exports of ZorliXCP and the records they take by value.

Written once from the public header and checked against it by the tests
(names both ways, every prototype by the C compiler, every record's size and
field offsets), so nothing here needs to be trusted by hand.
"""

from __future__ import annotations

from ctypes import POINTER, Structure, c_char, c_uint8, c_uint16, c_uint32

from ._native import Declaration

u8, u16, u32 = c_uint8, c_uint16, c_uint32
u8p = POINTER(c_uint8)


class CanSlaveAddressing(Structure):
    _fields_ = [("broadcastId", u32), ("commandId", u32), ("responseId", u32), ("flag", u8),
                ("reserved", u8 * 3)]


class SlaveTimingConfig(Structure):
    _fields_ = [("T1", u16), ("T2", u16), ("T3", u16), ("T4", u16), ("T5", u16), ("T6", u16),
                ("T7", u16), ("reserved", u16)]


class CalibrationPage(Structure):
    _fields_ = [("segment", u8), ("page", u8)]


class DAQListModeConfig(Structure):
    _fields_ = [("daqList", u16), ("eventChannel", u16), ("prescaler", u8), ("priority", u8)]


class ODTEntryConfig(Structure):
    _fields_ = [("bitOffset", u8), ("size", u8), ("addressExtension", u8), ("address", u32)]


class ProgramFormatConfig(Structure):
    _fields_ = [("compression", u8), ("encryption", u8), ("programming", u8), ("access", u8)]


RECORDS = (CanSlaveAddressing, SlaveTimingConfig, CalibrationPage, DAQListModeConfig,
           ODTEntryConfig, ProgramFormatConfig)

# Every command export starts with the slave handle and ends with the
# response buffer and its length.
_H = (u32,)
_BUF = (u8p, u8)
_DATA = (u8, u8p, u8)  # n, data, dataLength
_PARAMETERS = (u8, u8p, u16)  # sub-command, parameters, parameterLength


def _command(name: str, *middle: type) -> Declaration:
    return Declaration(name, u32, _H + middle + _BUF)


EXPORTS = (
    Declaration("XCP_InitializeCanChannel", u32, (POINTER(u16), u16, u32, u32, u32, u32)),
    Declaration("XCP_UninitializeChannel", u32, (u16,)),
    Declaration("XCP_AddSlaveOnCAN", u32,
                (u16, CanSlaveAddressing, SlaveTimingConfig, POINTER(u32))),
    Declaration("XCP_RemoveSlave", u32, (u32,)),
    _command("XCP_Connect", u8),
    _command("XCP_Disconnect"),
    _command("XCP_GetStatus"),
    _command("XCP_Synchronize"),
    _command("XCP_GetCommunicationMode"),
    _command("XCP_GetIdentification", u8),
    _command("XCP_SetRequest", u8, u16),
    _command("XCP_GetSeed", u8, u8),
    _command("XCP_Unlock", u8, u8p),
    _command("XCP_SetMemoryTransferAddress", u8, u32),
    _command("XCP_Upload", u8),
    _command("XCP_ShortUpload", u8, u8, u32),
    _command("XCP_BuildChecksum", u32),
    _command("XCP_TransportLayerCommand", *_PARAMETERS),
    _command("XCP_UserCommand", *_PARAMETERS),
    _command("XCP_Download", *_DATA),
    _command("XCP_DownloadNext", *_DATA),
    _command("XCP_DownloadMax", u8p),
    _command("XCP_ModifyBits", u8, u16, u16),
    _command("XCP_SetCalibrationPage", u8, CalibrationPage),
    _command("XCP_GetCalibrationPage", u8, u8),
    _command("XCP_GetPagingProcessorInformation"),
    _command("XCP_GetSegmentInformation", u8, u8, u8, u8),
    _command("XCP_GetPageInformation", CalibrationPage),
    _command("XCP_SetSegmentMode", u8, u8),
    _command("XCP_GetSegmentMode", u8),
    _command("XCP_CopyCalibrationPage", CalibrationPage, CalibrationPage),
    _command("XCP_SetDAQListPointer", u16, u8, u8),
    _command("XCP_WriteDAQListEntry", ODTEntryConfig),
    _command("XCP_SetDAQListMode", u8, DAQListModeConfig),
    _command("XCP_StartStopDAQList", u8, u16),
    _command("XCP_StartStopSynchronizedDAQList", u8),
    _command("XCP_WriteDAQListEntries", u32, u32),
    _command("XCP_ReadDAQListEntry"),
    _command("XCP_GetDAQClock"),
    _command("XCP_GetDAQProcessorInformation"),
    _command("XCP_GetDAQResolutionInformation"),
    _command("XCP_GetDAQListMode", u16),
    _command("XCP_GetEventChannelInformation", u16),
    _command("XCP_ClearDAQList", u16),
    _command("XCP_GetDAQListInformation", u16),
    _command("XCP_FreeDAQLists"),
    _command("XCP_AllocateDAQLists", u16),
    _command("XCP_AllocateODT", u16, u8),
    _command("XCP_AllocateODTEntry", u16, u8, u8),
    _command("XCP_ProgramStart"),
    _command("XCP_ProgramClear", u8, u32),
    _command("XCP_Program", *_DATA),
    _command("XCP_ProgramReset"),
    _command("XCP_GetPGMProcessorInformation"),
    _command("XCP_GetSectorInformation", u8, u8),
    _command("XCP_ProgramPrepare", u16),
    _command("XCP_ProgramFormat", ProgramFormatConfig),
    _command("XCP_ProgramNext", *_DATA),
    _command("XCP_ProgramMax", u8p),
    _command("XCP_ProgramVerify", u8, u16, u32),
    Declaration("XCP_DequeuePacket", u32, (u32, u32, u8p, u16)),
    Declaration("XCP_ResetQueue", u32, (u32, u32)),
    Declaration("XCP_InitializeCanChannelFD", u32, (POINTER(u16), u16, u32)),
    Declaration("XCP_GetErrorText", u32, (u32, POINTER(c_char))),
)
