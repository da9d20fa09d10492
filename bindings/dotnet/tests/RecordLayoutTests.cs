using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace Zorli.Xcp.Tests
{
    /// <summary>
    /// Each record's size and each field's offset and size as Marshal lays the declaration out,
    /// against what the C compiler makes of the header. The C program is written from the
    /// header's own record list and compiled here, so a record or field added to the header is
    /// checked without anyone listing it.
    /// </summary>
    [TestFixture]
    public class RecordLayoutTests
    {
        private static readonly string[] HeaderNames = { "ZorliXCP.h", "ZorliSimECU.h" };
        private Dictionary<string, int[]> layout;

        public static IEnumerable<string> Records()
        {
            return HeaderNames.SelectMany(h => DeclarationTests.HeaderOf(h).Records.Keys);
        }

        public static Type RecordType(string name)
        {
            return typeof(XcpNative).Assembly.GetTypes().SingleOrDefault(t => t.IsValueType && t.Name == name);
        }

        [TestFixtureSetUp]
        public void CompileTheLayoutProgram()
        {
            List<CHeader> headers = HeaderNames.Select(DeclarationTests.HeaderOf).ToList();
            var source = new StringBuilder("#include <stddef.h>\n#include <stdio.h>\n");
            foreach (CHeader header in headers) source.AppendFormat("#include \"{0}\"\n", Path.GetFileName(header.Path));
            source.Append("int main(void) {\n");
            foreach (KeyValuePair<string, List<CHeader.Field>> record in headers.SelectMany(h => h.Records))
            {
                source.AppendFormat("  printf(\"{0} %u\\n\", (unsigned)sizeof({0}));\n", record.Key);
                foreach (CHeader.Field field in record.Value)
                {
                    source.AppendFormat(
                        "  printf(\"{0}.{1} %u %u\\n\", (unsigned)offsetof({0}, {1}), (unsigned)sizeof((({0}*)0)->{1}));\n",
                        record.Key, field.Name);
                }
            }
            source.Append("  return 0;\n}\n");

            string folder = TestEnvironment.WorkFolder;
            string program = Path.Combine(folder, "record_layout");
            File.WriteAllText(program + ".c", source.ToString());
            string includes = string.Join(" ", headers.Select(h => "-I\"" + Path.GetDirectoryName(h.Path) + "\""));
            TestEnvironment.Run(TestEnvironment.CCompiler, string.Format("{0} -o \"{1}\" \"{1}.c\"", includes, program));
            layout = TestEnvironment.Run(program, "")
                .Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries)
                .Select(line => line.Split(' '))
                .ToDictionary(words => words[0], words => words.Skip(1).Select(int.Parse).ToArray());
        }

        [TestCaseSource("Records")]
        public void DeclarationHasTheCompilersLayout(string record)
        {
            Type type = RecordType(record);
            Assert.IsNotNull(type, "no declaration of " + record);
            Assert.AreEqual(layout[record][0], Marshal.SizeOf(type), record + " size");

            FieldInfo[] fields = type.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            // C# names its public fields in Pascal case.
            Dictionary<string, string> cFields = HeaderNames.Select(DeclarationTests.HeaderOf)
                .Where(h => h.Records.ContainsKey(record))
                .SelectMany(h => h.Records[record]).ToDictionary(f => f.Name.ToLowerInvariant(), f => f.Name);
            CollectionAssert.AreEquivalent(cFields.Keys, fields.Select(f => f.Name.ToLowerInvariant()), record + " fields");
            foreach (FieldInfo field in fields)
            {
                int[] expected = layout[record + "." + cFields[field.Name.ToLowerInvariant()]];
                int[] actual = { (int)Marshal.OffsetOf(type, field.Name), Marshal.SizeOf(field.FieldType) };
                CollectionAssert.AreEqual(expected, actual, record + "." + field.Name + " offset and size");
            }
        }
    }
}
