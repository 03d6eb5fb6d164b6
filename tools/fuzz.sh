#!/usr/bin/env bash
# Builds and runs the libFuzzer programs (fuzz/fuzz_*.cpp) with clang, ASan and UBSan, in build-fuzz/. CI does not
# fuzz: the normal build makes the same programs without libFuzzer (fuzz/FuzzReplay.cpp), so that a change that
# breaks one fails the build, and runs them over their committed inputs (fuzz/corpus/).
#   bash tools/fuzz.sh build                   configure and build every fuzz program
#   bash tools/fuzz.sh run <program> [seconds]   run one program (default 300 s) from its seeds
#   bash tools/fuzz.sh all [seconds]           run every program in turn
# Programs: fuzz_line_tokenizer fuzz_expression fuzz_script_lines fuzz_savedata fuzz_settings fuzz_csv fuzz_zip
# fuzz_lua fuzz_image fuzz_audio fuzz_font fuzz_markup fuzz_saveslot fuzz_gltf fuzz_tilemap fuzz_user_shader.
# The growing corpus lives in build-fuzz/corpus/<program>, findings in build-fuzz/findings/<program>;
# reproduce one with: build-fuzz/<program> <file>. Set CC/CXX to choose another clang (default clang-14),
# COMPILER_LAUNCHER to compile through a launcher (default: ccache when installed) and FUZZ_JOBS for the number
# of compile jobs (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-fuzz

programs=(fuzz_line_tokenizer fuzz_expression fuzz_script_lines fuzz_savedata fuzz_settings fuzz_csv fuzz_zip fuzz_lua
  fuzz_image fuzz_audio fuzz_font fuzz_markup fuzz_saveslot fuzz_gltf fuzz_tilemap fuzz_user_shader)

build_all() {
  local launcher=${COMPILER_LAUNCHER-$(command -v ccache || true)}
  local launch=()
  [ -n "$launcher" ] && launch=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$root" -B "$build" -G Ninja -DCORVANE_FUZZ=ON "${launch[@]}" \
    >/dev/null
  cmake --build "$build" -j"${FUZZ_JOBS:-2}" --target "${programs[@]}"
}

# Fills the program's corpus with the committed seeds and the seeds made from the project's own data.
seed() {
  local name=$1 corpus=$build/corpus/$1
  mkdir -p "$corpus"
  [ -d "$root/fuzz/corpus/$name" ] && cp -n "$root/fuzz/corpus/$name"/* "$corpus"/
  case $name in
    fuzz_script_lines)
      cp -n "$root"/tests/data/test_data/*.txt "$corpus"/ 2>/dev/null || true
      for f in "$root"/sample/Data/Scripts/*.txt; do [ -f "$f" ] && cp -n "$f" "$corpus/sample_$(basename "$f")"; done ;;
    fuzz_line_tokenizer)
      head -c 4000 "$root/tests/data/test_data/random_script.txt" | split -l 1 - "$corpus/line_" ;;
    fuzz_settings)
      { cat "$root/tests/data/settings.xml"; printf '\0'; cat "$root/tests/data/Config/commands.xml"; } > "$corpus/test.xml"
      { cat "$root/sample/settings.xml"; printf '\0'; cat "$root"/sample/Config/*.xml 2>/dev/null | head -c 20000; } \
        > "$corpus/sample.xml" ;;
    fuzz_savedata|fuzz_saveslot)
      CORVANE_FUZZ_SEED_DIR=$corpus "$build/$name" >/dev/null 2>&1 || true ;;
    fuzz_image)
      CORVANE_FUZZ_SEED_DIR=$corpus "$build/$name" >/dev/null 2>&1 || true
      find "$root/tests/data/test_data" -name '*.png' -size -4k -exec cp -n {} "$corpus"/ \; ;;
    fuzz_audio)
      # The first byte picks the importer: 0 Ogg Vorbis, 1 WAV, 2 MP3, 3 FLAC.
      local i=0
      for f in ogg wav mp3 flac; do
        { printf "\\x0$i"; cat "$root/tests/data/audio/tone.$f"; } > "$corpus/tone_$f"
        i=$((i + 1))
      done ;;
    fuzz_font)
      cp -n "$root"/tests/data/test_data/*.otf "$root"/tests/data/test_data/*.ttf "$corpus"/ ;;
    fuzz_markup)
      printf '%s' '<textColour 255 0 0>red</> <ruby かんじ>漢字</> <textSize 40>big</>\nnext「line」' > "$corpus/tags.txt"
      head -c 4000 "$root/tests/data/test_data/messagebox_test.txt" > "$corpus/messagebox.txt" ;;
    fuzz_gltf)
      cp -n "$root"/tests/data/test_data/*.glb "$corpus"/
      python3 - "$corpus" <<'PY'
import sys, os, struct, base64
out = sys.argv[1]
def glb(json):
    json += " " * (-len(json) % 4)
    return b"glTF" + struct.pack("<III", 2, 20 + len(json), len(json)) + b"JSON" + json.encode()
# JSON nested 20,000 levels deep in "extras".
with open(os.path.join(out, "deep_extras.glb"), "wb") as f:
    f.write(glb('{"asset":{"version":"2.0"},"extras":' + "[" * 19999 + "]" * 19999 + "}"))
# A text glTF with its buffer in a data URI and a node tree.
data = base64.b64encode(struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)).decode()
with open(os.path.join(out, "triangle.gltf"), "w") as f:
    f.write('{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"children":[1]},'
            '{"translation":[1,2,3]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],'
            '"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],'
            '"bufferViews":[{"buffer":0,"byteLength":36}],'
            '"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,' + data + '"}]}')
PY
      ;;
    fuzz_tilemap)
      cp -n "$root/tests/data/test_data/tilemaps/town.json" "$corpus"/
      python3 - "$root/tests/data/test_data/tilemaps/town.json" "$corpus" <<'PY'
import sys, os, json
town = json.load(open(sys.argv[1]))
out = sys.argv[2]
def write(name, change):
    m = json.loads(json.dumps(town))
    change(m)
    with open(os.path.join(out, name), "w") as f:
        json.dump(m, f)
# Tiled's flip flags on a gid (horizontally flipped tile 2), a negative tile id, and a tile past every tileset.
write("flipped_tile.json", lambda m: m["layers"][0]["data"].__setitem__(3, 0x80000000 | 2))
write("negative_tile.json", lambda m: m["layers"][0]["data"].__setitem__(5, -5))
write("tile_past_tilesets.json", lambda m: m["layers"][0]["data"].__setitem__(7, 100000))
PY
      ;;
    fuzz_zip)
      python3 - "$corpus" <<'PY'
import sys, zipfile, os
out = sys.argv[1]
with zipfile.ZipFile(os.path.join(out, "two.zip"), "w") as z:
    z.writestr(zipfile.ZipInfo("Data/main.txt"), "var x = 1\n" * 20, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("Data/Dir/Name.PNG", bytes(range(64)), compress_type=zipfile.ZIP_STORED)
with zipfile.ZipFile(os.path.join(out, "empty.zip"), "w"):
    pass
PY
      ;;
  esac
}

run_one() {
  local name=$1 seconds=${2:-300}
  [ -x "$build/$name" ] || { echo "not built: $build/$name (run: bash tools/fuzz.sh build)" >&2; exit 1; }
  seed "$name"
  mkdir -p "$build/findings/$name"
  local dict=()
  case $name in
    fuzz_script_lines|fuzz_expression) dict=(-dict="$root/fuzz/script.dict") ;;
    fuzz_lua) dict=(-dict="$root/fuzz/lua.dict") ;;
    fuzz_user_shader) dict=(-dict="$root/fuzz/glsl.dict") ;;
  esac
  local max_len=65536
  [ "$name" = fuzz_font ] && max_len=400000
  # One process, at most 2 GB and 10 s an input; the engine's own console lines are dropped (stdout and stderr of
  # the program; libFuzzer's report still shows).
  (cd "$build/findings/$name" && LSAN_OPTIONS=suppressions=$root/fuzz/lsan.supp "$build/$name" "$build/corpus/$name" "${dict[@]}" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -max_len="$max_len" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/")
}

case ${1:-} in
  build) build_all ;;
  run) run_one "${2:?program name}" "${3:-300}" ;;
  all)
    for name in "${programs[@]}"; do
      run_one "$name" "${2:-300}"
    done ;;
  *) sed -n 2,13p "$0"; exit 2 ;;
esac
