using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    /// <summary>A channel and simulated ECUs that every test ends, whatever it leaves open.</summary>
    public abstract class SimulatedEcuTest
    {
        protected const ushort CanChannel = 1;
        // Short, so that refusals (known only when T1 runs out) keep the run quick.
        protected static readonly SlaveTimingConfig Quick = new SlaveTimingConfig
        {
            T1 = 300, T2 = 300, T3 = 300, T4 = 300, T5 = 300, T6 = 300, T7 = 50,
        };
        private readonly List<IDisposable> opened = new List<IDisposable>();

        [TearDown]
        public void EndEverything()
        {
            opened.Reverse();
            foreach (IDisposable item in opened) item.Dispose();
            opened.Clear();
            SimNative.ZorliSim_StopAll();
        }

        /// <summary>An ECU kept in RAM only: the tests leave no state files behind.</summary>
        protected static ZorliSimOptions Options(uint ecu = 1, uint byteOrder = SimNative.Intel, uint granularity = 1)
        {
            ZorliSimOptions options = SimulatedEcu.DefaultOptions(ecu);
            options.Persistent = 0;
            options.ByteOrder = byteOrder;
            options.Granularity = granularity;
            return options;
        }

        protected T Keep<T>(T item) where T : IDisposable
        {
            opened.Add(item);
            return item;
        }

        protected SimulatedEcu Ecu { get; private set; }
        protected Channel Channel { get; private set; }

        /// <summary>Starts the ECU, opens the channel and registers the ECU as a slave.</summary>
        protected Slave Begin(ZorliSimOptions options, bool fd = false)
        {
            Ecu = Keep(SimulatedEcu.Start(options));
            Channel = Keep(fd ? Channel.OpenFD(CanChannel) : Channel.Open(CanChannel));
            return Channel.AddSlave(Ecu.Addressing, Quick);
        }

        protected Slave Connected(ZorliSimOptions options, bool fd = false)
        {
            Slave slave = Begin(options, fd);
            slave.Connect();
            return slave;
        }
    }
}
