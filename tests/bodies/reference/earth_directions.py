#!/usr/bin/python3
"""Reference directions of Earth-fixed points, for tests/bodies/orientation_test.cpp.

Independent of the host's code: Astropy's own frame graph (ITRS -> GCRS -> geocentric
mean ecliptic of J2000). UT1 is taken as UTC and polar motion as zero, as the host does.
Needs Debian's python3-astropy (offline: no IERS download is asked for).

    /usr/bin/python3 tests/bodies/reference/earth_directions.py
"""
import astropy.units as u
from astropy.coordinates import GCRS, ITRS, GeocentricMeanEcliptic, SphericalRepresentation
from astropy.coordinates.builtin_frames import intermediate_rotation_transforms as irt
from astropy.time import Time
from astropy.utils import iers

iers.conf.auto_download = False
irt.get_polar_motion = lambda time: (0.0, 0.0)  # polar motion zero, as the host

DATES = ["1990-01-01T00:00:00", "2000-01-01T12:00:00", "2010-06-15T06:30:00",
         "2026-12-12T00:00:00", "2040-03-20T15:45:00", "2050-12-31T18:00:00"]
POINTS = [(0.0, 0.0), (-80.6934, 28.5081), (148.9819, -35.4014), (90.0, 60.0), (-14.3271, -7.9549)]

for date in DATES:
    t = Time(date, scale="utc")
    t.delta_ut1_utc = 0.0
    for lng, lat in POINTS:
        point = SphericalRepresentation(lng * u.deg, lat * u.deg, 6371.01 * u.km)
        itrs = ITRS(point.to_cartesian(), obstime=t)
        ecl = itrs.transform_to(GCRS(obstime=t)).transform_to(GeocentricMeanEcliptic(equinox="J2000", obstime=t))
        print("    {%.9f, %9.4f, %8.4f, %.9f, %.9f}," % (t.mjd, lng, lat, ecl.lon.deg, ecl.lat.deg))
