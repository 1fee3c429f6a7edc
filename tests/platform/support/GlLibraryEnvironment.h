// Keeps SDL's GL library loaded for the whole test run. Without it the GL driver is unloaded with the last GL window,
// and the memory it still holds shows up as leaks of an unknown module in the sanitizer build.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

namespace kv::testing {

class GlLibraryEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_GL_LoadLibrary(nullptr);
    }
};

inline ::testing::Environment* const GlLibraryEnvironmentInstance =
    ::testing::AddGlobalTestEnvironment(new GlLibraryEnvironment);

} // namespace kv::testing
