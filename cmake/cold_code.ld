/* The program's text in two parts: what a run on the plain screen calls,
   then what it never does. Text is faulted in 64 KiB at a time, so cold code
   scattered among the screen's own keeps whole windows of it resident.
   Cold: the parts of functions the compiler found unlikely, the files only
   other runs use (themes, the volumes of disk images and QEMU's formats, the reports without a
   screen, palette files, pictures, saving with its history), and the runtime's
   exception handling and demangler, which only a failure reaches. */
SECTIONS
{
  .text.hot :
  {
    /* Every file's initializers run at start-up, the cold files' too. */
    *(.text.startup .text.startup.*)
    EXCLUDE_FILE (
      *libthemes.a:*
      *libcolorblock.a:fat_volume.cpp.o
      *libcolorblock.a:in_use.cpp.o
      *libcolorblock.a:emulator_image.cpp.o
      *libhuemark_nbd.a:*
      *libflow.a:check.cpp.o
      *libflow.a:picture.cpp.o
      *libflow.a:saves.cpp.o
      *libpreview.a:picture.cpp.o
      *libscreenkit.a:palette_file.cpp.o
      *libgcc_eh.a:*
      *libstdc++.a:cp-demangle.o
      *libstdc++.a:eh_personality.o
      *libstdc++.a:eh_throw.o
      *libstdc++.a:eh_catch.o
      *libstdc++.a:eh_terminate.o
      *libstdc++.a:vterminate.o
      *libstdc++.a:functexcept.o
      *libstdc++.a:cow-stdexcept.o
      *libstdc++.a:cow-string-inst.o
      *libstdc++.a:stdexcept.o
      *libstdc++.a:cxx11-stdexcept.o
      *libstdc++.a:system_error.o
      *libstdc++.a:snprintf_lite.o
      *libstdc++.a:random.o
      *libstdc++.a:thread.o
    ) *(.text .text._*)
  }
  .text.cold :
  {
    *(.text.unlikely .text.*_unlikely .text.unlikely.* .text .text._*)
  }
}
INSERT BEFORE .text;
