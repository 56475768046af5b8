// decodeUtf8: valid text unchanged, and each kind of ill-formed part replaced by one U+FFFD per
// maximal subpart with the bytes after it read on their own.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

struct Case {
  const char* what;
  std::string in, out;
};

TEST(DecodeUtf8, KeepsValidTextAndReplacesEachIllFormedSubpart) {
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii with nul", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two to four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
      {"edges: U+0080, U+07FF, U+FFFF, U+10FFFF", "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
      {"stray continuation bytes",
       "a\x80\xBF"
       "b",
       "a" + R + R + "b"},
      {"lead bytes never valid", "\xC0\xC1\xF5\xFF", R + R + R + R},
      {"overlong two-byte form", "\xC0\xAF", R + R},
      {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"cut short at the end", "ok\xE2\x82", "ok" + R},
      {"cut short before ascii",
       "\xF0\x9F\x8E"
       "x",
       R + "x"},
      {"cut short before a new lead", "\xE2\x82\xC3\xA9", R + "\xC3\xA9"},
      {"latin-1 text", "caf\xE9 na\xEFve", "caf" + R + " na" + R + "ve"},
  };
  for (const Case& c : cases) EXPECT_EQ(ql::decodeUtf8(c.in), c.out) << c.what;
}

}  // namespace
