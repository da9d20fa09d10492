using System;
using System.Threading;
using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    [TestFixture]
    public class ErrorTests : SimulatedEcuTest
    {
        public static readonly object[] Refusals =
        {
            new object[] { "read outside the memory map", "UPLOAD", (byte)0x22, "ERR_OUT_OF_RANGE",
                (Action<Slave>)(s => s.Read(0x10000000, 4)) },
            new object[] { "write to flash", "DOWNLOAD", (byte)0x24, "ERR_ACCESS_DENIED",
                (Action<Slave>)(s => s.Write(0x08000000, new byte[] { 1, 2 })) },
            new object[] { "programming while locked", "PROGRAM_START", (byte)0x25, "ERR_ACCESS_LOCKED",
                (Action<Slave>)(s => s.Command("PROGRAM_START", (r, n) => XcpNative.XCP_ProgramStart(s.Handle, r, n))) },
            new object[] { "a wrong key", "UNLOCK", (byte)0x25, "ERR_ACCESS_LOCKED",
                (Action<Slave>)(s => s.Unlock(XcpResource.Pgm, seed => new byte[seed.Length])) },
        };

        [TestCaseSource("Refusals")]
        public void ARefusalCarriesTheSlavesErrorByNameAndText(string what, string command, byte code, string name, Action<Slave> refused)
        {
            Slave slave = Connected(Options());
            var e = Assert.Throws<XcpException>(() => refused(slave), what);
            Assert.AreEqual(command, e.Command);
            Assert.AreEqual(XcpResult.Timeout, e.ResultCode, "the library reports a refusal as no answer");
            Assert.AreEqual(code, e.SlaveError);
            Assert.AreEqual(name, e.SlaveErrorName);
            Assert.AreEqual(XcpResult.Text(code), e.Text);
            StringAssert.Contains(name, e.Message);
            StringAssert.Contains(e.Text, e.Message);
        }

        [Test]
        public void TheErrorTextsAreTheLibrarys()
        {
            StringAssert.Contains("Seed & Key", XcpResult.Text(0x25));
            Assert.IsNotEmpty(XcpResult.Text(XcpResult.Timeout));
            Assert.AreEqual("", XcpResult.Text(0x7FFF));
        }

        [Test]
        public void SilenceIsATimeoutWithoutSlaveError()
        {
            Channel channel = Keep(Channel.Open(CanChannel));
            Slave nobody = channel.AddSlave(new CanSlaveAddressing(0x100, 0x7F0, 0x7F1), Quick);
            var e = Assert.Throws<XcpException>(() => nobody.Connect());
            Assert.AreEqual(XcpResult.Timeout, e.ResultCode);
            Assert.IsNull(e.SlaveError);
            Assert.IsNull(e.SlaveErrorName);
            Assert.AreEqual(XcpResult.Text(XcpResult.Timeout), e.Text);
            Assert.IsFalse(nobody.IsConnected);
        }

        [Test]
        public void ALibraryRefusalCarriesItsResultCodeAndText()
        {
            Keep(Channel.Open(CanChannel));
            var e = Assert.Throws<XcpException>(() => Channel.Open(CanChannel), "the CAN channel is open already");
            Assert.AreEqual(XcpResult.InvalidHandle, e.ResultCode);
            Assert.IsNull(e.SlaveErrorName);
            Assert.IsNotEmpty(e.Text);
            StringAssert.Contains("0x500", e.Message);
        }

        [Test]
        public void ARefusalDoesNotTakeAnEarlierCommandsLeftovers()
        {
            Slave slave = Connected(Options());
            // An ERR_CMD_SYNCH waits in the queue from a send-only SYNCH.
            uint errors = Ecu.Statistics.Errors;
            Assert.AreEqual(XcpResult.Ack, XcpNative.XCP_Synchronize(slave.Handle, null, 0));
            for (int i = 0; i < 1000 && Ecu.Statistics.Errors == errors; i++) Thread.Sleep(1);
            Assert.AreEqual(errors + 1, Ecu.Statistics.Errors, "SYNCH answered");
            Thread.Sleep(20); // a few poll periods, for the library to queue it
            Ecu.InjectFault(SimNative.FaultNoResponse, 1);
            var e = Assert.Throws<XcpException>(() => slave.Command("GET_STATUS", (r, n) => XcpNative.XCP_GetStatus(slave.Handle, r, n)));
            Assert.IsNull(e.SlaveError, "the queued ERR_CMD_SYNCH belongs to SYNCH");
        }

        [Test]
        public void AnInvalidQueueIsAnArgumentOfTheLibrarys()
        {
            Slave slave = Connected(Options());
            var e = Assert.Throws<XcpException>(() => slave.Dequeue(3));
            Assert.AreEqual(XcpResult.InvalidParameter, e.ResultCode);
        }
    }
}
