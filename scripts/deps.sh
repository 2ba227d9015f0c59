#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when all are present.
set -euo pipefail
packages=(cmake ninja-build g++ pybind11-dev libglu1-mesa-dev libepoxy-dev libegl1-mesa-dev
          libgl1-mesa-dri libpng-dev libgtest-dev libbenchmark-dev
          libcgal-dev libopenmesh-dev  # mesh libraries bench/peer_bench compares with
          libcgal-demo  # tests only: the sample meshes of tests/python/test_mesh_import.py
          python3-mypy)  # tests only: the type check of the examples against the stubs
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
