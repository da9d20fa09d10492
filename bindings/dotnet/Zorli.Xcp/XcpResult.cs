using System.Text;

namespace Zorli.Xcp
{
    /// <summary>The result codes and constants of ZorliXCP.h. Plain numbers rather than an
    /// enum: a failure of the CAN library is bit 31 combined with that library's own status.
    /// </summary>
    public static class XcpResult
    {
        public const uint Ack = 0x100;
        public const uint NotAvailable = 0x200;
        public const uint InvalidParameter = 0x300;
        public const uint NoFreeSlot = 0x400;
        public const uint InvalidHandle = 0x500;
        public const uint Timeout = 0x600;
        public const uint QueueEmpty = 0x700;
        public const uint BufferTooSmall = 0x800;
        public const uint ErrCmdBusy = 0x10;
        public const uint ErrOutOfRange = 0x22;
        public const uint CanLibFailure = 0x80000000;

        public const uint CommandQueue = 1;
        public const uint DataQueue = 2;
        public const uint CommandQueueBit = 0x1;
        public const uint DataQueueBit = 0x2;
        public const int PacketSize = 64;
        public const int ErrorTextSize = 256;

        public const uint IdExtended = 0x80000000;
        public const uint IdBrs = 0x40000000;

        /// <summary>The library's English text of <paramref name="code"/>; the empty string for
        /// a code without one, or when the CAN library could not deliver its text.</summary>
        public static string Text(uint code)
        {
            var buffer = new byte[ErrorTextSize];
            if (XcpNative.XCP_GetErrorText(code, buffer) != Ack) return "";
            int length = System.Array.IndexOf(buffer, (byte)0);
            return Encoding.ASCII.GetString(buffer, 0, length < 0 ? buffer.Length : length);
        }
    }
}
