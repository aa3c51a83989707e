// Writes a seeded, realistic fix file to standard output: a drifting ROV track with
// 5 to 9 decimals of latitude and longitude and easting and northing in metres with
// 1 to 3 decimals.
// usage: generate_fixes LINES [SEED]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: generate_fixes LINES [SEED]\n", stderr);
    return 2;
  }
  const long lines = std::atol(argv[1]);
  std::mt19937_64 rng(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1);
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  std::uniform_int_distribution<int> lat_lon_decimals(5, 9), metre_decimals(1, 3);

  double lat = -33.8523417, lon = 151.2108902; // heading off a coast
  double east = 334817.42, north = 6252861.85, dist = 0;
  double heading = 0.7;
  static char buf[1 << 16];
  std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
  for (long i = 1; i <= lines; ++i) {
    heading += 0.05 * step(rng);
    const double speed = 1.5 + 0.5 * step(rng);
    const double de = speed * std::sin(heading), dn = speed * std::cos(heading);
    east += de;
    north += dn;
    dist += std::hypot(de, dn);
    lat += dn / 111320.0;
    lon += de / (111320.0 * std::cos(lat * 3.141592653589793 / 180.0));
    if (lon > 180) lon -= 360;
    const int md = metre_decimals(rng);
    std::printf("%ld,%.*f,%.*f,%.*f,%.*f,%.1f\n", i, lat_lon_decimals(rng), lat,
                lat_lon_decimals(rng), lon, md, east, md, north, dist);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
