#pragma once

#include "stream_io.hpp"

#include <cstddef>

namespace rovlog {

enum class convert_status { ok, read_failed, write_failed };

struct convert_result {
  convert_status status;
  int error; // errno value of the failure, 0 when ok
};

struct convert_options {
  // Input converted as one block.
  std::size_t read_block = std::size_t{128} << 10;
  // Room for a block's records while they wait for its turn to be written; records
  // beyond it (a block of very short lines) wait in the converting worker instead.
  std::size_t write_block = std::size_t{1} << 20;
  // Workers converting blocks side by side; the output is the same for any number.
  // Fewer run when no more threads can be started.
  unsigned threads = 1;
  // Every line through the general scanner, even where the processor runs the fast
  // scan of common lines; for tests, which compare the two.
  bool general_scan_only = false;
};

// Converts every line of the fix file from in into one ROV log record on out, in
// memory fixed by the options whatever the input. On a read error the records of
// the lines completed before it are still written. When that memory cannot be had,
// nothing is read or written and the result is read_failed with ENOMEM.
convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options = {});

} // namespace rovlog
