// An arbitrary line through the scanner, in the converter's buffer and streamed in
// pieces, and through the fast scan of common lines where the processor has it,
// compared with a slow reference scan on top of strtod; and the short line that
// stands in for a long line scanned back.

#include "block_reader.hpp"
#include "fast_line.hpp"
#include "fix_record.hpp"
#include "fuzz_check.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using reference::same_bits;

constexpr const char* target = "fuzz_scan";

std::string hex_record(const rovlog::fix_record& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%a %a %a %a", r.lat, r.lon, r.eastings, r.northings);
  return buf;
}

bool same_shown(const rovlog::fix_record& a, const rovlog::fix_record& b) {
  return same_bits(a.lat, b.lat) && same_bits(a.lon, b.lon) && same_bits(a.eastings, b.eastings) &&
         same_bits(a.northings, b.northings);
}

// The line in pieces of the given size, as a line longer than a block arrives.
struct pieces {
  std::string_view text;
  std::size_t size;
  std::size_t next = 0;
};

int append(void* ctx, const char* data, std::size_t size) {
  static_cast<std::string*>(ctx)->append(data, size);
  return 0;
}

bool next_piece(void* ctx, const char*& pos, const char*& end) {
  auto& s = *static_cast<pieces*>(ctx);
  if (s.next == s.text.size()) return false;
  pos = s.text.data() + s.next;
  s.next = std::min(s.text.size(), s.next + s.size);
  end = s.text.data() + s.next;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t piece = 1 + size % 16;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const rovlog::fix_record before{99, 11, 22, 33, 44, 55};

  // The first line, as the reference scans it.
  const std::size_t nl = line.find('\n');
  const std::string_view first =
      nl == std::string::npos ? line : std::string_view(line).substr(0, nl + 1);
  rovlog::fix_record theirs = before;
  const int want_fields =
      std::min(reference::parse_fix_record(first, theirs), rovlog::max_scanned_fields);

  // In the converter's buffer a line is followed by the next one, or by NULs after
  // the last line; the scan must not look past its end either way, and it finds
  // where the next line starts.
  const std::string buffer = line + std::string(rovlog::line_block::padding, '\0');
  rovlog::fix_record in_buffer = before;
  const rovlog::scanned_line scanned =
      rovlog::parse_fix_record_in_buffer(buffer.data(), buffer.data() + line.size(), in_buffer);
  // What every report shows: the line, and what the reference made of it.
  const auto report = [&](const std::string& what, const rovlog::fix_record& got, int fields) {
    return what + " of the line " + fuzz_check::shown(first) + "\n  got  " +
           std::to_string(fields) + " fields, " + hex_record(got) + "\n  want " +
           std::to_string(want_fields) + " fields, " + hex_record(theirs) + " (strtod's)";
  };
  fuzz_check::require(same_shown(in_buffer, theirs) && scanned.fields == want_fields, target,
                      [&] { return report("the scan in the buffer", in_buffer, scanned.fields); });
  fuzz_check::require(scanned.next == buffer.data() + first.size(), target, [&] {
    return "the scan in the buffer puts the next line at byte " +
           std::to_string(scanned.next - buffer.data()) + ", not " + std::to_string(first.size()) +
           ", after the line " + fuzz_check::shown(first);
  });

  // The fast path either leaves the line, the record and the output alone or agrees,
  // record included: with the lines after the first as the rest of the block, or
  // line feeds for its reach.
  if (rovlog::fast_line_supported()) {
    const std::string window = line + std::string(rovlog::fast_line_reach, '\n') +
                               std::string(rovlog::line_block::padding, '\0');
    for (const std::size_t end : {line.size(), line.size() + rovlog::fast_line_reach}) {
      rovlog::fix_record fast = before;
      std::string written;
      rovlog::out_buffer out =
          rovlog::make_out_buffer({&written, append}, rovlog::max_rov_log_record_size);
      std::uint64_t lines = 0;
      const char* const next =
          rovlog::convert_fast_lines(window.data(), window.data() + end, fast, out, lines);
      rovlog::flush(out);
      if (next == window.data()) {
        fuzz_check::require(reference::same_reals(fast, before) && written.empty(), target, [&] {
          return report("the fast path left the line but changed the record or wrote", fast, 0);
        });
        continue;
      }
      fuzz_check::require(
          want_fields == rovlog::max_scanned_fields && same_shown(fast, theirs), target,
          [&] { return report("the fast scan", fast, rovlog::max_scanned_fields); });
      const std::size_t feed = window.find('\n');
      const std::size_t want_next = feed < end ? feed + 1 : end;
      fuzz_check::require(next == window.data() + want_next, target, [&] {
        return "the fast path puts the next line at byte " + std::to_string(next - window.data()) +
               ", not " + std::to_string(want_next) + ", after the line " +
               fuzz_check::shown(first);
      });
      fuzz_check::require_same(written, reference::rov_log_record(theirs), target, [&] {
        return "the fast path's record of the line " + fuzz_check::shown(first) +
               " is not snprintf's";
      });
    }
  }

  // Streamed in pieces, as a line longer than a block; never past the line feed.
  pieces in{line, piece};
  rovlog::line_stream stream{line.data(), line.data(), &in, next_piece};
  rovlog::fix_record streamed = before;
  const int streamed_fields = rovlog::parse_fix_record_streaming(stream, streamed);
  fuzz_check::require(streamed_fields == want_fields && same_shown(streamed, theirs), target, [&] {
    return report("the streamed scan, in pieces of " + std::to_string(piece) + " bytes,", streamed,
                  streamed_fields);
  });
  fuzz_check::require(
      static_cast<std::size_t>(stream.pos - line.data()) <= first.size(), target, [&] {
        return "the streamed scan read to byte " + std::to_string(stream.pos - line.data()) +
               ", past the line " + fuzz_check::shown(first);
      });

  // The short line that stands in for a long one scans the same.
  char short_line[rovlog::max_short_line_size + rovlog::line_block::padding] = {};
  char* const short_end =
      rovlog::write_short_line(short_line, streamed, want_fields,
                               rovlog::scanned_fix_number(line.data(), line.data() + line.size()));
  rovlog::fix_record again = before;
  const int again_fields = rovlog::parse_fix_record_in_buffer(short_line, short_end, again).fields;
  fuzz_check::require(again_fields == want_fields && same_shown(again, theirs), target, [&] {
    return report("the short line " + fuzz_check::shown(std::string_view(short_line, short_end)) +
                      " that stands in for the line",
                  again, again_fields);
  });
  return 0;
}
