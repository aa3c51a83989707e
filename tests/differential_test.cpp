// Seeded random differential tests: the scanner, in the buffer and streamed, and the
// fast scan of common lines, against strtod, the record against snprintf of the
// record format; whole conversions of UTF-16 text against the plain conversion of
// its UTF-8. Set ROVLOG_LONG_TESTS=N to run N million lines.

#include "block_reader.hpp"
#include "conversion_check.hpp"
#include "fast_line.hpp"
#include "fix_record.hpp"
#include "memory_io.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"
#include "text_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

using rovlog::fix_record;

long line_count() {
  const char* env = std::getenv("ROVLOG_LONG_TESTS");
  const long millions = env ? std::atol(env) : 1;
  return (millions > 0 ? millions : 1) * 1000000L;
}

struct line_maker {
  std::mt19937_64 rng;

  std::uint64_t below(std::uint64_t n) { return rng() % n; }
  // The same for sizes and positions, whose type is narrower on 32-bit targets.
  std::size_t below_size(std::size_t n) { return static_cast<std::size_t>(rng() % n); }
  bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    return s;
  }

  // A decimal near a tie of the record's rounding, written with 17 significant
  // digits so that it lands within an ulp or two of the tie.
  std::string near_tie(int decimals, double whole) {
    const double step = std::pow(10.0, -decimals);
    double v =
        whole + (static_cast<double>(below(static_cast<std::uint64_t>(1 / step))) + 0.5) * step;
    for (auto k = below(5); k > 0; --k) v = std::nextafter(v, chance(50) ? HUGE_VAL : -HUGE_VAL);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", chance(50) ? v : -v);
    return buf;
  }

  // A position whose minutes land near a tie of their four decimals.
  std::string position_near_minute_tie() {
    const double deg = static_cast<double>(below(180));
    const double minutes = static_cast<double>(below(600000)) / 10000.0 + 0.00005;
    double v = deg + minutes / 60.0;
    for (auto k = below(3); k > 0; --k) v = std::nextafter(v, chance(50) ? HUGE_VAL : -HUGE_VAL);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(5 + below(6)), chance(50) ? v : -v);
    return buf;
  }

  std::string real() {
    switch (below(8)) {
    case 0:
      return near_tie(2, static_cast<double>(below(1000000)));
    case 1:
      return position_near_minute_tie();
    case 2: { // plain survey-style decimals
      std::string s = chance(30) ? "-" : "";
      s += digits(1 + static_cast<int>(below(7)));
      if (chance(90)) s += "." + digits(static_cast<int>(below(10)));
      return s;
    }
    case 3: { // any double, exactly
      double v;
      do {
        const std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
      } while (!std::isfinite(v));
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(below(20)), v);
      return buf;
    }
    default: { // assorted syntax: signs, bare points, exponents, long digit runs
      std::string s;
      if (chance(30)) s += "+-"[below(2)];
      if (chance(80)) s += digits(static_cast<int>(below(chance(10) ? 40 : 8)));
      if (chance(60)) s += "." + digits(static_cast<int>(below(chance(10) ? 40 : 8)));
      if (chance(30)) {
        s += "eE"[below(2)];
        if (chance(40)) s += "+-"[below(2)];
        s += digits(static_cast<int>(below(4)));
      }
      return s;
    }
    }
  }

  // A line of the shape the fast scan takes, or nearly: plain decimals of up to 16
  // digits, binary halves, values near a tie of the hundredths, 14 integral digits.
  std::string plain_real() {
    std::string s = chance(30) ? "-" : "";
    switch (below(4)) {
    case 0: { // a binary half or eighth, exact in a double
      s += std::to_string(below(10000000)) + "." + std::to_string(below(8) * 125);
      return s;
    }
    case 1: { // near a tie of the hundredths, at most 15 significant digits
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g",
                    std::fabs(std::stod(near_tie(2, static_cast<double>(below(100000))))));
      return s + buf;
    }
    default: {
      const int count = 1 + static_cast<int>(below(chance(10) ? 16 : 15));
      const int point = static_cast<int>(below(static_cast<std::uint64_t>(count) + 3));
      const std::string d = digits(count);
      if (point > count) return s + d;
      return s + d.substr(0, static_cast<std::size_t>(point)) + "." +
             d.substr(static_cast<std::size_t>(point));
    }
    }
  }

  std::string plain_line() {
    std::string s = chance(5) ? "-" : "";
    s += std::to_string(below(chance(5) ? 100000000000 : 100000));
    // Positions mostly below 1000 degrees, often near a tie of their minutes.
    for (int i = 0; i < 2; ++i) s += "," + (chance(70) ? position_near_minute_tie() : plain_real());
    for (int i = 0; i < 3; ++i) s += "," + plain_real();
    if (chance(10)) s += std::string(below_size(80), 'x');
    s += chance(10) ? "\r\n" : "\n";
    return s;
  }

  std::string line() {
    std::string s;
    if (chance(5)) s += " \t"[below(2)];
    s += chance(3) ? digits(12) : std::to_string(below(100000));
    for (int i = 0; i < 5; ++i) {
      s += ',';
      if (chance(5)) s += " \t\r"[below(3)];
      s += real();
    }
    if (chance(10)) s += ",extra";
    s += chance(10) ? "\r\n" : "\n";
    // Damage some lines: a character dropped, replaced or inserted.
    static const char noise[] = " ,.-+eExXinfa0123456789\t\r";
    for (int k = chance(25) ? 1 + static_cast<int>(below(3)) : 0; k > 0; --k) {
      const std::size_t at = below_size(s.size());
      switch (below(3)) {
      case 0:
        s.erase(at, 1);
        break;
      case 1:
        s[at] = noise[below(sizeof noise - 1)];
        break;
      default:
        s.insert(at, 1, noise[below(sizeof noise - 1)]);
      }
    }
    return s;
  }
};

std::string hex_record(const fix_record& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%a %a %a %a", r.lat, r.lon, r.eastings, r.northings);
  return buf;
}

bool same_shown(const fix_record& a, const fix_record& b) {
  using reference::same_bits;
  return same_bits(a.lat, b.lat) && same_bits(a.lon, b.lon) && same_bits(a.eastings, b.eastings) &&
         same_bits(a.northings, b.northings);
}

// The line in pieces of random sizes, as a line longer than a block arrives.
struct random_pieces {
  const std::string& text;
  std::mt19937_64& rng;
  std::size_t next = 0;
};

bool next_piece(void* ctx, const char*& pos, const char*& end) {
  auto& s = *static_cast<random_pieces*>(ctx);
  if (s.next == s.text.size()) return false;
  pos = s.text.data() + s.next;
  s.next = std::min(s.text.size(), s.next + 1 + static_cast<std::size_t>(s.rng() % 12));
  end = s.text.data() + s.next;
  return true;
}

int append(void* ctx, const char* data, std::size_t size) {
  static_cast<std::string*>(ctx)->append(data, size);
  return 0;
}

// The fast path on a line in the converter's buffer, with lines for its reach after
// it: either it leaves the line, the record and the output alone, or it scans the
// five fields, writes their record and finds the next line as the reference does.
// Counts the lines it takes.
bool fast_path_agrees(long i, const std::string& line, const std::string& next,
                      const fix_record& before_line, const fix_record& theirs, int want_fields,
                      long& taken) {
  if (!rovlog::fast_line_supported()) return true;
  const bool last = line.back() != '\n';
  const std::string buffer = line +
                             (last ? "" : next + std::string(rovlog::fast_line_reach, '\n')) +
                             std::string(rovlog::line_block::padding, '\0');
  const char* const end = buffer.data() + buffer.size() - rovlog::line_block::padding;
  fix_record fast = before_line;
  std::string written;
  // Room for one record: the fast path stops after the line.
  rovlog::out_buffer out =
      rovlog::make_out_buffer({&written, append}, rovlog::max_rov_log_record_size);
  std::uint64_t lines_taken = 0;
  const char* const fast_next =
      rovlog::convert_fast_lines(buffer.data(), end, fast, out, lines_taken);
  rovlog::flush(out);
  if (fast_next == buffer.data()) {
    if (reference::same_reals(fast, before_line) && written.empty()) return true;
    ADD_FAILURE() << "fast path left line " << i << " but changed the record or wrote";
    return false;
  }
  ++taken;
  if (want_fields != rovlog::max_scanned_fields || !same_shown(fast, theirs) ||
      fast_next != buffer.data() + line.size()) {
    ADD_FAILURE() << "fast scan of line " << i << ": \"" << line << "\"\n got " << hex_record(fast)
                  << ", next line at " << fast_next - buffer.data() << "\nwant " << want_fields
                  << " " << hex_record(theirs);
    return false;
  }
  char general[rovlog::max_rov_log_record_size];
  if (const testing::AssertionResult agree = conversion_check::fast_general_and_c_library_agree(
          written, std::string(general, rovlog::format_rov_log_record(general, theirs)),
          reference::rov_log_record(theirs));
      !agree) {
    ADD_FAILURE() << "record of line " << i << ": \"" << line << "\": " << agree.message();
    return false;
  }
  return true;
}

TEST(Differential, RandomLinesAgainstTheCLibrary) {
  line_maker maker{std::mt19937_64{20261212}};
  std::mt19937_64 piece_sizes{1};
  fix_record mine, theirs;
  const long n = line_count();
  int failures = 0;
  long fast_taken = 0;
  for (long i = 0; i < n && failures < 10; ++i) {
    const std::string line = maker.line();
    const fix_record before_line = mine;
    const int want_fields =
        std::min(reference::parse_fix_record(line, theirs), rovlog::max_scanned_fields);

    // In place in the converter's buffer, where the next line follows the line and
    // must be found.
    const std::string next = maker.line();
    const bool last = line.back() != '\n';
    const std::string buffer =
        line + (last ? "" : next) + std::string(rovlog::line_block::padding, '\0');
    const char* const end = buffer.data() + buffer.size() - rovlog::line_block::padding;
    const rovlog::scanned_line scanned =
        rovlog::parse_fix_record_in_buffer(buffer.data(), end, mine);
    if (!same_shown(mine, theirs) || scanned.fields != want_fields ||
        scanned.next != buffer.data() + line.size()) {
      ADD_FAILURE() << "scan of line " << i << ": \"" << line << "\"\n got " << scanned.fields
                    << " " << hex_record(mine) << ", next line at " << scanned.next - buffer.data()
                    << "\nwant " << want_fields << " " << hex_record(theirs);
      ++failures;
      mine = theirs;
      continue;
    }

    if (!fast_path_agrees(i, line, next, before_line, theirs, want_fields, fast_taken)) {
      ++failures;
      continue;
    }

    // Streamed in pieces, as a line longer than a block is scanned.
    fix_record streamed = before_line;
    random_pieces pieces{line, piece_sizes};
    rovlog::line_stream stream{line.data(), line.data(), &pieces, next_piece};
    const int streamed_fields = rovlog::parse_fix_record_streaming(stream, streamed);
    if (!same_shown(streamed, theirs) || streamed_fields != want_fields) {
      ADD_FAILURE() << "streamed scan of line " << i << ": \"" << line << "\"\n got "
                    << streamed_fields << " " << hex_record(streamed) << "\nwant " << want_fields
                    << " " << hex_record(theirs);
      ++failures;
    }

    char buf[rovlog::max_rov_log_record_size];
    const std::string got(buf, rovlog::format_rov_log_record(buf, mine));
    const std::string want = reference::rov_log_record(theirs);
    if (got != want) {
      ADD_FAILURE() << "general record for " << hex_record(mine) << "\n got " << got << "want "
                    << want << "(the C library's)";
      ++failures;
    }
  }
  if (rovlog::fast_line_supported()) {
    EXPECT_GT(fast_taken, 0);
  }
}

// Lines of the common shape, nearly all of which the fast scan takes, and their
// records, against the C library.
TEST(Differential, PlainLinesFastScanAgainstTheCLibrary) {
  line_maker maker{std::mt19937_64{13}};
  const long n = line_count() / 4;
  int failures = 0;
  long taken = 0;
  fix_record theirs;
  for (long i = 0; i < n && failures < 10; ++i) {
    const std::string line = maker.plain_line();
    const fix_record before_line = theirs;
    const int want_fields =
        std::min(reference::parse_fix_record(line, theirs), rovlog::max_scanned_fields);
    if (!fast_path_agrees(i, line, maker.plain_line(), before_line, theirs, want_fields, taken))
      ++failures;
  }
  if (rovlog::fast_line_supported()) {
    EXPECT_GT(taken, n / 2) << "the fast scan took too few lines";
  }
}

// UTF-8 text (valid, as the test writes it) as UTF-16 with its byte-order mark.
std::string as_utf16(std::string_view utf8, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  const auto put = [&](char32_t unit) {
    const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    if (c >= 0x10000) {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
    i += length;
  }
  return out;
}

// Text as Windows tools save it, in both byte orders: through the UTF-16 source, the
// conversion gives the same records as the plain conversion of the UTF-8 text, fast
// path included, whatever the pieces the bytes arrive in.
TEST(Differential, Utf16ConvertsAsItsUtf8Text) {
  line_maker maker{std::mt19937_64{16}};
  std::string text = "Fix,Lat\u00B0,Lon\u00B0,Est (m),Nord (m),Dist\u00E9e\r\n";
  for (int i = 0; i < 20000; ++i) {
    text += i % 3 == 0 ? maker.line() : maker.plain_line();
    if (maker.chance(2)) text += "# n\u00B0 " + std::to_string(i) + " \u6F22\u5B57 \U0001F600\n";
  }
  const std::string want = reference::convert(text);
  for (const bool little : {true, false}) {
    const std::string utf16 = as_utf16(text, little);
    for (const std::size_t piece : {std::size_t{4093}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::string(little ? "little" : "big") + "-endian, pieces of " +
                   std::to_string(piece));
      memory_io::source src{utf16, {piece}};
      rovlog::text_source decoded = rovlog::make_text_source(memory_io::as_source(src));
      memory_io::sink sink;
      const rovlog::convert_result r = conversion_check::convert(
          rovlog::text_bytes(decoded), memory_io::as_sink(sink), {.threads = 2});
      EXPECT_EQ(r.status, rovlog::convert_status::ok);
      EXPECT_TRUE(conversion_check::same_records(sink.data, want));
    }
  }
}

} // namespace
