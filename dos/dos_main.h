// Entry point of the text-mode restorer: reads the options, runs one restore
// and returns the exit code (the parent sees its low 8 bits).
#pragma once

int DosMain(int argc, char** argv);
