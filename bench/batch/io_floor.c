/* The floor of a batch run: read the whole input in 64 KiB reads and write an output of the given
   size in 64 KiB writes, with no work in between. What a batch run cannot go below on this machine.

   usage: io_floor OUTPUT_BYTES < input > output */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 64 * 1024 };

static char buffer[kBlock];

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    unsigned long long left = strtoull(argv[1], NULL, 10);
    for (;;) {
        ssize_t n = read(0, buffer, kBlock);
        if (n < 0) return 1;
        if (n == 0) break;
    }
    memset(buffer, 'x', kBlock);
    while (left > 0) {
        size_t chunk = left < kBlock ? (size_t)left : kBlock;
        ssize_t n = write(1, buffer, chunk);
        if (n <= 0) return 1;
        left -= (unsigned long long)n;
    }
    return 0;
}
