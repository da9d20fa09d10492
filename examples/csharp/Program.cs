// Starts a simulated ECU in this process, connects to it through the C# bindings, and prints
// what it tells of itself and a few of its measurement signals.
using System;
using Zorli.Xcp;

internal static class Program
{
    private static int Main()
    {
        ZorliSimOptions options = SimulatedEcu.DefaultOptions(1);
        options.Persistent = 0; // RAM only: the example leaves no stored ECU state behind
        try
        {
            using (SimulatedEcu ecu = SimulatedEcu.Start(options))
            using (Channel channel = Channel.Open(0))
            {
                Slave slave = channel.AddSlave(ecu.Addressing);
                slave.Connect();
                Console.WriteLine("identification   {0}", slave.ReadIdentification());
                Console.WriteLine("MAX_CTO/MAX_DTO  {0} / {1}", slave.MaxCto, slave.MaxDto);
                Console.WriteLine("byte order       {0}", slave.IsMotorola ? "Motorola" : "Intel");
                Console.WriteLine("granularity      {0} byte(s) per address", slave.AddressGranularity);

                // The signals in Intel byte order, which BitConverter reads on little-endian hosts.
                byte[] signals = slave.Read(0x20000000, 12);
                Console.WriteLine("memory 20000000  {0}", BitConverter.ToString(signals).Replace('-', ' '));
                Console.WriteLine("counter          {0} ms", BitConverter.ToUInt32(signals, 0));
                Console.WriteLine("sine             {0:F3}", BitConverter.ToSingle(signals, 4));
                Console.WriteLine("ramp             {0}", BitConverter.ToUInt16(signals, 8));
            }
            return 0;
        }
        catch (Exception e) when (e is XcpException || e is SimulatorException)
        {
            Console.Error.WriteLine(e.Message);
            return 1;
        }
    }
}
