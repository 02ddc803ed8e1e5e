#!/usr/bin/env bash
# Small requests that name huge work, through the built program's standard streams: each case is the
# input, then a ping that must be answered. Work is bounded by what can reach the canvas or the layer, or the
# request is refused with a sentence before the work starts; nothing the program makes or opens passes the
# limits it keeps on files. Timing is left to the test's time limit and to the scripted measurements.
set -euo pipefail
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

fail() { echo "FAIL: $*" >&2; exit 1; }

request() {  # id, tool, arguments (JSON object)
  printf '{"jsonrpc":"2.0","id":"%s","method":"tools/call","params":{"name":"%s","arguments":%s}}\n' "$1" "$2" "$3"
}
# Runs the requests in $work/in followed by a ping; the ping must be the last answer.
run() {  # case name
  printf '{"jsonrpc":"2.0","id":"next","method":"ping"}\n' >> "$work/in"
  set +e
  "$program" --mcp < "$work/in" > "$work/out" 2> "$work/err"
  local code=$?
  set -e
  [ "$code" -eq 0 ] || fail "$1: exit code $code: $(head -c 300 "$work/err")"
  [ "$(tail -n 1 "$work/out")" = '{"jsonrpc":"2.0","id":"next","result":{}}' ] || fail "$1: no answer to the ping: $(tail -c 300 "$work/out")"
}
# The answer to one request holds the text (fixed string).
answer() {  # case name, id, text
  grep -F "\"id\":\"$2\"," "$work/out" | grep -qF -- "$3" || fail "$1: answer $2 lacks '$3': $(grep -F "\"id\":\"$2\"," "$work/out" | head -c 400)"
}

# Folders that merge on opening, each a dot whose drop shadow falls 30,000 pixels away: every merge works
# on its dot's surroundings, not on the canvas between.
if command -v python3 > /dev/null; then
  python3 "$(dirname "$0")/far_shadows_psd.py" "$work/shadows.psd" 3000 3000 60 30000
  request open open_document "{\"path\":\"$work/shadows.psd\"}" > "$work/in"
  run "merged folders with far shadows"
  answer "merged folders" open "Opened $work/shadows.psd as doc1. Not carried exactly: GroupMerged \u00D760."
fi

# Even-odd paths: four small triangles spread over a large box, as a layer, a mask and a selection.
triangles='M 0 0 L 10 0 L 0 10 Z M 4990 0 L 5000 0 L 5000 10 Z M 0 4990 L 10 5000 L 0 5000 Z M 4990 4990 L 5000 5000 L 4990 5000 Z'
{
  request new new_document '{"width":100,"height":100}'
  request layer add_path "{\"d\":\"$triangles\",\"fill_rule\":\"evenodd\"}"
  request mask add_path "{\"d\":\"$triangles\",\"fill_rule\":\"evenodd\",\"as\":\"mask\",\"layer\":\"Background\"}"
  request selection add_path "{\"d\":\"$triangles\",\"fill_rule\":\"evenodd\",\"as\":\"selection\"}"
  request far add_path '{"d":"M 0 0 L 10 0 L 0 10 Z M 19990 19990 L 20000 20000 L 19990 20000 Z","fill_rule":"evenodd"}'
  request stroke add_path '{"points":[[50,50],[60,50]],"fill":"none","stroke":"#000000","stroke_width":29800}'
} > "$work/in"
run "even-odd paths"
answer "even-odd paths" layer 'Added path \u0027Path\u0027'
answer "even-odd paths" mask '\u0027Background\u0027 is masked by the path (replace).'
answer "even-odd paths" selection "Selected within"
# A layer holds at most 100,000,000 pixels, as a canvas does: a path reaching far past the canvas, or with an
# outline wider than any layer, keeps the part over the canvas and its margin.
answer "even-odd paths" far 'Added path \u0027Path\u0027'
answer "even-odd paths" far 'at x -1, y -1, 103\u00D7103.'
answer "even-odd paths" stroke 'at x -2, y -2, 104\u00D7104.'

# Wide outlines: an ellipse and a 64-point star with outlines thousands of pixels wide; wider than a layer
# may hold is refused.
{
  request new new_document '{"width":100,"height":100}'
  request ellipse add_shape '{"kind":"ellipse","x":10,"y":10,"width":80,"height":80,"stroke":"#0000FF","stroke_width":4000}'
  request star add_shape '{"kind":"star","sides":64,"x":10,"y":10,"width":80,"height":80,"stroke":"#0000FF","stroke_width":4000}'
  request wide add_shape '{"kind":"ellipse","x":10,"y":10,"width":80,"height":80,"stroke":"#0000FF","stroke_width":29000}'
} > "$work/in"
run "wide outlines"
answer "wide outlines" ellipse "Added"
answer "wide outlines" star "Added"
answer "wide outlines" wide 'at x -2, y -2, 104\u00D7104.'

# Shapes and paths over the whole of a 10000 x 10000 canvas, and past its edges: their boxes with the margin
# pass the pixel limit, but what can show is the canvas, which fits.
{
  request new new_document '{"width":10000,"height":10000}'
  request rectangle add_shape '{"kind":"rectangle","x":0,"y":0,"width":10000,"height":10000,"fill":"#336699"}'
  request bleeding add_shape '{"kind":"ellipse","x":-500,"y":-500,"width":11000,"height":11000,"fill":"#336699"}'
  request path add_path '{"d":"M 0 0 H 10000 V 10000 H 0 Z","fill":"#336699"}'
  request far add_shape '{"kind":"rectangle","x":20000,"y":0,"width":20000,"height":20000}'
} > "$work/in"
run "shapes over a whole canvas"
answer "shapes over a whole canvas" rectangle 'at x 0, y 0, 10000\u00D710000.'
answer "shapes over a whole canvas" bleeding 'at x 0, y 0, 10000\u00D710000.'
answer "shapes over a whole canvas" path 'at x 0, y 0, 10000\u00D710000.'
answer "shapes over a whole canvas" far "That shape is too large."

# Liquify: a brush larger than the layer, fifty points of ten twirls each, is refused before any dab.
points=$(for i in $(seq 0 49); do printf '%s[%d,%d]' "$([ "$i" -gt 0 ] && echo ,)" $((i * 20)) $((i * 20)); done)
{
  request new new_document '{"width":1000,"height":1000}'
  request twirl liquify "{\"layer\":\"Background\",\"tool\":\"twirl\",\"size\":2000,\"points\":[$points]}"
} > "$work/in"
run "liquify"
answer "liquify" twirl "That liquify is too much work for one call"

# Motion blur: a distance past any sensible length blurs as the longest the filter takes.
{
  request new new_document '{"width":100,"height":60}'
  request blur apply_filter '{"layer":"Background","filter":"motion_blur","distance":1e9}'
} > "$work/in"
run "motion blur"
answer "motion blur" blur 'Filtered \u0027Background\u0027 with motion_blur.'

# Motion blur at the longest distance the filter sheet offers, at an angle and upright, on a layer of varied
# pixels: the work is per tap and pixel without per-sample overhead, or per pixel where the taps share.
{
  request new new_document '{"width":600,"height":400}'
  request grad add_gradient '{"start":[0,0],"end":[600,400],"from":"red","to":"#0000FF80"}'
  request slanted apply_filter '{"layer":"Gradient","filter":"motion_blur","distance":2000,"angle":30}'
  request upright apply_filter '{"layer":"Gradient","filter":"motion_blur","distance":2000,"angle":90}'
  request level apply_filter '{"layer":"Gradient","filter":"motion_blur","distance":2000,"angle":0}'
} > "$work/in"
run "long motion blurs"
for id in slanted upright level; do answer "long motion blurs" $id 'with motion_blur.'; done

# Text of 10,000 characters at 1,000 pixels, waved: the line is far wider than any image, so only the
# glyphs within the first 30,000 pixels are rasterised for the layer, and none is held whole. Dashes fit the
# limit on outline points; as many W's pass it and are refused before any is warped.
dashes=$(head -c 10000 /dev/zero | tr '\0' '-')
doubles=$(head -c 10000 /dev/zero | tr '\0' 'W')
{
  request new new_document '{"width":1000,"height":1000}'
  request dashes add_text "{\"text\":\"$dashes\",\"x\":0,\"y\":500,\"size\":1000,\"warp\":{\"style\":\"wave\",\"bend\":50}}"
  request doubles add_text "{\"text\":\"$doubles\",\"x\":0,\"y\":500,\"size\":1000,\"warp\":{\"style\":\"wave\",\"bend\":50}}"
} > "$work/in"
run "long waved text"
answer "long waved text" dashes 'Added text'
answer "long waved text" dashes '30000\u00D7'
answer "long waved text" doubles 'The text is too complex to render: its outline would have more than 16,000,000 points.'

# Text piled in one spot by tracking that cancels the advance (-872 thousandths of NanumGothic's "@"):
# ten thousand copies of a glyph in exactly one place are one glyph counted ten thousand times, added and
# edited (warped, one thousand: more warped pass the limit on outline points); copies a fraction of a
# pixel apart cross one another on every sample line and are refused with a sentence before any is rasterised.
ats=$(head -c 10000 /dev/zero | tr '\0' '@')
{
  request new new_document '{"width":1000,"height":1000}'
  request piled add_text "{\"text\":\"$ats\",\"x\":0,\"y\":500,\"size\":3000,\"font\":\"NanumGothic\",\"tracking\":-872}"
  request edited edit_text "{\"layer\":\"${ats:0:40}\",\"tracking\":-872,\"size\":2990}"
  request nearer edit_text "{\"layer\":\"${ats:0:40}\",\"tracking\":-871.99}"
  request near add_text "{\"text\":\"$ats\",\"x\":0,\"y\":500,\"size\":3000,\"font\":\"NanumGothic\",\"tracking\":-871.9}"
  request warped add_text "{\"text\":\"${ats:0:1000}\",\"x\":0,\"y\":500,\"size\":3000,\"font\":\"NanumGothic\",\"tracking\":-872,\"warp\":{\"style\":\"arc\",\"bend\":40}}"
} > "$work/in"
run "piled text"
answer "piled text" piled 'Added text'
answer "piled text" piled '2299\u00D72303.'
answer "piled text" edited 'Set \u0027@@@@'
answer "piled text" warped 'Added text'
for id in near nearer; do answer "piled text" $id "The text\u0027s characters overlap too much to render in one piece: make the text shorter or smaller, or spread its characters with less negative tracking."; done

# Layer lookup: many layers and a 4 MB reference; the reference is refused as longer than any name.
long=$(head -c 4000000 /dev/zero | tr '\0' 'q')
{
  request new new_document '{"width":10,"height":10}'
  for i in $(seq 1 500); do request "a$i" add_layer "{\"name\":\"layer $i\"}"; done
  request find update_layer "{\"layer\":\"$long\",\"opacity\":0.5}"
} > "$work/in"
run "layer lookup"
answer "layer lookup" find "No layer has a name that long: layer names take at most 16,384 bytes."

# A project whose manifest names a canvas past the pixel limit is refused as new_document refuses it.
{
  request new new_document '{"width":30000,"height":30000}'
  request small new_document '{"width":30,"height":30}'
  request save save_document "{\"path\":\"$work/small.orml\"}"
} > "$work/in"
run "saving a project"
answer "saving a project" new "30000\u00D730000 is not a canvas size this editor allows"
if command -v python3 > /dev/null; then
  python3 "$(dirname "$0")/huge_manifest.py" "$work/small.orml" "$work/huge.orml"
  request open open_document "{\"path\":\"$work/huge.orml\"}" > "$work/in"
  run "a huge manifest"
  answer "a huge manifest" open "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (30000\u00D730000, 1 layers)."
fi

# Content-aware fill: a selection of more pixels than one call may rebuild is refused before the fill
# starts; one just inside the limit, on a layer with room around it to copy from, is filled (on every
# thread, with the bytes of one pixel after another: the kernel tests hold that).
{
  request new new_document '{"width":2200,"height":2200}'
  request grad add_gradient '{"start":[0,0],"end":[2200,2200],"from":"#204080","to":"#F0C020"}'
  request wide select '{"shape":"rectangle","x":100,"y":100,"width":2001,"height":2000}'
  request refused fill_selection '{"layer":"Gradient","content_aware":true}'
  request small select '{"shape":"rectangle","x":900,"y":900,"width":300,"height":200}'
  request filled fill_selection '{"layer":"Gradient","content_aware":true}'
} > "$work/in"
run "content-aware fill"
answer "content-aware fill" refused "That content-aware fill is too much work for one call: select a smaller area (at most 4,000,000 pixels), or fill it in parts."
answer "content-aware fill" filled "Filled \u0027Gradient\u0027"

# paint_stroke weighs size times path before laying a dab: the largest brush swept over a 4000 x 4000 layer
# by 600 points, or healing, blurring or cloning along 20, is refused; the largest brush along a short
# stroke is painted.
sweep() {  # count: points sweeping the canvas in rows
  local i sep=""
  for i in $(seq 0 $(( $1 - 1 ))); do
    printf '%s[%d,%d]' "$sep" $(( (i % 4 == 0 || i % 4 == 3) ? 0 : 4000 )) $(( (i / 2) * 4000 / ($1 / 2) ))
    sep=","
  done
}
{
  request new new_document '{"width":4000,"height":4000}'
  request grad add_gradient '{"start":[0,0],"end":[4000,4000],"from":"#204080","to":"#F0C020"}'
  request brush paint_stroke "{\"layer\":\"Gradient\",\"tool\":\"brush\",\"size\":5000,\"points\":[$(sweep 600)]}"
  for tool in heal blur; do
    request $tool paint_stroke "{\"layer\":\"Gradient\",\"tool\":\"$tool\",\"size\":5000,\"blur_radius\":5000,\"points\":[$(sweep 20)]}"
  done
  request clone paint_stroke "{\"layer\":\"Gradient\",\"tool\":\"clone\",\"size\":5000,\"source\":[100,100],\"points\":[$(sweep 20)]}"
  request mask paint_stroke "{\"layer\":\"Gradient\",\"tool\":\"brush\",\"mask\":true,\"size\":5000,\"points\":[$(sweep 600)]}"
  request short paint_stroke '{"layer":"Gradient","tool":"brush","size":5000,"points":[[1000,1000],[1500,1200]]}'
} > "$work/in"
run "long strokes"
for id in brush heal blur clone mask; do
  answer "long strokes" $id "That stroke is too much work for one call: give fewer points, a smaller size or a shorter path, or split it over several calls."
done
answer "long strokes" short "Painted 1 stroke (2 points) with brush"

# Forty renders of a 1024 x 1024 noisy picture (about 2 MB of PNG each) in one batch go past the 64 MiB of
# pictures one answer holds at about the 30th: that call fails, the batch is undone (the layer its first
# call added is gone again) and the answer comes with the pictures before it, at the cost of the calls run.
renders=$(for i in $(seq 1 40); do printf ',{"tool":"render"}'; done)
{
  request new new_document '{"width":1024,"height":1024}'
  request noise apply_filter '{"layer":"Background","filter":"add_noise","amount":100}'
  request batch batch "{\"calls\":[{\"tool\":\"add_layer\",\"arguments\":{\"name\":\"Kept?\"}}$renders]}"
  request doc get_document '{}'
} > "$work/in"
run "renders past a batch's picture bound"
# The answer is read from a file: a reader that stops at the first match would cut a pipe of 90 MB short.
grep -F '"id":"batch",' "$work/out" > "$work/batch"
for text in '(render) failed: The batch\u0027s answer cannot hold this call\u0027s pictures: one answer holds at most 64 MiB of pictures.' \
            'Nothing it did was kept.' '"isError":true'; do
  grep -qF -- "$text" "$work/batch" || fail "picture bound: the answer lacks '$text': $(head -c 400 "$work/batch")"
done
grep -F '"id":"doc",' "$work/out" > "$work/doc"
grep -qF 'Kept?' "$work/doc" && fail "picture bound: the undone batch kept its layer"

echo "ok"
