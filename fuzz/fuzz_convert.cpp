// Arbitrary bytes through the whole conversion in memory: one record per line, 34
// fields each ending in ROV_LOG, and the same output whatever the read block size,
// the size of each read and the number of workers, with the fast scan of common
// lines and without it.

#include "convert.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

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

std::string convert(std::string_view input, std::size_t piece, rovlog::convert_options options) {
  pieces_source src{input, piece};
  std::string out;
  const auto r = rovlog::convert_stream({&src, read_pieces}, {&out, append}, options);
  if (r.status != rovlog::convert_status::ok) std::abort();
  return out;
}

std::size_t expected_records(std::string_view input) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  const auto feeds = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  return feeds + (!input.empty() && input.back() != '\n' ? 1 : 0);
}

void check_records(std::string_view out, std::size_t records) {
  std::size_t seen = 0;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    if (end == std::string_view::npos) std::abort(); // a record without its line feed
    const std::string_view record = out.substr(0, end);
    if (std::count(record.begin(), record.end(), ',') != 33) std::abort();
    if (record.substr(record.size() - 9) != ",,ROV_LOG") std::abort();
    out.remove_prefix(end + 1);
    ++seen;
  }
  if (seen != records) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the block sizes and the workers of the second run.
  const std::size_t read_block = 4 + data[0] % 64;
  const std::size_t piece = 1 + data[1] % 32;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string whole = convert(input, SIZE_MAX, {});
  check_records(whole, expected_records(input));
  const std::size_t write_block = 1 + std::size_t{data[1]} % 300;
  const unsigned threads = 1 + (data[0] >> 6);
  rovlog::convert_options options{read_block, write_block, threads};
  const std::string split = convert(input, piece, options);
  if (split != whole) std::abort();
  options.general_scan_only = true;
  if (convert(input, piece, options) != whole) std::abort();
  return 0;
}
