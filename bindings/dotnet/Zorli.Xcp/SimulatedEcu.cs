using System;
using System.Text;

namespace Zorli.Xcp
{
    /// <summary>A failure of the simulator, with its status and its own text.</summary>
    public class SimulatorException : Exception
    {
        public SimulatorException(string function, uint status, string text)
            : base(string.Format("{0}: {1} (status {2})", function, text, status))
        {
            Status = status;
        }

        /// <summary>One of the simulator's statuses (<see cref="SimNative"/>).</summary>
        public uint Status { get; private set; }
    }

    /// <summary>
    /// A simulated ECU running on the stand-in's virtual bus in this process, until disposed.
    /// Host access to its memory lets a test check what XCP wrote, or prepare what XCP reads.
    /// </summary>
    public sealed class SimulatedEcu : IDisposable
    {
        /// <summary>The broadcast identifier all simulated ECUs share (GET_SLAVE_ID).</summary>
        public const uint BroadcastId = 0x100;
        private readonly uint handle;
        private bool disposed;

        private SimulatedEcu(uint handle, ZorliSimOptions options)
        {
            this.handle = handle;
            Options = options;
        }

        /// <summary>The simulator's defaults for ECU <paramref name="ecu"/> (1 to 7).</summary>
        public static ZorliSimOptions DefaultOptions(uint ecu)
        {
            ZorliSimOptions options;
            Check("ZorliSim_DefaultOptions", SimNative.ZorliSim_DefaultOptions(ecu, out options));
            return options;
        }

        public static SimulatedEcu Start(uint ecu = 1)
        {
            return Start(DefaultOptions(ecu));
        }

        public static SimulatedEcu Start(ZorliSimOptions options)
        {
            uint handle;
            Check("ZorliSim_Start", SimNative.ZorliSim_Start(ref options, out handle));
            return new SimulatedEcu(handle, options);
        }

        /// <summary>Deletes the stored flash and reference page of ECU <paramref name="ecu"/>
        /// on <paramref name="bus"/> (0: every ECU of the bus); none of them may run.</summary>
        public static void EraseState(uint bus, uint ecu)
        {
            Check("ZorliSim_EraseState", SimNative.ZorliSim_EraseState(bus, ecu));
        }

        /// <summary>The key of the simulated ECUs' "Zorli-XOR" algorithm, so that a program
        /// can unlock them without a seed &amp; key library.</summary>
        public static byte[] ComputeKey(byte[] seed)
        {
            var key = new byte[seed.Length];
            for (int i = 0; i < seed.Length; i++) key[i] = (byte)(seed[i] ^ 0x5A ^ i);
            return key;
        }

        public ZorliSimOptions Options { get; private set; }

        /// <summary>The identifiers of this ECU, for <see cref="Channel.AddSlave(CanSlaveAddressing)"/>.</summary>
        public CanSlaveAddressing Addressing
        {
            get
            {
                uint command = 0x7E0 + 2 * (Options.Ecu - 1);
                return new CanSlaveAddressing(BroadcastId, command, command + 1);
            }
        }

        /// <summary>Reads <paramref name="length"/> bytes from element address
        /// <paramref name="address"/>; <paramref name="page"/> picks a calibration page.</summary>
        public byte[] ReadMemory(uint address, int length, uint page = SimNative.PageXcp)
        {
            ThrowIfDisposed();
            var data = new byte[length];
            Check("ZorliSim_ReadMemory", SimNative.ZorliSim_ReadMemory(handle, page, address, data, (uint)length));
            return data;
        }

        public void WriteMemory(uint address, byte[] data, uint page = SimNative.PageXcp)
        {
            ThrowIfDisposed();
            if (data == null) throw new ArgumentNullException("data");
            Check("ZorliSim_WriteMemory", SimNative.ZorliSim_WriteMemory(handle, page, address, data, (uint)data.Length));
        }

        /// <summary>One of the faults <c>SimNative.Fault*</c>, with its value.</summary>
        public void InjectFault(uint fault, uint value)
        {
            ThrowIfDisposed();
            Check("ZorliSim_InjectFault", SimNative.ZorliSim_InjectFault(handle, fault, value));
        }

        public ZorliSimStatistics Statistics
        {
            get
            {
                ThrowIfDisposed();
                ZorliSimStatistics statistics;
                Check("ZorliSim_GetStatistics", SimNative.ZorliSim_GetStatistics(handle, out statistics));
                return statistics;
            }
        }

        /// <summary>Stops the ECU: it leaves the bus and stores its non-volatile memory.</summary>
        public void Dispose()
        {
            if (disposed) return;
            disposed = true;
            // An ECU already stopped (ZorliSim_StopAll) is no failure of this one.
            uint status = SimNative.ZorliSim_Stop(handle);
            if (status != SimNative.InvalidHandle) Check("ZorliSim_Stop", status);
        }

        // The simulator keeps the text of a failure per thread, so it is read right away.
        private static void Check(string function, uint status)
        {
            if (status == SimNative.Ok) return;
            var text = new byte[256];
            SimNative.ZorliSim_GetLastError(text, (uint)text.Length);
            int length = Array.IndexOf(text, (byte)0);
            throw new SimulatorException(function, status,
                Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length));
        }

        private void ThrowIfDisposed()
        {
            if (disposed) throw new ObjectDisposedException("SimulatedEcu");
        }
    }
}
