// A mapped source whose file another process truncates while it is read: the pages that are gone
// must not end the process (SIGBUS), and what was read must not pass for the file's content.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bix_format.h"
#include "byte_source.h"
#include "conversion.h"

namespace {

// 16-byte data records, each with its line end: 44 bytes a line, many pages of them.
std::string records(unsigned lines) {
  std::string text;
  char line[64];
  for (unsigned k = 0; k < lines; ++k) {
    const unsigned address = (k * 16) & 0xFFFF;
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    std::string data;
    for (unsigned b = 0; b < 16; ++b) {
      const unsigned value = (k + b) & 0xFF;
      sum += value;
      std::snprintf(line, sizeof line, "%02X", value);
      data += line;
    }
    std::snprintf(line, sizeof line, ":10%04X00%s%02X\r\n", address, data.c_str(),
                  (0x100 - sum % 0x100) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\r\n";
}

class TruncatedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/imgpack-truncated-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    path_ = name;
    const std::string text = records(1000);  // 44 KB: eleven pages
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  std::string path_;
};

TEST_F(TruncatedFile, ReadingFailsWhereverTheFileIsCutAndWhicheverWayItIsRead) {
  struct Case {
    InputKind kind;
    off_t cut_to;  // -1: not cut
  };
  // Cut to nothing (every page gone), inside the second page in the middle of a line (its tail
  // reads as zeros without a fault), at a page boundary, and not cut at all.
  const Case cases[] = {{InputKind::HEX, 0},    {InputKind::HEX, 4096 + 100},
                        {InputKind::HEX, 8192}, {InputKind::HEX, -1},
                        {InputKind::BIX, 0},    {InputKind::BIX, 4096 + 100},
                        {InputKind::BIX, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "kind " << static_cast<int>(c.kind) << ", cut to " << c.cut_to);
    {
      FileSource source;
      ASSERT_TRUE(source.open(path_));
      // The mapped path is the one under test, and its first page is in memory already.
      ASSERT_FALSE(source.in_memory().empty());
      ASSERT_EQ(source.in_memory()[0], ':');
      if (c.cut_to >= 0) {
        ASSERT_EQ(::truncate(path_.c_str(), c.cut_to), 0);
      }
      MemoryImage image(0x10000);
      // BIX through its reader alone, as a caller that reads on after it does: the source's
      // read fails by itself.
      const auto failure =
          c.kind == InputKind::HEX ? load_source(source, c.kind, image) : load_bix(source, image);
      if (c.cut_to >= 0) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, "Unable to read input file.");
        EXPECT_TRUE(failure->place.empty());
      } else {
        EXPECT_FALSE(failure);
      }
    }
    // The next case reads the whole file again.
    TearDown();
    SetUp();
  }
}

}  // namespace
