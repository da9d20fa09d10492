using System;
using System.Collections.Generic;

namespace Zorli.Xcp
{
    /// <summary>
    /// A command that did not succeed: the export's result code and, when the slave refused
    /// with an error packet, the slave's XCP error code and its name. The library reports such
    /// a refusal as <see cref="XcpResult.Timeout"/> with the packet in the command queue, so the
    /// slave's error is what tells a refusal from silence.
    /// </summary>
    public class XcpException : Exception
    {
        private static readonly Dictionary<byte, string> ErrorNames = new Dictionary<byte, string>
        {
            { 0x00, "ERR_CMD_SYNCH" }, { 0x10, "ERR_CMD_BUSY" }, { 0x11, "ERR_DAQ_ACTIVE" },
            { 0x12, "ERR_PGM_ACTIVE" }, { 0x20, "ERR_CMD_UNKNOWN" }, { 0x21, "ERR_CMD_SYNTAX" },
            { 0x22, "ERR_OUT_OF_RANGE" }, { 0x23, "ERR_WRITE_PROTECTED" },
            { 0x24, "ERR_ACCESS_DENIED" }, { 0x25, "ERR_ACCESS_LOCKED" },
            { 0x26, "ERR_PAGE_NOT_VALID" }, { 0x27, "ERR_MODE_NOT_VALID" },
            { 0x28, "ERR_SEGMENT_NOT_VALID" }, { 0x29, "ERR_SEQUENCE" }, { 0x2A, "ERR_DAQ_CONFIG" },
            { 0x30, "ERR_MEMORY_OVERFLOW" }, { 0x31, "ERR_GENERIC" }, { 0x32, "ERR_VERIFY" },
            { 0x33, "ERR_RESOURCE_TEMPORARY_NOT_ACCESSIBLE" }, { 0x34, "ERR_SUBCMD_UNKNOWN" },
            { 0x35, "ERR_TIMECORR_STATE_CHANGE" }, { 0xFC, "ERR_DBG" },
        };

        public XcpException(string command, uint resultCode, byte? slaveError = null)
            : base(Describe(command, resultCode, slaveError))
        {
            Command = command;
            ResultCode = resultCode;
            SlaveError = slaveError;
            Text = XcpResult.Text(slaveError.HasValue ? slaveError.Value : resultCode);
        }

        /// <summary>The command that failed, e.g. "UPLOAD".</summary>
        public string Command { get; private set; }
        /// <summary>The export's result code (<see cref="XcpResult"/>).</summary>
        public uint ResultCode { get; private set; }
        /// <summary>The code of the slave's error packet; null when the slave sent none.</summary>
        public byte? SlaveError { get; private set; }
        /// <summary>The library's text of the slave's error, or else of the result code.</summary>
        public string Text { get; private set; }

        /// <summary>"ERR_ACCESS_LOCKED", "ERR_0x77" for a code the protocol does not name,
        /// null without a slave error.</summary>
        public string SlaveErrorName
        {
            get { return SlaveError.HasValue ? NameOf(SlaveError.Value) : null; }
        }

        private static string NameOf(byte code)
        {
            string name;
            return ErrorNames.TryGetValue(code, out name) ? name : string.Format("ERR_0x{0:X2}", code);
        }

        private static string Describe(string command, uint resultCode, byte? slaveError)
        {
            if (slaveError.HasValue)
            {
                return string.Format("{0}: {1} (0x{2:X2}): {3}", command, NameOf(slaveError.Value),
                    slaveError.Value, XcpResult.Text(slaveError.Value));
            }
            return string.Format("{0}: 0x{1:X}: {2}", command, resultCode, XcpResult.Text(resultCode));
        }
    }
}
