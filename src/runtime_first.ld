/* The C++ and C runtime's code that every start of lumpix runs (allocation,
   guarded statics, the exit handlers), laid out before the program's own,
   beside the menu's, where the linker would put it last. The kernel maps a
   program's code 64 KiB around each page first touched, so these few
   hundred bytes at the far end cost two such windows of memory. Added to
   the linker's own script (INSERT); a name that isn't there matches
   nothing. */
SECTIONS
{
  .text.runtime_first :
  {
    *(.text._Znwm .text._Znam .text._ZdlPv .text._ZdlPvm .text._ZdaPv)
    *(.text.__cxa_guard_acquire .text.__cxa_guard_release .text.__once_proxy)
    *(.text._ZN12_GLOBAL__N_113constant_init*)
    *libc_nonshared.a:atexit.oS(.text)
  }
}
INSERT BEFORE .text;
