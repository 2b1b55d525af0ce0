#!/bin/sh
# cmake --install into a scratch prefix: the program folder, the command, the menu entry
# and the icon arrive; a second install leaves the operator's database and templates alone
# and brings the help document, the program's own, up to date.
# Usage: test-install.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
folder=$(dirname "$(readlink -f "$prefix/bin/bq")")
for file in bq bq-render bq-makedb trfp.mdb Security.mdw 标签100.fr3 标签65.fr3 清单A4.fr3 Tavrin医药标价签打印帮助.doc; do
    [ -f "$folder/$file" ] || fail "$file is not in the program folder $folder"
done
[ "$(readlink -f "$prefix/bin/bq-makedb")" = "$folder/bq-makedb" ] || fail "no command bq-makedb in $prefix/bin"
[ -f "$prefix/share/applications/bq.desktop" ] || fail "no menu entry"
# The menu entry names the installed program by its full path: it needs no PATH, and never
# starts another program called bq.
grep -qx "Exec=\"$prefix/lib/bq/bq\"" "$prefix/share/applications/bq.desktop" || fail "the menu entry does not name $prefix/lib/bq/bq"
[ -f "$prefix/share/icons/hicolor/scalable/apps/bq.svg" ] || fail "no icon"

sqlite3 "$folder/trfp.mdb" "insert into sp (药品编号) values ('YP-kept')"
echo "the operator's layout" >> "$folder/标签100.fr3"
echo "an old help" > "$folder/Tavrin医药标价签打印帮助.doc"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(sqlite3 "$folder/trfp.mdb" "select count(*) from sp where 药品编号 = 'YP-kept'")" = 1 ] || fail "a second install replaced the database"
tail -n 1 "$folder/标签100.fr3" | grep -q "the operator's layout" || fail "a second install replaced a template"
cmp -s "$folder/Tavrin医药标价签打印帮助.doc" "$(dirname "$0")/../../resources/help/Tavrin医药标价签打印帮助.doc" \
    || fail "a second install left the old help document"
echo "install: ok"
