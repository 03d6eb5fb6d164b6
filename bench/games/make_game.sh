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
#   save_first_turn  the save game with five lines `save 1 1 1` back to back in its first turn (after its
#                 variables, before its first frame) and five more once its scene is made (bench/player_save_bench
#                 times them).
#   lines         COUNT (200,000) lines `var x = x + 1` between the log lines "lines: start" and "lines: done N",
#                 then the game ends (bench/player_lines_bench times them).
#   page          a page of COUNT (10,000) letters shown at once in a text box over the whole 1280 x 720 window, at
#                 the size SIZE (7; the fifth argument) with a sample font (PAGE_FONT names another font file, copied
#                 in), beside a sprite that crosses the window and back all the time (PAGE_MOVING=0 leaves it standing); it waits for a
#                 click without end (bench/player_page_bench reads its frame rate).
#   no_page       the page game without its page: the same window, the moving sprite and the wait.
#   sprites       COUNT (2,000) sprites of the knob picture spread over the 1280 x 720 window, each crossing 300
#                 pixels and back in 4 s each way (a new place every frame); it waits without end
#                 (bench/player_page_bench reads its frame rate).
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
  save | save_first_turn)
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
      if [ "$kind" = save_first_turn ]; then
        for save in 1 2 3 4 5; do echo "save 1 1 1"; done
      fi
      cat <<TXT
bg meadow "meadow.png"
cg knob "knob.png" 600 300 1
textbox dialogue_box 108 578 10 1064 110 sample_serif.otf 36
useTextbox dialogue_box
TXT
      if [ "$kind" = save_first_turn ]; then
        for save in 1 2 3 4 5; do echo "save 1 1 1"; done
      fi
      cat <<TXT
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
  page | no_page)
    count=${4:-10000}
    size=${5:-7}
    font=sample_serif.otf
    if [ -n "${PAGE_FONT:-}" ]; then
      cp "$PAGE_FONT" "$dir/Data/Fonts/"
      font=$(basename "$PAGE_FONT")
    fi
    # The frame rates are read from the window's title.
    sed -i 's/InitialScript=/displayFPS="true" InitialScript=/' "$dir/settings.xml"
    {
      echo "keyDown l.click continueRead"
      echo "clearRGB 0 0 0"
      echo "cg knob \"knob.png\" 0 650 20"
      if [ "${PAGE_MOVING:-1}" != 0 ]; then echo "parallel_script moving.txt"; fi
      echo "textbox page 0 0 10 1280 720 $font $size"
      echo "useTextbox page"
      echo "textWordWrap page true"
      echo "textSpeed page 0"
      if [ "$kind" = page ]; then
        awk -v n="$count" 'BEGIN {
          words = "The path ran down through the meadow to the river, where the old mill stood in the reeds. "
          text = ""
          while (length(text) < n) text = text words
          print "\"" substr(text, 1, n) "\\w"
        }'
      else
        echo "wait 1000000"
      fi
      if [ "$kind" = page ]; then echo "~endGame"; else echo "endGame"; fi
    } > "$script"
    # Across the window and back in 4 s each way: a new place every frame.
    printf 'bookmark there\nmove knob 1200 650 4000\nwait 4000\nmove knob 0 650 4000\nwait 4000\njump there\n' \
      > "$dir/Data/Scripts/moving.txt"
    ;;
  sprites)
    count=${4:-2000}
    sed -i 's/InitialScript=/displayFPS="true" InitialScript=/' "$dir/settings.xml"
    awk -v n="$count" 'BEGIN {
      print "keyDown l.click continueRead"
      print "clearRGB 0 0 0"
      for (i = 0; i < n; i++) printf "cg spr_%d \"knob.png\" %d %d 1\n", i, i * 37 % 950, i * 53 % 690
      print "parallel_script moving.txt"
      print "wait 1000000"
      print "endGame"
    }' > "$script"
    awk -v n="$count" 'BEGIN {
      print "bookmark there"
      for (i = 0; i < n; i++) printf "move spr_%d %d %d 4000\n", i, i * 37 % 950 + 300, i * 53 % 690
      print "wait 4000"
      for (i = 0; i < n; i++) printf "move spr_%d %d %d 4000\n", i, i * 37 % 950, i * 53 % 690
      print "wait 4000"
      print "jump there"
    }' > "$dir/Data/Scripts/moving.txt"
    ;;
  *) echo "unknown kind: $kind" >&2; exit 2 ;;
esac
if [ $# -ge 3 ] && [ -n "$3" ]; then cp "$3" "$dir/"; fi
