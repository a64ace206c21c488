/*
 * Holds the built-in message table as UTF-8 literals and hands it out in two encodings.
 * DefaultMessagesUtf8 copies the literals once into a shared vector, and DefaultMessages converts
 * that vector through Utf8ToCp850 into a new one on each call. An entry is known only by its
 * position, so inserting or removing one in the middle renumbers all that follow, and the numbers
 * beside the texts must be kept in step by hand.
 */
#include "tools/selfrestoring/default_messages.h"

#include <cstdlib>

#include "tools/selfrestoring/code_page.h"

namespace tools {
namespace {

// Entry 8 is the maker's line of the banner, as wide as lines 7 and 9.
const char* const DefaultTexts[] = {
    /*  0 */ "\nInsert a diskette in drive %s and press enter or type another letter or ESCape\n",
    /*  1 */ "Will not process a not removable media",
    /*  2 */ "Write error, be sure the diskette is not write protected",
    /*  3 */ "The operation was interrupted",
    /*  4 */ "Write error, diskette is write protected.",
    /*  5 */ "The system returns the error n° ",
    /*  6 */ "\n╔═════════════════════════════════════════════════╗\n",
    /*  7 */ "║            -- KOVA   Version 3.05 --            ║\n",
    /*  8 */ "║      (c) the kova developers, free software     ║\n",
    /*  9 */ "║   OS/2 and DOS Self restorable diskette image   ║\n",
    /* 10 */ "╚═════════════════════════════════════════════════╝\n",
    /* 11 */ "Usage:\n  Filename[.exe] [d:] [/F] ...\n",
    /* 12 */ "where:\n  Filename is the name of the KOVA file\n",
    /* 13 */ "  d: is the target diskette drive (A: if omitted)\n",
    /* 14 */
    "  /F or -F to force target formatting\n  /D=filename.img convert KOVA to image file\n",
    /* 15 */ "  /H or -H to display this message\n",
    /* 16 */
    "  /PLn  Print label      (n = 1 to 3 for lpt1 to lpt3)\n  or /PLf=filename for printing to "
    "file\n",
    /* 17 */
    "  /PRn  Print references (if n is omitted, lpt1 is assumed)\n  or /PRf=filename for printing "
    "to file\n",
    /* 18 */
    "  /PMn  Print message    (no prompt if n is present)\n  or /PMf=filename for printing to "
    "file\n",
    /* 19 */ "  /Q or -q starts operation without pressing OK",
    /* 20 */ "  /Tn Terminates the program at end without pressing Quit",
    /* 21 */ "    n is the delay in second. T0 does not quit.",
    /* 22 */ "KOVA- Self Restorable Diskette Image\n",
    /* 23 */ "  /Q or -q suppress percent display\n",
    /* 24 */ "  /F or -F to force target formatting\n",
    /* 25 */ "",
    /* 26 */ "",
    /* 27 */ "",
    /* 28 */ "",
    /* 29 */ "",
    /* 30 */ "Label text : ==================================================",
    /* 31 */ "Message to user text : ========================================",
    /* 32 */ "Technical data text : =========================================",
    /* 33 */ "The operation completed with no error.",
    /* 34 */ "\nYou may need to format the diskette before using it\n",
    /* 35 */ "lpt1",
    /* 36 */ "lpt2",
    /* 37 */ "lpt3",
    /* 38 */ "\nMessage printing",
    /* 39 */ "\nReference printing",
    /* 40 */ "\nLabel printing",
    /* 41 */
    "\nPlease, be sure your printer is ready on parallel port 1\nOr type 2 or 3 for Lpt2 or Lpt3 "
    "or B to bypass printing\nType P to print: \n",
    /* 42 */ "",
    /* 43 */ "\nInvalid password, please re-enter or press Control-C to abort\n",
    /* 44 */ "KOVA: can't open %s\n",
    /* 45 */ "\nPrinter not ready\n",
    /* 46 */ "\nWorking... This may take some time",
    /* 47 */ "\nInvalid password, please re-enter\n",
    /* 48 */ "\nThis file is password protected, please enter the password:",
    /* 49 */ "\n%s %s\n",
    /* 50 */ "\n%s Do you want to replace it (Y / N) ?    ",
    /* 51 */ "\n%s Output file:\n%s \n%s] already exists.",
    /* 52 */ "Enter file name to print to:",
    /* 53 */ "\n%s %s",
    /* 54 */ "Error formatting the output diskette",
    /* 55 */ "Formatting while copying",
    /* 56 */ "Output volume full, aborting.",
    /* 57 */ "The diskette is not ready.",
    /* 58 */ "The diskette drive letter is not current, use only primary address.",
    /* 59 */ "Invalid Drive address",
    /* 60 */ "KOVA    Are you sure you want to stop diskette writing .",
    /* 61 */ "The diskette will not be useable",
    /* 62 */ "The output file already exists",
    /* 63 */ "Do you want to replace it ?",
    /* 64 */ "Do not use second logical address, use only primary address.",
    /* 65 */ "\n%s Expected/Actual CheckSum are:  X\"%04X\", X\"%04X\"",
};

}  // namespace

const std::vector<std::string>& DefaultMessagesUtf8() {
    // The vector is built on the first call, and that initialization is thread-safe. Its size
    // comes from the array itself, 66 for entries 0 to 65, so a text added at the end is picked up
    // without changing a count here. The returned reference stays valid until the program's static
    // objects are destroyed.
    static const std::vector<std::string> texts(std::begin(DefaultTexts), std::end(DefaultTexts));
    return texts;
}

std::vector<std::string> DefaultMessages() {
    std::vector<std::string> texts;
    // Texts are converted in table order and none is skipped, so entry 44 is still at index 44 in
    // the result. Placeholders such as %s and %04X pass through as ordinary characters; nothing is
    // formatted here.
    for (const std::string& text : DefaultMessagesUtf8()) {
        Cp850Problem problem;
        // Byte lengths change although the characters do not: entry 9 has 49 characters between
        // two frame signs of three UTF-8 bytes each, so with its newline it shrinks from 56 bytes
        // to 52. Widths must therefore be counted in characters when a banner line is edited.
        const auto converted = Utf8ToCp850(text, problem);
        // A failure here can only come from an edit to the table, not from user input, so it ends
        // the program instead of throwing a ToolError. A euro sign added to one entry, for
        // example, would abort every call, whichever message was wanted.
        if (!converted) std::abort();  // the built-in texts are all code page 850
        texts.push_back(*converted);
    }
    return texts;
}

}  // namespace tools
