// The compiled-module cache of the virtual machine: a module is loaded once by name and kept for the machine's life.
#pragma once

#include "script/vm/KvxModule.h"
#include "script/vm/KvxModuleLocator.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::script {

class KvxModuleCache {
public:
    explicit KvxModuleCache(KvxModuleLocator& locator) : locator_(&locator) {}

    const KvxModule& GetModule(std::string_view name);
    const KvxModule* TryGetLoaded(std::string_view name) const;
    std::size_t LoadedCount() const noexcept { return modules_.size(); }

private:
    KvxModuleLocator* locator_;
    std::unordered_map<std::string, std::unique_ptr<KvxModule>> modules_;
};

} // namespace kv::script
