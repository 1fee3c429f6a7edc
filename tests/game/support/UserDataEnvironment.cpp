// The engine creates its save folder under the user data folder at start-up: point that at a scratch folder, so
// that the tests (and the engine binaries they start) never write into the home folder.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct ScratchUserData {
    ScratchUserData() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-userdata-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            folder = pattern;
            setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        }
    }
    ~ScratchUserData() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
};

const ScratchUserData scratch;

} // namespace
