using System.Runtime.InteropServices;

namespace Zorli.Xcp
{
    /// <summary>
    /// The 64 exports of ZorliXCP as they are, for commands the <see cref="Slave"/> class has no
    /// method of its own for (see <see cref="Slave.Command"/>). ZorliXCP.h documents each one;
    /// the names, parameters and order are the header's.
    /// </summary>
    /// <remarks>
    /// The exports are __stdcall on 32-bit Windows and the platform's C convention elsewhere.
    /// <see cref="CallingConvention.Winapi"/> is exactly that: StdCall on Windows, the default
    /// convention on other systems, so one declaration serves every system.
    /// "ZorliXCP" becomes ZorliXCP.dll on Windows and libZorliXCP.so under mono on Linux, found
    /// along the system's search path (PATH, LD_LIBRARY_PATH).
    /// A null response buffer makes a command send-only; its answer then lands in the command
    /// queue. Arrays are pinned for the call only, so the library never keeps a pointer to them.
    /// </remarks>
    public static class XcpNative
    {
        /// <summary>The library name that P/Invoke resolves on each system.</summary>
        public const string Library = "ZorliXCP";
        private const CallingConvention Api = CallingConvention.Winapi;

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_InitializeCanChannel(out ushort channel, ushort canChannel, uint v1, uint v2, uint v3, uint v4);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_InitializeCanChannelFD(out ushort channel, ushort canChannel, uint fdValue);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_UninitializeChannel(ushort channel);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_AddSlaveOnCAN(ushort channel, CanSlaveAddressing addressing, SlaveTimingConfig timing, out uint slave);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_RemoveSlave(uint slave);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Connect(uint slave, byte mode, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Disconnect(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetStatus(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Synchronize(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetCommunicationMode(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetIdentification(uint slave, byte type, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetRequest(uint slave, byte mode, ushort sessionId, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetSeed(uint slave, byte mode, byte resource, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Unlock(uint slave, byte keyLength, [In] byte[] key, [Out] byte[] response, byte responseLength);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetMemoryTransferAddress(uint slave, byte extension, uint address, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Upload(uint slave, byte n, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ShortUpload(uint slave, byte n, byte extension, uint address, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_BuildChecksum(uint slave, uint blockSize, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_TransportLayerCommand(uint slave, byte subCommand, [In] byte[] parameters, ushort parameterLength, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_UserCommand(uint slave, byte subCommand, [In] byte[] parameters, ushort parameterLength, [Out] byte[] response, byte responseLength);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Download(uint slave, byte n, [In] byte[] data, byte dataLength, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_DownloadNext(uint slave, byte n, [In] byte[] data, byte dataLength, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_DownloadMax(uint slave, [In] byte[] data, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ModifyBits(uint slave, byte shift, ushort andMask, ushort xorMask, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetCalibrationPage(uint slave, byte mode, CalibrationPage page, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetCalibrationPage(uint slave, byte accessMode, byte segment, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetPagingProcessorInformation(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetSegmentInformation(uint slave, byte mode, byte segment, byte information, byte mappingIndex, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetPageInformation(uint slave, CalibrationPage page, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetSegmentMode(uint slave, byte mode, byte segment, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetSegmentMode(uint slave, byte segment, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_CopyCalibrationPage(uint slave, CalibrationPage source, CalibrationPage destination, [Out] byte[] response, byte responseLength);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetDAQListPointer(uint slave, ushort daqList, byte odt, byte entry, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_WriteDAQListEntry(uint slave, ODTEntryConfig entry, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_SetDAQListMode(uint slave, byte mode, DAQListModeConfig config, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_StartStopDAQList(uint slave, byte mode, ushort daqList, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_StartStopSynchronizedDAQList(uint slave, byte mode, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_WriteDAQListEntries(uint slave, uint a, uint b, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ReadDAQListEntry(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetDAQClock(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetDAQProcessorInformation(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetDAQResolutionInformation(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetDAQListMode(uint slave, ushort daqList, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetEventChannelInformation(uint slave, ushort eventChannel, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ClearDAQList(uint slave, ushort daqList, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetDAQListInformation(uint slave, ushort daqList, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_FreeDAQLists(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_AllocateDAQLists(uint slave, ushort count, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_AllocateODT(uint slave, ushort daqList, byte count, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_AllocateODTEntry(uint slave, ushort daqList, byte odt, byte count, [Out] byte[] response, byte responseLength);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramStart(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramClear(uint slave, byte mode, uint range, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_Program(uint slave, byte n, [In] byte[] data, byte dataLength, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramReset(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetPGMProcessorInformation(uint slave, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetSectorInformation(uint slave, byte mode, byte sector, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramPrepare(uint slave, ushort codeSize, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramFormat(uint slave, ProgramFormatConfig format, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramNext(uint slave, byte n, [In] byte[] data, byte dataLength, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramMax(uint slave, [In] byte[] data, [Out] byte[] response, byte responseLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ProgramVerify(uint slave, byte mode, ushort type, uint value, [Out] byte[] response, byte responseLength);

        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_DequeuePacket(uint slave, uint queue, [Out] byte[] buffer, ushort bufferLength);
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_ResetQueue(uint slave, uint queues);
        /// <summary>Writes a NUL-terminated ASCII text; <paramref name="text"/> must hold
        /// <see cref="XcpResult.ErrorTextSize"/> bytes.</summary>
        [DllImport(Library, CallingConvention = Api)]
        public static extern uint XCP_GetErrorText(uint code, [Out] byte[] text);
    }
}
