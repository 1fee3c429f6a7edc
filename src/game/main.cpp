// kvengine: runs the game in the working directory.
#include "engine/host/Program.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main() {
    int status = kv::engine::Program::Main(std::cerr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // No destructors: start-up tasks and device threads may still be alive.
    std::_Exit(status);
}
