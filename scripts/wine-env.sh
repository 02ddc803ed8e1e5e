# Sourced by the Windows test script: a fresh Wine prefix and a virtual X display for one run.
#   source scripts/wine-env.sh <build folder>
# Sets WINEPREFIX and DISPLAY, starts Xvfb and a persistent wineserver, and stops both when the shell
# that sourced it exits. Headless rules: no crash dialog (it would wait forever), Wine's virtual desktop
# (without a window manager every destroyed window stalls), no Mono or Gecko prompts, no debug chatter.
ormolite_wine_build=$1
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=$ormolite_wine_build/wine-prefix
rm -rf "$WINEPREFIX"

# A display of our own: Xvfb picks a free number itself and reports it (-displayfd), so runs started side
# by side can never share one display and lose it when the other run ends.
ormolite_display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$ormolite_display_file" >/dev/null 2>&1 &
ormolite_xvfb=$!
for _ in $(seq 100); do
  [ -s "$ormolite_display_file" ] && break
  sleep 0.1
done
ormolite_display=$(tr -dc 0-9 < "$ormolite_display_file")
rm -f "$ormolite_display_file"
[ -n "$ormolite_display" ] || { echo "wine-env.sh: Xvfb did not start" >&2; return 1 2>/dev/null || exit 1; }
export DISPLAY=":$ormolite_display"

ormolite_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$ormolite_xvfb" >/dev/null 2>&1 || true
}
trap ormolite_wine_stop EXIT

timeout 300 wineboot -i </dev/null >/dev/null 2>&1 || true
wineserver -w
cat > "$ormolite_wine_build/wine-prefix.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"=""

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1920x1080"
REG
timeout 120 wine regedit /S "$ormolite_wine_build/wine-prefix.reg" </dev/null >/dev/null 2>&1 || true
wineserver -w
# The first wine call starts services that inherit its descriptors: start them with all on /dev/null,
# so that no later pipeline waits for them.
wineserver -p </dev/null >/dev/null 2>&1
timeout 120 wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
