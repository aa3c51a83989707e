// The ROV log record writer: the record composed from its fixed text and its
// values, each written by number_text.hpp's writers.

#include "rov_log_record.hpp"

#include <algorithm>
#include <cmath>

namespace rovlog {
namespace {

template <position_field field> char* format_position(char* out, double degrees) {
  *out++ = degrees > 0 ? field.positive : field.negative;
  // Rounding to nearest is symmetric, so splitting the magnitude gives the same
  // whole degrees and minutes as splitting the value and dropping the signs.
  const deg_min dm = split_deg_min(std::fabs(degrees));
  out = format_padded_integral(out, dm.deg, field.degree_width);
  *out++ = position_separator;
  return format_minutes(out, dm.min);
}

// The values of a record written from the reals of its fix, every value served.
struct general_values {
  static constexpr bool may_decline = false;
  const fix_record& rec;

  template <position_field field> char* position(char* out) const {
    return format_position<field>(out, rec.*field.value);
  }
  template <double fix_record::*value> char* hundredths(char* out) const {
    return format_hundredths(out, rec.*value);
  }
};

} // namespace

char* format_rov_log_record(char* out, const fix_record& rec) {
  const general_values values{rec};
  return compose_rov_log_record(out, values);
}

bool starts_with_rov_log_record(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  std::string_view line = text.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t last_comma = line.rfind(',');
  return last_comma != std::string_view::npos && line.substr(last_comma + 1) == record_tag &&
         static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 ==
             record_field_count;
}

} // namespace rovlog
