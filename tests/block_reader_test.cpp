// The block reader: whole lines whatever the reads, long lines handed to the
// scanner's side and reduced to short ones, and read errors.

#include "block_reader.hpp"
#include "conversion_check.hpp"
#include "fix_record.hpp"
#include "memory_io.hpp"
#include "reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct blocks_read {
  std::string text;   // the blocks one after another
  int error = 0;      // the reader's error at the end
  bool whole = true;  // every block but the last that holds anything ends a line
  bool padded = true; // every block is followed by its padding NULs
};

// Reads the source to its end through a reader and buffer of block_size bytes.
blocks_read read_blocks(memory_io::source src, std::size_t block_size) {
  rovlog::block_reader reader =
      rovlog::make_block_reader(memory_io::as_source(src), rovlog::shorten_long_line, block_size);
  rovlog::block_buffer buf = rovlog::make_block_buffer(block_size);
  blocks_read out;
  bool unfinished = false; // the last block so far did not end its line
  rovlog::line_block block{};
  for (int calls = 0; rovlog::next_block(reader, buf, block); ++calls) {
    if (calls > 100000) {
      ADD_FAILURE() << "the reader does not come to an end";
      break;
    }
    if (block.begin == block.end) continue;
    if (unfinished) out.whole = false;
    unfinished = block.end[-1] != '\n';
    out.text.append(block.begin, block.end);
    if (std::any_of(block.end, block.end + rovlog::line_block::padding,
                    [](char c) { return c != 0; }))
      out.padded = false;
  }
  out.error = reader.error;
  return out;
}

// Lines shorter than the block come out as they are, in blocks of whole lines,
// whatever the sizes of the reads and blocks.
TEST(BlockReader, HandsOutWholeLines) {
  struct test_case {
    const char* name;
    std::string input;
    std::string want;
    int error_at_end = 0;
  };
  const test_case cases[] = {
      {"empty", "", ""},
      {"lines", "1,2\n33,44\n\n\n5\n", "1,2\n33,44\n\n\n5\n"},
      {"last line without a line feed", "1,2\n3,4", "1,2\n3,4"},
      {"carriage returns", "1,2\r\n\r\na\rb\n\r", "1,2\r\n\r\na\rb\n\r"},
      {"a byte-order mark is text here: the text source drops it",
       "\xEF\xBB\xBF"
       "1,2\n",
       "\xEF\xBB\xBF"
       "1,2\n"},
      {"read error drops the unfinished line", "1,2\n3,4\n5,6", "1,2\n3,4\n", EIO},
      {"read error after a line feed", "1,2\n3,4\n", "1,2\n3,4\n", EIO},
      {"read error at once", "", "", EIO},
  };
  for (const test_case& c : cases) {
    for (std::size_t block_size : {8u, 9u, 13u, 4096u}) {
      for (std::size_t piece : {1u, 2u, 3u, 5u, 4096u}) {
        const blocks_read got = read_blocks({c.input, {piece}, c.error_at_end}, block_size);
        const std::string where = std::string(c.name) + ", blocks of " +
                                  std::to_string(block_size) + ", reads of " +
                                  std::to_string(piece);
        ASSERT_TRUE(conversion_check::same_bytes(got.text, c.want)) << where;
        EXPECT_EQ(got.error, c.error_at_end) << where;
        EXPECT_TRUE(got.whole) << where << ": a line split over blocks";
        EXPECT_TRUE(got.padded) << where << ": no NULs after a block";
      }
    }
  }
}

struct scanned {
  std::size_t length;
  int fields;
  rovlog::fix_record rec;
  std::int64_t fix_number;
};

// Scans each line of text on its own, as the converter's scanner does.
std::vector<scanned> scan_lines(std::string_view text) {
  std::vector<scanned> out;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    const std::size_t length = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::string line =
        std::string(text.substr(0, length)) + std::string(rovlog::line_block::padding, '\0');
    scanned s{length, 0, {}, rovlog::scanned_fix_number(line.data(), line.data() + length)};
    s.fields = rovlog::parse_fix_record_in_buffer(line.data(), line.data() + length, s.rec).fields;
    out.push_back(s);
    text.remove_prefix(length);
  }
  return out;
}

// A line longer than the block is scanned as it streams through and handed out as a
// short line that scans to the same fields and values; the lines around it are
// untouched.
TEST(BlockReader, LongLineBecomesAShortLineThatScansTheSame) {
  const std::string spaces(300, ' '), digits(300, '1');
  struct test_case {
    const char* name;
    std::string input;
  };
  const test_case cases[] = {
      {"every field", "9,9\n1,-45.1234567890123,73.25,512.25,734.5,3.2\n2,3\n"},
      {"at the start", "1,-45.1234567890123,73.25,512.25,734.5,3.2\n2,3\n"},
      {"a long run of digits", "9,9\n1," + digits + "." + digits + "e-30,2\n2,3\n"},
      {"white space before a number", "1," + spaces + "45.5,7\n2,3\n"},
      {"stops at white space before a comma", "1,45.5" + spaces + ",7,8,9\n2,3\n"},
      {"does not scan", "9,9\n" + spaces + "x,1,2,3,4\n2,3\n"},
      {"last line without a line feed", "9,9\n1,-45.1234567890123,73.25,512.25,734.5"},
      {"followed by many lines", "1,-45.1234567890123,73.25,512.25\n2\n3\n4\n5\n6\n"},
      {"the longest short line",
       "-9223372036854775808,-1.2345678901234567e-308,-2.2250738585072014e-308,"
       "-1.7976931348623157e308,-4.9406564584124654e-324" +
           spaces + "\n"},
  };
  for (const test_case& c : cases) {
    const std::vector<scanned> want = scan_lines(c.input);
    // Blocks shorter than a fix number leave its digits past the first out.
    const bool long_fix_number = c.input.find("-9223372036854775808") == 0;
    for (std::size_t block_size :
         long_fix_number ? std::vector<std::size_t>{24u, 31u} : std::vector<std::size_t>{8u, 11u}) {
      for (std::size_t piece : {1u, 3u, 4096u}) {
        const std::string where = std::string(c.name) + ", blocks of " +
                                  std::to_string(block_size) + ", reads of " +
                                  std::to_string(piece);
        const blocks_read got = read_blocks({c.input, {piece}}, block_size);
        EXPECT_EQ(got.error, 0) << where;
        EXPECT_TRUE(got.whole) << where;
        EXPECT_TRUE(got.padded) << where;
        const std::vector<scanned> lines = scan_lines(got.text);
        ASSERT_EQ(lines.size(), want.size()) << where << ": \"" << got.text << "\"";
        for (std::size_t i = 0; i < want.size(); ++i) {
          EXPECT_LE(lines[i].length, rovlog::max_short_line_size) << where << ", line " << i;
          EXPECT_EQ(lines[i].fields, want[i].fields) << where << ", line " << i;
          EXPECT_TRUE(reference::same_reals(lines[i].rec, want[i].rec)) << where << ", line " << i;
          EXPECT_EQ(lines[i].fix_number, want[i].fix_number) << where << ", line " << i;
        }
      }
    }
  }
}

// A read error in the middle of a long line drops it as it drops a short one.
TEST(BlockReader, ReadErrorInALongLineDropsIt) {
  const blocks_read got = read_blocks({"1,2\n3,45.5" + std::string(40, '0'), {5}, EIO}, 8);
  EXPECT_EQ(got.text, "1,2\n");
  EXPECT_EQ(got.error, EIO);
}

} // namespace
