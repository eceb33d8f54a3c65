#!/usr/bin/env bash
# Sets up, builds and starts the slip desk; the archive Quenel3.qnl is kept in the folder
# this is started from.
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
cd "$here"
exec "$top/build/Tarvuline_1Qev_ver_3"
