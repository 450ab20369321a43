#!/bin/sh
# Seeds of the image fuzzing, made by the real tools: small FAT images with
# a sample TARN.EXE, each after the one attribute byte the target reads first.
#   make_image_seeds.sh MAKE_SAMPLE_TARN DIR
set -eu
sample=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir/work"
cd "$dir/work"
"$sample" --build 1 --out t1.exe
"$sample" --build 4 --out t4.exe
seed() { { printf '\021'; cat "$1"; } > "../$2"; }

mkfs.fat -C f160.img 160 >/dev/null
mcopy -i f160.img t1.exe ::/TARN.EXE
seed f160.img floppy-160k

mkfs.fat -C f360.img 360 >/dev/null
mmd -i f360.img ::/DOS ::/DOS/TARN
mcopy -i f360.img t4.exe '::/DOS/TARN/Tarn.exe'
seed f360.img floppy-360k-nested

truncate -s 300K disk.img
printf 'label: dos\nstart=1, size=560, type=1\n' | sfdisk -q disk.img
mkfs.fat --offset 1 disk.img 280 >/dev/null 2>&1
mcopy -i disk.img@@512 t1.exe ::/TARN.EXE
seed disk.img mbr-disk

qemu-img convert -f raw -O vpc -o subformat=fixed f160.img fixed.vhd
seed fixed.vhd fixed-vhd

cd .. && rm -rf work
