#!/usr/bin/env bash
# The self-test mode of the Windows program under Wine: without an image it writes its report and exits
# 1 naming the missing image; with a PNG it decodes it; the report's members come in their fixed order
# and parse as JSON; every failure is one "FAIL: " line on standard error; a report named without a
# folder lands in the current folder with its pictures; the UI check judged every state and its
# screenshots are beside the report.
# The last run's report and pictures (the render comparison's pairs, ui-en.png, ui-ko.png, ...) stay in
# <build>/selftest/ for the CI artifacts.
#   selftest_test.sh <launcher of ormolite.exe> <build folder> <PNG image>
set -u
program="$1"
out="$2/selftest"
image="$3"
fail() { echo "FAIL: $*"; exit 1; }
# A whole self-test drives several windows under WARP: it takes minutes, past the launcher's default.
export ORMOLITE_WINE_TIMEOUT=600
rm -rf "$out" "$out-runs"
mkdir -p "$out" "$out-runs/bare"
trap 'rm -rf "$out-runs"' EXIT

# The report against what this script expects: valid JSON, the members in order, the failures as the
# FAIL lines. Prints "ok" or what is wrong.
check() {  # check <report> <stdout> <stderr> <decoded: true|false> <image width> <image height>
  python3 - "$@" <<'PY'
import json, sys
report, stdout, stderr, decoded, width, height = sys.argv[1:7]
text = open(report, encoding="utf-8").read()
if open(stdout, encoding="utf-8").read() != text: sys.exit("standard output and the report file differ")
members = json.loads(text, object_pairs_hook=lambda pairs: pairs)
names = [name for name, _ in members]
value = dict(members)
order = ["milestone", "shell", "driver", "adapter", "featureLevel", "chosenFormat", "wicDecoded", "windowPresented",
         "kernelAbi", "imageWidth", "imageHeight", "exeBytes", "timeToFirstFrameMs", "peakWorkingSetBytes",
         "managedHeapBytes", "pixelBufferLiveBytes", "pixelBufferLiveCount", "renderBackend", "renderUnmeasured",
         "renderExactMax", "renderExactMean", "renderPlacementMax", "renderPlacementMean", "renderPlacementFlatMax",
         "renderPlacementEdgeMean", "renderResampledMax", "renderResampledMean", "renderAdjustedMax",
         "renderAdjustedMean", "renderPreviewedMax", "renderPreviewedMean", "canvasDocumentPixels",
         "canvasViewPixels", "canvasPixelsRead", "canvasWithinBudget", "canvasFittedFrameMs", "canvasFullSizeFrameMs",
         "canvasPeakWorkingSetBytes", "strokeSmallAppendMs", "strokeLargeAppendMs", "strokeLiveFrameMs",
         "strokeTilesTouched", "strokeLargeLayerPixels", "strokeWithinBudget", "menuItems", "menuUntranslated",
         "menuCommandsRun", "menuKoreanUndo", "menuJpeg", "menuClipboard", "menuPassed", "panelStrings",
         "panelUntranslated", "panelScreenshots", "panelUnchecked", "panelPassed", "filesLayers", "filesMaximumDifference", "filesTabs",
         "filesPassed", "aiInstalled", "aiDevice", "aiLoadMs", "aiRunMs", "aiInside", "aiOutside", "aiPassed",
         "aiGpuError", "toolsChecks", "toolsPassed", "toolsUnmeasured", "adjustDocumentPixels", "adjustViewPixels",
         "adjustLayers", "adjustPixelsPerFrame", "adjustPlainFrameMs", "adjustFrameMs", "adjustChangeFrameMs",
         "previewOpenMs", "previewFittedMs", "previewFittedPixels", "previewFullSizeMs", "previewFullSizePixels",
         "adjustWithinBudget", "adjustMsHsv", "adjustMsLevels", "adjustMsCurves", "adjustMsExposure",
         "adjustMsGradientMap", "adjustMsGrain", "r8g8b8a8", "b8g8r8a8", "failures"]
present = [name for name in order if name in value]
if names != present: sys.exit("members out of order: %s" % names)
for name in ["milestone", "driver", "adapter", "featureLevel", "chosenFormat", "wicDecoded", "imageWidth",
             "failures", "r8g8b8a8", "b8g8r8a8"]:
    if name not in value: sys.exit("no member " + name)
# The three benchmarks ran on the device and their budgets were judged and recorded.
for name in ["canvasWithinBudget", "strokeWithinBudget", "adjustWithinBudget"]:
    if name not in value: sys.exit("no member %s: %s" % (name, value["failures"]))
if value["wicDecoded"] != (decoded == "true"): sys.exit("wicDecoded is %s" % value["wicDecoded"])
if (value["imageWidth"], value["imageHeight"]) != (int(width), int(height)):
    sys.exit("image %sx%s" % (value["imageWidth"], value["imageHeight"]))
lines = [l.rstrip("\r") for l in open(stderr, encoding="utf-8", errors="replace").read().split("\n")]
fails = [l[len("FAIL: "):] for l in lines if l.startswith("FAIL: ")]
if fails != value["failures"]: sys.exit("FAIL lines %s against the report's %s" % (fails, value["failures"]))
# The UI check, where the device made its window: every screenshot it names is beside the report.
if "panelScreenshots" in value:
    import os, re
    shots = re.findall(r"(\S+\.png)( \(no frame\))?", value["panelScreenshots"])
    if len(shots) != 33: sys.exit("%d UI screenshots named, not 33: %s" % (len(shots), value["panelScreenshots"]))
    # The window draws in software what the device lacks, so every state is drawn and judged.
    if value.get("panelUnchecked"): sys.exit("UI states left unchecked: " + value["panelUnchecked"])
    for name, blank in shots:
        if blank: sys.exit("the UI check had no frame for " + name)
        path = os.path.join(os.path.dirname(report) or ".", name)
        if not os.path.isfile(path) or not os.path.getsize(path): sys.exit("no " + name)
print("ok")
PY
}

run() {  # run <folder> <arguments...>: the exit code
  local folder=$1; shift
  (cd "$folder" && "$program" --selftest "$@" > "$folder/stdout.json" 2> "$folder/stderr.txt")
}

# Without an image: exit 1, the report all the same, and the sentence that says why.
mkdir -p "$out-runs/none"
run "$out-runs/none" --report "$out-runs/none/r.json"
code=$?
[ "$code" -eq 1 ] || fail "without an image the exit code is $code: $(cat "$out-runs/none/stderr.txt")"
[ -s "$out-runs/none/r.json" ] || fail "without an image no report was written: $(cat "$out-runs/none/stderr.txt")"
tr -d '\r' < "$out-runs/none/stderr.txt" | grep -qx 'FAIL: no image given, WIC decode not exercised' \
  || fail "no FAIL line for the missing image: $(cat "$out-runs/none/stderr.txt")"
verdict=$(check "$out-runs/none/r.json" "$out-runs/none/stdout.json" "$out-runs/none/stderr.txt" false 256 256 2>&1)
[ "$verdict" = ok ] || fail "without an image: $verdict"
# The whole-program checks in the editor's own hidden windows, on the 256 x 256 test image the tools
# script is made for. What Wine cannot do is set apart with its reason ("toolsUnmeasured"), not passed.
verdict=$(python3 - "$out-runs/none/r.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
# The setup installs fonts that write both languages, so every text is drawn, the chrome's (a text on the
# empty glyph fails the UI check) and the text layers' (none is set apart as unmeasured).
wrong = [k for k, v in [("toolsChecks", 129), ("toolsPassed", True), ("toolsUnmeasured", ""), ("filesPassed", True),
                        ("menuPassed", True), ("panelPassed", True), ("pixelBufferLiveCount", 0)] if r.get(k) != v]
print("ok" if not wrong else "; ".join("%s is %s" % (k, r.get(k)) for k in wrong) + "; failures: %s" % r["failures"])
PY
)
[ "$verdict" = ok ] || fail "the whole-program checks: $verdict"

# A bare report name: the report and its pictures in the current folder.
run "$out-runs/bare" --report r.json --image "$image"
[ -s "$out-runs/bare/r.json" ] || fail "--report r.json wrote nothing into the current folder"
[ -s "$out-runs/bare/placement-software.png" ] || fail "--report r.json left no pictures beside the report"

# With the PNG: decoded through WIC, into the build folder's artifacts.
run "$out" --report "$out/r.json" --image "$image"
size=$(python3 -c 'import struct,sys; print(*struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' "$image")
verdict=$(check "$out/r.json" "$out/stdout.json" "$out/stderr.txt" true $size 2>&1)
[ "$verdict" = ok ] || fail "with $image: $verdict"
# Every comparison leaves its reference picture; the device's own where it could draw the scene.
unmeasured=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("renderUnmeasured", ""))' "$out/r.json")
for name in exact placement resampled adjusted preview-filter preview-distort; do
  [ -s "$out/$name-software.png" ] || fail "no $name-software.png"
  case "${unmeasured%%:*}" in
    *"${name%%-*}"*) ;;
    *) [ -s "$out/$name-direct2d.png" ] || fail "no $name-direct2d.png although $name was measured" ;;
  esac
done
echo "ok"
