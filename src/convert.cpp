#include "convert.hpp"

#include "fix_record.hpp"
#include "rov_log_record.hpp"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rovlog {

static_assert(block_padding >= line_padding);

namespace {

// What the workers share, all of it under `lock`. Blocks are numbered as they are
// read and written strictly in that order: a block's turn to write comes when the
// block before it is written, and with it the record that block left behind.
struct shared_run {
  std::mutex lock;
  std::condition_variable block_written;
  block_reader reader;
  byte_sink sink; // used by the worker whose turn it is
  std::uint64_t blocks_read = 0;
  std::uint64_t blocks_written = 0;
  fix_record last; // the record as the last block written left it
  int read_error = 0;
  int write_error = 0;
};

struct worker {
  shared_run* run = nullptr;
  block_buffer in;
  out_buffer out;      // the block's records; written in turn
  out_buffer lead_out; // the records of its lead lines
  // The block in hand.
  std::uint64_t number = 0;
  line_block lead{}; // its lines before the first that supplies every shown field
  bool has_full_line = false;
  fix_record rec;        // the record after its last line, if it has a full line
  fix_record after_lead; // the record after its lead lines
  bool in_turn = false;
};

// Waits for the block's turn, then writes the records of its lead lines, which
// continue the record the previous block left. Returns 0 or the write error.
int begin_turn(worker& w) {
  shared_run& run = *w.run;
  fix_record rec;
  {
    std::unique_lock<std::mutex> guard(run.lock);
    run.block_written.wait(guard, [&] { return run.blocks_written == w.number; });
    w.in_turn = true;
    if (run.write_error != 0) return run.write_error;
    rec = run.last;
  }
  for (const char* p = w.lead.begin; p < w.lead.end;) {
    p = parse_fix_record_in_buffer(p, w.lead.end, rec).next;
    write_rov_log_record(w.lead_out, rec);
  }
  w.after_lead = rec;
  flush(w.lead_out);
  const int error = w.lead_out.error;
  w.lead_out.error = 0;
  return error;
}

// The sink of a worker's out_buffer.
int write_in_turn(void* ctx, const char* data, std::size_t size) {
  auto& w = *static_cast<worker*>(ctx);
  if (!w.in_turn) {
    if (const int error = begin_turn(w); error != 0) return error;
  }
  return w.run->sink.write_all(w.run->sink.ctx, data, size);
}

// Converts a block into w.out without waiting for the blocks before it, except for
// its lead lines: until a line supplies every field a record shows, the records
// repeat values of earlier blocks, so those lines wait for the block's turn.
void convert_block(worker& w, line_block block) {
  const char* p = block.begin;
  w.lead = {p, block.end};
  w.has_full_line = false;
  fix_record rec;
  while (p < block.end) {
    const scanned_line line = parse_fix_record_in_buffer(p, block.end, rec);
    if (line.fields == shown_fields) {
      w.lead.end = p;
      w.has_full_line = true;
      write_rov_log_record(w.out, rec);
      p = line.next;
      break;
    }
    p = line.next;
  }
  while (p < block.end && w.out.error == 0) {
    p = parse_fix_record_in_buffer(p, block.end, rec).next;
    write_rov_log_record(w.out, rec);
  }
  w.rec = rec;
}

// Writes what is left of the block in its turn and passes the turn on.
void finish_block(worker& w, int read_error) {
  if (!w.in_turn) w.out.error = begin_turn(w);
  flush(w.out);
  shared_run& run = *w.run;
  {
    std::lock_guard<std::mutex> guard(run.lock);
    if (run.write_error == 0) run.write_error = w.out.error;
    if (read_error != 0) run.read_error = read_error;
    run.last = w.has_full_line ? w.rec : w.after_lead;
    ++run.blocks_written;
  }
  run.block_written.notify_all();
  w.in_turn = false;
  w.out.error = 0;
}

void work(worker& w) {
  shared_run& run = *w.run;
  for (;;) {
    line_block block;
    int read_error;
    {
      std::lock_guard<std::mutex> guard(run.lock);
      if (run.write_error != 0 || !next_block(run.reader, w.in, block)) return;
      w.number = run.blocks_read++;
      read_error = run.reader.error; // set only for the block that met it
    }
    convert_block(w, block);
    finish_block(w, read_error);
  }
}

} // namespace

convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options) {
  shared_run run;
  run.reader.source = in;
  run.sink = out;
  std::vector<worker> workers(options.threads > 0 ? options.threads : 1);
  for (worker& w : workers) {
    w.run = &run;
    w.in = make_block_buffer(options.read_block);
    w.out = make_out_buffer({&w, write_in_turn}, options.write_block + max_rov_log_record_size);
    w.lead_out = make_out_buffer(out, (std::size_t{64} << 10) + max_rov_log_record_size);
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers.size(); ++i) {
    try {
      threads.emplace_back(work, std::ref(workers[i]));
    } catch (const std::system_error&) {
      break; // the workers started are enough
    }
  }
  work(workers[0]);
  for (std::thread& t : threads) t.join();
  if (run.write_error != 0) return {convert_status::write_failed, run.write_error};
  if (run.read_error != 0) return {convert_status::read_failed, run.read_error};
  return {convert_status::ok, 0};
}

} // namespace rovlog
