"""The pass-through commands of pages, DAQ and flash programming, one method
each: the library keeps no state of them, so neither does the binding."""

from __future__ import annotations

from ._exports import CalibrationPage, DAQListModeConfig, ODTEntryConfig, ProgramFormatConfig


class _CommandSet:
    def _command(self, export: str, *args: object) -> bytes:
        raise NotImplementedError

    def _data_command(self, export: str, data: bytes) -> bytes:
        raise NotImplementedError


class CalibrationCommands(_CommandSet):
    def set_cal_page(self, mode: int, segment: int, page: int) -> bytes:
        return self._command("XCP_SetCalibrationPage", mode, CalibrationPage(segment, page))

    def get_cal_page(self, mode: int, segment: int) -> bytes:
        return self._command("XCP_GetCalibrationPage", mode, segment)

    def get_pag_processor_info(self) -> bytes:
        return self._command("XCP_GetPagingProcessorInformation")

    def get_segment_info(self, mode: int, segment: int, info: int, mapping_index: int) -> bytes:
        return self._command("XCP_GetSegmentInformation", mode, segment, info, mapping_index)

    def get_page_info(self, segment: int, page: int) -> bytes:
        return self._command("XCP_GetPageInformation", CalibrationPage(segment, page))

    def set_segment_mode(self, mode: int, segment: int) -> bytes:
        return self._command("XCP_SetSegmentMode", mode, segment)

    def get_segment_mode(self, segment: int) -> bytes:
        return self._command("XCP_GetSegmentMode", segment)

    def copy_cal_page(self, source: tuple[int, int], destination: tuple[int, int]) -> bytes:
        """Copies (segment, page) `source` to (segment, page) `destination`."""
        return self._command("XCP_CopyCalibrationPage", CalibrationPage(*source),
                             CalibrationPage(*destination))


class DaqCommands(_CommandSet):
    def free_daq(self) -> bytes:
        return self._command("XCP_FreeDAQLists")

    def alloc_daq(self, count: int) -> bytes:
        return self._command("XCP_AllocateDAQLists", count)

    def alloc_odt(self, daq_list: int, count: int) -> bytes:
        return self._command("XCP_AllocateODT", daq_list, count)

    def alloc_odt_entry(self, daq_list: int, odt: int, count: int) -> bytes:
        return self._command("XCP_AllocateODTEntry", daq_list, odt, count)

    def set_daq_ptr(self, daq_list: int, odt: int, entry: int) -> bytes:
        return self._command("XCP_SetDAQListPointer", daq_list, odt, entry)

    def write_daq(self, address: int, size: int, extension: int = 0,
                  bit_offset: int = 0xFF) -> bytes:
        """WRITE_DAQ at the DAQ list pointer; bit offset 0xFF: a whole element."""
        return self._command("XCP_WriteDAQListEntry",
                             ODTEntryConfig(bit_offset, size, extension, address))

    def read_daq(self) -> bytes:
        return self._command("XCP_ReadDAQListEntry")

    def set_daq_list_mode(self, mode: int, daq_list: int, event_channel: int,
                          prescaler: int = 1, priority: int = 0) -> bytes:
        return self._command("XCP_SetDAQListMode", mode,
                             DAQListModeConfig(daq_list, event_channel, prescaler, priority))

    def get_daq_list_mode(self, daq_list: int) -> bytes:
        return self._command("XCP_GetDAQListMode", daq_list)

    def start_stop_daq_list(self, mode: int, daq_list: int) -> bytes:
        return self._command("XCP_StartStopDAQList", mode, daq_list)

    def start_stop_synch(self, mode: int) -> bytes:
        return self._command("XCP_StartStopSynchronizedDAQList", mode)

    def clear_daq_list(self, daq_list: int) -> bytes:
        return self._command("XCP_ClearDAQList", daq_list)

    def get_daq_clock(self) -> bytes:
        return self._command("XCP_GetDAQClock")

    def get_daq_processor_info(self) -> bytes:
        return self._command("XCP_GetDAQProcessorInformation")

    def get_daq_resolution_info(self) -> bytes:
        return self._command("XCP_GetDAQResolutionInformation")

    def get_daq_list_info(self, daq_list: int) -> bytes:
        return self._command("XCP_GetDAQListInformation", daq_list)

    def get_daq_event_info(self, event_channel: int) -> bytes:
        return self._command("XCP_GetEventChannelInformation", event_channel)


class ProgramCommands(_CommandSet):
    max_cto_pgm: int

    def program_start(self) -> bytes:
        """PROGRAM_START; records MAX_CTO_PGM from the response, as the library does."""
        response = self._command("XCP_ProgramStart")
        self.max_cto_pgm = response[3]
        return response

    def program_clear(self, clear_range: int, mode: int = 0) -> bytes:
        return self._command("XCP_ProgramClear", mode, clear_range)

    def program(self, data: bytes) -> bytes:
        """PROGRAM of whole elements in one frame; b"" ends a sequence."""
        return self._data_command("XCP_Program", data)

    def program_max(self, data: bytes) -> bytes:
        """PROGRAM_MAX: exactly the elements that fill a MAX_CTO_PGM packet."""
        return self._data_command("XCP_ProgramMax", data)

    def program_reset(self) -> bytes:
        return self._command("XCP_ProgramReset")

    def get_pgm_processor_info(self) -> bytes:
        return self._command("XCP_GetPGMProcessorInformation")

    def get_sector_info(self, mode: int, sector: int) -> bytes:
        return self._command("XCP_GetSectorInformation", mode, sector)

    def program_prepare(self, code_size: int) -> bytes:
        return self._command("XCP_ProgramPrepare", code_size)

    def program_format(self, compression: int = 0, encryption: int = 0, programming: int = 0,
                       access: int = 0) -> bytes:
        return self._command("XCP_ProgramFormat",
                             ProgramFormatConfig(compression, encryption, programming, access))

    def program_verify(self, mode: int, verification_type: int, value: int) -> bytes:
        return self._command("XCP_ProgramVerify", mode, verification_type, value)
