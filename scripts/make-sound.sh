#!/usr/bin/env bash
# Builds one of Ondrel's sounds from its recipe:
#   make-sound.sh RECIPE OUT.ogg
# A recipe (assets/sounds/<id>.recipe) is a few lines of bash that build the file
# "sound" with the helpers below: spoken lines from espeak-ng, tones and noises
# synthesised by sox, joined and mixed. This script then evens out the loudness of
# every sound and encodes it as Ogg Vorbis.
#
# Clips are named by a bare word (NAME) and live as WAV files in a scratch folder.
# Notes are written as names (C4, F#5, Bb3) or as plain frequencies in Hz.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 RECIPE OUT.ogg" >&2
  exit 2
fi
recipe=$1
out=$2

RATE=44100
VOICE=en-gb-x-rp
# Perceived loudness is evened out on the RMS level; a recipe may ask for a softer
# or louder result by setting LOUDNESS (dB RMS). Peaks never go above PEAK.
LOUDNESS=-19
PEAK=-1

W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT

# -R: the same "random" noise on every run, -D: no dither. Both keep the output the
# same from one build to the next.
sx() { sox -R -D -V1 "$@"; }

# Semitones from A4 for a note name, or the text unchanged when it is a frequency.
pitch() {
  local n=$1
  if [[ $n =~ ^([A-G])([#b]?)(-?[0-9])$ ]]; then
    local -A base=([C]=-9 [D]=-7 [E]=-5 [F]=-4 [G]=-2 [A]=0 [B]=2)
    local s=${base[${BASH_REMATCH[1]}]}
    [ "${BASH_REMATCH[2]}" = "#" ] && s=$((s + 1))
    [ "${BASH_REMATCH[2]}" = "b" ] && s=$((s - 1))
    s=$((s + 12 * (BASH_REMATCH[3] - 4)))
    echo "%$s"
  else
    echo "$n"
  fi
}

# say NAME TEXT [PITCH 0-99] [SPEED words/min]: a spoken line, trimmed of its
# leading and trailing silence, slightly brightened and given a little room.
say() {
  local name=$1 text=$2 p=${3:-42} s=${4:-150}
  espeak-ng -v "$VOICE" -p "$p" -s "$s" -w "$W/$name.raw.wav" -- "$text"
  sx "$W/$name.raw.wav" -r $RATE -c 1 "$W/$name.trim.wav" \
    silence 1 0.005 0.3% reverse silence 1 0.005 0.3% reverse
  # The fades keep the cut edges from clicking.
  sx "$W/$name.trim.wav" "$W/$name.wav" \
    fade q 0.01 -0 0.03 highpass 90 equalizer 3000 1q 2 pad 0 0.15 reverb 12 50 30 50 0 -3
}

# tone NAME SECONDS TYPE NOTE [FADE-OUT SECONDS]: one synthesised note (TYPE:
# sine, square, triangle, sawtooth, trapezium, pluck), or a sweep written in Hz
# as sox takes it: "300-900" (exponential) or "300:900" (linear).
tone() {
  local name=$1 len=$2 type=$3 fade=${5:-}
  [ -z "$fade" ] && fade=$(awk -v l="$len" 'BEGIN { print l * 0.8 }')
  sx -n -r $RATE -c 1 "$W/$name.wav" synth "$len" "$type" "$(pitch "$4")" fade q 0.005 "$len" "$fade"
}

# notes NAME STEP TYPE NOTE...: notes one after another, STEP seconds each; the
# last one rings three times as long.
notes() {
  local name=$1 step=$2 type=$3
  shift 3
  local parts=() i=0 last=$#
  for n in "$@"; do
    i=$((i + 1))
    local len=$step
    [ $i -eq "$last" ] && len=$(awk -v s="$step" 'BEGIN { print s * 3 }')
    tone "$name.n$i" "$len" "$type" "$n"
    parts+=("$W/$name.n$i.wav")
  done
  if [ ${#parts[@]} -eq 1 ]; then cp "${parts[0]}" "$W/$name.wav"; else sx "${parts[@]}" "$W/$name.wav"; fi
}

# chord NAME SECONDS TYPE NOTE...: several notes at once.
chord() {
  local name=$1 len=$2 type=$3
  shift 3
  local gens=()
  for n in "$@"; do gens+=("$type" "$(pitch "$n")"); done
  sx -n -r $RATE -c $# -p synth "$len" "${gens[@]}" |
    sx -p -c 1 "$W/$name.wav" remix - fade q 0.01 "$len" "$(awk -v l="$len" 'BEGIN { print l * 0.7 }')"
}

# noise NAME SECONDS [white|pink|brown]: a noise burst, to be shaped with fx.
noise() {
  sx -n -r $RATE -c 1 "$W/$1.wav" synth "$2" "${3:-white}noise"
}

# gap NAME SECONDS: silence.
gap() {
  sx -n -r $RATE -c 1 "$W/$1.wav" trim 0 "$2"
}

# fx NAME IN EFFECT...: IN run through sox effects.
fx() {
  local name=$1 in=$2
  shift 2
  sx "$W/$in.wav" "$W/$name.tmp.wav" "$@"
  mv "$W/$name.tmp.wav" "$W/$name.wav"
}

# join NAME A B...: clips one after another.
join() {
  local name=$1
  shift
  local files=()
  for c in "$@"; do files+=("$W/$c.wav"); done
  sx "${files[@]}" "$W/$name.tmp.wav"
  mv "$W/$name.tmp.wav" "$W/$name.wav"
}

# mix NAME A B [DELAY [C DELAY]...]: clips played together, each one after A
# starting DELAY seconds late (0 when not given).
mix() {
  local name=$1 first=$2
  shift 2
  local inputs=("$W/$first.wav")
  while [ $# -gt 0 ]; do
    local clip=$1 delay=${2:-0}
    shift
    [ $# -gt 0 ] && shift
    inputs+=("|sox -V1 $W/$clip.wav -p pad $delay")
  done
  sx -m "${inputs[@]}" "$W/$name.tmp.wav"
  mv "$W/$name.tmp.wav" "$W/$name.wav"
}

# shellcheck source=/dev/null
source "$recipe"

if [ ! -s "$W/sound.wav" ]; then
  echo "$recipe: the recipe made no \"sound\" clip" >&2
  exit 1
fi

# Even out the loudness: bring the RMS level to LOUDNESS without letting a peak
# pass PEAK, then end with a short fade so that no sound stops with a click.
read -r rms peak < <(sx "$W/sound.wav" -n stats 2>&1 |
  awk '/^RMS lev dB/ { r = $4 } /^Pk lev dB/ { p = $4 } END { print r, p }')
gain=$(awk -v r="$rms" -v p="$peak" -v l="$LOUDNESS" -v k="$PEAK" \
  'BEGIN { g = l - r; if (p + g > k) g = k - p; printf "%.2f", g }')
sx "$W/sound.wav" -r $RATE -c 1 -e signed-integer -b 24 -t wavpcm "$W/final.wav" gain "$gain" fade q 0 -0 0.02

mkdir -p "$(dirname "$out")"
oggenc -Q -q 4 --serial 1 -o "$out.tmp" "$W/final.wav"
mv "$out.tmp" "$out"
