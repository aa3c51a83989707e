// The UTF-16 source: conversion whatever the read sizes, long text, plain input
// passed through, and read errors.

#include "utf16_source.hpp"

#include "memory_io.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

// Drains in-memory input through the UTF-16 source and compares the resulting bytes, and the error
// if one ends the input, with UTF-8 written out by hand. Each test picks a piece size for the
// underlying source and a room for the reader, and read_all gathers the output into a decoded.
// Varying the two sizes moves the cuts through the mark, the units and the multi-byte characters,
// none of which may change the text. The utf16 helper encodes the same units in both byte orders,
// so one expected string serves both.
struct decoded {
  std::string text;
  int error = 0;
};

// Reads the source to its end through reads of at most `room` bytes.
decoded read_all(memory_io::source src, std::size_t room) {
  rovlog::utf16_source s = rovlog::make_utf16_source(memory_io::as_source(src));
  const rovlog::byte_source source = rovlog::as_source(s);
  decoded out;
  std::vector<char> buf(room);
  // The cap turns a source that never reports its end into a failed comparison instead of a hang.
  for (int reads = 0; reads < 1000000; ++reads) {
    const rovlog::read_result got = source.read(source.ctx, buf.data(), room);
    // The error is tested before the count, so bytes returned together with an error would be lost
    // here and the text would not match.
    if (got.error != 0) {
      out.error = got.error;
      break;
    }
    if (got.count == 0) break;
    EXPECT_LE(got.count, room);
    out.text.append(buf.data(), got.count);
  }
  return out;
}

// UTF-16 code units as bytes in either order, after the byte-order mark.
std::string utf16(const std::vector<char16_t>& units, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t u : units) {
    // 0x20AC becomes AC 20 in little order and 20 AC in big. The braces build a string of exactly
    // two chars, so a zero byte is kept.
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

struct utf16_case {
  const char* name;
  std::vector<char16_t> units;
  std::string odd_byte; // a last byte that makes no whole unit
  std::string want;
};

// U+FFFD in UTF-8, expected once for each unpaired surrogate and once for a leftover byte.
const char* const fffd = "\xEF\xBF\xBD";

TEST(Utf16Source, ConvertsWhateverTheReadSizes) {
  // The pair D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, hence F0 9F 98 80. The NUL
  // case gives its length, as a bare literal would end at the NUL.
  const std::vector<utf16_case> cases = {
      {"empty", {}, "", ""},
      {"a fix line", {u'7', u',', u'4', u'5', u'.', u'5', u'\r', u'\n'}, "", "7,45.5\r\n"},
      {"two and three bytes", {0xE9, 0x20AC, u'\n'}, "", "\xC3\xA9\xE2\x82\xAC\n"},
      {"a surrogate pair", {0xD83D, 0xDE00, u'x'}, "", "\xF0\x9F\x98\x80x"},
      {"highest code point", {0xDBFF, 0xDFFF}, "", "\xF4\x8F\xBF\xBF"},
      {"NUL and U+FFFF", {0, 0xFFFF}, "", std::string("\0\xEF\xBF\xBF", 4)},
      {"a lone low surrogate", {u'a', 0xDC00, u'b'}, "", std::string("a") + fffd + "b"},
      {"a high surrogate then text", {0xD800, u'1', u','}, "", std::string(fffd) + "1,"},
      {"two high surrogates", {0xD800, 0xD801, 0xDC00}, "", std::string(fffd) + "\xF0\x90\x90\x80"},
      {"a high surrogate at the end", {u'1', 0xDBFF}, "", std::string("1") + fffd},
      {"an odd final byte", {u'1', u'\n'}, "x", std::string("1\n") + fffd},
      {"a high surrogate and an odd byte", {0xD800}, "x", std::string(fffd) + fffd},
      {"a second mark is text",
       {0xFEFF, u'1'},
       "",
       "\xEF\xBB\xBF"
       "1"},
  };
  for (const utf16_case& c : cases) {
    for (const bool little : {true, false}) {
      const std::string input = utf16(c.units, little) + c.odd_byte;
      for (const std::size_t piece : {1u, 2u, 3u, 5u, 1000u}) {
        // Rooms below 4 cannot hold a four-byte character, so its remaining bytes must come out in
        // later reads.
        for (const std::size_t room : {1u, 2u, 3u, 4u, 5u, 4096u}) {
          const decoded got = read_all({input, {piece}}, room);
          EXPECT_EQ(got.error, 0);
          EXPECT_EQ(got.text, c.want) << c.name << (little ? ", LE" : ", BE") << ", pieces of "
                                      << piece << ", reads of " << room;
        }
      }
    }
  }
}

TEST(Utf16Source, LongTextAcrossBufferRefills) {
  std::vector<char16_t> units;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    units.insert(units.end(), {u'4', 0xE9, 0xD83D, 0xDE00, u'\n'});
    want += "4\xC3\xA9\xF0\x9F\x98\x80\n";
  }
  for (const bool little : {true, false}) {
    // Both odd sizes cut units in half; SIZE_MAX puts no limit on a piece.
    for (const std::size_t piece : {std::size_t{7}, std::size_t{65537}, SIZE_MAX})
      EXPECT_EQ(read_all({utf16(units, little), {piece}}, 131072).text, want) << piece;
  }
}

TEST(Utf16Source, OtherInputPassesUnchanged) {
  // A lone FF or FE may be half a mark, so it must still come out when no matching byte follows.
  const std::string cases[] = {"",
                               "7",
                               "\xFF",
                               "\xFE",
                               "\xFF\xFF",
                               "\xFE\xFE",
                               std::string("\xEF\xBB\xBF") + "1,2\n",
                               "7,45.5,-73.25\n8\n",
                               std::string("\xFF\0\xFE", 3)};
  for (const std::string& input : cases) {
    for (const std::size_t piece : {1u, 2u, 1000u}) {
      for (const std::size_t room : {1u, 3u, 4096u}) {
        const decoded got = read_all({input, {piece}}, room);
        EXPECT_EQ(got.error, 0);
        EXPECT_EQ(got.text, input) << "pieces of " << piece << ", reads of " << room;
      }
    }
  }
}

// A read error comes after every byte read before it, in either form.
TEST(Utf16Source, ReadErrorAfterTheBytesBeforeIt) {
  // In the last case a high surrogate is still waiting for its partner when the error arrives, and
  // its replacement must come out first.
  const struct {
    std::string input;
    std::string want;
  } cases[] = {
      {"", ""},
      {"7", "7"},
      {"7,45\n8", "7,45\n8"},
      {"\xFF\xFE", ""},
      {utf16({u'1', u'\n', u'2'}, true), "1\n2"},
      {utf16({u'1', 0xD800}, false), std::string("1") + fffd},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 1000u}) {
      const decoded got = read_all({c.input, {piece}, EIO}, 4096);
      EXPECT_EQ(got.text, c.want);
      EXPECT_EQ(got.error, EIO);
    }
  }
}

} // namespace
