#!/usr/bin/python3
"""Reads a DCD trajectory with MDAnalysis and prints what it finds, for the
trajectory tests:
    atoms N frames F
    frame K x1 y1 z1 x2 y2 z2 ...     (each frame, all atoms, 6 decimals)
Exits with 77 when MDAnalysis is not installed."""
import sys
import warnings

try:
    from MDAnalysis.coordinates.DCD import DCDReader
except ImportError:
    sys.exit(77)

warnings.simplefilter("ignore")
reader = DCDReader(sys.argv[1])
print("atoms %d frames %d" % (reader.n_atoms, reader.n_frames))
for ts in reader:
    print("frame %d " % ts.frame + " ".join("%.6f" % v for v in ts.positions.ravel()))
reader.close()
