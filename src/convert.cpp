#include "convert.hpp"

#include "fast_line.hpp"
#include "fix_record.hpp"
#include "rov_log_record.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace rovlog {

static_assert(block_padding >= line_padding && block_padding >= fast_line_padding);

namespace {

struct shared_run;

// One block on its way through: its input, its records, and what it leaves behind.
struct slot {
  shared_run* run = nullptr;
  block_buffer in;
  out_buffer out; // its records; written in the block's turn
  std::uint64_t number = 0;
  int read_error = 0; // the read error that ended the block, if any
  line_block lead{};  // lines before the first that supplies every shown field
  bool has_full_line = false;
  fix_record rec; // the record after its last line, if it has a full line
  bool in_turn = false;
};

// Blocks are numbered as they are read and written strictly in that order. A block
// whose turn has not come when it is converted waits in `done`, and whoever writes
// the block before it writes it next: no worker waits for a turn unless a block's
// records outgrow its buffer.
struct shared_run {
  std::mutex read_lock; // guards reader and blocks_read
  block_reader reader;
  std::uint64_t blocks_read = 0;

  std::mutex lock; // guards the rest
  std::condition_variable changed;
  std::vector<slot*> free_slots;
  std::vector<slot*> done;
  std::uint64_t blocks_written = 0;
  int read_error = 0;
  int write_error = 0;

  // Used only by whoever has the turn.
  byte_sink sink;
  fix_record last; // the record as the last block written left it
  out_buffer lead_out;

  bool fast_lines = false; // lines of the common shape take convert_fast_line
};

// Starts a block's turn: writes the records of its lead lines, which continue the
// record the block before it left. Returns 0 or the write error.
int begin_turn(slot& s, int write_error) {
  s.in_turn = true;
  if (write_error != 0) return write_error;
  shared_run& run = *s.run;
  fix_record rec = run.last;
  for (const char* p = s.lead.begin; p < s.lead.end;) {
    p = parse_fix_record_in_buffer(p, s.lead.end, rec).next;
    write_rov_log_record(run.lead_out, rec);
  }
  if (!s.has_full_line) s.rec = rec;
  flush(run.lead_out);
  const int error = run.lead_out.error;
  run.lead_out.error = 0;
  return error;
}

// The sink of a slot's out_buffer, for records that do not fit it: they wait for
// the block's turn.
int write_in_turn(void* ctx, const char* data, std::size_t size) {
  auto& s = *static_cast<slot*>(ctx);
  shared_run& run = *s.run;
  if (!s.in_turn) {
    int write_error;
    {
      std::unique_lock<std::mutex> guard(run.lock);
      run.changed.wait(guard, [&] { return run.blocks_written == s.number; });
      write_error = run.write_error;
    }
    if (const int error = begin_turn(s, write_error); error != 0) return error;
  }
  return run.sink.write_all(run.sink.ctx, data, size);
}

// Converts a block into s.out without waiting for the blocks before it, except for
// its lead lines: until a line supplies every field a record shows, the records
// repeat values of earlier blocks, so those lines wait for the block's turn.
void convert_block(slot& s, line_block block) {
  const bool fast = s.run->fast_lines;
  const char* p = block.begin;
  s.lead = {p, block.end};
  s.has_full_line = false;
  fix_record rec;
  while (p < block.end) {
    // A line converted by the fast path supplies every shown field.
    const char* const next = fast ? convert_fast_line(p, block.end, rec, s.out) : nullptr;
    if (next) {
      s.lead.end = p;
      s.has_full_line = true;
      p = next;
      break;
    }
    const scanned_line line = parse_fix_record_in_buffer(p, block.end, rec);
    if (line.fields == shown_fields) {
      s.lead.end = p;
      s.has_full_line = true;
      write_rov_log_record(s.out, rec);
      p = line.next;
      break;
    }
    p = line.next;
  }
  while (p < block.end && s.out.error == 0) {
    const char* next = fast ? convert_fast_line(p, block.end, rec, s.out) : nullptr;
    if (!next) {
      next = parse_fix_record_in_buffer(p, block.end, rec).next;
      write_rov_log_record(s.out, rec);
    }
    p = next;
  }
  s.rec = rec;
}

// Writes the block whose turn it is, then each block after it that is already
// converted, freeing their slots.
void write_in_order(shared_run& run, slot* s) {
  int write_error;
  {
    std::lock_guard<std::mutex> guard(run.lock);
    write_error = run.write_error;
  }
  while (s) {
    if (!s->in_turn) s->out.error = begin_turn(*s, write_error);
    if (write_error == 0) flush(s->out);
    run.last = s->rec;
    {
      std::lock_guard<std::mutex> guard(run.lock);
      if (run.write_error == 0) run.write_error = s->out.error;
      write_error = run.write_error;
      if (s->read_error != 0) run.read_error = s->read_error;
      ++run.blocks_written;
      s->in_turn = false;
      s->out.error = 0;
      s->out.used = 0;
      run.free_slots.push_back(s);
      const auto next = std::find_if(run.done.begin(), run.done.end(), [&](const slot* d) {
        return d->number == run.blocks_written;
      });
      s = nullptr;
      if (next != run.done.end()) {
        s = *next;
        run.done.erase(next);
      }
    }
    run.changed.notify_all();
  }
}

// Takes a free slot, or nullptr once writing has failed.
slot* take_slot(shared_run& run) {
  std::unique_lock<std::mutex> guard(run.lock);
  run.changed.wait(guard, [&] { return !run.free_slots.empty() || run.write_error != 0; });
  if (run.write_error != 0) return nullptr;
  slot* s = run.free_slots.back();
  run.free_slots.pop_back();
  return s;
}

void give_back(shared_run& run, slot* s) {
  {
    std::lock_guard<std::mutex> guard(run.lock);
    run.free_slots.push_back(s);
  }
  run.changed.notify_all();
}

void work(shared_run& run) {
  for (;;) {
    slot* const s = take_slot(run);
    if (!s) return;
    line_block block;
    {
      std::lock_guard<std::mutex> guard(run.read_lock);
      if (!next_block(run.reader, s->in, block)) {
        give_back(run, s);
        return;
      }
      s->number = run.blocks_read++;
      s->read_error = run.reader.error; // set only for the block that met it
    }
    convert_block(*s, block);
    {
      std::lock_guard<std::mutex> guard(run.lock);
      if (!s->in_turn && run.blocks_written != s->number) {
        run.done.push_back(s);
        continue;
      }
    }
    write_in_order(run, s);
  }
}

} // namespace

convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options) {
  const unsigned workers = std::max(options.threads, 1u);
  // Two slots more than workers, so that a worker seldom waits for a slot.
  const std::size_t slot_count = workers + 2;
  // Every buffer of the run is allocated here, once: none grows later, whatever the
  // input, and nothing after this point can run out of memory.
  shared_run run;
  std::vector<slot> slots;
  std::vector<std::thread> threads;
  try {
    run.reader = make_block_reader(in, options.read_block);
    run.lead_out = make_out_buffer(out, (std::size_t{64} << 10) + max_rov_log_record_size);
    run.free_slots.reserve(slot_count);
    run.done.reserve(slot_count);
    slots.resize(slot_count);
    for (slot& s : slots) {
      s.run = &run;
      s.in = make_block_buffer(options.read_block);
      s.out = make_out_buffer({&s, write_in_turn}, options.write_block + max_rov_log_record_size);
      run.free_slots.push_back(&s);
    }
    threads.reserve(workers - 1);
  } catch (const std::bad_alloc&) {
    return {convert_status::read_failed, ENOMEM};
  }
  run.sink = out;
  run.fast_lines = !options.general_scan_only && fast_line_supported();
  for (unsigned i = 1; i < workers; ++i) {
    try {
      threads.emplace_back(work, std::ref(run));
    } catch (const std::exception&) {
      break; // the workers started are enough
    }
  }
  work(run);
  for (std::thread& t : threads) t.join();
  if (run.write_error != 0) return {convert_status::write_failed, run.write_error};
  if (run.read_error != 0) return {convert_status::read_failed, run.read_error};
  return {convert_status::ok, 0};
}

} // namespace rovlog
