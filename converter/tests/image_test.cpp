// The converter library through its public header alone, as imgpack and wiremon use it: where a
// read fails and what it says, and what a read by content makes of a source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imgpack.h"

namespace {

using imgpack::Failure;
using imgpack::Image;
using imgpack::InputKind;

std::string FailureText(const std::variant<Image, Failure>& read, const std::string& name) {
  const auto* failure = std::get_if<Failure>(&read);
  return failure != nullptr ? imgpack::failure_text(*failure, name) : "(read)";
}

// The header of PROM type 0xB2 (seven bytes), and load records.
const std::string kIicHeader("\xB2\x47\x05\x31\x21\x00\x00", 7);

TEST(ReadImage, ABixSourceLongerThanTheMemoryIsRefusedWithWholeBix) {
  for (const auto form : {std::optional<InputKind>(), std::optional(InputKind::BIX)}) {
    EXPECT_EQ(FailureText(imgpack::read_image(std::string(0x10001, 'x'),
                                              {.form = form, .size = 0x10000, .whole_bix = true}),
                          "fw.bix"),
              "Error: BIX image longer than 64 KiB.\n"
              "fw.bix: offset 0x10000: a byte past the controller's address space\n");
  }
}

TEST(ReadImage, ByContentAnIicImageWithARecordPastTheMemoryStaysIicAndFails) {
  const std::string bytes = kIicHeader + std::string("\x00\x02\x00\xFF\xAA\xBB", 6);
  const auto read = imgpack::read_image(bytes, {.form = {}, .size = 0x100, .whole_bix = false});
  const auto* failure = std::get_if<Failure>(&read);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message,
            " Input image too big for output file size.  Addr = 0xff, len = 0x2.");
}

TEST(ReadImage, ABixSourceOfExactlyTheSizeOrLongerWithoutWholeBix) {
  for (const bool whole : {true, false}) {
    const std::size_t length = whole ? 0x10000 : 0x10001;
    const auto read = imgpack::read_image(std::string(length, 'x'),
                                          {.form = {}, .size = 0x10000, .whole_bix = whole});
    ASSERT_TRUE(std::holds_alternative<Image>(read)) << FailureText(read, "fw");
    const Image& image = std::get<Image>(read);
    EXPECT_EQ(image.form, InputKind::BIX);
    ASSERT_EQ(image.runs.size(), 1u);
    EXPECT_EQ(image.runs[0].bytes.size(), 0x10000u);
  }
}

TEST(ReadImage, AnIicLookalikeWhoseLayoutBreaksIsBixWithNoIicHeaderLeft) {
  // A valid record, then one of length 0.
  const std::string bytes = kIicHeader + std::string("\x00\x01\x00\x00\xAA\x00\x00", 7);
  const auto read = imgpack::read_image(bytes, {});
  ASSERT_TRUE(std::holds_alternative<Image>(read)) << FailureText(read, "fw");
  const Image& image = std::get<Image>(read);
  EXPECT_EQ(image.form, InputKind::BIX);
  EXPECT_EQ(image.iic.first_byte, 0);
  EXPECT_EQ(image.iic.records, 0u);
  EXPECT_EQ(imgpack::describe_image(image),
            "form: BIX\nrun: 0x0000-0x000D 14 bytes\ntotal: 14 bytes in 1 run\n");
}

TEST(ReadImageFile, AFileThatCannotBeOpenedOrReadFails) {
  EXPECT_EQ(FailureText(imgpack::read_image_file("no/such/fw.hex", {}), "no/such/fw.hex"),
            "Error: Unable to open input file.\nno/such/fw.hex: No such file or directory\n");
  // A folder opens for reading on POSIX systems and fails at the first read; Windows refuses to
  // open it. Told by content or in a named form, it is never an empty image.
  const std::string folder = std::filesystem::temp_directory_path().string();
  for (const auto form : {std::optional<InputKind>(), std::optional(InputKind::HEX)}) {
    const auto read = imgpack::read_image_file(folder, {.form = form});
    const auto* failure = std::get_if<Failure>(&read);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->message == imgpack::kCannotReadInput ||
                failure->message == imgpack::kCannotOpenInput)
        << failure->message;
  }
}

}  // namespace
