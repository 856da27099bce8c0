#include "utf16_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Text, ConvertsBothWaysWithoutLoss) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"fw.hex", "fw.hex"},
      {u"Pr\u00fcfung.hex", "Pr\xc3\xbc" "fung.hex"},
      {u"\u0416", "\xd0\x96"},
      {u"\u30d5\u30a1\u30fc\u30e0", "\xe3\x83\x95\xe3\x82\xa1\xe3\x83\xbc\xe3\x83\xa0"},
      {u"\u007f\u0080\u07ff\u0800\uffff", "\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
      {u"\U0001F527", "\xf0\x9f\x94\xa7"},           // a surrogate pair
      {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      // Unpaired surrogates, which Windows allows in names, as three bytes each.
      {std::u16string{0xD800}, "\xed\xa0\x80"},
      {std::u16string{u'a', 0xDFFF}, "a\xed\xbf\xbf"},
      {std::u16string{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},
      {std::u16string{0xDBFF, u'x'}, "\xed\xaf\xbfx"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_from_utf16(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.utf8;
  }
}

TEST(Utf16Text, ReplacesEachByteOfAMalformedSequence) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\x80", u"\ufffd"},                          // a continuation byte alone
      {"a\xc3", u"a\ufffd"},                        // cut off at the end
      {"\xc3(", u"\ufffd("},                        // cut off by an ASCII byte
      {"\xc0\xaf", u"\ufffd\ufffd"},                // overlong "/"
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},      // overlong, three bytes
      {"\xf0\x80\x80\xaf", u"\ufffd\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // beyond U+10FFFF
      {"\xf5\x80", u"\ufffd\ufffd"},
      {"\xff", u"\ufffd"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16) << c.utf8.size();
}

}  // namespace
