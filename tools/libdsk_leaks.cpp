// libdsk leaks what some of its drivers allocate while they reject a file
// (imd_open, ldbs_new); the leak checker of instrumented builds is told so.
// Linked into each program that reads diskette archives, not into a library:
// the checker looks the function up in the program itself.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdsk.so\n"; }
