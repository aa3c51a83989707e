#pragma once
// The track of a conversion, read back from its records as they go out, for the
// browser page's plot and summary: each record's latitude and longitude as the log
// writes them, the lines that gave no whole fix paired with their records, and the
// fix numbers of the first and last lines that read as a fix.
//
// The records of a block are all out before the conversion tells of the block
// (block_watch), with the numbers of its lines that gave no whole fix, so the
// positions of the block's records are kept until then to pair those lines with
// them. For drawing, about every stride-th record is kept (every other kept point
// is dropped, and the stride doubled, whenever the points fill their room), and the
// last record on the globe is added at the end.

#include "convert.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rovlog {

struct position {
  double lat;
  double lon;
};

// Points kept for drawing at most, and lines without a whole fix listed at most.
constexpr std::size_t max_drawn_points = std::size_t{1} << 18;
constexpr std::size_t max_listed_lines = 1000;

// A line that gave no whole fix: its number (from 1) and its record's position.
struct partial_line {
  std::uint64_t line;
  position at;
};

struct track {
  std::string cut;             // a record cut between two writes
  std::vector<position> block; // the records of the block going out
  std::vector<position> drawn; // about every stride-th record on the globe
  std::uint64_t stride = 1;
  std::uint64_t records = 0;           // records read back
  std::optional<position> first, last; // the first and last records on the globe
  double lat_min = HUGE_VAL, lat_max = -HUGE_VAL, lon_min = HUGE_VAL, lon_max = -HUGE_VAL;
  std::uint64_t unplotted = 0;       // records without a position on the globe
  std::vector<partial_line> partial; // the first max_listed_lines lines without a whole fix
  std::optional<std::int64_t> first_fix, last_fix;
};

// A track with room for the records of a block of block_size bytes, and for its
// points and listed lines. Throws std::bad_alloc when the memory cannot be had.
track make_track(std::size_t block_size);

// A position field as the log writes it: a hemisphere letter, whole degrees (after
// spaces), the separator and minutes with decimals, in decimal degrees, north and
// east positive. NaN where it holds other text (an infinite or NaN value, or
// degrees of more than 15 digits, which no place on the globe has).
double read_position_field(std::string_view field, char positive);

// Latitude and longitude, fields 4 and 5 of a record.
position read_position(std::string_view record);

// A finite latitude within 90 degrees and a longitude within 360.
bool on_the_globe(const position& p);

// Reads the records back from what goes out, whole or cut anywhere.
void read_back_records(track& t, std::string_view out);

// The block watch that pairs the lines without a whole fix with their records and
// finds the fix numbers; its context is the track.
void block_written(void* ctx, const written_block& block);

// After the last record: the last record on the globe drawn, if it was not.
void finish_track(track& t);

} // namespace rovlog
