// The content of one compiled module, as the builder assembles it and the module writer lays it out.
#pragma once

#include "script/format/SubroutineKind.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv::script {

struct KvxDialogueBlockInfo {
    std::string BoxName;
    std::string BlockName;
};

struct KvxSubroutineImage {
    SubroutineKind Kind = SubroutineKind::Chapter;
    std::string Name; // UTF-8
    std::vector<KvxDialogueBlockInfo> Blocks;
    std::vector<std::uint32_t> BlockOffsets; // relative to the start of Code, one per block
    std::vector<std::uint8_t> Code;
};

struct KvxModuleImage {
    std::int64_t SourceStamp = 0;
    std::vector<KvxSubroutineImage> Subroutines;
    std::vector<std::string> Imports; // module names
    std::vector<std::string> Strings; // UTF-8
};

} // namespace kv::script
