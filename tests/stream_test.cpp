#include "convert.hpp"
#include "fd_io.hpp"
#include "fix_record.hpp"
#include "rov_log_record.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using rovlog::convert_status;

// Hands out the input in pieces of the given sizes (the last one repeating), then
// either the end or an error.
struct memory_source {
  std::string data;
  std::vector<std::size_t> pieces{SIZE_MAX};
  int error_at_end = 0;
  std::size_t pos = 0;
  std::size_t reads = 0;
};

rovlog::read_result read_memory(void* ctx, char* buf, std::size_t size) {
  auto* s = static_cast<memory_source*>(ctx);
  std::size_t piece = s->pieces[std::min(s->reads++, s->pieces.size() - 1)];
  std::size_t n = std::min({piece, size, s->data.size() - s->pos});
  if (n == 0 && s->error_at_end != 0) return {0, s->error_at_end};
  s->data.copy(buf, n, s->pos);
  s->pos += n;
  return {n, 0};
}

struct memory_sink {
  std::string data;
  int fail_after = -1; // number of successful writes before failing with ENOSPC
};

int write_memory(void* ctx, const char* data, std::size_t size) {
  auto* s = static_cast<memory_sink*>(ctx);
  if (s->fail_after == 0) return ENOSPC;
  if (s->fail_after > 0) --s->fail_after;
  s->data.append(data, size);
  return 0;
}

struct run_result {
  rovlog::convert_result result;
  std::string out;
};

run_result convert(memory_source src, rovlog::convert_options options = {}) {
  memory_sink sink;
  auto r = rovlog::convert_stream({&src, read_memory}, {&sink, write_memory}, options);
  return {r, sink.data};
}

std::string convert_text(const std::string& text) {
  run_result r = convert({text});
  EXPECT_EQ(r.result.status, convert_status::ok);
  return r.out;
}

std::string record_for(const char* lat_field) {
  return std::string("NONE,Version=2, 5-23-18 13:18:00.0,") + lat_field +
         ",W  0 0.0000,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,"
         "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n";
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int count_lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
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

TEST(ConvertStream, ByteOrderMarkSkippedAtStartOnly) {
  const std::string n1 = record_for("N 1 0.0000"), n2 = record_for("N 2 0.0000");
  EXPECT_EQ(convert_text("\xEF\xBB\xBF"
                         "1,1\n"),
            n1);
  EXPECT_EQ(convert_text("\xEF\xBB\xBF"), "");
  EXPECT_EQ(convert_text("\xEF\xBB\xBF\n"), record_for("S 0 0.0000"));
  EXPECT_EQ(convert_text("\xEF\xBB"), record_for("S 0 0.0000")); // not a whole mark: a line
  // Later in the file the mark is text, so that line does not scan.
  EXPECT_EQ(convert_text("1,1\n\xEF\xBB\xBF"
                         "2,2\n"),
            n1 + n1);
  memory_source one_byte_reads{"\xEF\xBB\xBF"
                               "2,2\n",
                               {1}};
  EXPECT_EQ(convert(one_byte_reads).out, n2);
}

TEST(ConvertStream, SameOutputWhateverTheBlockBoundaries) {
  std::string input = "\xEF\xBB\xBF"
                      "1,45.5,-73.25,512.25,734.5,3.2\r\n\n";
  input += "2, 45.75" + std::string(500, ' ') + ",7\n"; // longer than the smallest blocks
  input += "junk\n3,-5.1,7.05,1,2,3";
  const std::string want = convert_text(input);
  ASSERT_EQ(count_lines(want), 5);
  for (unsigned threads : {1, 2, 3}) {
    for (std::size_t block : {4, 5, 7, 16, 64, 4096}) {
      for (std::size_t piece : {1, 2, 3, 13, 1000}) {
        memory_source src{input, {piece}};
        run_result r = convert(src, {block, 1, threads});
        EXPECT_EQ(r.result.status, convert_status::ok);
        EXPECT_EQ(r.out, want) << "read block " << block << ", pieces of " << piece << ", "
                               << threads << " workers";
      }
    }
  }
}

// The conversion as the plain line-at-a-time loop does it, each line on its own.
std::string convert_line_by_line(std::string_view input) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  std::string out;
  rovlog::fix_record rec;
  char buf[rovlog::max_rov_log_record_size];
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    const std::size_t len = nl == std::string_view::npos ? input.size() : nl + 1;
    const std::string line =
        std::string(input.substr(0, len)) + std::string(rovlog::line_block::padding, '\0');
    rovlog::parse_fix_record_in_buffer(line.data(), line.data() + len, rec);
    out.append(buf, rovlog::format_rov_log_record(buf, rec));
    input.remove_prefix(len);
  }
  return out;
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
    EXPECT_EQ(r.out, convert_line_by_line(input)) << "large round " << round;
  }
  for (int round = 0; round < 20; ++round) {
    const std::string input = make_input(static_cast<int>(random() % 400));
    const std::string want = convert_line_by_line(input);
    for (unsigned threads : {1, 2, 4}) {
      for (std::size_t block : {8, 50, 300}) {
        // Records that outgrow the output buffer wait for their block's turn;
        // blocks that fit wait converted until the blocks before them are written.
        for (std::size_t write_block : {100, 1 << 16}) {
          run_result r = convert({input, {1 + random() % 200}}, {block, write_block, threads});
          EXPECT_EQ(r.result.status, convert_status::ok);
          EXPECT_EQ(r.out, want) << "round " << round << ", read block " << block
                                 << ", write block " << write_block << ", " << threads
                                 << " workers";
        }
      }
    }
  }
}

TEST(ConvertStream, ReadErrorKeepsTheRecordsBeforeIt) {
  for (unsigned threads : {1, 2}) {
    memory_source src{"1,1\n2,1\n3,1", {4}, EIO};
    run_result r = convert(src, {16, 16, threads});
    EXPECT_EQ(r.result.status, convert_status::read_failed);
    EXPECT_EQ(r.result.error, EIO);
    // The unfinished third line is not converted: its end was never read.
    EXPECT_EQ(r.out, repeat(record_for("N 1 0.0000"), 2));
  }
}

TEST(ConvertStream, WriteErrorStopsTheRun) {
  const std::string input = repeat("1,1\n", 10000);
  for (unsigned threads : {1, 2, 3}) {
    memory_source src{input, {100}};
    memory_sink sink{{}, 2};
    auto r =
        rovlog::convert_stream({&src, read_memory}, {&sink, write_memory}, {64, 4096, threads});
    EXPECT_EQ(r.status, convert_status::write_failed);
    EXPECT_EQ(r.error, ENOSPC);
    EXPECT_LT(src.pos, input.size()); // it stopped reading
    EXPECT_EQ(sink.data.size() % record_for("N 1 0.0000").size(), 0u);
  }
  // The last block fails: the error shows all the same.
  for (unsigned threads : {1, 2}) {
    memory_source src{"1,1\n"};
    memory_sink sink{{}, 0};
    auto r =
        rovlog::convert_stream({&src, read_memory}, {&sink, write_memory}, {64, 4096, threads});
    EXPECT_EQ(r.status, convert_status::write_failed);
    EXPECT_EQ(r.error, ENOSPC);
  }
}

// All the memory of a run is had at its start; when it cannot be, nothing is read or
// written and the run fails as a read would. (AddressSanitizer stops the program on
// such a request instead of failing it.)
#if !defined(__SANITIZE_ADDRESS__)
TEST(ConvertStream, NoMemoryFailsBeforeReadingAnything) {
  for (const rovlog::convert_options options :
       {rovlog::convert_options{.read_block = SIZE_MAX / 2}, {.write_block = SIZE_MAX / 2}}) {
    memory_source src{"1,1\n"};
    memory_sink sink;
    auto r = rovlog::convert_stream({&src, read_memory}, {&sink, write_memory}, options);
    EXPECT_EQ(r.status, convert_status::read_failed);
    EXPECT_EQ(r.error, ENOMEM);
    EXPECT_EQ(src.reads, 0u);
    EXPECT_EQ(sink.data, "");
  }
}
#endif

// Scripted system calls for the descriptor stream.
struct script {
  std::vector<long> results; // per call: >0 bytes accepted (capped by the request), <0 -errno
  std::size_t call = 0;
  std::string written;
};
script* current = nullptr;

long scripted_write(int, const void* buf, std::size_t size) {
  long r = current->call < current->results.size() ? current->results[current->call] : 1 << 30;
  ++current->call;
  if (r < 0) {
    errno = static_cast<int>(-r);
    return -1;
  }
  std::size_t n = std::min(static_cast<std::size_t>(r), size);
  current->written.append(static_cast<const char*>(buf), n);
  return static_cast<long>(n);
}

long scripted_read(int, void* buf, std::size_t size) {
  long r = current->call < current->results.size() ? current->results[current->call] : 0;
  ++current->call;
  if (r < 0) {
    errno = static_cast<int>(-r);
    return -1;
  }
  std::size_t n = std::min(static_cast<std::size_t>(r), size);
  std::memset(buf, 'x', n);
  return static_cast<long>(n);
}

TEST(FdStream, WriteCompletesShortAndInterruptedWrites) {
  script s{{3, -EINTR, 1, -EINTR, -EINTR, 100}, 0, {}};
  current = &s;
  rovlog::fd_stream fd{-1, scripted_read, scripted_write};
  const std::string data = "0123456789abcdefghij";
  EXPECT_EQ(rovlog::fd_write_all(&fd, data.data(), data.size()), 0);
  EXPECT_EQ(s.written, data);
}

TEST(FdStream, WriteReportsFailureAndNoProgress) {
  rovlog::fd_stream fd{-1, scripted_read, scripted_write};
  script full{{5, -ENOSPC}, 0, {}};
  current = &full;
  EXPECT_EQ(rovlog::fd_write_all(&fd, "0123456789", 10), ENOSPC);
  EXPECT_EQ(full.written, "01234");
  script stuck{{0}, 0, {}};
  current = &stuck;
  EXPECT_EQ(rovlog::fd_write_all(&fd, "0123456789", 10), EIO);
}

TEST(FdStream, ReadRetriesInterruptedReads) {
  rovlog::fd_stream fd{-1, scripted_read, scripted_write};
  script s{{-EINTR, -EINTR, 7, -EIO}, 0, {}};
  current = &s;
  char buf[16];
  auto r = rovlog::fd_read(&fd, buf, sizeof buf);
  EXPECT_EQ(r.count, 7u);
  EXPECT_EQ(r.error, 0);
  r = rovlog::fd_read(&fd, buf, sizeof buf);
  EXPECT_EQ(r.error, EIO);
}

} // namespace
