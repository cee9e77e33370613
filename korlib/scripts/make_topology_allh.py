#!/usr/bin/env python3
"""Writes korlib/topology_allh.lib: korlib/topology.lib declaring sub-model 1
(every atom, hydrogens included) in its header line."""
import make_topology

if __name__ == "__main__":
    make_topology.main(1, "topology_allh.lib")
