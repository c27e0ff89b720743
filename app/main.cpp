// kelmor: full-screen editor for PCBoard prompt files.
#include "app/entry.h"

int main(int argc, char** argv) {
    kelmor_main(argc, argv);
}
