// Crushes the files named on the command line with the library's CrushFile,
// as the desktop program does, without a window. run-crush.sh times it
// against shred.

#include "crusher/CrushFile.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    kelvora::ProgressState progress;
    try {
        for (int i = 1; i < argc; ++i)
            kelvora::crusher::CrushFile(argv[i], progress);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
