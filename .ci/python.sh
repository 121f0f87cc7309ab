#!/bin/sh
# The Python module: configures a build with -DMIRD_PYTHON=ON against
# Debian's own interpreter (the python3 first on PATH may be another one,
# without Debian's packages), builds it, runs its pytest tests through ctest,
# and installs it the way the README says into a staging prefix, from which
# a fresh interpreter imports it, with exactly the files expected.
# No arguments (JOBS in the environment limits the parallel jobs); run from
# anywhere. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
python=/usr/bin/python3
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
.ci/deps.sh cmake g++ make pkg-config libgtest-dev googletest zlib1g-dev libdeflate-dev \
    python3 python3-dev python3-numpy python3-pybind11 pybind11-dev python3-pandas \
    python3-pytest python3-dask python3-distributed python3-jsonschema

cmake -S . -B build-python -DCMAKE_BUILD_TYPE=Release -DMIRD_PYTHON=ON \
    -DPython3_EXECUTABLE=$python
cmake --build build-python -j"$jobs"
ctest --test-dir build-python -L python --output-on-failure

stage=$(mktemp -d "${TMPDIR:-/tmp}/mird-python.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install build-python --component python --prefix "$stage" > /dev/null
site=$($python -c 'import sys; print("lib/python%d.%d/dist-packages" % sys.version_info[:2])')
expected="__init__.py __init__.pyi _errors.py _records.py _mird.$($python -c \
    'import sysconfig; print(sysconfig.get_config_var("SOABI"))').so dask.py dask.pyi py.typed"
found=$(cd "$stage/$site/mird" && ls | sort | tr '\n' ' ' | sed 's/ $//')
expected=$(echo "$expected" | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$found" != "$expected" ]; then
    echo "python: installed files: $found; expected: $expected" >&2
    exit 1
fi
# From a directory with no mird in it, with nothing but the staged package.
(cd "$stage" && PYTHONPATH="$stage/$site" $python -c '
import mird, mird.dask
assert mird.__file__.startswith("'"$stage"'"), mird.__file__
stream = bytes([0b011, 0])  # one fixed block, final, with only its end code
assert mird.inflate(stream) == b"" and mird.trace(stream) == ""
help(mird)
' > /dev/null)
echo "python: module built, tested and installed"
