#include "hex_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include "test_sources.h"

using namespace imgpack;

namespace {

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// Ways of reading the same text: a roomy buffer, the smallest one, and sources that hand out a few
// bytes per read (as a pipe may), so that refills fall at every place of the text.
struct Reading {
  std::size_t buffer;
  std::size_t max_read;
};
constexpr Reading kReadings[] = {{64 * 1024, kWhole}, {0, kWhole}, {0, 1}, {0, 7}, {1100, 3}};

// The lines handed out, each in [brackets], then how reading ended; the same for every reading.
std::string lines_of(std::string_view text) {
  std::string first;
  for (const Reading& r : kReadings) {
    MemorySource source(text, r.max_read);
    TextLineReader reader(source, r.buffer);
    std::string got;
    std::string_view line;
    for (;;) {
      const auto result = reader.next(line);
      if (result == TextLineReader::Result::kLine) {
        got += "[" + std::string(line) + "]";
        continue;
      }
      got += result == TextLineReader::Result::kEnd       ? " end"
             : result == TextLineReader::Result::kTooLong ? " too long"
                                                          : " read error";
      break;
    }
    if (&r == kReadings) first = got;
    else EXPECT_EQ(got, first) << "buffer " << r.buffer << ", reads of at most " << r.max_read;
  }
  return first;
}

TEST(TextLineReader, LineEndsAreLfCrLfAndALoneCr) {
  EXPECT_EQ(lines_of("a\nb\r\nc\rd"), "[a][b][c][d] end");
  EXPECT_EQ(lines_of("a\r\r\nb\n\rc\r"), "[a][][b][][c] end");
  EXPECT_EQ(lines_of("\n\r\n\r"), "[][][] end");
  EXPECT_EQ(lines_of(""), " end");
  EXPECT_EQ(lines_of("a\n"), "[a] end");
  // Blanks, tabs and any other byte are characters of the line.
  EXPECT_EQ(lines_of(std::string(" \t\0\x80 \n", 6)), "[" + std::string(" \t\0\x80 ", 5) + "] end");
}

TEST(TextLineReader, AByteOrderMarkIsSkippedAtTheStartOnly) {
  EXPECT_EQ(lines_of("\xEF\xBB\xBF:a\n"), "[:a] end");
  EXPECT_EQ(lines_of("\xEF\xBB\xBF"), " end");
  EXPECT_EQ(lines_of("\xEF\xBB\xBF\xEF\xBB\xBF:a"), "[\xEF\xBB\xBF:a] end");
  EXPECT_EQ(lines_of(":a\n\xEF\xBB\xBF:b"), "[:a][\xEF\xBB\xBF:b] end");
  // A start that only begins like the mark is kept.
  EXPECT_EQ(lines_of("\xEF\xBB"), "[\xEF\xBB] end");
  EXPECT_EQ(lines_of("\xEF\xBB:a"), "[\xEF\xBB:a] end");
  EXPECT_EQ(lines_of("\xEF\n"), "[\xEF] end");
}

TEST(TextLineReader, A1AByteIsACharacterOfItsLine) {
  EXPECT_EQ(lines_of("a\nb\x1A"
                     "c\nd\n"),
            "[a][b\x1A"
            "c][d] end");
  EXPECT_EQ(lines_of("a\r\x1A\n"), "[a][\x1A] end");
  EXPECT_EQ(lines_of("\x1A"), "[\x1A] end");
}

TEST(TextLineReader, LinesHoldAtMost1024Characters) {
  for (const char* line_end : {"\n", "\r\n", "\r", ""}) {
    for (const std::size_t length : {kMaxTextLine - 1, kMaxTextLine, kMaxTextLine + 1}) {
      const std::string line(length, 'x');
      // After a short line, so that the long one starts at an odd place of the buffer.
      const std::string got = lines_of("ab\n" + line + line_end + (*line_end ? "c\n" : ""));
      if (length <= kMaxTextLine) {
        EXPECT_EQ(got, "[ab][" + line + "]" + (*line_end ? "[c]" : "") + " end") << length;
      } else {
        EXPECT_EQ(got, "[ab] too long") << length << " characters, line end " << line_end;
      }
    }
  }
  // A line end right after the longest line, in a buffer that the line fills.
  EXPECT_EQ(lines_of(std::string(1024, 'y') + "\r\n" + std::string(1024, 'z')),
            "[" + std::string(1024, 'y') + "][" + std::string(1024, 'z') + "] end");
}

TEST(TextLineReader, AsksForNothingPastTheLineItHandsOut) {
  // FailingAfter fails every read after its text, as a FIFO whose writer stays would block.
  for (const std::string text : {"\xEF\xBB\xBF:a\n", ":a\r\n", ":a\r", ":a\n"}) {
    for (const Reading& r : kReadings) {
      FailingAfter source(text, r.max_read);
      TextLineReader reader(source, r.buffer);
      std::string_view line;
      ASSERT_EQ(reader.next(line), TextLineReader::Result::kLine) << text;
      EXPECT_EQ(line, ":a");
    }
  }
  FailingAfter source("a\n", kWhole);
  TextLineReader reader(source, 0);
  std::string_view line;
  ASSERT_EQ(reader.next(line), TextLineReader::Result::kLine);
  EXPECT_EQ(reader.next(line), TextLineReader::Result::kReadError);
}

TEST(TextLineReader, EndlessInputWithoutLineEndsIsTooLongAfterOneRead) {
  EndlessSource zeros('\0');
  TextLineReader reader(zeros, 64 * 1024);
  std::string_view line;
  EXPECT_EQ(reader.next(line), TextLineReader::Result::kTooLong);
  EXPECT_LE(zeros.handed_out, std::size_t{64 * 1024});
}

// What strtol makes of each pair, and whether every character was a digit.
bool reference_decode(const std::string& text, std::vector<std::uint8_t>& out, unsigned& sum) {
  bool ok = true;
  sum = 0;
  for (std::size_t k = 0; k < out.size(); ++k) {
    for (char c : text.substr(2 * k, 2)) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    out[k] = static_cast<std::uint8_t>(std::strtol(text.substr(2 * k, 2).c_str(), nullptr, 16));
    sum = (sum + out[k]) & 0xFF;
  }
  return ok;
}

TEST(DecodeHexPairs, EveryDigitAndEveryOtherByteAtEveryPlaceWithTheSum) {
  for (std::size_t pairs = 0; pairs <= 40; ++pairs) {
    std::string text;
    for (std::size_t k = 0; k < 2 * pairs; ++k) text += "0123456789abcdefABCDEF"[(k * 7 + pairs) % 22];
    // Heap copies of exactly the decoded size, so that a read or write past them is caught.
    const auto decode = [&](const std::string& t, std::vector<std::uint8_t>& out, unsigned& sum) {
      const std::unique_ptr<char[]> exact(new char[t.size()]);
      std::copy(t.begin(), t.end(), exact.get());
      const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[pairs]);
      std::uint8_t byte_sum;
      const bool ok = decode_hex_pairs(exact.get(), pairs, bytes.get(), byte_sum);
      sum = byte_sum;
      out.assign(bytes.get(), bytes.get() + pairs);
      return ok;
    };
    std::vector<std::uint8_t> got, want(pairs);
    unsigned got_sum, want_sum;
    ASSERT_TRUE(reference_decode(text, want, want_sum));
    EXPECT_TRUE(decode(text, got, got_sum)) << text;
    EXPECT_EQ(got, want) << text;
    EXPECT_EQ(got_sum, want_sum) << text;
    for (std::size_t at = 0; at < text.size(); ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string damaged = text;
        damaged[at] = static_cast<char>(c);
        const bool digit = std::isxdigit(c);
        EXPECT_EQ(decode(damaged, got, got_sum), digit)
            << pairs << " pairs, byte " << c << " at " << at;
        if (digit) {
          reference_decode(damaged, want, want_sum);
          EXPECT_EQ(got, want) << damaged;
          EXPECT_EQ(got_sum, want_sum) << damaged;
        }
      }
    }
  }
}

}  // namespace
