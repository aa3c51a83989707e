// The ROV log record writer: the record composed from its fixed text and its
// values, each written by number_text.hpp's writers.

#include "rov_log_record.hpp"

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

double shown_degrees(double degrees) {
  const deg_min dm = split_deg_min(std::fabs(degrees));
  std::uint32_t minutes = 0;
  if (!std::isfinite(dm.deg) || !round_minutes(dm.min, minutes)) return NAN;
  const double shown = dm.deg + static_cast<double>(minutes) / 600000;
  return degrees > 0 ? shown : -shown;
}

template <position_field field> char* format_position_field(char* out, double degrees) {
  return format_position<field>(out, degrees);
}
template char* format_position_field<latitude_field>(char* out, double degrees);
template char* format_position_field<longitude_field>(char* out, double degrees);

} // namespace rovlog
