#include "convert.hpp"

#include "fix_record.hpp"
#include "rov_log_record.hpp"

namespace rovlog {

convert_result convert_stream(byte_source in, byte_sink out, const convert_options& options) {
  line_reader reader = make_line_reader(in, options.read_block);
  out_buffer writer = make_out_buffer(out, options.write_block + max_rov_log_record_size,
                                      options.background_writes);
  fix_record rec;
  std::string_view line;
  while (next_line(reader, line)) {
    parse_fix_record_in_buffer(line, rec);
    write_rov_log_record(writer, rec);
    if (writer.error != 0) return {convert_status::write_failed, writer.error};
  }
  finish(writer);
  if (reader.error != 0) return {convert_status::read_failed, reader.error};
  if (writer.error != 0) return {convert_status::write_failed, writer.error};
  return {convert_status::ok, 0};
}

} // namespace rovlog
