/* A static C program that prints one line: the start that kova --version is
 * measured against. */
#include <stdio.h>

int main(void) {
    puts("hello");
    return 0;
}
