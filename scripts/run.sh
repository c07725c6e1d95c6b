#!/usr/bin/env bash
# Builds the editor alone (no tests, benchmarks or fuzz targets) and opens it. Installs only the
# Debian packages the editor needs; scripts/test.sh installs the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window needs a display to open on; without one Qt would abort after the whole build.
# A platform chosen on purpose (QT_QPA_PLATFORM) is left to Qt.
if [[ $(uname -s) == Linux && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} &&
      -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "golvara-editor needs a desktop session: run it from a graphical login, or under Xvfb" \
       "with xvfb-run bash scripts/run.sh (Debian package xvfb)" >&2
  exit 1
fi
bash scripts/deps.sh --editor
cmake --preset release -DGOLVARA_BUILD_UI=ON -DGOLVARA_BUILD_TESTS=OFF \
      -DGOLVARA_BUILD_BENCH=OFF -DGOLVARA_BUILD_FUZZ=OFF >/dev/null
cmake --build --preset release -j "$(nproc)" --target golvara-editor
exec build/release/src/app/golvara-editor "$@"
