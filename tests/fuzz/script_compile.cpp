// Any source text through binding and emitting: a module that loads and checks cleanly, a diagnostic, or a clean
// compile error; never a crash, and never a module the loader refuses.
#include "common/Errors.h"
#include "common/Utf.h"
#include "script/compiler/Compilation.h"
#include "script/compiler/KvxModuleBuilder.h"
#include "script/compiler/KvxModuleWriter.h"
#include "script/vm/KvxModule.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace kv::script;

// One file "a.kvs" (and "b.kvs", which the text may call into) under the root "/fuzz".
class OneFileResolver final : public SourceReferenceResolver {
public:
    explicit OneFileResolver(std::string text) : text_(std::move(text)) {}
    const std::string& RootDirectory() const override { return root_; }
    ResolvedPath Resolve(std::string_view name) const override {
        if (name == "a" || name == "a.kvs") return ResolvedPath{root_ + "/a.kvs"};
        if (name == "b" || name == "b.kvs") return ResolvedPath{root_ + "/b.kvs"};
        throw kv::FileNotFoundException("File not found", std::string(name));
    }
    SourceText OpenText(const ResolvedPath& path, std::optional<kv::platform::TextEncoding>) const override {
        const std::string& text = path.Path.ends_with("/a.kvs") ? text_ : other_;
        return SourceText(kv::Utf8ToUtf16(text), path.Path);
    }
    std::int64_t GetModificationStamp(const ResolvedPath&) const override { return 0; }

private:
    std::string root_ = "/fuzz";
    std::string text_;
    std::string other_ = "chapter main { }\nscene s { }\n";
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OneFileResolver resolver(std::string(reinterpret_cast<const char*>(data), size));
    Compilation compilation(resolver, "/nonexistent-fuzz-output");
    try {
        auto& module = compilation.GetSourceModule("a");
        const auto image = compilation.GetModuleBuilder(module).Build();
        const auto bytes = SerializeKvxModule(image, "a");
        try {
            KvxModule::Load("a", bytes)->VerifyAll();
        } catch (const kv::Exception& e) {
            std::fprintf(stderr, "compiled module does not load: %s\n", e.what());
            std::abort();
        }
    } catch (const kv::InvalidOperationException&) { // a format limit
    } catch (const kv::ArgumentException&) {         // duplicate declarations
    } catch (const kv::FileNotFoundException&) {     // an include that does not resolve
    }
    return 0;
}
