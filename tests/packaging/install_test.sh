#!/usr/bin/env bash
# Installs the build tree given as $1 into a temporary prefix, moves the whole
# prefix elsewhere, and runs `quillet --demo` from a folder that holds no
# DemoImage.fit: the demonstration camera must find the installed picture through
# the program's own location, and the run must leave its exposures.
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/quillet-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/quillet bin/quillet-cli share/quillet/DemoImage.fit share/applications/quillet.desktop \
            share/icons/hicolor/48x48/apps/quillet.png share/icons/hicolor/scalable/apps/quillet.svg \
            share/doc/quillet/copyright share/doc/quillet/changelog.gz \
            share/man/man1/quillet.1.gz share/man/man1/quillet-cli.1.gz; do
  [[ -f "$scratch/prefix/$file" ]] || fail "$file was not installed"
done
cmp -s "$build/DemoImage.fit" "$scratch/prefix/share/quillet/DemoImage.fit" || fail "the installed DemoImage.fit differs"

# Nothing may point back into the prefix the tree was installed to.
mv "$scratch/prefix" "$scratch/moved"
mkdir "$scratch/elsewhere"
cd "$scratch/elsewhere"
status=0
output=$("$scratch/moved/bin/quillet" --demo "$scratch/demo" 2>&1) || status=$?
echo "$output"
((status == 0)) || fail "quillet --demo ended with status $status"
grep -qF "the camera serves $scratch/moved/share/quillet/DemoImage.fit;" <<<"$output" ||
  fail "the demonstration camera did not serve the installed picture"
for file in single.fit combined.fit 1-connected.png 2-single.png 3-combined.png; do
  [[ -s "$scratch/demo/$file" ]] || fail "the demonstration left no $file"
done
# The single exposure is the installed picture, sample for sample.
cli="$scratch/moved/bin/quillet-cli"
cmp -s <("$cli" dump "$scratch/demo/single.fit") <("$cli" dump "$scratch/moved/share/quillet/DemoImage.fit") ||
  fail "single.fit does not hold the installed picture's samples"
echo "installed tree moved to $scratch/moved ran the demonstration from $scratch/elsewhere"
