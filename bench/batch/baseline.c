/* The plain C program a user might write instead: read the whole file at once, parse with strtof,
   compute with long double and powl, format with snprintf, write once. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    size_t cap = 1 << 20, len = 0;
    char* in = malloc(cap);
    size_t got;
    while ((got = fread(in + len, 1, cap - len - 1, stdin)) > 0) {
        len += got;
        if (cap - len < 2) {
            cap *= 2;
            in = realloc(in, cap);
        }
    }
    in[len] = '\0';
    size_t ocap = len * 2 + 1024, olen = 0;
    char* out = malloc(ocap);
    char* p = in;
    for (;;) {
        char* end;
        float length = strtof(p, &end);
        if (end == p) break;
        p = end;
        float inlet = strtof(p, &end);
        if (end == p) break;
        p = end;
        float speed = strtof(p, &end);
        if (end == p) break;
        p = end;
        while (*p == '\r' || *p == '\n' || *p == ' ') ++p;
        char reply = *p;
        while (*p && *p != '\n') ++p;
        long double re = (long double)speed * 1.667f * length / 0.0001572f;
        float t = (float)(4.44f / powl(re, 0.2f) * inlet);
        if (ocap - olen < 128) {
            ocap *= 2;
            out = realloc(out, ocap);
        }
        olen +=
            (size_t)snprintf(out + olen, ocap - olen, "Turbulent Boundary Layer Thickness = %.7G in.\r\n", t);
        if (reply != 'y' && reply != 'Y') break;
    }
    fwrite(out, 1, olen, stdout);
    free(in);
    free(out);
    return 0;
}
