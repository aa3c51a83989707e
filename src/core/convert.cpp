// The block pipeline: workers convert blocks of lines side by side, and the records
// are written in the order of the lines.
//
// What a block goes through, all in one worker (work() below):
//
//   1. take a free slot: a block buffer and an output buffer   waits for a free slot
//   2. read the next block of whole lines into it, numbered    under read_lock
//      in the order of reading
//   3. convert its lines into records in the slot's output buffer, but for its lead
//      lines: the lines before the first one that supplies every field a record
//      shows. Their records repeat values of earlier blocks, not known yet.
//   4. in the block's turn, when every block before it is written: write the lead
//      lines' records, continuing the record that the block before it left, then
//      the records of step 3, and hand on the record it leaves
//   5. free the slot
//
// Who runs work(): the calling thread, and with more than one worker, threads it
// starts for the others. A run of one worker starts no thread, takes one slot and
// runs the same steps on the calling thread, block after block, each in its turn.
// The program runs one worker for an input that ends before its first block does (it
// knows, having read that block ahead before opening the output), with buffers for
// that one block: a small file then costs no thread, no processor count and no huge
// page. Any larger input gets two to four workers, as many as there are processors
// within that (options_for_input).
//
// A block converted before its turn is parked in `parked` and its worker goes on with
// another block: whoever writes the block before it writes it next (write_in_order).
// A block whose records outgrow the output buffer (very short lines) is the one
// case where a worker waits for a turn: it waits in step 3, writes what it has in
// the block's turn, and converts the rest.
//
// Who touches what:
//   read_lock guards the reader and blocks_read;
//   lock guards free_slots, parked, blocks_written and the errors, and `changed` is
//     notified whenever one of them changes;
//   the sink (through the slots' output buffers) and the turn's own state
//     (run.turn: `last` and `lead_out`) are touched only by the worker that holds
//     the turn, the one writing block number blocks_written. The turn passes under
//     lock, in end_turn, which sets `last` just before; elsewhere the turn's state
//     is reached only through in_turn(), and the sink only in write_turn, both of
//     which check (in builds with assertions) that the caller holds the turn;
//   a slot belongs to the worker that took it until it is parked in `parked`, then to
//     whoever takes it out.
//
// Why the output is in order: blocks are numbered as they are read, under one lock,
// and a block's records reach the sink only in its turn.
//
// Why nothing waits for ever: a worker waits only for a free slot or for its block's
// turn. The block whose turn it is has been read, so a worker holds it, converting
// or writing it, and never waits while it does: the block is never parked, because
// a block is parked only while, under lock, its turn has not come, and whoever
// brings a block's turn (ends the turn before it) looks for it in `parked` under that
// same lock. So turns keep passing, each ended turn frees a slot, and a worker
// waiting for a slot gets one. After a write error, turns still pass, without
// writing, until no worker holds a block; workers then take no more slots.
//
// Step 3 takes each line whose shape is the common one (plain decimals of up to 15
// digits, no white space, its five commas within its first fast_line_window bytes,
// at least fast_line_reach bytes before the block's end) through the fast path,
// convert_fast_lines, when the processor runs it: it writes the same record as the
// general scanner and writer, which take every other line. For a block watch that
// asks for each line's values (the page's track) both keep them in the slot, at the
// line's place in the block; a lead line's values are filled in its turn, with its
// record.
//
// Once started, a run needs no more memory: every buffer is had beforehand, in
// make_convert_memory, in one region (memory_region.hpp: backed with huge pages
// where it is large), but the line values a watch asks for, which are had beside
// the slots; and a thread that cannot be started means one worker fewer. A worker
// thread starts off its creator's CPU. The system does both, through the hooks
// the program gives (convert_options::hooks, system_hooks.hpp).
//
// When a profile is asked for (convert_options::profile, for the benchmark), the end
// of each step reads the worker's clocks (after(), convert_profile.hpp); otherwise
// no clock is read.

#include "convert.hpp"

#include "block_reader.hpp"
#include "convert_profile.hpp"
#include "fast_line.hpp"
#include "fix_record.hpp"
#include "memory_region.hpp"
#include "rov_log_record.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace rovlog {
namespace {

// One block on its way through: its lines, its records and what it leaves behind.
struct slot {
  block_buffer in;
  line_block lines{};
  std::uint64_t number = 0;
  unsigned converted_by = 0; // the worker that converted it
  int read_error = 0;        // the read error that ended the block, if any
  line_block lead{};         // lines before the first that supplies every shown field
  bool has_full_line = false;
  bool lead_written = false;
  out_buffer out; // its records, written to the run's sink only in the block's turn
  // The record its own lines fill in, from its first full line on, which needs
  // nothing of the blocks before it; once the block is converted, what it leaves.
  fix_record scanned;
  // Without a full line, what the block leaves is the record its lead lines leave,
  // which continues the block before it: known only in its turn.
  fix_record after_lead;
  // Its lines converted so far, and those that gave no whole fix, numbered from 0
  // in the block: numbered in the file only in its turn.
  line_counts counts;
  // For a block watch that asks: each line's values, at its place in the block, with
  // room for a block's lines.
  // Left uninitialised, so that only the entries of lines converted are touched.
  bool keeps_values = false;
  std::unique_ptr<line_values[]> values;
  std::size_t values_room = 0;
};

// A line that gave no whole fix, the next line of s.
void count_partial_line(slot& s) {
  line_counts& c = s.counts;
  if (c.partial < partial_lines_named) c.first_partial[c.partial] = c.lines;
  ++c.partial;
}

// The values of the next line of s, which starts at line, for a watch that asks.
void keep_values(slot& s, const char* line, int fields, const fix_record& rec) {
  if (s.keeps_values && s.counts.lines < s.values_room)
    s.values[static_cast<std::size_t>(s.counts.lines)] = {
        rec.lat,
        rec.lon,
        shown_degrees(rec.lat),
        shown_degrees(rec.lon),
        static_cast<std::uint32_t>(line - s.lines.begin),
        fields};
}

// The record a block hands on to the next, once its turn has written it.
const fix_record& record_left(const slot& s) {
  return s.has_full_line ? s.scanned : s.after_lead;
}

} // namespace

struct convert_memory {
  memory_region region; // holds every buffer below, so it is freed last
  unsigned workers = 1;
  block_reader reader;
  out_buffer lead_out;
  std::vector<slot> slots;
  std::vector<slot*> free_slots;        // room for every slot
  std::vector<slot*> parked;            // blocks converted before their turn
  bool fast_lines = false;              // common lines take convert_fast_lines
  block_watch watch;                    // told of each block written
  pipeline_hooks hooks;                 // what the system does for the run
  convert_profile* profile = nullptr;   // where the time goes, when asked for
  std::vector<worker_profile> profiles; // each worker's, when asked for
};

void convert_memory_free::operator()(convert_memory* memory) const noexcept {
  delete memory;
}

convert_options options_for_input(bool whole_input, std::size_t whole_block) {
  convert_options options;
  options.threads = whole_input ? 1 : std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  if (whole_input) options.read_block = options.write_block = whole_block;
  return options;
}

convert_memory_ptr make_convert_memory(const convert_options& options) {
  convert_memory_ptr m(new convert_memory);
  m->workers = std::max(options.threads, 1u);
  m->fast_lines = !options.general_scan_only && fast_line_supported();
  // Two slots more than workers, so that a worker seldom waits for a slot. A lone
  // worker needs one: every block it reads is in its turn.
  m->slots.resize(m->workers == 1 ? 1 : m->workers + 2);
  const std::size_t carry_size = block_reader_bytes(options.read_block);
  // The records of lead lines go out through a buffer of their own, in the block's
  // turn; a block has few lead lines (those before its first that supplies every
  // field), so a small buffer serves.
  const std::size_t lead_size = (std::size_t{64} << 10) + max_rov_log_record_size;
  const std::size_t in_size = block_buffer_bytes(options.read_block);
  const std::size_t out_size = add_sizes(options.write_block, max_rov_log_record_size);
  std::size_t region_size = add_sizes(region_share(carry_size), region_share(lead_size));
  for (std::size_t i = 0; i < m->slots.size(); ++i)
    region_size = add_sizes(region_size, add_sizes(region_share(in_size), region_share(out_size)));
  m->region = make_region(region_size, options.hooks.advise_huge_pages);
  const auto take = [&](std::size_t size) { return take_share(m->region, size); };
  m->reader = make_block_reader({}, shorten_long_line, options.read_block, take(carry_size));
  m->lead_out = make_out_buffer({}, lead_size, take(lead_size));
  m->watch = options.watch;
  for (slot& s : m->slots) {
    s.in = make_block_buffer(options.read_block, take(in_size));
    s.out = make_out_buffer({}, out_size, take(out_size));
    if (m->watch.written && m->watch.values) {
      // A block's lines: one a byte at most, and a short line for a long one.
      assert(options.read_block < UINT32_MAX - max_short_line_size); // line_values::start
      s.keeps_values = true;
      s.values_room = options.read_block + max_short_line_size + 1;
      s.values.reset(new line_values[s.values_room]);
    }
  }
  m->free_slots.reserve(m->slots.size());
  m->parked.reserve(m->slots.size());
  m->hooks = options.hooks;
  m->profile = options.profile;
  if (m->profile) m->profiles.resize(m->workers);
  return m;
}

namespace {

struct shared_run {
  explicit shared_run(convert_memory& memory)
      : reader(memory.reader), free_slots(memory.free_slots),
        parked(memory.parked), turn{{}, memory.lead_out, {}}, fast_lines(memory.fast_lines),
        watch(memory.watch) {}

  std::mutex read_lock;
  block_reader& reader;
  std::uint64_t blocks_read = 0;

  std::mutex lock;
  std::condition_variable changed;
  std::vector<slot*>& free_slots;
  std::vector<slot*>& parked;
  std::uint64_t blocks_written = 0;
  int read_error = 0;
  int write_error = 0;

  // Touched only by the worker that holds the turn: through in_turn(), or in
  // end_turn under the lock.
  struct turn_state {
    fix_record last; // the record as the last block written left it
    out_buffer& lead_out;
    line_counts counts; // of the blocks written, their lines numbered in the file
  } turn;
  const bool fast_lines;
  const block_watch watch;
};

// Step 1. Takes a free slot, or nullptr once writing has failed.
slot* take_slot(shared_run& run) {
  std::unique_lock<std::mutex> guard(run.lock);
  run.changed.wait(guard, [&] { return !run.free_slots.empty() || run.write_error != 0; });
  if (run.write_error != 0) return nullptr;
  slot* s = run.free_slots.back();
  run.free_slots.pop_back();
  assert(s->out.used == 0 && s->out.error == 0);
  return s;
}

void give_back(shared_run& run, slot& s) {
  {
    std::lock_guard<std::mutex> guard(run.lock);
    run.free_slots.push_back(&s);
  }
  run.changed.notify_all();
}

// Step 2. False when the input is exhausted or reading failed before.
bool read_next_block(shared_run& run, slot& s) {
  std::lock_guard<std::mutex> guard(run.read_lock);
  if (!next_block(run.reader, s.in, s.lines)) return false;
  s.number = run.blocks_read++;
  s.read_error = run.reader.error; // set only for the block that met it
  return true;
}

// Step 3. Finds the block's lead lines and returns where the rest starts.
const char* skip_lead_lines(slot& s) {
  const char* p = s.lines.begin;
  s.scanned = {};
  s.lead = s.lines;
  s.has_full_line = false;
  s.lead_written = false;
  s.counts = {};
  while (p < s.lines.end) {
    const scanned_line line = parse_fix_record_in_buffer(p, s.lines.end, s.scanned);
    if (line.fields == max_scanned_fields) {
      s.lead.end = p;
      s.has_full_line = true;
      return p; // converted once more by convert_lines, from a record it fills
    }
    // Its record continues the block before, so its values are known in its turn.
    keep_values(s, p, line.fields, {});
    count_partial_line(s); // a lead line lacks a field by its definition
    ++s.counts.lines;
    p = line.next;
  }
  return p;
}

// Converts the lines from p on into s.out until the block ends or the buffer has no
// room for another record (so that it never flushes), and returns where it stopped;
// after a write error it converts nothing and returns the block's end, as nothing
// more of the block will be written.
const char* convert_lines(slot& s, const char* p, bool fast) {
  const char* const end = s.out.error != 0 ? p : s.lines.end;
  const auto room = [&] { return s.out.size - s.out.used >= max_rov_log_record_size; };
  while (p < end && room()) {
    if (fast) {
      p = s.keeps_values
              ? convert_fast_lines(p, s.lines.end, s.scanned, s.out, s.counts.lines,
                                   s.values.get() + static_cast<std::size_t>(s.counts.lines),
                                   s.lines.begin)
              : convert_fast_lines(p, s.lines.end, s.scanned, s.out, s.counts.lines);
      if (p == end || !room()) break;
    }
    const scanned_line line = parse_fix_record_in_buffer(p, s.lines.end, s.scanned);
    if (line.fields < max_scanned_fields) count_partial_line(s);
    keep_values(s, p, line.fields, s.scanned);
    ++s.counts.lines;
    p = line.next;
    write_rov_log_record(s.out, s.scanned);
  }
  return s.out.error != 0 ? s.lines.end : p;
}

// Step 4. Waits for the block's turn; returns the run's write error.
int wait_for_turn(shared_run& run, const slot& s) {
  std::unique_lock<std::mutex> guard(run.lock);
  run.changed.wait(guard, [&] { return run.blocks_written == s.number; });
  return run.write_error;
}

#ifndef NDEBUG
bool holds_turn(shared_run& run, const slot& s) {
  std::lock_guard<std::mutex> guard(run.lock);
  return run.blocks_written == s.number;
}
#endif

// The turn's own state, for the worker writing s, which must hold the turn.
shared_run::turn_state& in_turn(shared_run& run, [[maybe_unused]] const slot& s) {
  assert(holds_turn(run, s));
  return run.turn;
}

// In the block's turn: the records of its lead lines, which continue the record the
// block before it left.
void write_lead_lines(shared_run& run, slot& s) {
  shared_run::turn_state& turn = in_turn(run, s);
  s.after_lead = turn.last;
  std::size_t line = 0;
  for (const char* p = s.lead.begin; p < s.lead.end; ++line) {
    p = parse_fix_record_in_buffer(p, s.lead.end, s.after_lead).next;
    write_rov_log_record(turn.lead_out, s.after_lead); // flushes to the sink when full
    if (line < s.values_room) {
      s.values[line].lat = s.after_lead.lat;
      s.values[line].lon = s.after_lead.lon;
      s.values[line].shown_lat = shown_degrees(s.after_lead.lat);
      s.values[line].shown_lon = shown_degrees(s.after_lead.lon);
    }
  }
  flush(turn.lead_out);
  s.out.error = turn.lead_out.error;
  turn.lead_out.error = 0;
}

// In the block's turn: writes the records of its lead lines, once, then those in
// its buffer; nothing after a write error, which lands in s.out.error.
void write_turn(shared_run& run, slot& s, int write_error) {
  assert(holds_turn(run, s)); // the sink is the turn's
  if (s.out.error == 0) s.out.error = write_error;
  if (!s.lead_written && s.out.error == 0) write_lead_lines(run, s);
  s.lead_written = true;
  flush(s.out);
}

// Adds a block's counts to those of the blocks before it, numbering its lines in
// the file.
void add_counts(line_counts& run, const line_counts& block) {
  for (std::uint64_t i = 0; i < block.partial && i < partial_lines_named; ++i)
    if (run.partial + i < partial_lines_named)
      run.first_partial[run.partial + i] = run.lines + block.first_partial[i] + 1;
  run.lines += block.lines;
  run.partial += block.partial;
}

// Ends the block's turn: hands on the record it leaves, records its errors, frees
// its slot and returns the next block if it waits converted in `parked`, so that its
// turn has come. All under the lock: `last` is set before the turn passes, and the
// next block is looked for in `parked` in the same critical section that passes the
// turn (see park_unless_turn).
slot* end_turn(shared_run& run, slot& s) {
  slot* next = nullptr;
  {
    std::lock_guard<std::mutex> guard(run.lock);
    assert(run.blocks_written == s.number);
    assert(s.lead_written); // so record_left(s) is known
    assert(!s.keeps_values || s.counts.lines <= s.values_room);
    run.turn.last = record_left(s);
    // Under the lock, as the turn passes here; only for records that reached the sink.
    if (run.watch.written && s.out.error == 0 && run.write_error == 0) {
      const written_block block{run.turn.counts.lines + 1, s.counts.lines,
                                s.keeps_values ? s.values.get() : nullptr, s.lines};
      run.watch.written(run.watch.ctx, block);
    }
    add_counts(run.turn.counts, s.counts);
    if (run.write_error == 0) run.write_error = s.out.error;
    if (s.read_error != 0) run.read_error = s.read_error;
    s.out.error = 0;
    s.out.used = 0;
    run.free_slots.push_back(&s);
    ++run.blocks_written;
    const auto found = std::find_if(run.parked.begin(), run.parked.end(),
                                    [&](const slot* d) { return d->number == run.blocks_written; });
    if (found != run.parked.end()) {
      next = *found;
      run.parked.erase(found);
    }
  }
  run.changed.notify_all();
  return next;
}

// Parks the converted block in `parked` unless its turn has come; true if parked.
// The check and the park are one critical section, the one end_turn also takes to
// pass the turn and look in `parked`. Were they two, the block before could end its
// turn between them, look in `parked`, find nothing and pass the turn to no one; this
// block would then be parked after its turn had come, never written, and every
// worker would in the end wait for a slot for good: the hand-off lost.
bool park_unless_turn(shared_run& run, slot& s) {
  std::lock_guard<std::mutex> guard(run.lock);
  if (run.blocks_written == s.number) return false;
  assert(!s.lead_written); // a block that has begun its turn still holds it
  run.parked.push_back(&s);
  return true;
}

// Steps 4 and 5 for the block whose turn it is, then for each block after it that
// waits converted.
void write_in_order(shared_run& run, slot* s, unsigned worker, step_timer& timer) {
  while (s) {
    write_turn(run, *s, wait_for_turn(run, *s)); // its turn has come: no wait
    after(timer, s->converted_by == worker ? worker_step::write : worker_step::write_ahead);
    s = end_turn(run, *s);
    after(timer, worker_step::other);
  }
}

void work(shared_run& run, unsigned worker, step_timer& timer) {
  for (;;) {
    slot* const s = take_slot(run); // waits for a free slot
    after(timer, worker_step::wait);
    if (!s) return;
    if (!read_next_block(run, *s)) {
      give_back(run, *s);
      return;
    }
    after(timer, worker_step::read);
    s->converted_by = worker;
    const char* p = convert_lines(*s, skip_lead_lines(*s), run.fast_lines);
    after(timer, worker_step::convert);
    while (p < s->lines.end) {
      // The records outgrow the buffer: wait for the block's turn and write them.
      const int write_error = wait_for_turn(run, *s);
      after(timer, worker_step::wait);
      write_turn(run, *s, write_error);
      after(timer, worker_step::write_part);
      p = convert_lines(*s, p, run.fast_lines);
      after(timer, worker_step::convert);
    }
    const bool parked = park_unless_turn(run, *s);
    after(timer, worker_step::other);
    if (!parked) write_in_order(run, s, worker, timer);
  }
}

// Runs work(), timed by the worker's profile if one is asked for.
void run_worker(shared_run& run, unsigned worker, worker_profile* profile, clock_reader clock) {
  step_timer timer = start_timer(profile, clock);
  work(run, worker, timer);
  finish_timer(timer);
}

} // namespace

convert_result convert_stream(convert_memory& memory, byte_source in, byte_sink out) {
  restart_block_reader(memory.reader, in);
  restart_out_buffer(memory.lead_out, out);
  memory.free_slots.clear();
  memory.parked.clear();
  for (worker_profile& p : memory.profiles) p = {};
  for (slot& s : memory.slots) {
    restart_out_buffer(s.out, out);
    memory.free_slots.push_back(&s);
  }
  shared_run run(memory);
  const auto profile_of = [&](unsigned worker) {
    return memory.profiles.empty() ? nullptr : &memory.profiles[worker];
  };
  const pipeline_hooks& hooks = memory.hooks;
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < memory.workers; ++i) {
    try {
      const int cpu = hooks.current_cpu ? hooks.current_cpu() : -1;
      threads.emplace_back([&run, &hooks, i, profile = profile_of(i), cpu] {
        if (hooks.start_elsewhere) hooks.start_elsewhere(cpu);
        run_worker(run, i, profile, hooks.read_clock);
      });
    } catch (const std::exception&) {
      break; // the workers started are enough
    }
  }
  run_worker(run, 0, profile_of(0), hooks.read_clock);
  for (std::thread& t : threads) t.join();
  if (memory.profile) { // the workers that ran
    memory.profile->workers = memory.profiles;
    memory.profile->workers.resize(1 + threads.size());
  }
  if (run.write_error != 0) return {convert_status::write_failed, run.write_error, run.turn.counts};
  if (run.read_error != 0) return {convert_status::read_failed, run.read_error, run.turn.counts};
  return {convert_status::ok, 0, run.turn.counts};
}

convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options) {
  convert_memory_ptr memory;
  try {
    memory = make_convert_memory(options);
  } catch (const std::bad_alloc&) {
    return {convert_status::no_memory, ENOMEM, {}};
  }
  return convert_stream(*memory, in, out);
}

} // namespace rovlog
