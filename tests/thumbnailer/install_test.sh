#!/bin/sh
# Installs the build into a temporary DESTDIR with prefix /opt/brivell and checks it.
#   install_test.sh files BUILD_DIR CMAKE      the installed files, their validity, the
#                                             installed thumbnailer run for real
#   install_test.sh database BUILD_DIR CMAKE   an installed reader keeps its database under
#                                             $XDG_CONFIG_HOME/Brivell (needs a private mount
#                                             namespace; exits 77, skipped, without one)
set -eu
mode=$1 build=$2 cmake=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brivell-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data"
mkdir -p "$HOME"
fail() { echo "FAIL: $*" >&2; exit 1; }
# "WIDTH HEIGHT" of a PNG file, from its header.
png_size() { od --endian=big -An -tu4 -j16 -N8 "$1" | tr -s ' ' | sed 's/^ //;s/ $//'; }

DESTDIR="$tmp/stage" "$cmake" --install "$build" --prefix /opt/brivell >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install"; }
root="$tmp/stage/opt/brivell"

# A one-page book whose page is the installed 256 x 256 icon.
mkdir -p "$tmp/book"
cp "$root/share/icons/hicolor/256x256/apps/brivell.png" "$tmp/book/01.png" || fail "no 256 x 256 icon"
(cd "$tmp/book" && 7z a -tzip book.cbz 01.png >/dev/null) || fail "7z"

case $mode in
files)
  for f in bin/brivell-thumbnailer bin/brivell-cli bin/brivell; do
    [ -x "$root/$f" ] || fail "$f not installed"
  done
  if [ -x "$build/bin/tavrin" ]; then [ -x "$root/bin/tavrin" ] || fail "tavrin not installed"; fi
  for f in share/applications/brivell.desktop share/mime/packages/brivell.xml \
           share/thumbnailers/brivell.thumbnailer share/icons/hicolor/scalable/apps/brivell.svg; do
    [ -s "$root/$f" ] || fail "$f not installed"
  done
  for s in 16 24 32 48 64 128 256; do
    png="$root/share/icons/hicolor/${s}x${s}/apps/brivell.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    [ "$(png_size "$png")" = "$s $s" ] ||
      fail "$png is not $s x $s"
  done
  grep -qx 'Exec=/opt/brivell/bin/brivell-thumbnailer -s %s %i %o' "$root/share/thumbnailers/brivell.thumbnailer" ||
    fail "the thumbnailer entry does not name the installed program"
  grep -qx 'Exec=/opt/brivell/bin/brivell %F' "$root/share/applications/brivell.desktop" ||
    fail "the application entry does not name the installed reader"
  grep -q "$root/share/thumbnailers/brivell.thumbnailer" "$build/install_manifest.txt" ||
    fail "the desktop entries are missing from the install manifest"

  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/brivell.desktop" || fail "desktop-file-validate"
  else
    echo "desktop-file-validate not installed: not run"
  fi
  if command -v xmllint >/dev/null; then
    dtd_source=/usr/share/mime/packages/freedesktop.org.xml
    if [ -f "$dtd_source" ]; then
      # The shared-mime-info package format, as the system's own package declares it.
      sed -n '/<!DOCTYPE mime-info \[/,/\]>/p' "$dtd_source" | sed '1d;$d' >"$tmp/mime.dtd"
      xmllint --noout --dtdvalid "$tmp/mime.dtd" "$root/share/mime/packages/brivell.xml" || fail "MIME package DTD"
    else
      xmllint --noout "$root/share/mime/packages/brivell.xml" || fail "MIME package XML"
    fi
  else
    echo "xmllint not installed: not run"
  fi
  if command -v update-mime-database >/dev/null; then
    cp -r "$root/share/mime" "$tmp/mime"
    update-mime-database "$tmp/mime" >/dev/null 2>&1 || fail "update-mime-database"
    grep -q 'application/x-cb7:\*.cb7' "$tmp/mime/globs2" || fail "the MIME database lacks *.cb7"
  fi

  # The installed thumbnailer on a real book, then registered for a user.
  "$root/bin/brivell-thumbnailer" -s 128 "$tmp/book/book.cbz" "$tmp/thumb.png" || fail "installed thumbnailer"
  [ "$(png_size "$tmp/thumb.png")" = "128 128" ] ||
    fail "the thumbnail is not 128 x 128"
  "$root/bin/brivell-thumbnailer" --register --user >/dev/null || fail "--register --user"
  grep -q "Exec=$root/bin/brivell-thumbnailer -s %s %i %o" "$XDG_DATA_HOME/thumbnailers/brivell.thumbnailer" ||
    fail "the user's thumbnailer entry does not name the running program"
  "$root/bin/brivell-thumbnailer" --unregister --user >/dev/null || fail "--unregister --user"
  [ ! -e "$XDG_DATA_HOME/thumbnailers/brivell.thumbnailer" ] || fail "--unregister left the entry"
  ;;
database)
  # Seen from its real place the staged reader is not under /usr or /opt: its database lies
  # beside it.
  "$root/bin/brivell-cli" list "$tmp/book/book.cbz" >/dev/null || fail "brivell-cli list (staged)"
  [ -f "$root/bin/brivell.db" ] || fail "no database beside the staged program"
  rm -f "$root/bin/brivell.db"
  # Mounted at its installed place /opt/brivell in a private namespace, it keeps the database
  # in the user's configuration folder.
  if ! unshare --mount true 2>/dev/null; then
    echo "no private mount namespace here: skipped"
    exit 77
  fi
  unshare --mount sh -c '
    mount -t tmpfs tmpfs /opt && mkdir /opt/brivell && mount --bind "$1" /opt/brivell &&
    /opt/brivell/bin/brivell-cli list "$2" >/dev/null' sh "$root" "$tmp/book/book.cbz" ||
    fail "brivell-cli list (installed under /opt)"
  [ -f "$XDG_CONFIG_HOME/Brivell/brivell.db" ] || fail "no database in \$XDG_CONFIG_HOME/Brivell"
  [ ! -e "$root/bin/brivell.db" ] || fail "the installed reader wrote beside itself"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "ok"
