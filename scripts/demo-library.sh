#!/bin/sh
# Lays out a sample library tree from a build: the product root that KVL_HOME names (bin,
# data, doc, lib, models, lib/x86_linux.lib and lib/bin), complete enough for the
# example host to simulate kt51 and for vx_admin to administer it:
#   - data: the configuration file x86_linux.kvl, the platform's version-data files
#     (x86_linux*.kvd, among them the descriptor x86_linuxtavre01000.kvd) and the
#     documentation-data files (*.dvd) that the Docs menu is built from;
#   - doc: small documents for that menu and for an export's manuals and help;
#   - models/kt51: kt51's description file and library;
#   - lib/x86_linux.lib: the session library, the administration tool (vx_admin02046,
#     and the link vx_admin to it) and its zip and unzip programs, which are small
#     scripts running Debian's zip and unzip;
#   - bin/crcmdl: the check program, a script that lists the CRC of every model file;
#   - qtr: the kit directory that makes the library exportable.
# The text files come from examples/library.
#     scripts/demo-library.sh <build directory> <library tree>
set -eu
build="$(cd "$1" && pwd)"
root="$2"
src="$(cd -P "$(dirname "$0")/.." && pwd)/examples/library"

for dir in bin data doc lib lib/x86_linux.lib lib/bin lib/data models/kt51/x86_linux qtr; do
    mkdir -p "$root/$dir"
done
# install replaces a file rather than writing into it, so a library in use is never changed.
(cd "$src" && find . -type f) | while read -r file; do
    mkdir -p "$(dirname "$root/$file")"
    install -m 0644 "$src/$file" "$root/$file"
done
install -m 0755 "$build/model/kt51.so" "$root/models/kt51/x86_linux/kt51.so"
install -m 0755 "$build/libtavre/libtavre.so" "$root/lib/x86_linux.lib/libtavre.so"

# The links that the documentation and version-data files name, as vx_admin makes them.
ln -sfn adminguide01000.pdf "$root/doc/admin/help/adminguide.pdf"
ln -sfn vx_admin02046 "$root/lib/x86_linux.lib/vx_admin"

# The zip and unzip programs the tool expects in the library, over the system's own.
wrapper() {
    program="$(command -v "$2" || echo "/usr/bin/$2")"
    printf '#!/bin/sh\nexec '"'"'%s'"'"' "$@"\n' "$program" > "$root/lib/x86_linux.lib/$1.new"
    chmod 0755 "$root/lib/x86_linux.lib/$1.new"
    mv -f "$root/lib/x86_linux.lib/$1.new" "$root/lib/x86_linux.lib/$1"
}
wrapper vx_zip03000 zip
wrapper vx_unzip05201 unzip

# The check program that vx_admin -check CRC runs (crcmdl -q <platform> -a): the CRC and
# size of every installed model file of the platform.
cat > "$root/bin/crcmdl.new" <<'CHECK'
#!/bin/sh
platform=x86_linux
while [ $# -gt 0 ]; do
    case "$1" in
    -q) platform="${2:-$platform}"; shift 2 || shift ;;
    *) shift ;;
    esac
done
cd "$(dirname "$0")/.." || exit 1
find models -path "models/*/$platform/*" -type f | sort | while read -r file; do cksum "$file"; done
CHECK
chmod 0755 "$root/bin/crcmdl.new"
mv -f "$root/bin/crcmdl.new" "$root/bin/crcmdl"

# The tool itself: an export copies it into the image, which runs it to install.
# Without its debugging data it is a tenth of the size, and so is every image.
if [ -x "$build/vx_admin/src/vx_admin" ]; then
    strip=""
    if command -v strip > /dev/null; then strip=-s; fi
    install -m 0755 $strip "$build/vx_admin/src/vx_admin" "$root/lib/x86_linux.lib/vx_admin02046"
else
    echo "demo-library.sh: no vx_admin in $build: the library holds no administration tool" >&2
fi
