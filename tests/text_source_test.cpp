// The text source: UTF-16 converted whatever the read sizes, long text, a UTF-8
// byte-order mark dropped, plain input passed through, and read errors; the runs of ASCII taken
// several units at a time, in both of their forms, against a plain decoder.

#include "text_source.hpp"

#include "conversion_check.hpp"
#include "memory_io.hpp"
#include "utf16_ascii.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using conversion_check::same_bytes;

struct decoded {
  std::string text;
  int error = 0;
};

// Reads the source to its end through reads of at most rooms[0], rooms[1], ...
// bytes, the sizes taken in turn.
decoded read_all(memory_io::source src, const std::vector<std::size_t>& rooms) {
  rovlog::text_source s = rovlog::make_text_source(memory_io::as_source(src));
  const rovlog::byte_source source = rovlog::text_bytes(s);
  decoded out;
  std::vector<char> buf(*std::max_element(rooms.begin(), rooms.end()));
  for (std::size_t reads = 0; reads < 1000000; ++reads) {
    const std::size_t room = rooms[reads % rooms.size()];
    const rovlog::read_result got = source.read(source.ctx, buf.data(), room);
    if (got.error != 0) {
      out.error = got.error;
      break;
    }
    if (got.count == 0) break;
    if (got.count > room) { // once, not for each of the reads after it
      ADD_FAILURE() << "a read of " << room << " bytes gave " << got.count;
      break;
    }
    out.text.append(buf.data(), got.count);
  }
  return out;
}

decoded read_all(memory_io::source src, std::size_t room) {
  return read_all(std::move(src), std::vector<std::size_t>{room});
}

// UTF-16 code units as bytes in either order, after the byte-order mark.
std::string utf16(const std::vector<char16_t>& units, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t u : units) {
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

const char* const fffd = "\xEF\xBF\xBD";

// The UTF-8 of a code point (no surrogate), spelt out.
std::string utf8_of(char32_t c) {
  auto byte = [](char32_t b) { return static_cast<char>(b); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000)
    return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
  return {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

// UTF-16 bytes after the mark decoded the plain way, a unit at a time, with the
// whole input at hand: a high surrogate pairs with a low one right after it, any
// other surrogate and an odd last byte are U+FFFD.
std::string reference_decode(const std::string& bytes, bool little) {
  const std::size_t count = bytes.size() / 2;
  auto unit = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    return little ? char32_t{second} << 8 | first : char32_t{first} << 8 | second;
  };
  auto is_high = [](char32_t u) { return u >= 0xD800 && u < 0xDC00; };
  auto is_low = [](char32_t u) { return u >= 0xDC00 && u < 0xE000; };
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t u = unit(i);
    if (is_high(u) && i + 1 < count && is_low(unit(i + 1))) {
      out += utf8_of(0x10000 + (u - 0xD800) * 0x400 + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (is_high(u) || is_low(u)) {
      out += fffd;
    } else {
      out += utf8_of(u);
    }
  }
  if (bytes.size() % 2 != 0) out += fffd;
  return out;
}

TEST(TextSource, ConvertsWhateverTheReadSizes) {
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
      {"a mark after the mark is dropped too", {0xFEFF, u'1'}, "", "1"},
      {"a third mark is text",
       {0xFEFF, 0xFEFF, u'1'},
       "",
       "\xEF\xBB\xBF"
       "1"},
  };
  for (const utf16_case& c : cases) {
    for (const bool little : {true, false}) {
      const std::string input = utf16(c.units, little) + c.odd_byte;
      for (const std::size_t piece : {1u, 2u, 3u, 5u, 1000u}) {
        for (const std::size_t room : {1u, 2u, 3u, 4u, 5u, 4096u}) {
          const decoded got = read_all({input, {piece}}, room);
          ASSERT_EQ(got.error, 0);
          ASSERT_TRUE(same_bytes(got.text, c.want))
              << c.name << (little ? ", LE" : ", BE") << ", pieces of " << piece << ", reads of "
              << room;
        }
      }
    }
  }
}

// Ready says that a read would not wait only when it would not read where its own
// source would wait, wherever the bytes stop coming (in the mark, in a unit, between
// the units of a surrogate pair). The reads it allows give the start of the text,
// all of it once every byte has come, and the rest follows when the bytes come.
TEST(TextSource, ReadyOnlyWhenAReadWouldNotWait) {
  const std::vector<char16_t> units = {u'7', u',',   0xE9,   0x20AC, 0xD83D, 0xDE00,
                                       u'a', 0xDC00, 0xD800, u'1',   u'\n'};
  const std::string le = utf16(units, true), be = utf16(units, false);
  const struct {
    const char* name;
    std::string input;
    std::string want;
  } inputs[] = {
      {"UTF-16 LE", le, reference_decode(le.substr(2), true)},
      {"UTF-16 BE", be, reference_decode(be.substr(2), false)},
      {"plain", "7,45.5,-73.25\n", "7,45.5,-73.25\n"},
  };
  for (const auto& in : inputs) {
    for (std::size_t cut = 0; cut <= in.input.size(); ++cut) {
      for (const std::size_t piece : {1u, 1000u}) {
        for (const std::size_t room : {3u, 4096u}) {
          SCOPED_TRACE(std::string(in.name) + ", bytes up to " + std::to_string(cut) +
                       " come, pieces of " + std::to_string(piece) + ", reads of " +
                       std::to_string(room));
          memory_io::source src{in.input, {piece}};
          src.waits_at = cut;
          rovlog::text_source s = rovlog::make_text_source(memory_io::as_polled_source(src));
          const rovlog::byte_source source = rovlog::text_bytes(s);
          std::string got;
          std::vector<char> buf(room);
          auto read_while_ready = [&] {
            for (int reads = 0; reads < 1000 && rovlog::read_ready(source); ++reads) {
              const rovlog::read_result r = source.read(source.ctx, buf.data(), room);
              if (r.count == 0) break;
              got.append(buf.data(), r.count);
            }
          };
          read_while_ready();
          ASSERT_EQ(src.waits, 0u) << "a read was made that would wait";
          ASSERT_TRUE(same_bytes(got, in.want.substr(0, got.size())));
          if (cut == in.input.size()) {
            ASSERT_TRUE(same_bytes(got, in.want)) << "not all the text that has come";
          }
          src.waits_at = SIZE_MAX; // the rest comes
          read_while_ready();
          ASSERT_TRUE(same_bytes(got, in.want));
        }
      }
    }
  }
}

TEST(TextSource, LongTextAcrossBufferRefills) {
  std::vector<char16_t> units;
  std::string want;
  for (int i = 0; i < 100000; ++i) {
    units.insert(units.end(), {u'4', 0xE9, 0xD83D, 0xDE00, u'\n'});
    want += "4\xC3\xA9\xF0\x9F\x98\x80\n";
  }
  for (const bool little : {true, false}) {
    for (const std::size_t piece : {std::size_t{7}, std::size_t{65537}, SIZE_MAX})
      ASSERT_TRUE(same_bytes(read_all({utf16(units, little), {piece}}, 131072).text, want))
          << (little ? "LE" : "BE") << ", pieces of " << piece;
  }
}

// A UTF-8 byte-order mark at the very start is dropped, whatever the reads, and
// only there: later in the text, or cut short, it is text.
TEST(TextSource, DropsAUtf8ByteOrderMarkAtTheStartOnly) {
  const struct {
    const char* name;
    std::string input;
    std::string want;
  } cases[] = {
      {"a mark and a line",
       "\xEF\xBB\xBF"
       "1,2\n",
       "1,2\n"},
      {"a mark alone", "\xEF\xBB\xBF", ""},
      {"a mark and a line feed", "\xEF\xBB\xBF\n", "\n"},
      {"only the first mark", "\xEF\xBB\xBF\xEF\xBB\xBF\n", "\xEF\xBB\xBF\n"},
      {"a mark after the start",
       "1,1\n\xEF\xBB\xBF"
       "2,2\n",
       "1,1\n\xEF\xBB\xBF"
       "2,2\n"},
      {"part of a mark", "\xEF\xBB", "\xEF\xBB"},
      {"part of a mark and a line",
       "\xEF\xBB"
       "1\n",
       "\xEF\xBB"
       "1\n"},
      {"a mark and a last line without a line feed",
       "\xEF\xBB\xBF"
       "1,10,20,1,2",
       "1,10,20,1,2"},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 4096u}) {
      for (const std::size_t room : {1u, 3u, 4096u}) {
        const decoded got = read_all({c.input, {piece}}, room);
        ASSERT_EQ(got.error, 0);
        ASSERT_TRUE(same_bytes(got.text, c.want))
            << c.name << ", pieces of " << piece << ", reads of " << room;
      }
    }
  }
}

TEST(TextSource, OtherInputPassesUnchanged) {
  const std::string cases[] = {"",
                               "7",
                               "\xFF",
                               "\xFE",
                               "\xFF\xFF",
                               "\xFE\xFE",
                               "\xEF\xBB",
                               "7,45.5,-73.25\n8\n",
                               std::string("\xFF\0\xFE", 3)};
  for (const std::string& input : cases) {
    for (const std::size_t piece : {1u, 2u, 1000u}) {
      for (const std::size_t room : {1u, 3u, 4096u}) {
        const decoded got = read_all({input, {piece}}, room);
        ASSERT_EQ(got.error, 0);
        ASSERT_TRUE(same_bytes(got.text, input)) << "pieces of " << piece << ", reads of " << room;
      }
    }
  }
}

// A read error comes after every byte read before it, in either form.
TEST(TextSource, ReadErrorAfterTheBytesBeforeIt) {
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
      EXPECT_TRUE(same_bytes(got.text, c.want));
      EXPECT_EQ(got.error, EIO);
    }
  }
}

using ascii_run_fn = std::size_t (*)(const unsigned char*, std::size_t, char*, bool);

struct ascii_form {
  const char* name;
  ascii_run_fn run;
};

// The portable form is tested wherever the tests run, the vector one where it is built.
const ascii_form ascii_forms[] = {
    {"words", rovlog::utf16_ascii::ascii_run_words},
#ifdef __SSE2__
    {"sse2", rovlog::utf16_ascii::ascii_run_sse2},
#endif
};

// Units that end a run: each bit that makes a unit non-ASCII set alone, as a wrong
// mask takes one of them for ASCII; units whose bytes in the other order would be
// ASCII; and more of the range.
const char16_t run_enders[] = {0x80,   0x100,  0x200,  0x400,  0x800,  0x1000, 0x2000,
                               0x4000, 0x8000, 0x4100, 0x8041, 0x20AC, 0xD83D, 0xFFFF};

// ASCII units, all 128 of them in turn from any start.
char16_t ascii_unit(std::size_t i) {
  return static_cast<char16_t>((i * 37 + 11) % 128);
}

using step_fn = bool (*)(const unsigned char*, char*, bool);

struct ascii_step {
  const char* name;
  std::size_t units;
  step_fn convert;
};

const ascii_step ascii_steps[] = {
    {"word", 4, rovlog::utf16_ascii::convert_four_ascii},
#ifdef __SSE2__
    {"sse2", 16,
     [](const unsigned char* p, char* out, bool little) {
       return little ? rovlog::utf16_ascii::convert_sixteen_ascii<true>(p, out)
                     : rovlog::utf16_ascii::convert_sixteen_ascii<false>(p, out);
     }},
#endif
};

// Each step with every unit at each place of its group, in both byte orders: it
// converts exactly when the unit is ASCII too, and then gives the group's bytes.
// A step that took no ASCII would be right but slow; one that took a unit of the
// other order's ASCII would be wrong.
TEST(Utf16AsciiRun, StepsTakeEveryAsciiUnitAndNoOther) {
  for (const ascii_step& step : ascii_steps) {
    for (const bool little : {true, false}) {
      std::vector<char16_t> units;
      for (std::size_t i = 0; i < step.units; ++i) units.push_back(ascii_unit(i));
      for (std::size_t place = 0; place < step.units; ++place) {
        std::string bytes = utf16(units, little).substr(2);
        std::string want;
        for (const char16_t unit : units) want += static_cast<char>(unit);
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
          bytes[2 * place + (little ? 0 : 1)] = static_cast<char>(u & 0xFF);
          bytes[2 * place + (little ? 1 : 0)] = static_cast<char>(u >> 8);
          want[place] = static_cast<char>(u);
          std::string out(16, '#');
          const bool taken = step.convert(reinterpret_cast<const unsigned char*>(bytes.data()),
                                          out.data(), little);
          ASSERT_EQ(taken, u < 0x80) << step.name << (little ? " LE" : " BE") << ", unit "
                                     << static_cast<unsigned>(u) << " at " << place;
          if (taken) {
            ASSERT_EQ(out.substr(0, step.units), want) << step.name;
          }
        }
      }
    }
  }
}

// Every run length up to past two vector steps, ended by every kind of unit or by
// the limit, in both byte orders: the run's exact length, its bytes, and nothing
// written past the limit nor taken from the units after it.
TEST(Utf16AsciiRun, StopsAtTheFirstOtherUnitOrTheLimit) {
  for (const ascii_form& form : ascii_forms) {
    for (const bool little : {true, false}) {
      for (std::size_t limit = 0; limit <= 40; ++limit) {
        for (std::size_t stop = 0; stop <= limit; ++stop) {
          for (const char16_t ender : run_enders) {
            std::vector<char16_t> units;
            for (std::size_t i = 0; i < limit + 20; ++i) units.push_back(ascii_unit(i));
            if (stop < limit) units[stop] = ender;
            const std::string bytes = utf16(units, little).substr(2);
            // Only the units up to the limit, so that a read past them is out of bounds
            // for a sanitizer; then with more ASCII after them, which must not be taken.
            for (const std::size_t kept : {2 * limit, bytes.size()}) {
              const std::vector<unsigned char> in(
                  bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
              std::string out(limit + 16, '#');
              const std::size_t got = form.run(in.data(), limit, out.data(), little);
              const std::string where = std::string(form.name) + (little ? " LE" : " BE") +
                                        ", limit " + std::to_string(limit) + ", stop " +
                                        std::to_string(stop) + ", ender " +
                                        std::to_string(static_cast<unsigned>(ender));
              ASSERT_EQ(got, stop) << where;
              ASSERT_EQ(out.substr(0, stop), reference_decode(bytes.substr(0, 2 * stop), little))
                  << where;
              ASSERT_EQ(out.substr(limit), std::string(16, '#')) << where;
            }
          }
        }
      }
    }
  }
}

// What interrupts a run, put at every place of a 16-unit and a 4-unit step and read
// through every kind of read boundary.
TEST(TextSource, AnyUnitAtAnyPlaceOfARun) {
  const std::vector<std::vector<char16_t>> breaks = {
      {0xE9},   {0x20AC},         {0xD83D, 0xDE00}, {0xD800},
      {0xDC00}, {0xD800, 0xD800}, {0x4100},         {0xDBFF, 0xDFFF, 0x80},
  };
  for (const bool little : {true, false}) {
    for (std::size_t at = 0; at <= 36; ++at) {
      for (const auto& inserted : breaks) {
        std::vector<char16_t> units;
        for (std::size_t i = 0; i < 48; ++i) units.push_back(ascii_unit(i));
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                     inserted.end());
        for (const bool cut : {false, true}) {
          // An odd final byte, or a high surrogate ending the input, after the run.
          std::string input = utf16(units, little);
          if (cut) input.resize(2 + 2 * (at + 1) - (inserted[0] == 0xD83D ? 0 : 1));
          const std::string want = reference_decode(input.substr(2), little);
          for (const std::size_t piece : {1u, 3u, 34u, 1000u}) {
            for (const std::size_t room : {1u, 2u, 3u, 4u, 15u, 16u, 17u, 33u, 4096u}) {
              ASSERT_TRUE(same_bytes(read_all({input, {piece}}, room).text, want))
                  << (little ? "LE" : "BE") << ", at " << at << ", cut " << cut << ", pieces of "
                  << piece << ", reads of " << room;
            }
          }
        }
      }
    }
  }
}

// The UTF-16 bytes are read in pieces of the buffer's size: a character that spans
// two pieces, and one that ends a piece or starts the next, at every place of a step.
TEST(TextSource, AnyUnitAcrossABufferRefill) {
  const std::size_t refill_unit = rovlog::utf16_buffer_size / 2;
  const std::vector<std::vector<char16_t>> breaks = {{0xD83D, 0xDE00}, {0xD800}, {0x20AC}};
  for (const bool little : {true, false}) {
    for (std::size_t at = refill_unit - 17; at <= refill_unit + 17; ++at) {
      for (const auto& inserted : breaks) {
        std::vector<char16_t> units;
        for (std::size_t i = 0; i < refill_unit + 40; ++i) units.push_back(ascii_unit(i));
        units.insert(units.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(),
                     inserted.end());
        const std::string input = utf16(units, little);
        const std::string want = reference_decode(input.substr(2), little);
        // Whole pieces; pieces ending in the middle of a unit; reads ending at the
        // buffer's end, and reads that end anywhere.
        for (const std::size_t piece : {SIZE_MAX, std::size_t{65535}, std::size_t{32769}}) {
          for (const std::size_t room : {std::size_t{16}, std::size_t{4099}, refill_unit}) {
            ASSERT_TRUE(same_bytes(read_all({input, {piece}}, room).text, want))
                << (little ? "LE" : "BE") << ", at " << at << ", pieces of " << piece
                << ", reads of " << room;
          }
        }
      }
    }
  }
}

// Random text, mostly runs of ASCII, read through random pieces and reads, against the plain
// decoder; now and then long enough for several buffer refills, or ended by an odd
// byte or a read error.
TEST(TextSource, RandomTextAsThePlainDecoderReadsIt) {
  std::mt19937 random(20261212);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  auto in_range = [&](unsigned lo, unsigned hi) {
    return static_cast<char16_t>(std::uniform_int_distribution<unsigned>(lo, hi)(random));
  };
  for (int round = 0; round < 400; ++round) {
    const std::size_t length = round % 40 == 39 ? 70000 + below(30000) : below(300);
    std::vector<char16_t> units;
    while (units.size() < length) {
      const std::size_t kind = below(100);
      if (kind < 80) {
        for (std::size_t run = 1 + below(40); run > 0; --run) units.push_back(in_range(0, 0x7F));
      } else if (kind < 85) {
        units.push_back(in_range(0x80, 0x7FF));
      } else if (kind < 90) {
        units.push_back(below(2) ? in_range(0x800, 0xD7FF) : in_range(0xE000, 0xFFFF));
      } else if (kind < 95) {
        units.push_back(in_range(0xD800, 0xDBFF));
        units.push_back(in_range(0xDC00, 0xDFFF));
      } else {
        units.push_back(in_range(0xD800, 0xDFFF)); // alone, or paired by chance
      }
    }
    const bool little = below(2) == 0;
    std::string input = utf16(units, little);
    if (below(4) == 0) input += static_cast<char>(below(256));
    const int error = below(8) == 0 ? EIO : 0;
    std::vector<std::size_t> pieces, rooms;
    const std::size_t sizes = 1 + below(4);
    for (std::size_t i = 0; i < sizes; ++i) {
      pieces.push_back(below(3) == 0 ? 1 + below(8) : 1 + below(100000));
      rooms.push_back(below(3) == 0 ? 1 + below(8) : 1 + below(70000));
    }
    const decoded got = read_all({input, pieces, error}, rooms);
    ASSERT_EQ(got.error, error) << "round " << round;
    ASSERT_TRUE(same_bytes(got.text, reference_decode(input.substr(2), little)))
        << "round " << round << (little ? ", LE" : ", BE") << ", " << units.size() << " units";
  }
}

} // namespace
