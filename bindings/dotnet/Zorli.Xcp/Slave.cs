using System;
using System.Collections.Generic;
using System.Text;

namespace Zorli.Xcp
{
    /// <summary>The protocol's resource bits, for <see cref="Slave.Unlock"/>.</summary>
    public static class XcpResource
    {
        public const byte CalPag = 0x01;
        public const byte Daq = 0x04;
        public const byte Stim = 0x08;
        public const byte Pgm = 0x10;
    }

    /// <summary>
    /// One XCP slave on a <see cref="Channel"/>. Each method sends its commands one at a time
    /// and waits for the answer; a slave's refusal is known only when the command's timeout
    /// has run out (the library does not end a wait on an error packet), so a refused command
    /// throws after T1. Use a slave from one thread at a time: the library refuses a second
    /// command to a slave that still waits (<see cref="XcpResult.ErrCmdBusy"/>).
    /// </summary>
    /// <remarks>
    /// Every command first empties the slave's command queue, so that a packet left from an
    /// earlier command is never taken for this one's refusal: take events and service requests
    /// with <see cref="Dequeue"/> before the next command. An answer that comes after its
    /// command timed out is taken by the next command; reconnect after a timeout.
    /// </remarks>
    public sealed class Slave : IDisposable
    {
        /// <summary>An export called with a response buffer and its length.</summary>
        public delegate uint CommandCall(byte[] response, byte responseLength);

        private const byte ErrorPid = 0xFE;
        private const uint MaxIdentificationLength = 0x10000;
        private static readonly int[] Granularities = { 1, 2, 4, 1 };
        private readonly uint handle;
        private bool disposed;

        internal Slave(Channel channel, uint handle)
        {
            Channel = channel;
            this.handle = handle;
            ForgetConnection();
        }

        /// <summary>The library's slave handle, for <see cref="XcpNative"/> calls.</summary>
        public uint Handle
        {
            get { ThrowIfDisposed(); return handle; }
        }

        internal uint RawHandle
        {
            get { return handle; }
        }

        public Channel Channel { get; private set; }
        public bool IsConnected { get; private set; }
        // What CONNECT told, as the library records it; the values of a disconnected slave
        // otherwise.
        public int MaxCto { get; private set; }
        public int MaxDto { get; private set; }
        /// <summary>Bytes per address: 1, 2 or 4.</summary>
        public int AddressGranularity { get; private set; }
        public bool IsMotorola { get; private set; }

        /// <summary>CONNECT; returns the response (MAX_CTO bytes).</summary>
        public byte[] Connect(byte mode = 0)
        {
            byte[] packet = Exchange("CONNECT", (r, n) => XcpNative.XCP_Connect(handle, mode, r, n));
            byte commModeBasic = packet[2];
            IsMotorola = (commModeBasic & 1) != 0;
            AddressGranularity = Granularities[(commModeBasic >> 1) & 3];
            MaxCto = WithinFrame(packet[3]);
            MaxDto = WithinFrame(packet[IsMotorola ? 5 : 4]);
            IsConnected = true;
            return Trim(packet, MaxCto);
        }

        /// <summary>DISCONNECT. The library forgets the slave's properties whatever the slave
        /// answers, once the command has been tried.</summary>
        public byte[] Disconnect()
        {
            return Command("DISCONNECT", (r, n) =>
            {
                uint result = XcpNative.XCP_Disconnect(handle, r, n);
                if (result != XcpResult.ErrCmdBusy && result != XcpResult.InvalidHandle) ForgetConnection();
                return result;
            });
        }

        /// <summary>The slave's identification of <paramref name="type"/> (1: the ASCII
        /// text), by GET_ID and, unless the response carries it, UPLOAD.</summary>
        public string ReadIdentification(byte type = 1)
        {
            byte[] response = Command("GET_ID", (r, n) => XcpNative.XCP_GetIdentification(handle, type, r, n));
            uint length = ReadU32(response, 4);
            if (length > MaxIdentificationLength)
            {
                throw new InvalidOperationException(string.Format("GET_ID: the slave names {0} bytes", length));
            }
            bool inResponse = (response[1] & 1) != 0;
            if (inResponse && 8 + length > response.Length)
            {
                throw new InvalidOperationException("GET_ID: the identification does not fit the response");
            }
            int ag = AddressGranularity;
            byte[] text = inResponse ? response : UploadAtMta(((int)length + ag - 1) / ag * ag);
            // Slaves of a granularity above 1 may pad the text with NULs to whole elements.
            return Encoding.ASCII.GetString(text, inResponse ? 8 : 0, (int)length).TrimEnd('\0');
        }

        /// <summary>Reads memory (UPLOAD, one frame per command); the bytes as the slave keeps
        /// them. <paramref name="length"/> counts bytes, a multiple of the granularity.</summary>
        public byte[] Read(uint address, int length, byte extension = 0)
        {
            CheckElementBytes(length);
            SetMemoryTransferAddress(address, extension);
            return UploadAtMta(length);
        }

        /// <summary>Writes memory (DOWNLOAD, one frame per command); the bytes as the slave
        /// keeps them, a multiple of the granularity.</summary>
        public void Write(uint address, byte[] data, byte extension = 0)
        {
            if (data == null) throw new ArgumentNullException("data");
            CheckElementBytes(data.Length);
            int ag = AddressGranularity;
            // DOWNLOAD carries its data from byte 2, or from byte 4 under granularity 4.
            int perFrame = ElementsPerFrame(MaxCto - (ag == 4 ? 4 : 2));
            SetMemoryTransferAddress(address, extension);
            for (int done = 0; done < data.Length;)
            {
                int elements = Math.Min(perFrame, (data.Length - done) / ag);
                byte[] frame = HostOrder(data, done, elements * ag);
                Command("DOWNLOAD", (r, n) =>
                    XcpNative.XCP_Download(handle, (byte)elements, frame, (byte)frame.Length, r, n));
                done += frame.Length;
            }
        }

        /// <summary>Unlocks <paramref name="resource"/> by GET_SEED and UNLOCK, each in as many
        /// parts as MAX_CTO needs; nothing is sent after GET_SEED if the resource is free.</summary>
        public void Unlock(byte resource, Func<byte[], byte[]> computeKey)
        {
            if (computeKey == null) throw new ArgumentNullException("computeKey");
            int perFrame = MaxCto - 2;
            if (perFrame <= 0) throw new InvalidOperationException("MAX_CTO leaves no room for a seed");
            byte[] response = Command("GET_SEED", (r, n) => XcpNative.XCP_GetSeed(handle, 0, resource, r, n));
            int total = response[1];
            var seed = new List<byte>(total);
            while (true)
            {
                int part = Math.Min(Math.Min(response[1], perFrame), total - seed.Count);
                for (int i = 0; i < part; i++) seed.Add(response[2 + i]);
                if (seed.Count == total) break;
                if (part == 0) throw new InvalidOperationException("GET_SEED: the slave's seed ends early");
                response = Command("GET_SEED", (r, n) => XcpNative.XCP_GetSeed(handle, 1, resource, r, n));
            }
            if (total == 0) return;
            byte[] key = computeKey(seed.ToArray());
            if (key == null || key.Length == 0 || key.Length > 255)
            {
                throw new ArgumentException("a key has 1 to 255 bytes", "computeKey");
            }
            for (int sent = 0; sent < key.Length; sent += perFrame)
            {
                byte remaining = (byte)(key.Length - sent);
                byte[] frame = Slice(key, sent, Math.Min(perFrame, remaining));
                Command("UNLOCK", (r, n) => XcpNative.XCP_Unlock(handle, remaining, frame, r, n));
            }
        }

        /// <summary>The oldest packet of <see cref="XcpResult.CommandQueue"/> or
        /// <see cref="XcpResult.DataQueue"/> (MAX_CTO or MAX_DTO bytes); null when it is empty.</summary>
        public byte[] Dequeue(uint queue)
        {
            ThrowIfDisposed();
            var packet = new byte[XcpResult.PacketSize];
            uint result = XcpNative.XCP_DequeuePacket(handle, queue, packet, (ushort)packet.Length);
            if (result == XcpResult.QueueEmpty) return null;
            Channel.Check("DequeuePacket", result);
            return Trim(packet, queue == XcpResult.DataQueue ? MaxDto : MaxCto);
        }

        /// <summary>Runs any command export with a response buffer, for the commands without a
        /// method here, e.g. <c>slave.Command("GET_STATUS", (r, n) =>
        /// XcpNative.XCP_GetStatus(slave.Handle, r, n))</c>. Returns the response (MAX_CTO bytes).</summary>
        /// <exception cref="XcpException">Any result but <see cref="XcpResult.Ack"/>.</exception>
        public byte[] Command(string name, CommandCall call)
        {
            return Trim(Exchange(name, call), MaxCto);
        }

        /// <summary>Sends DISCONNECT if connected (a refusal or silence is ignored: the slave
        /// goes all the same), then removes the slave from the channel.</summary>
        public void Dispose()
        {
            if (disposed) return;
            if (IsConnected)
            {
                try { Disconnect(); }
                catch (XcpException) { }
            }
            disposed = true;
            XcpNative.XCP_RemoveSlave(handle);
            Channel.Forget(this);
        }

        private byte[] Exchange(string name, CommandCall call)
        {
            ThrowIfDisposed();
            XcpNative.XCP_ResetQueue(handle, XcpResult.CommandQueueBit);
            var packet = new byte[XcpResult.PacketSize];
            uint result = call(packet, (byte)packet.Length);
            if (result == XcpResult.Ack) return packet;
            throw new XcpException(name, result, result == XcpResult.Timeout ? FindSlaveError() : null);
        }

        private byte? FindSlaveError()
        {
            var packet = new byte[XcpResult.PacketSize];
            byte? error = null;
            while (XcpNative.XCP_DequeuePacket(handle, XcpResult.CommandQueue, packet, (ushort)packet.Length) == XcpResult.Ack)
            {
                if (packet[0] == ErrorPid && !error.HasValue) error = packet[1];
            }
            return error;
        }

        private void SetMemoryTransferAddress(uint address, byte extension)
        {
            Command("SET_MTA", (r, n) => XcpNative.XCP_SetMemoryTransferAddress(handle, extension, address, r, n));
        }

        private byte[] UploadAtMta(int length)
        {
            int ag = AddressGranularity;
            // An UPLOAD response carries its data from byte AG on.
            int perFrame = ElementsPerFrame(MaxCto - ag);
            var data = new byte[length];
            for (int done = 0; done < length;)
            {
                int elements = Math.Min(perFrame, (length - done) / ag);
                byte[] response = Command("UPLOAD", (r, n) => XcpNative.XCP_Upload(handle, (byte)elements, r, n));
                Array.Copy(response, ag, data, done, elements * ag);
                done += elements * ag;
            }
            return data;
        }

        private int ElementsPerFrame(int room)
        {
            int elements = Math.Min(255, room / AddressGranularity);
            if (elements <= 0) throw new InvalidOperationException("MAX_CTO leaves no room for data");
            return elements;
        }

        // The library turns each element from host (little-endian) order into the slave's. The
        // caller's bytes are in the slave's order already, so a Motorola slave's are turned first.
        private byte[] HostOrder(byte[] data, int offset, int count)
        {
            byte[] elements = Slice(data, offset, count);
            if (IsMotorola)
            {
                for (int i = 0; i < count; i += AddressGranularity) Array.Reverse(elements, i, AddressGranularity);
            }
            return elements;
        }

        private uint ReadU32(byte[] bytes, int offset)
        {
            uint value = 0;
            for (int i = 0; i < 4; i++) value |= (uint)bytes[offset + (IsMotorola ? 3 - i : i)] << (8 * i);
            return value;
        }

        private void CheckElementBytes(int length)
        {
            if (length < 0 || length % AddressGranularity != 0)
            {
                throw new ArgumentException(string.Format(
                    "{0} bytes are no whole number of {1}-byte elements", length, AddressGranularity));
            }
        }

        private int WithinFrame(int value)
        {
            return value == 0 || value > Channel.FrameSize ? Channel.FrameSize : value;
        }

        private void ForgetConnection()
        {
            IsConnected = false;
            IsMotorola = false;
            AddressGranularity = 1;
            MaxCto = 8;
            MaxDto = 8;
        }

        private static byte[] Trim(byte[] packet, int length)
        {
            return Slice(packet, 0, length);
        }

        private static byte[] Slice(byte[] bytes, int offset, int count)
        {
            var part = new byte[count];
            Array.Copy(bytes, offset, part, 0, count);
            return part;
        }

        private void ThrowIfDisposed()
        {
            if (disposed) throw new ObjectDisposedException("Slave");
        }
    }
}
