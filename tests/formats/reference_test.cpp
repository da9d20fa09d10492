// Files written by independent tools (python3-intelhex, srecord's
// srec_cat), read back and compared with what their generator says they
// hold; then the same images written by this project's writers into
// written/, which check_written.py reads back with those tools. CTest runs
// the generator first and the check after, in the same folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "formats/image_file.h"

namespace zxcp::formats {
namespace {

struct Reference {
  MemoryImage image;
  bool hasHeader = false;
};

class ReferenceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream layout("layout.txt");
    const auto blobImage = ReadImageFile("blob.bin", ReadOptions{ImageFormat::kRawBinary, 0});
    ASSERT_TRUE(blobImage.ok() && layout)
        << "reference files missing: run this test through ctest, "
           "which makes them first (tests/formats/make_references.py)";
    const std::vector<uint8_t> blob = blobImage->Segments().front().data;
    std::string line;
    while (std::getline(layout, line)) {
      std::istringstream fields(line);
      std::string kind;
      std::string name;
      fields >> kind >> name;
      Reference& reference = references_[name];
      if (kind == "seg") {
        std::string address;
        std::size_t offset = 0;
        std::size_t length = 0;
        fields >> address >> offset >> length;
        ASSERT_LE(offset + length, blob.size());
        const auto outcome = reference.image.Add(
            static_cast<uint32_t>(std::stoul(address, nullptr, 16)), blob.data() + offset, length);
        ASSERT_EQ(outcome.error, MemoryImage::AddError::kNone) << line;
      } else if (kind == "start") {
        std::string address;
        fields >> address;
        reference.image.startAddress = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
      } else if (kind == "header") {
        std::getline(fields >> std::ws, reference.image.header);
        reference.hasHeader = true;
      }
    }
    ASSERT_FALSE(references_.empty());
  }

  std::map<std::string, Reference> references_;
};

// An S-record file always ends with a termination record, which carries
// address 0 when the image has no start address.
void ExpectSameData(const MemoryImage& actual, const MemoryImage& expected, const std::string& what,
                    bool zeroStartForNone = false) {
  EXPECT_EQ(actual.Segments().size(), expected.Segments().size()) << what;
  const auto got = actual.Segments();
  const auto want = expected.Segments();
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    EXPECT_EQ(got[i].address, want[i].address) << what << " segment " << i;
    EXPECT_TRUE(got[i].data == want[i].data) << what << " segment " << i << " data differ";
  }
  const auto start = expected.startAddress || !zeroStartForNone ? expected.startAddress
                                                                : std::optional<uint32_t>(0);
  EXPECT_EQ(actual.startAddress, start) << what;
}

TEST_F(ReferenceFiles, ReadAsTheirToolsWroteThem) {
  for (const auto& [name, reference] : references_) {
    const auto image = ReadImageFile(name);
    ASSERT_TRUE(image.ok()) << image.error().ToString();
    ExpectSameData(*image, reference.image, name);
    if (reference.hasHeader) {
      EXPECT_EQ(image->header, reference.image.header) << name;
    }
  }
}

// Each reference image in every form the writers offer. The files stay for
// check_written.py; each is also read back here.
TEST_F(ReferenceFiles, WrittenFormsReadBack) {
  std::filesystem::create_directory("written");
  struct Variant {
    const char* suffix;
    WriteOptions options;
    bool segmentOnly;  // only for images inside the first MiB
  };
  WriteOptions linear;
  linear.format = ImageFormat::kIntelHex;
  WriteOptions segment = linear;
  segment.intelHex.addressing = IntelHexOptions::Addressing::kSegment;
  WriteOptions longRecords = linear;
  longRecords.intelHex.bytesPerRecord = 255;
  WriteOptions srecord;
  srecord.format = ImageFormat::kSRecord;
  WriteOptions s37 = srecord;
  s37.sRecord.addressBytes = 4;
  s37.sRecord.bytesPerRecord = 250;
  const std::vector<Variant> variants{{".linear.hex", linear, false},
                                      {".segment.hex", segment, true},
                                      {".long.hex", longRecords, false},
                                      {".auto.srec", srecord, false},
                                      {".s37.srec", s37, false}};
  std::size_t written = 0;
  for (const auto& [name, reference] : references_) {
    for (const Variant& variant : variants) {
      if (variant.segmentOnly && reference.image.EndAddress() > 0x100000) continue;
      const std::string path = "written/" + name + variant.suffix;
      const auto result = WriteImageFile(path, reference.image, variant.options);
      ASSERT_TRUE(result.ok()) << result.error().ToString();
      ReadOptions read;
      read.format = variant.options.format;
      const auto back = ReadImageFile(path, read);
      ASSERT_TRUE(back.ok()) << back.error().ToString();
      const bool sRecord = variant.options.format == ImageFormat::kSRecord;
      ExpectSameData(*back, reference.image, path, sRecord);
      if (sRecord) {
        EXPECT_EQ(back->header, reference.image.header) << path;
      }
      ++written;
    }
  }
  EXPECT_GT(written, references_.size());
}

}  // namespace
}  // namespace zxcp::formats
