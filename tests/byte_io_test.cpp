// The output buffer: records handed to the sink in blocks, and sticky write errors.

#include "byte_io.hpp"
#include "conversion_check.hpp"
#include "memory_io.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

namespace {

// Asks for room for three bytes, as the record writer asks for room for a record,
// and puts text there.
void put(rovlog::out_buffer& out, std::string_view text) {
  char* const p = rovlog::reserve(out, 3);
  text.copy(p, text.size());
  out.used += text.size();
}

// A write error is kept: nothing more reaches the sink, and the error stays for the
// run to report, whatever is written after it.
TEST(OutBuffer, WriteErrorIsSticky) {
  for (int good_writes : {0, 1}) {
    memory_io::sink sink{{}, good_writes};
    rovlog::out_buffer out = rovlog::make_out_buffer(memory_io::as_sink(sink), 8);
    for (const char* text : {"abc", "def", "ghi"}) {
      put(out, text);
      rovlog::flush(out);
    }
    EXPECT_EQ(out.error, ENOSPC) << good_writes << " good writes";
    EXPECT_EQ(sink.writes, good_writes + 1) << "the sink called after it failed";
    EXPECT_TRUE(conversion_check::same_bytes(sink.data, good_writes == 0 ? "" : "abc"));
    EXPECT_EQ(out.used, 0u);
  }
}

// reserve hands out room after what is collected, flushing first only when the
// room is not left.
TEST(OutBuffer, ReserveFlushesOnlyWhenFull) {
  memory_io::sink sink;
  rovlog::out_buffer out = rovlog::make_out_buffer(memory_io::as_sink(sink), 8);
  for (const char* text : {"abc", "def", "ghi", "jk"}) put(out, text);
  EXPECT_EQ(sink.data, "abcdef");
  rovlog::flush(out);
  EXPECT_EQ(sink.data, "abcdefghijk");
  EXPECT_EQ(out.error, 0);
}

} // namespace
