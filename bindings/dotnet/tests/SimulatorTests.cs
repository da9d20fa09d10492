using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    [TestFixture]
    public class SimulatorTests : SimulatedEcuTest
    {
        [Test]
        public void AnEcuThatRunsAlreadyIsRefusedWithTheSimulatorsText()
        {
            Keep(SimulatedEcu.Start(Options(2)));
            var e = Assert.Throws<SimulatorException>(() => SimulatedEcu.Start(Options(2)));
            Assert.AreEqual(SimNative.InUse, e.Status);
            StringAssert.StartsWith("ZorliSim_Start: ", e.Message);
            Assert.Greater(e.Message.Length, "ZorliSim_Start: ".Length + " (status 3)".Length);
        }

        [Test]
        public void HostAccessOutsideTheMemoryMapIsRefused()
        {
            SimulatedEcu ecu = Keep(SimulatedEcu.Start(Options()));
            var e = Assert.Throws<SimulatorException>(() => ecu.ReadMemory(0x10000000, 4));
            Assert.AreEqual(SimNative.OutOfRange, e.Status);
        }

        [TestCase(1u, 0x7E0u)]
        [TestCase(7u, 0x7ECu)]
        public void AddressingIsTheEcusIdentifiers(uint ecu, uint commandId)
        {
            CanSlaveAddressing addressing = Keep(SimulatedEcu.Start(Options(ecu))).Addressing;
            Assert.AreEqual(0x100u, addressing.BroadcastId);
            Assert.AreEqual(commandId, addressing.CommandId);
            Assert.AreEqual(commandId + 1, addressing.ResponseId);
        }
    }
}
