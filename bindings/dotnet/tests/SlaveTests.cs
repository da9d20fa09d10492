using System;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    [TestFixture]
    public class SlaveTests : SimulatedEcuTest
    {
        [TestCase(false, SimNative.Intel, 1u, 8)]
        [TestCase(false, SimNative.Motorola, 2u, 8)]
        [TestCase(false, SimNative.Intel, 4u, 8)]
        [TestCase(true, SimNative.Intel, 1u, 64)]
        public void ConnectRecordsWhatTheSlaveTells(bool fd, uint byteOrder, uint granularity, int maxCto)
        {
            Slave slave = Begin(Options(1, byteOrder, granularity), fd);
            byte[] response = slave.Connect();
            Assert.AreEqual(maxCto, response.Length);
            Assert.AreEqual(0xFF, response[0]);
            Assert.IsTrue(slave.IsConnected);
            Assert.AreEqual(maxCto, slave.MaxCto);
            Assert.AreEqual(maxCto, slave.MaxDto);
            Assert.AreEqual(byteOrder == SimNative.Motorola, slave.IsMotorola);
            Assert.AreEqual(granularity, (uint)slave.AddressGranularity);

            slave.Disconnect();
            Assert.IsFalse(slave.IsConnected);
            Assert.AreEqual(8, slave.MaxCto);
            Assert.AreEqual(1, slave.AddressGranularity);
        }

        [TestCase(1u, false, SimNative.Intel, 1u)]
        [TestCase(3u, true, SimNative.Intel, 1u)]
        [TestCase(2u, false, SimNative.Motorola, 2u)]
        [TestCase(7u, false, SimNative.Intel, 4u)]
        public void IdentificationIsTheEcusName(uint ecu, bool fd, uint byteOrder, uint granularity)
        {
            Slave slave = Connected(Options(ecu, byteOrder, granularity), fd);
            Assert.AreEqual("ZORLI-SIMECU-" + ecu, slave.ReadIdentification());
        }

        // Lengths of several frames that end in a partial frame, under every byte order and
        // granularity: the bytes must stand in the ECU's memory as given and read back so.
        [TestCase(false, SimNative.Intel, 1u, 37)]
        [TestCase(false, SimNative.Motorola, 1u, 13)]
        [TestCase(false, SimNative.Motorola, 2u, 38)]
        [TestCase(false, SimNative.Intel, 2u, 10)]
        [TestCase(false, SimNative.Intel, 4u, 40)]
        [TestCase(false, SimNative.Motorola, 4u, 24)]
        [TestCase(true, SimNative.Intel, 1u, 300)]
        [TestCase(true, SimNative.Motorola, 4u, 252)]
        public void WrittenMemoryReadsBackAsWritten(bool fd, uint byteOrder, uint granularity, int length)
        {
            Slave slave = Connected(Options(1, byteOrder, granularity), fd);
            byte[] data = Enumerable.Range(0, length).Select(i => (byte)(i * 7 + 3)).ToArray();
            const uint address = 0x20000100;

            slave.Write(address, data);
            CollectionAssert.AreEqual(data, Ecu.ReadMemory(address, length), "in the ECU");
            CollectionAssert.AreEqual(data, slave.Read(address, length), "read back");
        }

        [Test]
        public void ReadGivesWhatTheEcuHolds()
        {
            Slave slave = Connected(Options());
            var data = new byte[] { 0xDE, 0xAD, 0xBE, 0xEF, 0x01 };
            Ecu.WriteMemory(0x20000200, data);
            CollectionAssert.AreEqual(data, slave.Read(0x20000200, data.Length));
            CollectionAssert.IsEmpty(slave.Read(0x20000200, 0));
        }

        [Test]
        public void LengthsOfPartElementsAreRefusedBeforeAnythingIsSent()
        {
            Slave slave = Connected(Options(1, SimNative.Intel, 2));
            uint commands = Ecu.Statistics.Commands;
            Assert.Throws<ArgumentException>(() => slave.Write(0x20000000, new byte[3]));
            Assert.Throws<ArgumentException>(() => slave.Read(0x20000000, 5));
            Assert.Throws<ArgumentNullException>(() => slave.Write(0x20000000, null));
            Assert.AreEqual(commands, Ecu.Statistics.Commands);
        }

        [TestCase(4u)]
        [TestCase(13u)]
        public void UnlockOpensTheResource(uint seedLength)
        {
            ZorliSimOptions options = Options();
            options.SeedLength = seedLength;
            Slave slave = Connected(options);
            slave.Unlock(XcpResource.Pgm, SimulatedEcu.ComputeKey);
            byte[] response = slave.Command("PROGRAM_START", (r, n) => XcpNative.XCP_ProgramStart(slave.Handle, r, n));
            Assert.AreEqual(0xFF, response[0]);
            // A free resource answers GET_SEED with no seed: nothing more is sent.
            slave.Unlock(XcpResource.Daq, seed => { throw new AssertionException("no key is asked for"); });
        }

        // The records go by value: whatever the slave reads back must be what was passed.
        [Test]
        public void RecordsPassedByValueReachTheSlaveIntact()
        {
            Slave slave = Connected(Options());
            uint h = slave.Handle;
            slave.Command("SET_CAL_PAGE", (r, n) =>
                XcpNative.XCP_SetCalibrationPage(h, 0x02, new CalibrationPage { Segment = 0, Page = 1 }, r, n));
            Assert.AreEqual(1, slave.Command("GET_CAL_PAGE", (r, n) => XcpNative.XCP_GetCalibrationPage(h, 0x02, 0, r, n))[3]);

            slave.Command("FREE_DAQ", (r, n) => XcpNative.XCP_FreeDAQLists(h, r, n));
            slave.Command("ALLOC_DAQ", (r, n) => XcpNative.XCP_AllocateDAQLists(h, 1, r, n));
            slave.Command("ALLOC_ODT", (r, n) => XcpNative.XCP_AllocateODT(h, 0, 1, r, n));
            slave.Command("ALLOC_ODT_ENTRY", (r, n) => XcpNative.XCP_AllocateODTEntry(h, 0, 0, 1, r, n));
            slave.Command("SET_DAQ_PTR", (r, n) => XcpNative.XCP_SetDAQListPointer(h, 0, 0, 0, r, n));
            var entry = new ODTEntryConfig { BitOffset = 0xFF, Size = 4, AddressExtension = 0, Address = 0x20000004 };
            slave.Command("WRITE_DAQ", (r, n) => XcpNative.XCP_WriteDAQListEntry(h, entry, r, n));
            slave.Command("SET_DAQ_PTR", (r, n) => XcpNative.XCP_SetDAQListPointer(h, 0, 0, 0, r, n));
            CollectionAssert.AreEqual(new byte[] { 0xFF, 0xFF, 4, 0, 0x04, 0x00, 0x00, 0x20 },
                slave.Command("READ_DAQ", (r, n) => XcpNative.XCP_ReadDAQListEntry(h, r, n)));

            var mode = new DAQListModeConfig { DaqList = 0, EventChannel = 2, Prescaler = 3, Priority = 4 };
            slave.Command("SET_DAQ_LIST_MODE", (r, n) => XcpNative.XCP_SetDAQListMode(h, 0x10, mode, r, n));
            byte[] listMode = slave.Command("GET_DAQ_LIST_MODE", (r, n) => XcpNative.XCP_GetDAQListMode(h, 0, r, n));
            CollectionAssert.AreEqual(new byte[] { 2, 0, 3, 4 }, listMode.Skip(4).ToArray());
        }

        [Test]
        public void DequeueTakesQueuedPacketsInTurn()
        {
            Slave slave = Connected(Options());
            Assert.IsNull(slave.Dequeue(XcpResult.CommandQueue));
            // SYNCH without a buffer: its answer, ERR_CMD_SYNCH, lands in the command queue.
            Assert.AreEqual(XcpResult.Ack, XcpNative.XCP_Synchronize(slave.Handle, null, 0));
            byte[] packet = null;
            for (int i = 0; i < 1000 && packet == null; i++)
            {
                Thread.Sleep(1);
                packet = slave.Dequeue(XcpResult.CommandQueue);
            }
            Assert.IsNotNull(packet, "no answer to SYNCH in the command queue");
            CollectionAssert.AreEqual(new byte[] { 0xFE, 0x00 }, packet.Take(2).ToArray());
            Assert.AreEqual(slave.MaxCto, packet.Length);
            Assert.IsNull(slave.Dequeue(XcpResult.CommandQueue));
            Assert.IsNull(slave.Dequeue(XcpResult.DataQueue));
        }
    }
}
