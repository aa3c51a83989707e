// The byte layer's buffers.

#include "byte_io.hpp"

namespace rovlog {

buffer_ptr buffer_bytes(std::size_t size, char* place) {
  // new char[size] leaves the heap bytes uninitialised.
  return place ? buffer_ptr(place, buffer_free{true}) : buffer_ptr(new char[size]);
}

out_buffer make_out_buffer(byte_sink sink, std::size_t block_size, char* place) {
  return {sink, buffer_bytes(block_size, place), block_size};
}

void flush(out_buffer& out) {
  if (out.used > 0 && out.error == 0)
    out.error = out.sink.write_all(out.sink.ctx, out.buf.get(), out.used);
  // Emptied after a failed write too: reserve() does not check again, and would hand out a place
  // with too little room.
  out.used = 0;
}

} // namespace rovlog
