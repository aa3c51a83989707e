// The block pipeline: records in the order of the lines whatever the blocks, reads
// and workers, values carried across blocks, and read and write errors.

#include "conversion_check.hpp"
#include "convert.hpp"
#include "memory_io.hpp"
#include "reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using conversion_check::same_records;
using rovlog::convert_status;

struct run_result {
  rovlog::convert_result result;
  std::string out;
};

run_result convert(memory_io::source src, rovlog::convert_options options = {}) {
  memory_io::sink sink;
  auto r = conversion_check::convert(memory_io::as_source(src), memory_io::as_sink(sink), options);
  return {r, sink.data};
}

std::string convert_text(const std::string& text) {
  run_result r = convert({text});
  EXPECT_EQ(r.result.status, convert_status::ok);
  return r.out;
}

// A ROV log record with the given latitude, longitude, northing and easting fields.
std::string record(std::string_view lat, std::string_view lon, std::string_view northing,
                   std::string_view easting) {
  std::string r = "NONE,Version=2, 5-23-18 13:18:00.0,";
  r.append(lat).append(",").append(lon).append(",0.00,");
  r.append(northing).append(",").append(easting);
  return r + ",0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
             "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n";
}

std::string record_for(const char* lat_field) {
  return record(lat_field, "W  0 0.0000", "0.00", "0.00");
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int count_lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// The lines that gave no whole fix, as the plain loop finds them: those whose scan
// stops before the northing.
rovlog::line_counts reference_counts(std::string_view input) {
  rovlog::line_counts counts;
  rovlog::fix_record rec;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    ++counts.lines;
    if (reference::parse_fix_record(input.substr(0, length), rec) < rovlog::max_scanned_fields) {
      if (counts.partial < rovlog::partial_lines_named)
        counts.first_partial[counts.partial] = counts.lines;
      ++counts.partial;
    }
    input.remove_prefix(length);
  }
  return counts;
}

testing::AssertionResult same_counts(const rovlog::line_counts& got,
                                     const rovlog::line_counts& want) {
  bool same = got.lines == want.lines && got.partial == want.partial;
  for (std::size_t i = 0; i < rovlog::partial_lines_named; ++i)
    same = same && got.first_partial[i] == want.first_partial[i];
  if (same) return testing::AssertionSuccess();
  const auto shown = [](const rovlog::line_counts& c) {
    return std::to_string(c.partial) + " of " + std::to_string(c.lines) + " lines (" +
           std::to_string(c.first_partial[0]) + ", " + std::to_string(c.first_partial[1]) + ", " +
           std::to_string(c.first_partial[2]) + ")";
  };
  return testing::AssertionFailure() << "counted " << shown(got) << ", want " << shown(want);
}

TEST(ConvertStream, OneRecordPerLineRead) {
  const std::string n1 = record_for("N 1 0.0000"), s0 = record_for("S 0 0.0000");
  EXPECT_EQ(convert_text(""), "");
  EXPECT_EQ(convert_text("\n"), s0);
  EXPECT_EQ(convert_text("1,1\n\n\nheader\n"), repeat(n1, 4));
  EXPECT_EQ(convert_text("1,1\n2,1"), repeat(n1, 2)); // no final line feed
  EXPECT_EQ(convert_text("1,1\r\n2,1\r\n"), repeat(n1, 2));
  EXPECT_EQ(convert_text("1,1\n\r"), n1 + n1); // a lone carriage return is a last line
}

// A line gives a whole fix when every value its record shows comes from it.
TEST(ConvertStream, CountsLinesThatGaveNoWholeFix) {
  struct row {
    const char* input;
    rovlog::line_counts want;
  };
  const row rows[] = {
      {"", {0, 0, {}}},
      {"1,1,2,3,4\n", {1, 0, {}}},                       // the distance is not shown
      {"\n", {1, 1, {1}}},                               // blank
      {"Fix,Lat,Lon\n1,1,2,3,4,5\n\n", {3, 2, {1, 3}}},  // a header, a blank last line
      {"1,1,2,3,4\n2,57.2\n1,1,2,3\n", {3, 2, {2, 3}}},  // lines cut short
      {"1,1,2,3,4\n1 ,1,2,3,4\n1,1,2,3,4", {3, 1, {2}}}, // a space before a comma
      {"x\nx\n1,1,2,3,4\nx\nx\nx\n", {6, 5, {1, 2, 4}}}, // the first three named
  };
  for (const row& r : rows) {
    for (const bool general : {false, true}) {
      rovlog::convert_options options;
      options.general_scan_only = general;
      const run_result got = convert({r.input}, options);
      EXPECT_TRUE(same_counts(got.result.counts, r.want))
          << first_difference::escaped(r.input) << (general ? ", general scan only" : "");
    }
  }
}

// The last line of a file may lack its line feed; it still gives its record, however
// the reads and blocks fall around it.
TEST(ConvertStream, LastLineWithoutLineFeed) {
  const std::string first = record("N10 0.0000", "E 20 0.0000", "2.00", "1.00");
  const std::string last = record("N11 0.0000", "E 20 0.0000", "2.00", "1.00");
  struct test_case {
    const char* input;
    std::size_t read_block;
    std::size_t piece;
    std::string want;
  };
  const test_case cases[] = {
      {"1,10,20,1,2\n2,11", 4096, SIZE_MAX, first + last},
      {"1,10,20,1,2\n2,11", 4096, 1, first + last},
      {"1,10,20,1,2\n2,11", 12, SIZE_MAX, first + last}, // the last line alone in its block
      {"1,10,20,1,2\n2,11", 5, 3, first + last},         // and streamed: longer than a block
      {"1,10,20,1,2\n2,11", 4, 2, first + last},         // exactly as long as a block
      {"1,10,20,1,2\n  ", 4096, SIZE_MAX, first + first},
      {"1,10,20,1,2\n ", 8, 1, first + first},
      {"2,11", 4096, SIZE_MAX, record("N11 0.0000", "W  0 0.0000", "0.00", "0.00")},
  };
  for (const test_case& c : cases) {
    for (unsigned threads : {1u, 2u}) {
      run_result r = convert({c.input, {c.piece}}, {c.read_block, 1 << 16, threads});
      EXPECT_EQ(r.result.status, convert_status::ok);
      ASSERT_TRUE(same_records(r.out, c.want))
          << "input \"" << c.input << "\", read block " << c.read_block << ", pieces of " << c.piece
          << ", " << threads << " workers";
    }
  }
}

// Lines at the start of a block that do not supply every shown field repeat values
// from the blocks before it, so they are written in their place among the records
// of those blocks, whichever worker converts them. Many tiny blocks and several
// workers make any other order show.
TEST(ConvertStream, LeadLinesWrittenAfterTheBlockBefore) {
  const std::string group = "1,10,20,1,2\n" // all fields
                            "2,11\n"        // the latitude only
                            "3,30,40,3,4\n" // all fields
                            "\n"            // none
                            "4,31,41\n";    // the latitude and longitude
  const std::string group_records = record("N10 0.0000", "E 20 0.0000", "2.00", "1.00") +
                                    record("N11 0.0000", "E 20 0.0000", "2.00", "1.00") +
                                    record("N30 0.0000", "E 40 0.0000", "4.00", "3.00") +
                                    record("N30 0.0000", "E 40 0.0000", "4.00", "3.00") +
                                    record("N31 0.0000", "E 41 0.0000", "4.00", "3.00");
  const int groups = 2000;
  const std::string input = repeat(group, groups);
  const std::string want = repeat(group_records, groups);
  // Blocks of 20 bytes read whole start nearly every block with lead lines followed
  // by a full line; reads of 13 bytes end blocks early here and there.
  for (unsigned threads : {1u, 2u, 3u, 4u}) {
    for (std::size_t read_block : {20u, 32u}) {
      for (std::size_t piece : {std::size_t{13}, SIZE_MAX}) {
        for (std::size_t write_block : {100u, 1u << 16}) {
          run_result r = convert({input, {piece}}, {read_block, write_block, threads});
          EXPECT_EQ(r.result.status, convert_status::ok);
          ASSERT_TRUE(same_records(r.out, want))
              << "read block " << read_block << ", reads of " << piece << ", write block "
              << write_block << ", " << threads << " workers";
        }
      }
    }
  }
}

TEST(ConvertStream, SameOutputWhateverTheBlockBoundaries) {
  std::string input = "\xEF\xBB\xBF"
                      "1,45.5,-73.25,512.25,734.5,3.2\r\n\n";
  input += "2, 45.75" + std::string(500, ' ') + ",7\n"; // longer than the smallest blocks
  // Lines longer than most blocks stream through them: the last of many digits
  // decides a rounding, and a long tail follows the fields.
  input +=
      "4,9007199254740993." + std::string(3000, '0') + "1,-1e" + std::string(2000, '0') + "3\n";
  input += "5,1,2,3,4,5" + std::string(3000, 'x') + "\n";
  input += "junk\n3,-5.1,7.05,1,2,3";
  const std::string want = convert_text(input);
  ASSERT_EQ(count_lines(want), 7);
  EXPECT_TRUE(same_records(want, reference::convert(input)));
  for (unsigned threads : {1u, 2u, 3u}) {
    for (std::size_t block : {4u, 5u, 7u, 16u, 64u, 4096u}) {
      for (std::size_t piece : {1u, 2u, 3u, 13u, 1000u}) {
        run_result r = convert({input, {piece}}, {block, 1, threads});
        EXPECT_EQ(r.result.status, convert_status::ok);
        ASSERT_TRUE(same_records(r.out, want))
            << "read block " << block << ", pieces of " << piece << ", " << threads << " workers";
        ASSERT_TRUE(same_counts(r.result.counts, reference_counts(input)))
            << "read block " << block << ", pieces of " << piece << ", " << threads << " workers";
      }
    }
  }
}

// Workers convert blocks side by side; a block's first lines may take values from
// the blocks before it, however far back the last full line is.
TEST(ConvertStream, WorkersCarryValuesAcrossBlocks) {
  std::mt19937 random(20261212);
  const char* const lines[] = {"7,45.5,-73.25,512.25,734.5,3.2\n",
                               "8,-12.25,3.5,1.5,2.5,1\n",
                               "9,1.75\n",
                               "10,2,3,4\n",
                               "junk\n",
                               "\n",
                               "11,5,6,7,8\n"};
  auto make_input = [&](int count) {
    // Some runs end at a full line, some in lines that supply only part of a record.
    const std::uint32_t full_share = random() % 4;
    std::string input;
    for (int i = 0; i < count; ++i)
      input += lines[random() % 4 < full_share ? random() % 2 : 2 + random() % 5];
    return input;
  };
  // As the program runs: default blocks, many of them, reads of any size.
  for (int round = 0; round < 4; ++round) {
    const std::string input = make_input(100000);
    rovlog::convert_options options;
    options.threads = 2;
    run_result r = convert({input, {1 + random() % 200000}}, options);
    EXPECT_EQ(r.result.status, convert_status::ok);
    ASSERT_TRUE(same_records(r.out, reference::convert(input))) << "large round " << round;
    ASSERT_TRUE(same_counts(r.result.counts, reference_counts(input))) << "large round " << round;
  }
  for (int round = 0; round < 20; ++round) {
    const std::string input = make_input(static_cast<int>(random() % 400));
    const std::string want = reference::convert(input);
    for (unsigned threads : {1u, 2u, 4u}) {
      for (std::size_t block : {8u, 50u, 300u}) {
        // Records that outgrow the output buffer wait for their block's turn;
        // blocks that fit wait converted until the blocks before them are written.
        for (std::size_t write_block : {100u, 1u << 16}) {
          run_result r = convert({input, {1 + random() % 200}}, {block, write_block, threads});
          EXPECT_EQ(r.result.status, convert_status::ok);
          ASSERT_TRUE(same_records(r.out, want))
              << "round " << round << ", read block " << block << ", write block " << write_block
              << ", " << threads << " workers";
          ASSERT_TRUE(same_counts(r.result.counts, reference_counts(input)))
              << "round " << round << ", read block " << block << ", write block " << write_block
              << ", " << threads << " workers";
        }
      }
    }
  }
}

// What each line's record is written from, as the reference scan gives it: its text,
// the fields it gave, and its record's latitude and longitude.
struct line_seen {
  std::string text;
  int fields;
  double lat, lon;
  bool operator==(const line_seen&) const = default;
};

std::vector<line_seen> reference_lines(std::string_view input) {
  std::vector<line_seen> lines;
  rovlog::fix_record rec;
  while (!input.empty()) {
    const std::size_t feed = input.find('\n');
    const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
    const int fields = reference::parse_fix_record(input.substr(0, length), rec);
    lines.push_back({std::string(input.substr(0, length)),
                     std::min(fields, rovlog::max_scanned_fields), rec.lat, rec.lon});
    input.remove_prefix(length);
  }
  return lines;
}

// A block watch is told of the blocks in the order of the lines, each once all its
// records, and none of the next block's, have reached the sink, with each line's
// values when it asks: what lets the page follow the records as they go out. The
// values are those the reference scan gives, lead lines (which continue the block
// before) included.
TEST(ConvertStream, WatchIsToldOfEachBlockOnceItsRecordsAreOut) {
  struct watcher {
    memory_io::sink* sink;
    std::uint64_t next_line = 1;
    std::vector<line_seen> lines;
    std::string fault;
  };
  const auto written = [](void* ctx, const rovlog::written_block& block) {
    watcher& w = *static_cast<watcher*>(ctx);
    const auto out =
        static_cast<std::uint64_t>(std::count(w.sink->data.begin(), w.sink->data.end(), '\n'));
    if (w.fault.empty() &&
        (block.first_line != w.next_line || out != block.first_line + block.lines - 1))
      w.fault = "block from line " + std::to_string(block.first_line) + " (" +
                std::to_string(block.lines) + " lines) told after " + std::to_string(out) +
                " records, line " + std::to_string(w.next_line) + " expected";
    for (std::uint64_t i = 0; i < block.lines; ++i) {
      const rovlog::line_values& v = block.values[i];
      const std::string_view rest(block.text.begin + v.start,
                                  static_cast<std::size_t>(block.text.end - block.text.begin) -
                                      v.start);
      const std::string_view text = rest.substr(0, std::min(rest.find('\n'), rest.size() - 1) + 1);
      w.lines.push_back({std::string(text), v.fields, v.lat, v.lon});
    }
    w.next_line = block.first_line + block.lines;
  };
  std::mt19937 random(20261214);
  const char* const lines[] = {"7,45.5,-73.25,512.25,734.5,3.2\n", "9,1.75\n", "junk\n", "\n",
                               "11,5,6,7,8\n"};
  for (int round = 0; round < 12; ++round) {
    std::string input;
    for (int i = 0; i < 300; ++i) input += lines[random() % 8 < 5 ? 0 : 1 + random() % 4];
    input += "12,-3.5"; // the last line without its line feed
    const std::vector<line_seen> want = reference_lines(input);
    for (unsigned threads : {1u, 3u}) {
      memory_io::sink sink;
      watcher w{&sink, 1, {}, {}};
      rovlog::convert_options options{.read_block = 40, .write_block = 200, .threads = threads};
      options.watch = {&w, written, true};
      memory_io::source src{input, {1 + random() % 100}};
      const rovlog::convert_result r =
          conversion_check::convert(memory_io::as_source(src), memory_io::as_sink(sink), options);
      ASSERT_EQ(r.status, convert_status::ok);
      EXPECT_EQ(w.fault, "") << "round " << round << ", " << threads << " workers";
      EXPECT_EQ(w.next_line, r.counts.lines + 1) << "round " << round;
      ASSERT_EQ(w.lines.size(), want.size()) << "round " << round << ", " << threads << " workers";
      for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(w.lines[i], want[i])
            << "line " << i + 1 << ", round " << round << ", " << threads << " workers";
    }
  }
}

TEST(ConvertStream, ReadErrorKeepsTheRecordsBeforeIt) {
  for (unsigned threads : {1u, 2u}) {
    memory_io::source src{"1,1\n2,1\n3,1", {4}, EIO};
    run_result r = convert(src, {16, 16, threads});
    EXPECT_EQ(r.result.status, convert_status::read_failed);
    EXPECT_EQ(r.result.error, EIO);
    // The unfinished third line is not converted: its end was never read.
    EXPECT_TRUE(same_records(r.out, repeat(record_for("N 1 0.0000"), 2)));
  }
}

TEST(ConvertStream, WriteErrorStopsTheRun) {
  const std::string input = repeat("1,1\n", 10000);
  for (unsigned threads : {1u, 2u, 3u}) {
    memory_io::source src{input, {100}};
    memory_io::sink sink{{}, 2};
    auto r = conversion_check::convert(memory_io::as_source(src), memory_io::as_sink(sink),
                                       {64, 4096, threads});
    EXPECT_EQ(r.status, convert_status::write_failed);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_LT(src.pos, input.size()); // it stopped reading
    EXPECT_EQ(sink.data.size() % record_for("N 1 0.0000").size(), 0u);
  }
  // The last block fails: the error shows all the same.
  for (unsigned threads : {1u, 2u}) {
    memory_io::source src{"1,1\n"};
    memory_io::sink sink{{}, 0};
    auto r = conversion_check::convert(memory_io::as_source(src), memory_io::as_sink(sink),
                                       {64, 4096, threads});
    EXPECT_EQ(r.status, convert_status::write_failed);
    EXPECT_EQ(r.error, ENOSPC);
  }
}

// The memory of a conversion serves the next one as new: nothing of a run stopped
// by a write error (an unfinished line, a record) comes into the next.
TEST(ConvertStream, MemoryServesTheNextConversionAsNew) {
  const std::string input = repeat("1,1,2,3,4,5 and the rest of a longer line\n", 1000);
  for (unsigned threads : {1u, 2u}) {
    rovlog::convert_memory_ptr memory = rovlog::make_convert_memory({64, 4096, threads});
    memory_io::source first{input, {100}};
    memory_io::sink failing{{}, 2};
    EXPECT_EQ(
        rovlog::convert_stream(*memory, memory_io::as_source(first), memory_io::as_sink(failing))
            .status,
        convert_status::write_failed);
    memory_io::source second{"2,2\n"};
    memory_io::sink sink;
    const rovlog::convert_result r =
        rovlog::convert_stream(*memory, memory_io::as_source(second), memory_io::as_sink(sink));
    EXPECT_EQ(r.status, convert_status::ok);
    EXPECT_EQ(r.counts.lines, 1u);
    EXPECT_TRUE(same_records(sink.data, record_for("N 2 0.0000"))) << threads << " workers";
  }
}

// The profile that the benchmark prints accounts for every block: each converted once
// and written once, by one worker or another, and the run's output is unchanged.
TEST(ConvertStream, ProfileAccountsForEveryBlock) {
  const std::string input = repeat("1,1\n", 5000);
  const std::string want = repeat(record_for("N 1 0.0000"), 5000);
  for (unsigned threads : {1u, 2u, 3u}) {
    rovlog::convert_profile profile;
    run_result r = convert({input, {1000}}, {256, 4096, threads, false, &profile});
    ASSERT_EQ(r.result.status, convert_status::ok);
    ASSERT_TRUE(same_records(r.out, want)) << threads << " workers";
    ASSERT_GE(profile.workers.size(), 1u);
    ASSERT_LE(profile.workers.size(), threads);
    std::uint64_t converted_blocks = 0, written_blocks = 0;
    for (const rovlog::worker_profile& w : profile.workers) {
      converted_blocks += w.blocks;
      written_blocks += w.writes;
      EXPECT_LE(w.blocks_ahead, w.writes);
      EXPECT_GE(w.total_wall, 0);
    }
    EXPECT_GE(converted_blocks, input.size() / 256) << threads << " workers";
    EXPECT_EQ(converted_blocks, written_blocks) << threads << " workers";
  }
}

// All the memory of a run is had at its start; when it cannot be, nothing is read or
// written and the run fails as a read would. (AddressSanitizer and ThreadSanitizer
// stop the program on such a request instead of failing it.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(ConvertStream, NoMemoryFailsBeforeReadingAnything) {
  for (const rovlog::convert_options& options :
       {rovlog::convert_options{.read_block = SIZE_MAX / 2}, {.write_block = SIZE_MAX / 2}}) {
    memory_io::source src{"1,1\n"};
    memory_io::sink sink;
    auto r =
        conversion_check::convert(memory_io::as_source(src), memory_io::as_sink(sink), options);
    EXPECT_EQ(r.status, convert_status::no_memory);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(src.reads, 0u);
    EXPECT_EQ(sink.data, "");
  }
}
#endif

} // namespace
