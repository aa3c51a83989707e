// The track read back from the records: positions as the log writes them, records
// cut anywhere between writes, the lines without a whole fix paired with their own
// records through the block watch, and the points kept for drawing.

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
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string record_at(double lat, double lon) {
  rovlog::fix_record rec;
  rec.lat = lat;
  rec.lon = lon;
  char buf[rovlog::max_rov_log_record_size];
  return {buf, rovlog::format_rov_log_record(buf, rec)};
}

// The same values, NaN the same as NaN.
bool same_position(const rovlog::position& a, const rovlog::position& b) {
  const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  return same(a.lat, b.lat) && same(a.lon, b.lon);
}

// Each value as the record writes it and as it is read back: the minutes' four
// decimals (of a float) are the log's, so read back within a millionth of a degree.
TEST(Track, ReadsPositionsAsTheLogWritesThem) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct test_case {
    double lat, lon;
    bool on_the_globe;
  };
  const test_case cases[] = {
      {57.1489664, 1.9023785, true},
      {-33.86, 151.2093, true},
      {0, 0, true},
      {-0.5, -0.00001, true},
      {89.99999999, 359.99999999, true}, // minutes round to "60.0000"
      {-90, -360, true},
      {123.4, 5, false}, // swapped, or a typo
      {45, 360.5, false},
      {inf, 5, false},
      {5, -inf, false},
      {nan, 5, false},
      {1e300, 5, false},
      {4.5e15, 5, false}, // 16 digits of degrees
  };
  for (const test_case& c : cases) {
    const std::string record = record_at(c.lat, c.lon);
    const rovlog::position got = rovlog::read_position(record);
    EXPECT_EQ(rovlog::on_the_globe(got), c.on_the_globe) << record;
    if (!c.on_the_globe) continue;
    EXPECT_NEAR(got.lat, c.lat, 1e-6) << record;
    EXPECT_NEAR(got.lon, c.lon, 1e-6) << record;
  }
  // Zero is written with the negative letter, and read back so.
  EXPECT_TRUE(std::signbit(rovlog::read_position(record_at(0, 0)).lat));
}

// The positions of a log handed out in two writes, cut at every byte, are those of
// the log handed out whole.
TEST(Track, ReadsRecordsCutAnywhere) {
  const std::string log =
      record_at(10.5, -20.25) + record_at(-1, 2) + record_at(1e300, 3) + record_at(89.5, 179.75);
  rovlog::track whole = rovlog::make_track(1 << 10);
  rovlog::read_back_records(whole, log);
  ASSERT_EQ(whole.records, 4u);
  EXPECT_EQ(whole.unplotted, 1u);
  for (std::size_t at = 0; at <= log.size(); ++at) {
    rovlog::track t = rovlog::make_track(1 << 10);
    rovlog::read_back_records(t, std::string_view(log).substr(0, at));
    rovlog::read_back_records(t, std::string_view(log).substr(at));
    ASSERT_EQ(t.records, whole.records) << "cut at " << at;
    for (std::size_t i = 0; i < t.block.size(); ++i) {
      EXPECT_TRUE(same_position(t.block[i], whole.block[i])) << "record " << i << ", cut at " << at;
    }
  }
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

struct track_sink {
  rovlog::track* track;
  memory_io::sink* out;
};

int write_and_read_back(void* ctx, const char* data, std::size_t size) {
  auto& s = *static_cast<track_sink*>(ctx);
  rovlog::read_back_records(*s.track, {data, size});
  return memory_io::write(s.out, data, size);
}

// Converted as the page converts, in small blocks, by one worker or several: each
// line without a whole fix is listed with its own record's position, and the fix
// numbers are those of the first and last lines that read as a fix.
TEST(Track, PairsLinesWithoutAWholeFixWithTheirRecords) {
  std::mt19937 random(20261214);
  const char* const lines[] = {"7,45.5,-73.25,512.25,734.5,3.2\n",
                               "8,46.5,-74.25,1,2,3\n",
                               "9,1.75\n",
                               "junk\n",
                               "\n",
                               "11,-5,6,7,8\n"};
  for (int round = 0; round < 8; ++round) {
    std::string input = "fix,lat,lon\n";
    for (int i = 0; i < 400; ++i)
      input += lines[random() % 8 < 5 ? random() % 2 : 2 + random() % 4];
    input += "12,3,4,5,6,7\ntrailing words\n";
    const std::string want_log = reference::convert(input);
    for (unsigned threads : {1u, 3u}) {
      rovlog::track t = rovlog::make_track(64);
      memory_io::sink out;
      track_sink sink{&t, &out};
      rovlog::convert_options options{.read_block = 64, .write_block = 300, .threads = threads};
      options.watch = {&t, rovlog::block_written, 64};
      memory_io::source src{input, {1 + random() % 100}};
      const rovlog::convert_result r =
          rovlog::convert_stream(memory_io::as_source(src), {&sink, write_and_read_back}, options);
      ASSERT_EQ(r.status, rovlog::convert_status::ok);
      ASSERT_EQ(t.partial.size(),
                std::min<std::uint64_t>(r.counts.partial, rovlog::max_listed_lines));
      for (const rovlog::partial_line& p : t.partial) {
        // The line's record in the reference log, read back.
        std::size_t at = 0;
        for (std::uint64_t line = 1; line < p.line; ++line) at = want_log.find('\n', at) + 1;
        const rovlog::position want = rovlog::read_position(
            std::string_view(want_log).substr(at, want_log.find('\n', at) - at));
        EXPECT_TRUE(same_position(p.at, want))
            << "line " << p.line << ", round " << round << ", " << threads << " workers";
      }
      EXPECT_EQ(t.first_fix, reference_fix_number(input, false)) << "round " << round;
      EXPECT_EQ(t.last_fix, reference_fix_number(input, true)) << "round " << round;
    }
  }
}

// A track longer than the room for its points is drawn from about every second,
// fourth, ... record, in order, from its first record to its last.
TEST(Track, KeepsBoundedPointsForDrawingFirstAndLastIncluded) {
  rovlog::track t = rovlog::make_track(1 << 10);
  const std::size_t records = 2 * rovlog::max_drawn_points + 12345;
  const auto lat_of = [](std::size_t i) { return static_cast<double>(i) * 1e-4; };
  std::string chunk;
  for (std::size_t i = 0; i < records; ++i) {
    chunk += record_at(lat_of(i), 1.5);
    if (chunk.size() > (1u << 20) || i + 1 == records) {
      rovlog::read_back_records(t, chunk);
      chunk.clear();
      t.block.clear(); // as the block watch does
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
}

} // namespace
