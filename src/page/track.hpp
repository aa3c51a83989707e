#pragma once
// The track of a conversion, for the browser page's plot and summary, taken from the
// values each record is written from as the conversion hands them out (a block
// watch that asks for them): each record's latitude and longitude as the log shows
// them, the lines that gave no whole fix as ranges of consecutive lines at one
// position, their text as the log writes it, and the fix numbers of the first and
// last lines that read as a fix.
//
// For drawing, about every stride-th record is kept (every other kept point is
// dropped, and the stride doubled, whenever the points fill their room), and the
// last record on the globe is added at the end.

#include "convert.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rovlog {

struct position {
  double lat;
  double lon;
};

// Points kept for drawing at most, and ranges of lines without a whole fix listed at
// most.
constexpr std::size_t max_drawn_points = std::size_t{1} << 18;
constexpr std::size_t max_listed_ranges = 1000;

// A record's latitude or longitude: as its field shows it, in decimal degrees, and
// the value it was written from, which gives the field's text.
struct shown_value {
  double shown = NAN;
  double value = NAN;
};
struct shown_position {
  shown_value lat, lon;
};

// Consecutive lines that gave no whole fix and whose records show the same fields 4
// and 5: the numbers of the first and the last line (from 1), the position they show
// and those fields' text.
struct partial_range {
  std::uint64_t first_line;
  std::uint64_t last_line;
  position at;
  std::string lat_text, lon_text;
};

struct track {
  std::vector<position> drawn; // about every stride-th record on the globe
  std::uint64_t stride = 1;
  std::uint64_t records = 0;
  std::optional<shown_position> first, last;      // the first and last records on the globe
  shown_value lat_min, lat_max, lon_min, lon_max; // of the records on the globe
  std::uint64_t unplotted = 0;                    // records without a position on the globe
  std::uint64_t partial = 0;                      // lines that gave no whole fix
  std::uint64_t partial_listed = 0;               // of them, those in `ranges`
  std::vector<partial_range> ranges;              // the first max_listed_ranges ranges
  std::optional<std::int64_t> first_fix, last_fix;
};

// A track with room for its points and listed ranges. Throws std::bad_alloc when the
// memory cannot be had.
track make_track();

// The block watch that follows the records; its context is the track. Give it with
// block_watch::values set.
void block_written(void* ctx, const written_block& block);

// After the last record: the last record on the globe drawn, if it was not.
void finish_track(track& t);

// A finite latitude within 90 degrees and a longitude within 360.
bool on_the_globe(const position& p);

// The text of field 4 or 5 of the record written from these degrees.
std::string latitude_text(double degrees);
std::string longitude_text(double degrees);

} // namespace rovlog
