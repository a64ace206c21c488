// Entry points of the two restorers a self-restoring file carries.
#pragma once

// The text-mode restorer; returns its exit code.
int DosMain(int argc, char** argv);
// The window restorer; returns its exit code.
int Os2Main(int argc, char** argv);
