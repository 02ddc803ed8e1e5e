#!/usr/bin/env bash
# Exports the reader documents (the test PsdReaderDocuments of the given test program) into a fresh folder
# and has other programs read them: compare.py READER... (psd-tools and ag-psd in CI; scripts/psd-readers.sh
# adds ImageMagick and GIMP). Exit 77 (skipped) when none of the readers is installed.
set -euo pipefail
tests=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
ORMOLITE_PSD_READER_DIR=$folder "$tests" --gtest_filter='PsdReaderDocuments.*' >/dev/null
# Debian's interpreter, which has Debian's psd-tools, numpy and PIL.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
exec "$python" "$here/compare.py" "$folder" "$@"
