// The program's own texts, exactly as the user sees them.
#pragma once

namespace menu::texts {

// Any key but L and V leads to the .pcx prompts, so E sets its option and then goes on to load a
// picture.
inline constexpr const char* menu =
    "\n (V) view a .lmp (L) convert a .lmp to a .pcx (P) convert a .pcx to a lmp\n"
    " (E) enable auto-palette fix (R) View a .pcx file (F) Fix palette on a .pcx \n";
// The menu appends the extension itself: typing "logo" loads logo.lmp.
inline constexpr const char* load_lmp = "\n Enter filename to load (without .lmp extension) :";
inline constexpr const char* load_pcx = "\n Enter filename to load (without .pcx extension) :";
inline constexpr const char* save_lmp = "\n Enter filename to save (without .lmp extension) :";
inline constexpr const char* save_pcx = "\n Enter filename to save (without .pcx extension) :";
inline constexpr const char* auto_fix_on = "\n Auto-Palette Change enabled.\n";
inline constexpr const char* no_full_brights =
    "\n Full Brights will be removed when changing palette.";
// Only N, in either case, starts another turn; any other key leaves.
inline constexpr const char* exit_question = "Exit (Y/N)?";
inline constexpr const char* list_lmp = "dir *.lmp";
inline constexpr const char* list_pcx = "dir *.pcx";
// F keeps the old picture under this name, and refuses to fix this file itself in place.
inline constexpr const char* backup = "backup.pcx";

} // namespace menu::texts
