// Arbitrary bytes through the whole conversion in memory, read whole and again in
// fuzzer-chosen block sizes, read sizes and numbers of workers, with the fast path of
// common lines and without it: every output must be byte for byte the plain
// line-at-a-time conversion built on the C library. The program's own reading, with
// its first block read ahead and judged, must judge as the C library's scan does and
// convert the same.

#include "convert.hpp"
#include "fuzz_check.hpp"
#include "judgement.hpp"
#include "reference.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* target = "fuzz_convert";

struct pieces_source {
  std::string_view data;
  std::size_t piece;
  std::size_t pos = 0;
};

rovlog::read_result read_pieces(void* ctx, char* buf, std::size_t size) {
  auto* s = static_cast<pieces_source*>(ctx);
  const std::size_t n = std::min({s->piece, size, s->data.size() - s->pos});
  std::memcpy(buf, s->data.data() + s->pos, n);
  s->pos += n;
  return {n, 0};
}

int append(void* ctx, const char* data, std::size_t size) {
  static_cast<std::string*>(ctx)->append(data, size);
  return 0;
}

std::string convert(rovlog::byte_source in, rovlog::convert_options options) {
  std::string out;
  const auto r = rovlog::convert_stream(in, {&out, append}, options);
  fuzz_check::require(r.status == rovlog::convert_status::ok, target, [&] {
    return "a conversion in memory failed, status " + std::to_string(static_cast<int>(r.status)) +
           ", error " + std::to_string(r.error);
  });
  return out;
}

std::string convert(std::string_view input, std::size_t piece, rovlog::convert_options options) {
  pieces_source src{input, piece};
  return convert({&src, read_pieces}, options);
}

// Reads the first block ahead as a run does, checks its judgement, and converts the
// rest through it.
std::string convert_read_ahead(std::string_view input, std::size_t piece, rovlog::read_kind kind) {
  pieces_source src{input, piece};
  rovlog::read_ahead ahead = rovlog::make_read_ahead();
  const rovlog::first_block first = rovlog::read_first_block(ahead, {&src, read_pieces}, kind);
  fuzz_check::require(
      first.holds_fix == reference::first_block_holds_fix(input, rovlog::read_ahead_size), target,
      [&] {
        return std::string("the first block is judged to ") +
               (first.holds_fix ? "hold a fix" : "hold no fix") + ", unlike the C library's scan";
      });
  return convert(rovlog::read_ahead_source(ahead), {});
}

void require_same(const std::string& got, const std::string& want, const std::string& run) {
  fuzz_check::require_same(got, want, target, [&] {
    return "the " + run + " run is not the line-at-a-time conversion";
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the block sizes and the workers of the second run,
  // and how the input is read ahead.
  const std::size_t read_block = 4 + data[0] % 64;
  const std::size_t piece = 1 + data[1] % 32;
  const std::size_t write_block = 1 + std::size_t{data[1]} % 300;
  const unsigned threads = 1 + (data[0] >> 6);
  const rovlog::read_kind kind =
      (data[1] & 0x20) != 0 ? rovlog::read_kind::file : rovlog::read_kind::stream;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string want = reference::convert(input);
  // Whole, in blocks large enough for the fast path of common lines, and without it;
  // then split, in blocks too small for it.
  require_same(convert(input, SIZE_MAX, {}), want, "whole");
  require_same(convert(input, SIZE_MAX, {.general_scan_only = true}), want,
               "whole, general scan only");
  require_same(convert(input, piece, {read_block, write_block, threads}), want,
               "split (reads of " + std::to_string(piece) + ", blocks of " +
                   std::to_string(read_block) + " and " + std::to_string(write_block) + ", " +
                   std::to_string(threads) + " workers)");
  require_same(convert_read_ahead(input, piece, kind), want, "read ahead");
  return 0;
}
