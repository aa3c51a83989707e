// The straightforward conversion, kept as the benchmark's point of comparison: one
// getline, one sscanf and one fprintf per line, through C stdio.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

// Turns each input line into one ROV_LOG record, splitting decimal degrees into whole degrees,
// minutes and a hemisphere letter.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: baseline FIXFILE ROVLOGFILE\n", stderr);
    return 2;
  }
  std::FILE* infile = std::fopen(argv[1], "r");
  if (!infile) {
    std::fprintf(stderr, "unable to open input file %s\n", argv[1]);
    return 1;
  }
  std::FILE* outfile = std::fopen(argv[2], "w");
  if (!outfile) {
    std::fprintf(stderr, "unable to open output file %s\n", argv[2]);
    return 1;
  }
  size_t insize = 200;
  // getline may reallocate this buffer to fit a longer line, so it must come from malloc and be
  // released with free.
  char* inbuf = static_cast<char*>(std::malloc(insize));
  int fixnum = 0;
  double lat = 0, lon = 0, eastings = 0, northings = 0, dist = 0;
  while (getline(&inbuf, &insize, infile) > 0) {
    // The targets outlive the iteration, so a field sscanf doesn't reach keeps the value of an
    // earlier line.
    std::sscanf(inbuf, "%d,%lf,%lf,%lf,%lf,%lf", &fixnum, &lat, &lon, &eastings, &northings, &dist);
    double lat_deg, lon_deg;
    // modf gives both parts the sign of lat: -33.8523417 splits into -33 and -0.8523417, or
    // -51.1405 minutes. fabs drops both signs below and the letter carries them: S33 51.1405.
    const auto lat_min = static_cast<float>(std::modf(lat, &lat_deg) * 60.0);
    const auto lon_min = static_cast<float>(std::modf(lon, &lon_deg) * 60.0);
    std::fprintf(outfile,
                 "NONE,Version=2,%2d-%2d-%2d %2d:%2d:00.0,%c%2d %2.4f,%c%3d %2.4f,0.00,%.2f,%.2f,"
                 "0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,"
                 "0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n",
                 5, 23, 18, 13, 18, lat > 0 ? 'N' : 'S', static_cast<int>(std::fabs(lat_deg)),
                 std::fabs(static_cast<double>(lat_min)), lon > 0 ? 'E' : 'W',
                 static_cast<int>(std::fabs(lon_deg)), std::fabs(static_cast<double>(lon_min)),
                 northings, eastings);
  }
  std::fclose(infile);
  std::fclose(outfile);
  std::free(inbuf);
  return 0;
}
