// A program built on the installed reference host library: loads the engine
// the way fta does and reads a bundled example drawing.
#include <cstdio>
#include <string>

#include "fthost/Engine.h"
#include "fthost/ModelFile.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    fth::Engine engine;
    std::string err;
    if (!engine.load(argv[1], err) || !engine.cVersion) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    fth::Drawing d = fth::loadModel(argv[2]);
    std::printf("ftengine %s: %zu pages\n", engine.cVersion(), d.pages.size());
    return d.pages.empty() ? 1 : 0;
}
