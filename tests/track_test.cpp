// The track followed through the block watch, against the reference converter's
// log: the lines without a whole fix as ranges at one position, with the text of
// their records' fields; the first and last fix numbers; the extremes, start and
// end; and the points kept for drawing.

#include "convert.hpp"
#include "memory_io.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"
#include "track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t to = text.find(at, from);
    parts.push_back(text.substr(from, to - from));
    if (to == std::string_view::npos) return parts;
    from = to + 1;
  }
}

// The ranges the page lists, from the reference log: consecutive lines without a
// whole fix whose records' fields 4 and 5 are the same text.
std::vector<rovlog::partial_range> reference_ranges(std::string_view input) {
  const std::string log = reference::convert(input);
  const std::vector<std::string_view> records = split(log, '\n');
  std::vector<rovlog::partial_range> ranges;
  rovlog::fix_record rec;
  std::uint64_t line = 0;
  while (!input.empty()) {
    const std::size_t length = std::min(input.find('\n'), input.size() - 1) + 1;
    const int fields = reference::parse_fix_record(input.substr(0, length), rec);
    input.remove_prefix(length);
    const std::vector<std::string_view> f = split(records[static_cast<std::size_t>(line++)], ',');
    if (fields >= rovlog::max_scanned_fields) continue;
    if (!ranges.empty() && ranges.back().last_line + 1 == line && ranges.back().lat_text == f[3] &&
        ranges.back().lon_text == f[4]) {
      ranges.back().last_line = line;
    } else if (ranges.size() < rovlog::max_listed_ranges) {
      ranges.push_back({line, line, {}, std::string(f[3]), std::string(f[4])});
    }
  }
  return ranges;
}

// The fix number of the first or last line of input that reads as a fix.
std::optional<std::int64_t> reference_fix_number(std::string_view input, bool last) {
  std::optional<std::int64_t> found;
  rovlog::fix_record rec;
  while (!input.empty()) {
    const std::size_t length = std::min(input.find('\n'), input.size() - 1) + 1;
    const std::string line(input.substr(0, length));
    if (reference::parse_fix_record(line, rec) >= 3) {
      found = std::strtoll(line.c_str(), nullptr, 10);
      if (!last) return found;
    }
    input.remove_prefix(length);
  }
  return found;
}

rovlog::track follow(const std::string& input, std::size_t block, unsigned threads,
                     std::size_t read_size) {
  rovlog::track t = rovlog::make_track();
  memory_io::sink out;
  rovlog::convert_options options{
      .read_block = block, .write_block = 5 * block, .threads = threads};
  options.watch = {&t, rovlog::block_written, true};
  memory_io::source src{input, {read_size}};
  const rovlog::convert_result r =
      rovlog::convert_stream(memory_io::as_source(src), memory_io::as_sink(out), options);
  EXPECT_EQ(r.status, rovlog::convert_status::ok);
  EXPECT_EQ(t.records, r.counts.lines);
  EXPECT_EQ(t.partial, r.counts.partial);
  rovlog::finish_track(t);
  return t;
}

// Converted as the page converts, in small blocks, by one worker or several: the
// lines without a whole fix are listed as ranges of consecutive lines at one
// position, with their records' text, and the fix numbers are those of the first
// and last lines that read as a fix.
TEST(Track, ListsLinesWithoutAWholeFixAsRangesAtOnePosition) {
  std::mt19937 random(20261214);
  const char* const lines[] = {"7,45.5,-73.25,512.25,734.5,3.2\n",
                               "8,45.9999999,-74.25,1,2,3\n", // N45 60.0000
                               "-9,1.75\n",
                               "junk\n",
                               "\n",
                               "  +11,-5,6,7,8\n",
                               "99999999999999999999,1,2\n"};
  for (int round = 0; round < 8; ++round) {
    std::string input = "fix,lat,lon\n";
    for (int i = 0; i < 400; ++i)
      input += lines[random() % 8 < 5 ? random() % 2 : 2 + random() % 5];
    input += std::string(random() % 50, '\n') + "12,3,4,5,6,7\ntrailing words";
    const std::vector<rovlog::partial_range> want = reference_ranges(input);
    for (unsigned threads : {1u, 3u}) {
      const rovlog::track t = follow(input, 64, threads, 1 + random() % 100);
      ASSERT_EQ(t.ranges.size(), want.size()) << "round " << round << ", " << threads << " workers";
      for (std::size_t i = 0; i < want.size(); ++i) {
        const auto where = [&] {
          return "range " + std::to_string(i) + ", round " + std::to_string(round) + ", " +
                 std::to_string(threads) + " workers";
        };
        EXPECT_EQ(t.ranges[i].first_line, want[i].first_line) << where();
        EXPECT_EQ(t.ranges[i].last_line, want[i].last_line) << where();
        EXPECT_EQ(t.ranges[i].lat_text, want[i].lat_text) << where();
        EXPECT_EQ(t.ranges[i].lon_text, want[i].lon_text) << where();
      }
      EXPECT_EQ(t.first_fix, reference_fix_number(input, false)) << "round " << round;
      EXPECT_EQ(t.last_fix, reference_fix_number(input, true)) << "round " << round;
    }
  }
}

// A fix on a line longer than a block, which the block holds as its short line, is
// named by its own fix number.
TEST(Track, NamesTheFixNumbersOfLinesLongerThanABlock) {
  const std::string tail = "," + std::string(300, ' ') + "notes\n";
  const rovlog::track t = follow("41,1,2,3,4" + tail + "42,5,6,7,8\n-43,1,2" + tail, 64, 1, 4096);
  EXPECT_EQ(t.first_fix, 41);
  EXPECT_EQ(t.last_fix, -43);
}

// 1,500 lines at one position are one range; past the room for ranges the lines are
// counted but not listed.
TEST(Track, ListsBoundedRanges) {
  std::string input = "1,2,3,4,5\n" + std::string(1500, '\n');
  for (std::size_t i = 0; i < 2 * rovlog::max_listed_ranges; ++i)
    input += std::to_string(i) + "," + std::to_string(i % 80) + ",1\n";
  const rovlog::track t = follow(input, 1 << 10, 1, 4096);
  ASSERT_EQ(t.ranges.size(), rovlog::max_listed_ranges);
  EXPECT_EQ(t.ranges[0].first_line, 2u);
  EXPECT_EQ(t.ranges[0].last_line, 1501u);
  EXPECT_EQ(t.ranges[0].lat_text, "N 2 0.0000");
  EXPECT_EQ(t.partial, 1500 + 2 * rovlog::max_listed_ranges);
  EXPECT_EQ(t.partial_listed, 1500 + rovlog::max_listed_ranges - 1);
}

// The extremes, start and end of the records on the globe, with the values they
// were written from; a record off the globe is counted, not drawn.
TEST(Track, KeepsExtremesStartAndEndOnTheGlobe) {
  const rovlog::track t =
      follow("1,1e300,5\n2,-33.86,151.2\n3,57.1489664,-1.9\n4,0,0\n5,123.4,5\n6,inf,1\n", 64, 1, 7);
  EXPECT_EQ(t.unplotted, 3u);
  EXPECT_EQ(t.lat_min.value, -33.86);
  EXPECT_EQ(t.lat_max.value, 57.1489664);
  EXPECT_EQ(t.lon_min.value, -1.9);
  EXPECT_EQ(t.lon_max.value, 151.2);
  ASSERT_TRUE(t.first && t.last);
  EXPECT_EQ(t.first->lat.value, -33.86);
  EXPECT_EQ(t.last->lat.value, 0);
  EXPECT_TRUE(std::signbit(t.last->lat.shown)); // S 0 0.0000
  EXPECT_EQ(rovlog::latitude_text(t.lat_max.value), "N57 8.9380");
}

// A track longer than the room for its points is drawn from about every second,
// fourth, ... record, in order, from its first record to its last.
TEST(Track, KeepsBoundedPointsForDrawingFirstAndLastIncluded) {
  rovlog::track t = rovlog::make_track();
  const std::size_t records = 2 * rovlog::max_drawn_points + 12345;
  const auto lat_of = [](std::size_t i) { return static_cast<double>(i) * 1e-4; };
  static const char text[] = "1\n";
  std::vector<rovlog::line_values> values;
  for (std::size_t i = 0; i < records; ++i) {
    values.push_back({lat_of(i), 1.5, rovlog::shown_degrees(lat_of(i)), rovlog::shown_degrees(1.5),
                      0, rovlog::max_scanned_fields});
    if (values.size() == 1000 || i + 1 == records) {
      rovlog::block_written(&t, {t.records + 1, values.size(), values.data(), {text, text + 2}});
      values.clear();
    }
  }
  rovlog::finish_track(t);
  ASSERT_EQ(t.records, records);
  EXPECT_LE(t.drawn.size(), rovlog::max_drawn_points + 1);
  EXPECT_GT(t.drawn.size(), rovlog::max_drawn_points / 2);
  EXPECT_NEAR(t.drawn.front().lat, lat_of(0), 1e-6);
  EXPECT_NEAR(t.drawn.back().lat, lat_of(records - 1), 1e-6);
  EXPECT_TRUE(std::is_sorted(t.drawn.begin(), t.drawn.end(),
                             [](const auto& a, const auto& b) { return a.lat < b.lat; }));
  // Evenly spread: one stride between neighbours, but for the last record added.
  const double step = t.drawn[1].lat - t.drawn[0].lat;
  EXPECT_NEAR(step, static_cast<double>(t.stride) * 1e-4, 1e-9);
  for (std::size_t i = 1; i + 1 < t.drawn.size(); ++i)
    ASSERT_NEAR(t.drawn[i].lat - t.drawn[i - 1].lat, step, 1e-9) << "point " << i;
}

} // namespace
