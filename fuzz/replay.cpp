// Runs a fuzz target over saved inputs without libFuzzer, so that the corpus is
// replayed as an ordinary test. usage: replay FILE_OR_DIRECTORY...
// A target that fails says what differed and aborts; the driver then names the input
// it was running, so that the failure can be reproduced.

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// What the signal handler writes, made ready before each input is run: in a handler
// only write() is safe.
std::string stopped_note;

void write_note() {
#ifdef _WIN32
  _write(2, stopped_note.data(), static_cast<unsigned>(stopped_note.size()));
#else
  [[maybe_unused]] const auto written = write(2, stopped_note.data(), stopped_note.size());
#endif
}

extern "C" void name_the_input(int sig) {
  write_note();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

int replay(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
    return 1;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  stopped_note = "replay: the input " + file.string() + " stopped the target\n";
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  for (const int sig : {SIGABRT, SIGSEGV, SIGFPE, SIGILL}) std::signal(sig, name_the_input);
  int failures = 0, count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (!entry.is_regular_file()) continue;
        failures += replay(entry.path());
        ++count;
      }
    } else {
      failures += replay(arg);
      ++count;
    }
  }
  std::printf("replayed %d inputs\n", count);
  return failures == 0 && count > 0 ? 0 : 1;
}
