// Turns module names into source files: the interface the compilation works over, and the one over a folder of
// ".kvs" files.
#pragma once

#include "script/syntax/FilePathResolver.h"
#include "script/syntax/ResolvedPath.h"
#include "script/syntax/SourceText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::script {

class SourceReferenceResolver {
public:
    virtual ~SourceReferenceResolver() = default;
    virtual const std::string& RootDirectory() const = 0;
    // A name that is not found raises a file-not-found error "File not found" naming the name.
    virtual ResolvedPath Resolve(std::string_view name) const = 0;
    virtual SourceText OpenText(const ResolvedPath& path, std::optional<platform::TextEncoding> encoding) const = 0;
    // The file's last-write time in UTC, in whole seconds since 1970-01-01.
    virtual std::int64_t GetModificationStamp(const ResolvedPath& path) const = 0;
};

class DefaultSourceReferenceResolver final : public SourceReferenceResolver {
public:
    explicit DefaultSourceReferenceResolver(std::string rootDirectory);

    const std::string& RootDirectory() const override { return files_.RootDirectory(); }
    // Leading separators are dropped (a name never leaves the root), then a first component equal to the root
    // folder's own name; the name is looked up as given, then with ".kvs" when it has none.
    ResolvedPath Resolve(std::string_view name) const override;
    SourceText OpenText(const ResolvedPath& path, std::optional<platform::TextEncoding> encoding) const override;
    std::int64_t GetModificationStamp(const ResolvedPath& path) const override;

    const std::string& RootName() const { return rootName_; }

private:
    FilePathResolver files_;
    std::string rootName_;
};

// The module name of a source file: its path relative to the root, '/' between folders, without a final ".kvs"
// (any case). The path must lie under the root.
std::string ModuleNameOf(std::string_view rootDirectory, std::string_view fullPath);

} // namespace kv::script
