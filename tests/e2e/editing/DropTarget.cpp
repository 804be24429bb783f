// A program with a signature of its own in its resources, for dropping onto
// the configuration window. Each start appends "droptest" to the file named
// by $TRUNDO_DROPTEST_LOG.

#include <Application.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    BApplication app("application/x-vnd.trundo-droptest");
    if (const char* path = getenv("TRUNDO_DROPTEST_LOG")) {
        if (FILE* out = fopen(path, "a")) {
            fputs("droptest\n", out);
            fclose(out);
        }
    }
    return 0;
}
