using System;
using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    [TestFixture]
    public class DisposeTests : SimulatedEcuTest
    {
        [Test]
        public void DisposingTheChannelDisconnectsRemovesAndCloses()
        {
            Slave slave = Connected(Options());
            ushort channelHandle = Channel.Handle;
            uint slaveHandle = slave.Handle;
            uint answered = Ecu.Statistics.Responses;

            Channel.Dispose();

            Assert.AreEqual(answered + 1, Ecu.Statistics.Responses, "DISCONNECT answered");
            Assert.Throws<ObjectDisposedException>(() => slave.Read(0x20000000, 4));
            Assert.Throws<ObjectDisposedException>(() => { var unused = Channel.Handle; });
            Assert.Throws<ObjectDisposedException>(() => Channel.AddSlave(Ecu.Addressing));
            Assert.AreEqual(XcpResult.InvalidHandle, XcpNative.XCP_GetStatus(slaveHandle, null, 0));
            Assert.AreEqual(XcpResult.InvalidHandle, XcpNative.XCP_UninitializeChannel(channelHandle));
            Keep(Channel.Open(CanChannel)).Dispose();
            Channel.Dispose();
            slave.Dispose();
        }

        [Test]
        public void DisposingASlaveDisconnectsAndFreesItsSlot()
        {
            Slave slave = Connected(Options());
            uint handle = slave.Handle;
            uint answered = Ecu.Statistics.Responses;

            slave.Dispose();

            Assert.AreEqual(answered + 1, Ecu.Statistics.Responses, "DISCONNECT answered");
            Assert.AreEqual(XcpResult.InvalidHandle, XcpNative.XCP_GetStatus(handle, null, 0));
            Assert.Throws<ObjectDisposedException>(() => slave.Connect());
            Slave again = Channel.AddSlave(Ecu.Addressing, Quick);
            Assert.AreNotSame(slave, again);
            again.Connect();
        }

        [Test]
        public void ASlaveThatCannotBeReachedIsRemovedAllTheSame()
        {
            Slave slave = Connected(Options());
            uint handle = slave.Handle;
            Ecu.Dispose();
            slave.Dispose();
            Assert.AreEqual(XcpResult.InvalidHandle, XcpNative.XCP_GetStatus(handle, null, 0));
        }

        [Test]
        public void TheSameResponseIdentifierGivesTheSameSlave()
        {
            Slave slave = Begin(Options());
            Assert.AreSame(slave, Channel.AddSlave(Ecu.Addressing));
        }

        [Test]
        public void AStoppedEcuLeavesTheBus()
        {
            SimulatedEcu ecu = Keep(SimulatedEcu.Start(Options()));
            ecu.Dispose();
            uint found;
            Assert.AreNotEqual(SimNative.Ok, SimNative.ZorliSim_Find(0, 1, out found));
            Assert.Throws<ObjectDisposedException>(() => ecu.ReadMemory(0x20000000, 4));
            Keep(SimulatedEcu.Start(Options())).Dispose();
        }
    }
}
