#pragma once

#include "stream_io.hpp"

#include <cstddef>

namespace rovlog {

enum class convert_status { ok, read_failed, write_failed };

struct convert_result {
  convert_status status;
  int error; // errno value of the failure, 0 when ok
};

constexpr std::size_t default_block_size = std::size_t{1} << 20;

// Converts every line of the fix file from in into one ROV log record on out.
// On a read error the records of the lines completed before it are still written.
convert_result convert_stream(byte_source in, byte_sink out,
                              std::size_t read_block = default_block_size,
                              std::size_t write_block = default_block_size);

} // namespace rovlog
