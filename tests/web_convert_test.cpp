// The browser page's core through stand-ins for the worker's two functions: a file
// converted to the command line's log, with its summary; a read or a write that
// fails ends the conversion as not converted, with the reason, never as converted.

#include "first_difference.hpp"
#include "judgement.hpp"
#include "reference.hpp"
#include "web_convert.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The worker as the tests play it: the file handed out in reads of up to 1 MiB, the
// log taken whole; the read or the write that goes past fail_at bytes fails.
struct worker_stand_in {
  std::string file;
  std::size_t read_fails_at = SIZE_MAX;
  std::size_t write_fails_at = SIZE_MAX;
  std::size_t pos = 0;
  std::string log;
};

int read_file(void* ctx, char* buf, std::size_t size) {
  auto& w = *static_cast<worker_stand_in*>(ctx);
  const std::size_t n = std::min({size, w.file.size() - w.pos, std::size_t{1} << 20});
  if (w.pos + n > w.read_fails_at || (n == 0 && w.pos == w.read_fails_at)) return -1;
  w.file.copy(buf, n, w.pos);
  w.pos += n;
  return static_cast<int>(n);
}

int take_log(void* ctx, const char* data, std::size_t size) {
  auto& w = *static_cast<worker_stand_in*>(ctx);
  if (w.log.size() + size > w.write_fails_at) return -1;
  w.log.append(data, size);
  return 0;
}

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string many_fixes(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += std::to_string(i) + ",57.1" + std::to_string(i % 997) + ",-1.9,512.25,734.5,3.2\n";
  return text;
}

TEST(WebConvert, ConvertsAFileAndSaysWhatItHolds) {
  worker_stand_in w{"fix,lat,lon\n7,45.5,-73.25,512.25,734.5,3.2\n" + many_fixes(20000),
                    SIZE_MAX,
                    SIZE_MAX,
                    0,
                    {}};
  const rovlog::web_session_ptr s =
      rovlog::start_web_session("dive 12.txt", {&w, read_file, take_log});
  ASSERT_TRUE(s);
  EXPECT_TRUE(rovlog::convert_web_file(*s));
  EXPECT_EQ(first_difference::describe(w.log, reference::convert(w.file), "record"), "");
  const std::string& j = rovlog::web_summary(*s);
  for (const char* part :
       {R"("name":"dive 12.txt","log_name":"dive 12.rov.log","converted":true,"reason":"")",
        R"("records":20002,"partial":1,)",
        R"("partial_ranges":[[1,1,"S 0 0.0000","W  0 0.0000",-0,-0]],"partial_listed":1,)",
        R"("first_fix":"7","last_fix":"19999",)", R"("lon_range":["W 73 15.0000","W  0 0.0000"])",
        R"("start":["S 0 0.0000","W  0 0.0000"],"end":["N57 9.5400","W  1 54.0000"])"})
    EXPECT_TRUE(holds(j, part)) << part << "\nnot in " << j;
}

// Every way the core ends without the whole log: not converted, with the reason, and
// no more of the log taken after a failed write.
TEST(WebConvert, AFailedReadOrWriteIsNotAConversion) {
  const std::string big = many_fixes(40000); // some 1.5 MiB: many blocks
  struct test_case {
    const char* what;
    std::string file;
    std::size_t read_fails_at, write_fails_at;
    const char* reason;
  };
  const test_case cases[] = {
      {"a read that fails at once", big, 0, SIZE_MAX, "unable to read it: "},
      {"a read that fails after some blocks", big, 600000, SIZE_MAX, "unable to read it: "},
      {"a read that fails at the end", big, big.size(), SIZE_MAX, "unable to read it: "},
      {"a write that fails at once", big, SIZE_MAX, 0, "unable to hand out its log: "},
      {"a write that fails later", big, SIZE_MAX, 1000000, "unable to hand out its log: "},
      {"no fix", "a\nb\n", SIZE_MAX, SIZE_MAX, "no line of it reads as a fix (fix number, "},
  };
  for (const test_case& c : cases) {
    worker_stand_in w{c.file, c.read_fails_at, c.write_fails_at, 0, {}};
    const rovlog::web_session_ptr s = rovlog::start_web_session("f.txt", {&w, read_file, take_log});
    ASSERT_TRUE(s);
    EXPECT_FALSE(rovlog::convert_web_file(*s)) << c.what;
    const std::string& j = rovlog::web_summary(*s);
    EXPECT_TRUE(holds(j, R"("converted":false,"reason":")" + std::string(c.reason)))
        << c.what << ": " << j;
    EXPECT_LE(w.log.size(), c.write_fails_at) << c.what;
  }
}

} // namespace
