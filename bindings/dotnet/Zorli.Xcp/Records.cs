using System.Runtime.InteropServices;

namespace Zorli.Xcp
{
    // The records of ZorliXCP.h, passed by value. The header asks for natural alignment and no
    // packing, which is what LayoutKind.Sequential gives; the tests hold sizes and offsets
    // against a C program compiled with the header.

    /// <summary>The identifiers a slave is reached on. Bit 31 of an identifier marks a
    /// 29-bit one (<see cref="XcpResult.IdExtended"/>), bit 30 the bit-rate switch.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public unsafe struct CanSlaveAddressing
    {
        public uint BroadcastId;
        public uint CommandId;
        public uint ResponseId;
        public byte Flag;
        private fixed byte reserved[3];

        public CanSlaveAddressing(uint broadcastId, uint commandId, uint responseId)
        {
            BroadcastId = broadcastId;
            CommandId = commandId;
            ResponseId = responseId;
            Flag = 0;
        }
    }

    /// <summary>The slave's timeouts in milliseconds (the protocol's T1 to T7).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct SlaveTimingConfig
    {
        public ushort T1, T2, T3, T4, T5, T6, T7;
        private ushort reserved;

        /// <summary>The protocol's usual values, as the zxcp tool uses them: T1 1 s, checksum
        /// and programming start 2 s, sector erase 10 s, busy repeat pause 200 ms.</summary>
        public static SlaveTimingConfig Default
        {
            get
            {
                return new SlaveTimingConfig
                {
                    T1 = 1000, T2 = 2000, T3 = 2000, T4 = 10000, T5 = 1000, T6 = 1000, T7 = 200,
                };
            }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct CalibrationPage
    {
        public byte Segment;
        public byte Page;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct DAQListModeConfig
    {
        public ushort DaqList;
        public ushort EventChannel;
        public byte Prescaler;
        public byte Priority;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ODTEntryConfig
    {
        public byte BitOffset;
        public byte Size;
        public byte AddressExtension;
        public uint Address;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ProgramFormatConfig
    {
        public byte Compression;
        public byte Encryption;
        public byte Programming;
        public byte Access;
    }
}
