#!/usr/bin/env bash
# Makes the Debian package of the build tree given as $1 with its CPack
# configuration (the one tools/package uses), then checks what a user would get:
# the control fields, library dependencies found by dpkg-shlibdeps, the files and
# where they go, that the packaged programs run, and that lintian finds no error.
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/quillet-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# gzip instead of xz keeps the test quick; the contents are the same.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >/dev/null
debs=("$scratch"/quillet_*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "cpack made no quillet_*.deb"
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quillet ]] || fail "Package is '$(field Package)'"
[[ $(field Architecture) == $(dpkg --print-architecture) ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Section) == science ]] || fail "Section is '$(field Section)'"
[[ $(field Priority) == optional ]] || fail "Priority is '$(field Priority)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[[ $(field Description | wc -l) -ge 3 ]] || fail "the description has no extended text"

# Every library the programs load, as dpkg-shlibdeps names its package.
depends=$(field Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for package in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libqt6printsupport6 \
               libjpeg62-turbo libtiff6 libgif7 libpng16-16; do
  grep -qxF "$package" <<<"$names" || fail "Depends lacks $package"
done

# The files, and nothing outside the folders a user expects.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$scratch/files"
for file in /usr/bin/quillet /usr/bin/quillet-cli /usr/share/quillet/DemoImage.fit \
            /usr/share/applications/quillet.desktop /usr/share/icons/hicolor/scalable/apps/quillet.svg \
            /usr/share/doc/quillet/copyright /usr/share/doc/quillet/changelog.gz \
            /usr/share/man/man1/quillet.1.gz /usr/share/man/man1/quillet-cli.1.gz; do
  grep -qxF "$file" "$scratch/files" || fail "the package lacks $file"
done
for pixels in 16 24 32 48 64 128 256; do
  grep -qxF "/usr/share/icons/hicolor/${pixels}x${pixels}/apps/quillet.png" "$scratch/files" ||
    fail "the package lacks the ${pixels}-pixel icon"
done
if grep -vE '^/usr/(bin|share/(quillet|applications|icons/hicolor|doc/quillet|man/man1))/' "$scratch/files"; then
  fail "the package holds the files above outside its folders"
fi

# The packaged programs run and read the packaged picture.
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/quillet-cli" info "$scratch/root/usr/share/quillet/DemoImage.fit" |
  grep -q "naxis1=512 naxis2=384" || fail "the packaged quillet-cli can't read the packaged DemoImage.fit"

# lintian: errors fail the test; its other remarks are shown.
lintian --fail-on error --display-info "$deb" | tee "$scratch/lintian" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$scratch/lintian" || true) errors, $(grep -c '^W:' "$scratch/lintian" || true) warnings"
