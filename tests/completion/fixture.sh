#!/bin/sh
# fixture.sh DIR SAMPLE
# The folder the completion tests complete in: names with spaces and a '*',
# a floppy image with nested folders, and an MBR disk of two FAT partitions,
# a folder in the first, a folder and names with spaces in the second, made
# by sfdisk, mkfs.fat and mtools; SAMPLE is a file to copy in.
set -e
cd "$1"
mkdir -p "My Tarn" "My Themes" plain img
cp "$2" "My Tarn/TARN.EXE"
: > "My Themes/blue sea.theme"
: > "My Themes/blue sky.theme"
: > plain.theme
: > "star*"
: > starlet
mkfs.fat -C img/d.img 1440 >/dev/null
mmd -i img/d.img ::/TARN ::/TARN/BIN
mcopy -i img/d.img "My Tarn/TARN.EXE" ::/TARN/BIN/TARN.EXE
truncate -s 40M img/m.img
printf 'label: dos\n,16M,6\n,,e\n' | sfdisk -q img/m.img
mkfs.fat --offset 2048 -F 16 img/m.img 16384 >/dev/null 2>&1
mkfs.fat --offset 34816 -F 16 img/m.img 23552 >/dev/null 2>&1
mmd -i "img/m.img@@$((2048 * 512))" ::/DOS
second=$((34816 * 512))
mmd -i "img/m.img@@$second" '::/Tarn Files'
mcopy -i "img/m.img@@$second" "My Tarn/TARN.EXE" '::/Tarn Files/TARN.EXE'
mcopy -i "img/m.img@@$second" "My Themes/blue sea.theme" '::/Tarn Files/My Theme.theme'
