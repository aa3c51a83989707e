# The conversion as an awk script, the way users write it instead of a converter.
# Minutes are computed in double precision (awk has no single precision), so the
# fourth decimal can differ now and then; fields that do not scan are not carried over.
BEGIN { FS = "," }
{
  lat = $2 + 0; lon = $3 + 0; e = $4 + 0; n = $5 + 0
  ns = "S"; if (lat > 0) ns = "N"
  ew = "W"; if (lon > 0) ew = "E"
  alat = lat < 0 ? -lat : lat; alon = lon < 0 ? -lon : lon
  latd = int(alat); lond = int(alon)
  printf("NONE,Version=2,%2d-%2d-%2d %2d:%2d:00.0,%s%2d %2.4f,%s%3d %2.4f,0.00,%.2f,%.2f,0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n", 5, 23, 18, 13, 18, ns, latd, (alat - latd) * 60, ew, lond, (alon - lond) * 60, n, e)
}
