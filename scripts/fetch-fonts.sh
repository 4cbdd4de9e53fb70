#!/usr/bin/env bash
# Puts the six typefaces the editor embeds into OUTDIR as TrueType files:
#   Rajdhani-Bold.ttf, Rajdhani-Regular.ttf, PressStart2P-Regular.ttf (from the
#   npm registry's @fontsource packages, WOFF2 turned into TTF by woff2_decompress)
#   JetBrainsMono-Regular.ttf, JetBrainsMono-Bold.ttf (from Debian's fonts-jetbrains-mono)
#   DejaVuSans.ttf (from Debian's fonts-dejavu-core)
# The fonts are public but not part of the repository. Versions and tarball
# checksums are pinned here; a tarball whose checksum differs is refused. Files
# already in OUTDIR are kept, so only the first configure of a tree fetches.
# Exits non-zero with a message saying what to install when something is missing.
set -euo pipefail

OUTDIR=${1:?usage: fetch-fonts.sh OUTDIR}
mkdir -p "$OUTDIR"

RAJDHANI_VERSION=5.3.0
RAJDHANI_INTEGRITY='sha512-oBJgSIibWJvVBKseme1JczqPLoDHN97LHti4uh0LjfcJqQoVmnQQlRKIpEjTJV559rmVQ6qbVZZwKwk2wkBTtw=='
PRESS_START_VERSION=5.3.0
PRESS_START_INTEGRITY='sha512-gxWFxdeDglPhEYSwEeooomcaFK8kSQYLQwVxfnOJeYRj2sPEHXjpVtFgEaYfqzOjuAJGrIcJOipu2KY5YkbyuQ=='
JETBRAINS_MONO_DIR=/usr/share/fonts/truetype/jetbrains-mono
DEJAVU_SANS=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
NPM_FONTS=(Rajdhani-Bold.ttf Rajdhani-Regular.ttf PressStart2P-Regular.ttf)

fail() {
  echo "fetch-fonts: $*" >&2
  exit 1
}

have_all() {
  for f in "$@"; do
    [ -s "$OUTDIR/$f" ] || return 1
  done
}

# The Debian fonts are copied whenever one is missing (a tree configured before
# they were embedded); the npm registry is asked only for what it serves.
copy_debian_font() {
  local source=$1 package=$2
  [ -s "$OUTDIR/$(basename "$source")" ] && return 0
  [ -r "$source" ] || fail "$source not found; install Debian's $package (bash scripts/install-deps.sh)"
  cp "$source" "$OUTDIR/"
}
copy_debian_font "$JETBRAINS_MONO_DIR/JetBrainsMono-Regular.ttf" fonts-jetbrains-mono
copy_debian_font "$JETBRAINS_MONO_DIR/JetBrainsMono-Bold.ttf" fonts-jetbrains-mono
copy_debian_font "$DEJAVU_SANS" fonts-dejavu-core

if have_all "${NPM_FONTS[@]}"; then
  exit 0
fi

command -v woff2_decompress >/dev/null || fail "woff2_decompress not found; install Debian's woff2 (bash scripts/install-deps.sh)"
command -v npm >/dev/null || fail "npm not found; install Debian's nodejs and npm (bash scripts/install-deps.sh)"
command -v node >/dev/null || fail "node not found; install Debian's nodejs (bash scripts/install-deps.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# npm pack PACKAGE@VERSION into $work and checks the tarball against its pinned
# integrity string (the registry's sha512, base64).
fetch_package() {
  local spec=$1 integrity=$2 tarball
  tarball=$(cd "$work" && npm pack --silent "$spec" 2>"$work/npm.log" | tail -n 1) \
    || fail "npm pack $spec failed (is the npm registry reachable?): $(tail -n 3 "$work/npm.log")"
  [ -s "$work/$tarball" ] || fail "npm pack $spec produced no tarball"
  local actual
  actual=$(node -e "const c=require('crypto'),fs=require('fs');process.stdout.write('sha512-'+c.createHash('sha512').update(fs.readFileSync(process.argv[1])).digest('base64'))" "$work/$tarball")
  [ "$actual" = "$integrity" ] || fail "$spec: tarball checksum $actual differs from the pinned $integrity"
  echo "$work/$tarball"
}

# Extracts one WOFF2 file from a tarball and writes it as TTF under a new name.
woff2_to_ttf() {
  local tarball=$1 member=$2 target=$3
  tar xzf "$tarball" -C "$work" "$member" || fail "$member missing from $(basename "$tarball")"
  woff2_decompress "$work/$member" >/dev/null || fail "woff2_decompress could not convert $member"
  mv "$work/${member%.woff2}.ttf" "$OUTDIR/$target"
}

rajdhani=$(fetch_package "@fontsource/rajdhani@$RAJDHANI_VERSION" "$RAJDHANI_INTEGRITY")
press_start=$(fetch_package "@fontsource/press-start-2p@$PRESS_START_VERSION" "$PRESS_START_INTEGRITY")

woff2_to_ttf "$rajdhani" package/files/rajdhani-latin-700-normal.woff2 Rajdhani-Bold.ttf
woff2_to_ttf "$rajdhani" package/files/rajdhani-latin-400-normal.woff2 Rajdhani-Regular.ttf
woff2_to_ttf "$press_start" package/files/press-start-2p-latin-400-normal.woff2 PressStart2P-Regular.ttf

have_all "${NPM_FONTS[@]}" || fail "a font is still missing in $OUTDIR"
