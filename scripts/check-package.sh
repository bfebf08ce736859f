#!/usr/bin/env bash
# Checks a Debian package of Vantora Ferrolo as a user would meet it: unpacks it into a scratch
# root and runs the installed programs from there (ferrolo --version, both commands on a copy of
# examples/Plant, a screenshot of the window on the offscreen platform), checks its dependencies,
# its shell completions, copyright file and changelog, validates its desktop entry and AppStream
# file, and fails on any error lintian finds in it.
#   scripts/check-package.sh PACKAGE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
package="$1"
version="$(sed -n 's/^project(VantoraFerrolo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/ferrolo-package-check.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

[ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "package version is not $version"
depends="$(dpkg-deb -f "$package" Depends)"
echo "Depends: $depends"
for library in libqt6widgets6 libqt6core6 libpugixml1v5 libexpat1 zlib1g libdeflate0 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done
# Every dependency must be a package that apt knows here.
apt-get install --simulate --no-install-recommends "$(realpath "$package")" >/dev/null \
  || fail "apt can not install $package"

root="$scratch/root"
dpkg -x "$package" "$root"
for file in usr/bin/ferrolo usr/bin/vantora-ferrolo \
    usr/share/applications/vantora-ferrolo.desktop usr/share/mime/packages/vantora-ferrolo-zpk.xml \
    usr/share/metainfo/com.brenlow.VantoraFerrolo.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/vantora-ferrolo.svg \
    usr/share/icons/hicolor/256x256/apps/vantora-ferrolo.png \
    usr/share/man/man1/ferrolo.1.gz usr/share/man/man1/vantora-ferrolo.1.gz \
    usr/share/bash-completion/completions/ferrolo usr/share/zsh/vendor-completions/_ferrolo \
    usr/share/fish/vendor_completions.d/ferrolo.fish \
    usr/share/doc/vantora-ferrolo/copyright usr/share/doc/vantora-ferrolo/changelog.gz; do
  [ -f "$root/$file" ] || fail "package lacks /$file"
done
desktop-file-validate "$root/usr/share/applications/vantora-ferrolo.desktop"
metainfo="$root/usr/share/metainfo/com.brenlow.VantoraFerrolo.metainfo.xml"
appstreamcli validate --no-net "$metainfo"
grep -q "<release version=\"$version\"" "$metainfo" \
  || fail "the AppStream file does not name release $version"
for page in ferrolo vantora-ferrolo; do
  zgrep -q "^\.TH .*\"Vantora Ferrolo $version\"" "$root/usr/share/man/man1/$page.1.gz" \
    || fail "the manual page $page.1 does not name version $version"
done

zgrep -q "^vantora-ferrolo ($version)" "$root/usr/share/doc/vantora-ferrolo/changelog.gz" \
  || fail "the changelog does not begin with version $version"
bash -n "$root/usr/share/bash-completion/completions/ferrolo" || fail "the bash completion does not parse"
# lintian refuses to run as root unless told; its warnings are shown, its errors fail the check.
lintian --allow-root --fail-on error "$package" || fail "lintian found errors in $package"

[ "$("$root/usr/bin/ferrolo" --version)" = "ferrolo $version" ] || fail "ferrolo --version is wrong"

# The sample and the library its markup links to, copied: the Global run writes into its source.
cp -r examples "$scratch/examples"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" \
  XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
sample="$scratch/examples/Plant"
"$root/usr/bin/ferrolo" --yes "$sample" "$scratch/Package" 2>"$scratch/ordinary.txt" \
  || { cat "$scratch/ordinary.txt" >&2; fail "the installed ferrolo did not pack the sample"; }
for file in Unit1/Vantora.xml Unit2/CubeMapMeta.xml SharedData; do
  [ -e "$scratch/Package/$file" ] || fail "the package of the sample lacks $file"
done
"$root/usr/bin/ferrolo" --global --yes "$sample" "$scratch/Global" 2>"$scratch/global.txt" \
  || { cat "$scratch/global.txt" >&2; fail "the installed ferrolo made no Global archive"; }
unzip -tq "$scratch/Global/Archive/Plant.zpk" >/dev/null || fail "the Global archive is broken"

QT_QPA_PLATFORM=offscreen "$root/usr/bin/vantora-ferrolo" --screenshot "$scratch/window.png" \
  "$sample" "$scratch/Shot" || fail "the installed vantora-ferrolo made no screenshot"
[ "$(head -c 8 "$scratch/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || fail "the screenshot is not a PNG file"
echo "Package check passed: $package"
