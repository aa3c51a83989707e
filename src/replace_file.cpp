// A new file beside the one it replaces, renamed over it when whole; see the header.
// The system calls are in replace_file_posix.cpp and replace_file_windows.cpp.

#include "replace_file.hpp"

#include "ending_signals.hpp"
#include "fd_io.hpp"
#include "judgement.hpp"
#include "replace_file_system.hpp"

#include <cerrno>
#include <chrono>
#include <string_view>

namespace rovlog {

using namespace replace_system;

namespace {

constexpr std::string_view partial_infix = ".partial-";
constexpr std::size_t partial_suffix_size = partial_infix.size() + 6;

} // namespace

// Six characters for a name that no other run picks: a run's own numbers mixed
// (splitmix64), tried again with the next number when the name is taken.
std::string replace_system::random_suffix(std::uint64_t seed) {
  std::uint64_t z = seed + 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s(6, 'a');
  for (char& c : s) {
    c = digits[z % 36];
    z /= 36;
  }
  return s;
}

std::uint64_t replace_system::run_seed() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const std::uint64_t pid = process_id();
  return static_cast<std::uint64_t>(now) ^ (static_cast<std::uint64_t>(wall) << 17) ^ (pid << 40) ^
         reinterpret_cast<std::uintptr_t>(&now);
}

// Target's path, with its name cut to leave room for the suffix, so that a name the
// directory holds can still be replaced. A cut never splits a UTF-8 character.
std::string replace_system::partial_stem(const std::string& target) {
  const std::size_t slash = target.find_last_of(path_separators);
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t limit = name_limit(target.substr(0, start));
  std::size_t end = target.size();
  if (end - start + partial_suffix_size > limit && limit > partial_suffix_size) {
    end = start + limit - partial_suffix_size;
    while (end > start && (static_cast<unsigned char>(target[end]) & 0xC0) == 0x80) --end;
  }
  return target.substr(0, end) + std::string(partial_infix);
}

void replace_system::forget_new_file(new_file& file) {
  forget_new_file_name();
  file.path.clear();
}

int close_new_file(new_file& file) {
  file.lost = take_attributes(file);
  const int error = close_fd(file.fd);
  file.fd = -1;
  return error;
}

rename_outcome rename_if_judged(new_file& file, const std::string& target, const file_state& judged,
                                int& error) {
  error = 0;
  std::optional<rename_outcome> outcome = rename_checked(file, target, judged, error);
  if (!outcome) {
    if (!still_judged(target.c_str(), judged)) return rename_outcome::changed;
    error = move_over(file, target);
    outcome = error == 0 ? rename_outcome::renamed : rename_outcome::failed;
  }
  if (*outcome == rename_outcome::renamed) forget_new_file(file);
  return *outcome;
}

int remove_new_file(new_file& file) {
  if (file.fd >= 0) { // never to be read: its attributes do not matter
    close_fd(file.fd);
    file.fd = -1;
  }
  if (file.path.empty()) return 0;
  const int error = delete_new_file(file);
  if (error != 0) return error; // left at file.path, and still removed by a signal
  forget_new_file(file);
  return 0;
}

} // namespace rovlog
