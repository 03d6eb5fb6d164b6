#!/bin/sh
# Makes a benchmark game folder for the player: make_game.sh KIND DIR [PLAYER] [COUNT]
#   many_sprites  COUNT (10,000) named sprites created by `cg`, then the game ends.
#   jumps         COUNT (1,000) jumps between two script files, each counting a variable, then the game ends.
#   idle          a picture, a sprite and a text box waiting for a click (never ends by itself: time it with a
#                 timeout; the idle figure is the player's CPU from 5 s to 15 s after start).
#   minimal       a game whose script is one `endGame`: it starts, shows its first frame and ends
#                 (bench/player_start_bench times it).
#   save          the idle game with COUNT (1,000) saved variables, half numbers and half texts, and the keys f5
#                 (`save 1 1 1`) and f9 (`load 1`): bench/player_save_bench presses them.
#   lines         COUNT (200,000) lines `var x = x + 1` between the log lines "lines: start" and "lines: done N",
#                 then the game ends (bench/player_lines_bench times them).
# The sample's command file and pictures are used; the player is copied in when given.
set -eu
kind=$1
dir=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$dir"
mkdir -p "$dir/Config" "$dir/Data/Scripts" "$dir/Data/Images" "$dir/Data/Fonts"
cp "$here/sample/Config/commands.xml" "$dir/Config/"
cp "$here/sample/Data/Images/knob.png" "$here/sample/Data/Images/meadow.png" "$dir/Data/Images/"
cp "$here/sample/Data/Fonts/"*.otf "$dir/Data/Fonts/" 2>/dev/null || true
cat > "$dir/settings.xml" <<XML
<?xml version="1.0"?>
<Ferrowin>
	<Settings writeDirectoryType="0" NovelTitle="Bench $kind" InitialScript="main.txt" CommandFile="commands.xml" Width="1280" Height="720" />
	<GameSettings />
</Ferrowin>
XML
script="$dir/Data/Scripts/main.txt"
case "$kind" in
  many_sprites)
    count=${4:-10000}
    i=0
    : > "$script"
    while [ $i -lt "$count" ]; do
      echo "cg spr_$i \"knob.png\" $((i % 1250)) $((i / 14 % 700)) $((i % 50))" >> "$script"
      i=$((i + 1))
    done
    echo "SystemLog \"sprites: done\"" >> "$script"
    echo "endGame" >> "$script"
    ;;
  jumps)
    count=${4:-1000}
    printf 'datavar n = 0\njump a.txt\n' > "$script"
    printf 'datavar n += 1\nif (n < %s) jump b.txt\nSystemLog "jumps: done {{n}}"\nendGame\n' "$count" > "$dir/Data/Scripts/a.txt"
    printf 'datavar n += 1\njump a.txt\n' > "$dir/Data/Scripts/b.txt"
    ;;
  minimal)
    echo "endGame" > "$script"
    ;;
  idle)
    cat > "$script" <<TXT
keyDown l.click continueRead
bg meadow "meadow.png"
cg knob "knob.png" 600 300 1
textbox dialogue_box 108 578 10 1064 110 sample_serif.otf 36
useTextbox dialogue_box
"Waiting for a click.\w
~endGame
TXT
    ;;
  save)
    count=${4:-1000}
    {
      echo "keyDown l.click continueRead"
      echo "keyDown f5 save 1 1 1"
      echo "keyDown f9 load 1"
      echo "event load after script loaded.txt"
      i=0
      while [ $i -lt "$count" ]; do
        if [ $((i % 2)) -eq 0 ]; then echo "datavar var$i = $i"; else echo "datavar var$i = \"text number $i\""; fi
        i=$((i + 1))
      done
      cat <<TXT
bg meadow "meadow.png"
cg knob "knob.png" 600 300 1
textbox dialogue_box 108 578 10 1064 110 sample_serif.otf 36
useTextbox dialogue_box
"Saved and loaded again and again.\w
~endGame
TXT
    } > "$script"
    printf 'allowRender true\ninputLock false\nscript_fin\n' > "$dir/Data/Scripts/loaded.txt"
    ;;
  lines)
    count=${4:-200000}
    {
      echo "var x = 0"
      echo "SystemLog \"lines: start\""
      awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print "var x = x + 1" }'
      echo "SystemLog \"lines: done {{x}}\""
      echo "endGame"
    } > "$script"
    ;;
  *) echo "unknown kind: $kind" >&2; exit 2 ;;
esac
if [ $# -ge 3 ] && [ -n "$3" ]; then cp "$3" "$dir/"; fi
