// The judgements: the first block against a table of texts and the C library's scan,
// whatever the reads, its replay byte for byte, read errors, UTF-16; a dropped file's
// start; what counts as an ROV log.

#include "judgement.hpp"

#include "conversion_check.hpp"
#include "fd_io.hpp"
#include "first_difference.hpp"
#include "memory_io.hpp"
#include "os_pipe.hpp"
#include "reference.hpp"
#include "rov_log_record.hpp"
#include "text_source.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string fix = "7,45.5,-73.25,512.25,734.5,3.2\n";

// What a stream's first read asks for; an input longer than this needs more reads.
constexpr std::size_t first_read_size = 4096;

struct judged {
  bool holds_fix;
  bool empty;
};

constexpr rovlog::read_kind both_kinds[] = {rovlog::read_kind::stream, rovlog::read_kind::file};

const char* kind_name(rovlog::read_kind kind) {
  return kind == rovlog::read_kind::file ? "a file" : "a stream";
}

// Judges a file's bytes as a run does: through its text source.
judged judge(const std::string& text, std::size_t piece, rovlog::read_kind kind) {
  memory_io::source src{text, {piece}};
  rovlog::text_source decoded = rovlog::make_text_source(memory_io::as_source(src));
  rovlog::read_ahead ahead = rovlog::make_read_ahead();
  const rovlog::first_block first =
      rovlog::read_first_block(ahead, rovlog::text_bytes(decoded), kind);
  EXPECT_EQ(first.error, 0);
  return {first.holds_fix, first.empty};
}

// Whatever the pieces the input arrives in, and however it is read, the same
// judgement.
TEST(Judgement, TellsFixFilesFromOtherText) {
  const struct {
    const char* name;
    std::string text;
    bool holds_fix;
    bool empty;
  } cases[] = {
      {"a fix", fix, true, false},
      {"a fix without a line feed", "7,45.5,-73.25", true, false},
      {"a header, then fixes", "Fix,Lat,Lon,E,N,Dist\r\n\r\n" + fix + fix, true, false},
      {"a fix after a long header, read in many short reads", std::string(300, '#') + "\n" + fix,
       true, false},
      {"fix number, latitude and longitude only", "12,45.5,-73.25\n", true, false},
      {"a fix after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + fix, true, false},
      {"empty", "", false, true},
      {"a byte-order mark only", "\xEF\xBB\xBF", false, true},
      {"blank lines", "\n\r\n  \n", false, false},
      {"no longitude", "7,45.5\n7,45.5,\n", false, false},
      {"a space before a comma", "7 ,45.5,-73.25,1,2,3\n", false, false},
      {"a fix number with a point", "1.5,45.5,-73.25,1,2,3\n", false, false},
      {"semicolons and decimal commas", "7;45,5;-73,25;512,25;734,5;3,2\n", false, false},
      {"prose", "ROVLOG(1)  General Commands Manual\n\nNAME\n  rovlog - convert\n", false, false},
      {"an ROV log",
       "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25,0.00\n",
       false, false},
      {"UTF-16 without a byte-order mark",
       std::string("7\0,\0"
                   "4\0"
                   "5\0,\0"
                   "1\0\n\0",
                   14),
       false, false},
  };
  for (const auto& c : cases) {
    for (const rovlog::read_kind kind : both_kinds) {
      for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", " +
                     kind_name(kind));
        const judged got = judge(c.text, piece, kind);
        EXPECT_EQ(got.holds_fix, c.holds_fix);
        EXPECT_EQ(got.empty, c.empty);
      }
    }
  }
}

// Random short texts of number-like lines judged as the C library's scan does.
TEST(Judgement, JudgesAsTheCLibraryScan) {
  std::mt19937 rng(20261213);
  const std::string alphabet = "0123456789,,,,..--+e \n\n\r\tx;";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 40);
  int holding = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
    const bool want = reference::first_block_holds_fix(text, rovlog::read_ahead_size);
    holding += want ? 1 : 0;
    ASSERT_EQ(judge(text, static_cast<std::size_t>(1 + i % 7), both_kinds[i % 2]).holds_fix, want)
        << "text: '" << text << "'";
  }
  EXPECT_GT(holding, 100); // the cases are not all of one kind
}

// A live feed is judged when its first fix arrives: nothing more is read, so a
// pipe that has nothing more yet is not waited for.
TEST(Judgement, StopsAtTheFirstFix) {
  memory_io::source src{"Fix,Lat,Lon\n" + fix + fix + fix, {12, fix.size(), 1}};
  rovlog::read_ahead ahead = rovlog::make_read_ahead();
  EXPECT_TRUE(rovlog::read_first_block(ahead, memory_io::as_source(src), rovlog::read_kind::stream)
                  .holds_fix);
  EXPECT_EQ(src.reads, 2u);
}

// Header lines filling the whole block: judged on the block alone.
TEST(Judgement, JudgesOnlyTheFirstBlock) {
  std::string text;
  while (text.size() < rovlog::read_ahead_size) text += "# a comment line of the header\n";
  const std::string input = text + fix;
  for (const rovlog::read_kind kind : both_kinds) {
    SCOPED_TRACE(kind_name(kind));
    memory_io::source src{input};
    rovlog::read_ahead ahead = rovlog::make_read_ahead();
    const rovlog::first_block first =
        rovlog::read_first_block(ahead, memory_io::as_source(src), kind);
    EXPECT_FALSE(first.holds_fix);
    EXPECT_TRUE(first.full);
    EXPECT_EQ(ahead.size, rovlog::read_ahead_size);
  }
}

// A file is read on past its first fix, to the end of the block or its own, in
// one read (and one more that finds the end) when its reads come whole: a run then
// knows that the block holds the whole of a small file.
TEST(Judgement, ReadsAFileToItsEndOrTheBlocksEnd) {
  const std::string small = "Fix,Lat,Lon\n" + fix + fix;
  memory_io::source src{small};
  rovlog::read_ahead ahead = rovlog::make_read_ahead();
  const rovlog::first_block first =
      rovlog::read_first_block(ahead, memory_io::as_source(src), rovlog::read_kind::file);
  EXPECT_TRUE(first.holds_fix);
  EXPECT_FALSE(first.full);
  EXPECT_TRUE(ahead.at_end);
  EXPECT_EQ(ahead.size, small.size());
  EXPECT_EQ(src.reads, 2u);

  std::string large;
  while (large.size() <= rovlog::read_ahead_size) large += fix;
  memory_io::source big{large, {5000}};
  const rovlog::first_block big_first =
      rovlog::read_first_block(ahead, memory_io::as_source(big), rovlog::read_kind::file);
  EXPECT_TRUE(big_first.holds_fix);
  EXPECT_TRUE(big_first.full);
  EXPECT_FALSE(ahead.at_end);
  EXPECT_EQ(ahead.size, rovlog::read_ahead_size);
}

struct replayed {
  std::string text;
  int error = 0;
};

// Reads everything the read-ahead hands out, through reads of at most `room` bytes.
replayed replay_all(rovlog::read_ahead& ahead, std::size_t room) {
  const rovlog::byte_source source = rovlog::read_ahead_source(ahead);
  replayed out;
  std::vector<char> buf(room);
  for (int reads = 0; reads < 1000000; ++reads) {
    const rovlog::read_result got = source.read(source.ctx, buf.data(), room);
    if (got.error != 0 || got.count == 0) {
      out.error = got.error;
      break;
    }
    out.text.append(buf.data(), got.count);
  }
  return out;
}

// Past its first fix, a stream is read on only while a read would not wait: an
// input that has ended is read whole, one still coming is read no further than what
// has come, and the bytes are handed out again as they came.
TEST(Judgement, ReadsAStreamOnWhileItsReadsWouldNotWait) {
  std::string small = "Fix,Lat,Lon\n";
  while (small.size() < 3 * first_read_size) small += fix;
  std::string large;
  while (large.size() <= rovlog::read_ahead_size) large += fix;
  const struct {
    const char* name;
    const std::string& input;
    std::size_t waits_at; // where the bytes that have not come yet start
    std::size_t want_size;
    bool want_at_end;
  } cases[] = {
      {"an input that has ended", small, SIZE_MAX, small.size(), true},
      {"an input still coming", small, small.size() / 2, small.size() / 2, false},
      {"an input all come, its end not yet", small, small.size(), small.size(), false},
      {"an input larger than the block", large, SIZE_MAX, rovlog::read_ahead_size, false},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{7}, SIZE_MAX}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      memory_io::source src{c.input, {piece}};
      src.waits_at = c.waits_at;
      rovlog::read_ahead ahead = rovlog::make_read_ahead();
      const rovlog::first_block first = rovlog::read_first_block(
          ahead, memory_io::as_polled_source(src), rovlog::read_kind::stream);
      EXPECT_TRUE(first.holds_fix);
      EXPECT_EQ(src.waits, 0u) << "a read was made that would wait";
      EXPECT_EQ(ahead.size, c.want_size);
      EXPECT_EQ(ahead.at_end, c.want_at_end);
      EXPECT_EQ(first.full, c.want_size == rovlog::read_ahead_size);
      src.waits_at = SIZE_MAX; // the rest comes
      EXPECT_TRUE(conversion_check::same_bytes(replay_all(ahead, 4096).text, c.input));
    }
  }
}

// The same through the descriptor of a pipe and the UTF-16 source, as a run reads
// its input: a pipe whose writer has closed it is read to its end, and one whose
// writer keeps it open is read up to what it holds, without waiting for more.
TEST(Judgement, ReadsAPipeToWhatItHolds) {
  std::string text = "Fix,Lat,Lon\n";
  while (text.size() < 3 * first_read_size) text += fix;
  std::string utf16le = "\xFF\xFE";
  for (const char c : text) utf16le += std::string{c, '\0'};
  const struct {
    const char* name;
    const std::string& bytes;
  } inputs[] = {{"UTF-8", text}, {"UTF-16", utf16le}};
  for (const auto& input : inputs) {
    for (const bool writer_closes : {true, false}) {
      SCOPED_TRACE(std::string(input.name) + (writer_closes ? ", writer closed" : ", writer open"));
      os_pipe::watched_pipe pipe;
      ASSERT_TRUE(pipe.made());
      pipe.write(input.bytes);
      if (writer_closes) pipe.close_writer();
      rovlog::descriptor in = rovlog::make_descriptor(pipe.read_end());
      rovlog::text_source decoded = rovlog::make_text_source(rovlog::fd_source(in));
      rovlog::read_ahead ahead = rovlog::make_read_ahead();
      const rovlog::first_block first =
          rovlog::read_first_block(ahead, rovlog::text_bytes(decoded), rovlog::read_kind::stream);
      ASSERT_FALSE(pipe.waited()) << "the read ahead waited on a pipe whose writer was open";
      EXPECT_TRUE(first.holds_fix);
      EXPECT_EQ(ahead.at_end, writer_closes);
      EXPECT_TRUE(conversion_check::same_bytes(std::string(ahead.data.get(), ahead.size), text));
    }
  }
}

// The conversion reads exactly the input: the bytes read ahead, then the rest.
TEST(Judgement, HandsOutTheInputAgain) {
  std::string input = "Fix\n";
  for (int i = 0; input.size() < 3 * rovlog::read_ahead_size; ++i)
    input += std::to_string(i) + ",45.5,-73.25,512.25,734.5,3.2\n";
  for (const rovlog::read_kind kind : both_kinds) {
    for (const std::size_t piece : {std::size_t{7}, std::size_t{5000}, SIZE_MAX}) {
      for (const std::size_t room : {std::size_t{3}, std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece) + ", reads of " + std::to_string(room) +
                     ", " + kind_name(kind));
        memory_io::source src{input, {piece}};
        rovlog::read_ahead ahead = rovlog::make_read_ahead();
        ASSERT_TRUE(rovlog::read_first_block(ahead, memory_io::as_source(src), kind).holds_fix);
        const replayed got = replay_all(ahead, room);
        EXPECT_EQ(got.error, 0);
        ASSERT_TRUE(conversion_check::same_bytes(got.text, input));
      }
    }
  }
}

// A read error is handed on after the bytes read before it: before a fix it is the
// judgement's, after one the conversion's.
TEST(Judgement, ReadErrorsComeAfterTheBytesBeforeThem) {
  for (const rovlog::read_kind kind : both_kinds) {
    SCOPED_TRACE(kind_name(kind));
    memory_io::source none{"Fix,Lat\n", {SIZE_MAX}, EIO};
    rovlog::read_ahead ahead = rovlog::make_read_ahead();
    const rovlog::first_block first =
        rovlog::read_first_block(ahead, memory_io::as_source(none), kind);
    EXPECT_FALSE(first.holds_fix);
    EXPECT_EQ(first.error, EIO);

    memory_io::source some{fix, {SIZE_MAX}, EIO};
    const rovlog::first_block some_first =
        rovlog::read_first_block(ahead, memory_io::as_source(some), kind);
    EXPECT_TRUE(some_first.holds_fix);
    EXPECT_EQ(some_first.error, 0);
    const replayed got = replay_all(ahead, 1 << 20);
    EXPECT_TRUE(conversion_check::same_bytes(got.text, fix));
    EXPECT_EQ(got.error, EIO);
  }
}

// UTF-16 is judged as the text it decodes to.
TEST(Judgement, JudgesUtf16AsItsText) {
  std::string utf16le = "\xFF\xFE";
  for (const char c : fix) utf16le += std::string{c, '\0'};
  memory_io::source src{utf16le};
  rovlog::text_source text = rovlog::make_text_source(memory_io::as_source(src));
  rovlog::read_ahead ahead = rovlog::make_read_ahead();
  EXPECT_TRUE(rovlog::read_first_block(ahead, rovlog::text_bytes(text), rovlog::read_kind::stream)
                  .holds_fix);
  EXPECT_TRUE(conversion_check::same_bytes(replay_all(ahead, 1 << 20).text, fix));
}

std::string utf16(const std::string& ascii, bool little_endian) {
  std::string out = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) {
    out += little_endian ? c : '\0';
    out += little_endian ? '\0' : c;
  }
  return out;
}

// A dropped file's start, judged as the run judges its files.
TEST(Judgement, JudgesTextAsTheRunDoes) {
  using rovlog::first_bytes_kind;
  const std::string log =
      "NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25,0.00,0.00,"
      "0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
      "0.00,0.00,0.00,0.00,,ROV_LOG\n";
  const std::string no_fix(rovlog::read_ahead_size, 'x');
  const std::pair<std::string, first_bytes_kind> cases[] = {
      {fix, first_bytes_kind::fixes},
      {"Fix,Lat,Lon\n\n" + fix, first_bytes_kind::fixes},
      {"\xEF\xBB\xBF" + fix, first_bytes_kind::fixes},
      {utf16(fix, true), first_bytes_kind::fixes},
      {utf16(fix, false), first_bytes_kind::fixes},
      {"notes of the dive\n", first_bytes_kind::no_fix},
      {"", first_bytes_kind::empty},
      {"\xEF\xBB\xBF", first_bytes_kind::empty},
      {"1001;57,1489664;1,9023785\n", first_bytes_kind::no_fix},
      // UTF-16 without a byte-order mark is refused by the run too.
      {utf16(fix, true).substr(2), first_bytes_kind::no_fix},
      {"NONE,Version=2, 5-23-18 13:18:00.0,N45 30.0000,W 73 15.0000,0.00,734.50,512.25\n",
       first_bytes_kind::no_fix},
      {log, first_bytes_kind::rov_log},
      {"\xEF\xBB\xBF" + log, first_bytes_kind::rov_log},
      {utf16(log, true), first_bytes_kind::rov_log},
      {no_fix + "\n" + fix, first_bytes_kind::no_fix_in_block},
      {utf16(no_fix + "\n" + fix, true), first_bytes_kind::no_fix_in_block},
  };
  for (const auto& [bytes, want] : cases)
    EXPECT_EQ(rovlog::judge_first_bytes(bytes), want)
        << first_difference::escaped(bytes.substr(0, 60));
}

} // namespace

// What counts as a log that a run may replace: a whole first record of the layout,
// whatever its values, written by this program or another.
TEST(Judgement, ALogIsToldByItsFirstRecord) {
  rovlog::fix_record rec{};
  rec.lat = 45.5;
  rec.lon = -73.25;
  char buf[rovlog::max_rov_log_record_size];
  const std::string ours(buf, rovlog::format_rov_log_record(buf, rec));
  const std::string fields33 = "NONE" + std::string(31, ',') + ",ROV_LOG\n";
  const struct {
    std::string text;
    bool is_log;
  } cases[] = {
      {ours, true},
      {ours + ours.substr(0, 40), true}, // cut after its first record
      {"\xEF\xBB\xBF" + ours, true},     // a mark is one more value; the text source drops it
      {ours.substr(0, ours.size() - 1) + "\r\n", true},       // CRLF
      {"X" + std::string(32, ',') + ",ROV_LOG\n", true},      // other values, same layout
      {ours.substr(0, ours.size() - 1), false},               // no line feed: cut in it
      {fields33, false},                                      // a field short
      {"NONE" + std::string(34, ',') + "ROV_LOG\n", false},   // a field over
      {"NONE" + std::string(32, ',') + ",ROV_LOGS\n", false}, // another tag
      {"NONE" + std::string(32, ',') + ",ROV_LOG \n", false}, // text after the tag
      {"7,45.5,-73.25,512.25,734.5,3.2\n" + ours, false},     // a fix first
      {"\n" + ours, false},                                   // a blank line first
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rovlog::starts_with_rov_log_record(c.text), c.is_log) << "text: " << c.text;
}

// The one same-file rule: the output is the input when both are the same regular
// file, by device and inode; a pipe, a terminal or a device is no file that the log
// could overwrite, whatever it shares with the output.
TEST(Judgement, TheInputIsTheSameRegularFileOnTheSameDevice) {
  rovlog::file_state file;
  file.regular = true;
  file.id = {7, 42};
  rovlog::file_state other_device = file;
  other_device.id.device = 8;
  rovlog::file_state other_inode = file;
  other_inode.id.inode = 43;
  rovlog::file_state pipe = file;
  pipe.regular = false;
  rovlog::file_state nothing;
  nothing.error = ENOENT;
  const struct {
    const char* what;
    rovlog::file_state input, output;
    bool same;
  } cases[] = {
      {"the same file", file, file, true},
      {"the same inode on another device", file, other_device, false},
      {"another inode on the same device", file, other_inode, false},
      {"a pipe as the input", pipe, pipe, false},
      {"nothing at the output", file, nothing, false},
  };
  for (const auto& c : cases) EXPECT_EQ(rovlog::is_the_input(c.input, c.output), c.same) << c.what;
}
