#pragma once
// Runs of ASCII in UTF-16 text converted to UTF-8 several code units at a time: the
// fast path of the UTF-16 source (text_source.cpp). Here so that the tests run both
// forms, the SSE2 one and the portable one, on the machine they are built for.
// Nothing else should include it.
//
// Each form converts the longest run of ASCII units (below 0x80) at the start of
// `in`, at most `units` of them, writing one byte per unit to `out`, and returns the
// run's length. It reads no byte past in + 2 * units and writes none past
// out + units; the unit that stops the run is left for the caller. It goes in
// steps that convert a group of units only if all of the group is ASCII
// (convert_sixteen_ascii, convert_four_ascii), then one unit at a time to the
// run's end (finish_ascii_run).
//
// The tricks, each valid for every unit in either byte order on either kind of
// host, and each step tested with every unit at every place of its group
// (Utf16AsciiRun.*):
//   ASCII test of a lane: a 16-bit lane loaded little-endian is the unit for
//     little-endian text and the unit with its bytes swapped for big-endian text;
//     it holds an ASCII unit exactly when lane & 0xFF80 (little) or lane & 0x80FF
//     (big) is zero.
//   16 units per test: two 8-lane loads or'ed together are ASCII only if both are.
//   narrowing with _mm_packus_epi16: saturation to 0..255 leaves lanes of 0..0x7F
//     as they are; big-endian lanes are shifted right by 8 first.
//   word test: four units in a 64-bit word and'ed with a mask that is copied from
//     a byte pattern, so the mask lines up with the bytes in either host order.

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace rovlog::utf16_ascii {

// The code unit of two bytes in the text's order.
inline unsigned unit_at(const unsigned char* p, bool little) {
  return little ? p[0] | unsigned{p[1]} << 8 : unsigned{p[0]} << 8 | p[1];
}

// The run's end, one unit at a time from unit `done` on: the tail of the faster
// forms, which stop at the group of units that holds the end.
inline std::size_t finish_ascii_run(const unsigned char* in, std::size_t units, char* out,
                                    bool little, std::size_t done) {
  for (; done < units; ++done) {
    const unsigned u = unit_at(in + 2 * done, little);
    if (u >= 0x80) break;
    out[done] = static_cast<char>(u);
  }
  return done;
}

// The bits of four units, as a 64-bit word read from memory, that no ASCII unit
// sets: all of the high byte and the top bit of the low one.
inline std::uint64_t non_ascii_bits(bool little) {
  static constexpr unsigned char little_bytes[8] = {0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF};
  static constexpr unsigned char big_bytes[8] = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
  std::uint64_t mask = 0;
  std::memcpy(&mask, little ? little_bytes : big_bytes, sizeof mask);
  return mask;
}

// The word test: converts the four units at p to out if all are ASCII, and says
// whether it did.
inline bool convert_four_ascii(const unsigned char* p, char* out, bool little) {
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  if ((word & non_ascii_bits(little)) != 0) return false;
  const std::size_t ascii_byte = little ? 0 : 1; // of each unit's two
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<char>(p[2 * i + ascii_byte]);
  return true;
}

// Portable form: four units per step, then the tail.
inline std::size_t ascii_run_words(const unsigned char* in, std::size_t units, char* out,
                                   bool little) {
  std::size_t done = 0;
  while (units - done >= 4 && convert_four_ascii(in + 2 * done, out + done, little)) done += 4;
  return finish_ascii_run(in, units, out, little, done);
}

#ifdef __SSE2__

// SSE2 form: 16 units per step, then the tail. A step loads 32 bytes as two vectors
// of eight 16-bit lanes; a lane is loaded little-endian, whatever the text's order:
//
//   memory, little-endian text   41 00 | 42 00 | ...   lanes 0x0041 0x0042 ...
//   memory, big-endian text      00 41 | 00 42 | ...   lanes 0x4100 0x4200 ...
//
//   lane bit         15 14 ... 8 | 7 | 6 ... 0
//   little-endian     0  0 ... 0 | 0 | unit       mask 0xFF80
//   big-endian        0 | unit   | 0  0 ... 0     mask 0x80FF
//
// The step tests (a | b) & mask against zero: every lane of both vectors is ASCII,
// or the step converts nothing and the tail finds the unit that is not. If all are,
// the lanes narrow to bytes by unsigned saturation, exact below 0x80, after a shift
// right by 8 for big-endian text, and the 16 bytes are stored at once:
//
//   a = [u0 .. u7], b = [u8 .. u15]  --packus-->  [u0 u1 .. u15] (one byte each)
template <bool little> bool convert_sixteen_ascii(const unsigned char* p, char* out) {
  const __m128i mask = _mm_set1_epi16(static_cast<short>(little ? 0xFF80 : 0x80FF));
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i stray = _mm_and_si128(_mm_or_si128(a, b), mask);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(stray, _mm_setzero_si128())) != 0xFFFF) return false;
  if constexpr (!little) {
    a = _mm_srli_epi16(a, 8);
    b = _mm_srli_epi16(b, 8);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
  return true;
}

template <bool little>
std::size_t ascii_run_sse2_in(const unsigned char* in, std::size_t units, char* out) {
  std::size_t done = 0;
  while (units - done >= 16 && convert_sixteen_ascii<little>(in + 2 * done, out + done)) done += 16;
  return finish_ascii_run(in, units, out, little, done);
}

inline std::size_t ascii_run_sse2(const unsigned char* in, std::size_t units, char* out,
                                  bool little) {
  return little ? ascii_run_sse2_in<true>(in, units, out)
                : ascii_run_sse2_in<false>(in, units, out);
}

#endif

// The form for this machine.
inline std::size_t ascii_run(const unsigned char* in, std::size_t units, char* out, bool little) {
#ifdef __SSE2__
  return ascii_run_sse2(in, units, out, little);
#else
  return ascii_run_words(in, units, out, little);
#endif
}

} // namespace rovlog::utf16_ascii
