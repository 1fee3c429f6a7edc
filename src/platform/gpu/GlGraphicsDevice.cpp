/*
 * Runs recorded command lists on OpenGL 3.3 or OpenGL ES 3.0 in an SDL window. The factory makes
 * resources whose GL names come later, and GlExecutor replays a list, binding most state just
 * before a draw. Submissions from other threads wait in GlCore, and the device runs them before
 * its own work. Destroyed resources leave their GL names in GlCore too, for the device to delete
 * on the context's thread. The swapchain picks, once per frame, its texture or the window as the
 * target.
 */
#include "platform/gpu/GlGraphicsDevice.h"

#include "common/Errors.h"
#include "common/Overloaded.h"
#include "platform/gpu/CpuMemory.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

// Conventions of this backend:
// - Texture memory row 0 is the top of the image, as on every other backend. Vertex shaders get their clip-space y
//   negated, so rendering into a texture also puts the top of the picture into row 0, window coordinates (viewport,
//   scissor, gl_FragCoord) count from the top, and sampling a rendered texture needs no flip. The swapchain is such a
//   texture; presenting blits it flipped onto the window. When the window's drawable has the swapchain's size, a
//   frame is drawn straight into the window instead, unflipped (the clip-space sign, winding, scissor and
//   gl_FragCoord are turned to match), and the texture is filled from the window only when something reads it.
// - Staging textures and buffers are main memory; copies from and to them become uploads and read-backs when the
//   list runs. Mapping therefore works on any thread.
// - The context belongs to one thread. Resources may be created and lists submitted on others: GL objects are made
//   on first use and foreign submissions run at the owning thread's next device call.
// - Resources bind by name: a uniform block, sampler uniform or vertex input of the shaders is named like the layout
//   element or vertex element it takes. A texture element is sampled with the layout's sampler element that follows
//   it (else the last one before it).

namespace kv::platform {

namespace {

// Reads SDL's last error, so it must be called before another SDL call can replace the message.
[[noreturn]] void ThrowSdl(const std::string& what) { throw InvalidOperationException(what + ": " + SDL_GetError()); }

// State shared by the device and its resources, so a resource may outlive the device without touching a dead context.
struct GlCore {
    bool Es = false;
    // The thread that may call GL. A default id matches no running thread and stands for a
    // detached context.
    std::thread::id OwnerThread;
    // Guards ForeignWork, Deletions and Alive, and also the device's list of requested disposals.
    std::mutex Mutex;
    std::condition_variable WorkDone;
    std::deque<std::function<void()>> ForeignWork;
    std::vector<std::pair<void (*)(GLuint), GLuint>> Deletions;
    // Cleared by the device's destructor; names are dropped from then on, as their context is
    // going away.
    bool Alive = true;

    bool OnOwnerThread() const { return std::this_thread::get_id() == OwnerThread; }

    // Resource destructors may run on a thread without the context, so the name is just queued and
    // DeleteQueued calls the deleter later. A plain function pointer keeps the entry independent
    // of the dying resource.
    void DeleteLater(void (*deleter)(GLuint), GLuint name) {
        // Name 0 means that no GL object was made, for instance because the resource was not used.
        if (name == 0) return;
        std::lock_guard lock(Mutex);
        if (Alive) Deletions.emplace_back(deleter, name);
    }
};

// These wrappers give the GL deletion calls one signature, so that they fit the queue in GlCore.
void DeleteTexture(GLuint name) { glDeleteTextures(1, &name); }
void DeleteBuffer(GLuint name) { glDeleteBuffers(1, &name); }
void DeleteSampler(GLuint name) { glDeleteSamplers(1, &name); }
void DeleteProgram(GLuint name) { glDeleteProgram(name); }
void DeleteFramebuffer(GLuint name) { glDeleteFramebuffers(1, &name); }

struct GlFormat {
    GLenum Internal, Format, Type;
};

// Both 8-bit four-channel formats share GL_RGBA8 storage. The byte order of B8G8R8A8 is dealt with
// in Upload and ReadBack, where main memory is involved.
GlFormat ToGl(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8G8B8A8UNorm:
    case PixelFormat::B8G8R8A8UNorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
    case PixelFormat::R8UNorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case PixelFormat::R32G32B32A32Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    }
    throw ArgumentOutOfRangeException("format");
}

// Filtering 32-bit float textures is optional in OpenGL ES 3.0, so BindResources binds no sampler
// object for them.
bool IsFilterable(PixelFormat format) { return format != PixelFormat::R32G32B32A32Float; }

class GlTexture final : public Texture {
public:
    // core.get() is read before core is moved from, because bases are initialised before members.
    // Staging memory gets row alignment 1, that is, rows without padding.
    GlTexture(std::shared_ptr<GlCore> core, const TextureDescription& d)
        : Texture(core.get(), d), Maps(d.MipLevels * platform::LayerCount(d)), core_(std::move(core)) {
        if (HasFlag(d.Usage, TextureUsage::Staging)) Memory.emplace(d, 1);
    }
    ~GlTexture() override {
        core_->DeleteLater(DeleteTexture, name_);
        core_->DeleteLater(DeleteTexture, alias_);
    }

    bool IsStaging() const { return Memory.has_value(); }
    // A texture with a single layer is a plain 2D texture to GL, not an array of one; ArrayAlias
    // bridges that when a shader wants an array.
    GLenum Target() const {
        return IsCubemap() ? GL_TEXTURE_CUBE_MAP : ArrayLayers() > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    }
    // The 2D image target of one layer: a face of a cube map, else the texture's own target.
    GLenum LayerTarget(std::uint32_t layer) const {
        // The face targets have consecutive values in GL, so layer 2 is the +X target plus 2,
        // which is the +Y face.
        return IsCubemap() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer) : Target();
    }

    // The GL texture, made on first use (owner thread only).
    GLuint Name() {
        if (name_ != 0) return name_;
        glGenTextures(1, &name_);
        GLenum target = Target();
        // Binds on whatever texture unit is active and leaves the texture there; BindResources
        // selects and binds its units again before a draw.
        glBindTexture(target, name_);
        GlFormat f = ToGl(Format());
        // Storage is allocated with null data, so the texels are undefined until a clear, draw or
        // copy fills them.
        for (std::uint32_t mip = 0; mip < MipLevels(); ++mip) {
            if (target == GL_TEXTURE_2D_ARRAY)
                glTexImage3D(target, static_cast<GLint>(mip), static_cast<GLint>(f.Internal),
                             static_cast<GLsizei>(MipWidth(mip)), static_cast<GLsizei>(MipHeight(mip)),
                             static_cast<GLsizei>(ArrayLayers()), 0, f.Format, f.Type, nullptr);
            else if (target == GL_TEXTURE_CUBE_MAP)
                for (std::uint32_t face = 0; face < 6; ++face)
                    glTexImage2D(LayerTarget(face), static_cast<GLint>(mip), static_cast<GLint>(f.Internal),
                                 static_cast<GLsizei>(MipWidth(mip)), static_cast<GLsizei>(MipHeight(mip)), 0,
                                 f.Format, f.Type, nullptr);
            else
                glTexImage2D(target, static_cast<GLint>(mip), static_cast<GLint>(f.Internal),
                             static_cast<GLsizei>(MipWidth(mip)), static_cast<GLsizei>(MipHeight(mip)), 0, f.Format,
                             f.Type, nullptr);
        }
        // Unfiltered by default: float textures cannot be filtered, and a bound sampler overrides this.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // GL's default maximum level is 1000. Without this limit a texture with a shortened mip
        // chain would be incomplete under a mipmapping sampler.
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(MipLevels() - 1));
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (target == GL_TEXTURE_CUBE_MAP) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        return name_;
    }

    // Marks the GL contents changed (uploads, copies, draws), so an array alias knows to refresh.
    void Touch() { ++version_; }

    // A single-layer texture as a one-layer array texture, for array samplers (GL has no views before 4.3): a copy
    // refreshed when the texture changed since the last refresh. `readFramebuffer` is scratch for the copy.
    GLuint ArrayAlias(GLuint readFramebuffer) {
        if (alias_ == 0) {
            glGenTextures(1, &alias_);
            glBindTexture(GL_TEXTURE_2D_ARRAY, alias_);
            GlFormat f = ToGl(Format());
            for (std::uint32_t mip = 0; mip < MipLevels(); ++mip)
                glTexImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(mip), static_cast<GLint>(f.Internal),
                             static_cast<GLsizei>(MipWidth(mip)), static_cast<GLsizei>(MipHeight(mip)), 1, 0, f.Format,
                             f.Type, nullptr);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(MipLevels() - 1));
            // Makes the comparison below fail the first time. For version_ 0 the unsigned value
            // wraps to the largest one, which differs as well.
            aliasVersion_ = version_ - 1;
        }
        if (aliasVersion_ != version_) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
            glBindTexture(GL_TEXTURE_2D_ARRAY, alias_);
            for (std::uint32_t mip = 0; mip < MipLevels(); ++mip) {
                // glCopyTexSubImage3D reads from the read framebuffer, so the mips are attached
                // there one by one and copied into layer 0 of the same mip.
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Name(),
                                       static_cast<GLint>(mip));
                glReadBuffer(GL_COLOR_ATTACHMENT0);
                glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, static_cast<GLint>(mip), 0, 0, 0, 0, 0,
                                    static_cast<GLsizei>(MipWidth(mip)), static_cast<GLsizei>(MipHeight(mip)));
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            aliasVersion_ = version_;
        }
        return alias_;
    }

    std::optional<CpuTextureMemory> Memory;
    MapState Maps;

private:
    std::shared_ptr<GlCore> core_;
    GLuint name_ = 0;
    GLuint alias_ = 0;
    // version_ counts changes to the GL contents; aliasVersion_ is the count at which alias_ was
    // last copied.
    std::uint64_t version_ = 0, aliasVersion_ = 0;
};

class GlBuffer final : public DeviceBuffer {
public:
    // A staging buffer has its bytes from creation on; another one gets its GL storage in Name at
    // first use.
    GlBuffer(std::shared_ptr<GlCore> core, const BufferDescription& d)
        : DeviceBuffer(core.get(), d), Maps(1), core_(std::move(core)) {
        if (HasFlag(d.Usage, BufferUsage::Staging)) Bytes.resize(d.SizeInBytes);
    }
    ~GlBuffer() override { core_->DeleteLater(DeleteBuffer, name_); }

    bool IsStaging() const { return HasFlag(Usage(), BufferUsage::Staging); }

    GLuint Name() {
        if (name_ != 0) return name_;
        glGenBuffers(1, &name_);
        // This target is free for creation and updates, whereas binding GL_ELEMENT_ARRAY_BUFFER
        // would change the bound vertex array object.
        glBindBuffer(GL_COPY_WRITE_BUFFER, name_);
        glBufferData(GL_COPY_WRITE_BUFFER, SizeInBytes(), nullptr, GL_DYNAMIC_DRAW);
        return name_;
    }

    std::vector<std::byte> Bytes;
    MapState Maps;

private:
    std::shared_ptr<GlCore> core_;
    GLuint name_ = 0;
};

GLint ToGl(SamplerAddressMode mode) {
    switch (mode) {
    case SamplerAddressMode::Wrap: return GL_REPEAT;
    case SamplerAddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case SamplerAddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    }
    return GL_REPEAT;
}

class GlSampler final : public Sampler {
public:
    GlSampler(std::shared_ptr<GlCore> core, const SamplerDescription& d) : Sampler(core.get(), d), core_(std::move(core)) {}
    ~GlSampler() override { core_->DeleteLater(DeleteSampler, name_); }

    GLuint Name() {
        if (name_ != 0) return name_;
        glGenSamplers(1, &name_);
        // One setting covers minifying, magnifying and the choice between mips: linear in all
        // three for MinLinearMagLinear, otherwise nearest in all three.
        bool linear = Description().Filter == SamplerFilter::MinLinearMagLinear;
        glSamplerParameteri(name_, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glSamplerParameteri(name_, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(name_, GL_TEXTURE_WRAP_S, ToGl(Description().AddressModeU));
        glSamplerParameteri(name_, GL_TEXTURE_WRAP_T, ToGl(Description().AddressModeV));
        glSamplerParameteri(name_, GL_TEXTURE_WRAP_R, ToGl(Description().AddressModeW));
        return name_;
    }

private:
    std::shared_ptr<GlCore> core_;
    GLuint name_ = 0;
};

using GlShader = PlainResource<Shader>;

using GlLayout = PlainResource<ResourceLayout>;

using GlSet = PlainResource<ResourceSet>;

using GlFence = PlainResource<Fence>;

using GlCommandList = PlainResource<CommandList>;

// Uniforms the wrappers add: the clip-space y sign (-1 into textures, 1 into the window) and, where the fragment
// shader reads gl_FragCoord, the offset and sign that make its y count from the top.
constexpr const char* ClipYSignUniform = "kv_ClipYSign";
// x is the offset and y the sign. Both uniform names are written out again in the wrapper sources
// below and must stay equal to these.
constexpr const char* FragCoordYUniform = "kv_FragCoordY";

// GLSL wants #version ahead of other code, so the wrappers insert theirs right after that line.
// The result is the index where the next line starts.
std::size_t AfterVersionLine(const std::string& source) {
    std::size_t version = source.find("#version");
    if (version == std::string::npos)
        throw ArgumentException("A GLSL shader must begin with a #version line.", "source");
    std::size_t lineEnd = source.find('\n', version);
    if (lineEnd == std::string::npos) throw ArgumentException("The GLSL shader has no body.", "source");
    return lineEnd + 1;
}

// The user's vertex shader runs as a function; the wrapper sets the sign of clip-space y (see the conventions above).
std::string WrapVertexSource(const std::string& source) {
    std::size_t body = AfterVersionLine(source);
    return source.substr(0, body) + "uniform highp float kv_ClipYSign;\n#define main kv_user_main\n#line 2\n" +
           source.substr(body) +
           "\n#undef main\nvoid main() { kv_user_main(); gl_Position.y = kv_ClipYSign * gl_Position.y; }\n";
}

// gl_FragCoord becomes a function whose y counts from the top of the target in either orientation.
std::string WrapFragmentSource(const std::string& source) {
    constexpr std::string_view name = "gl_FragCoord";
    // Without gl_FragCoord the source stays as it is and the program has no such uniform; the code
    // that sets it tests for location -1.
    if (source.find(name) == std::string::npos) return source;
    std::size_t body = AfterVersionLine(source);
    std::string rest = source.substr(body);
    // The replacement text does not contain the searched name, so the search goes on to the next
    // use. The helper function is added after this loop and keeps its own gl_FragCoord.
    for (std::size_t at = rest.find(name); at != std::string::npos; at = rest.find(name, at + 1))
        rest.replace(at, name.size(), "kv_FragCoord()");
    // For a window 720 rows high the uniform is (720, -1), and y 0.5 in the bottom row becomes
    // 719.5. A texture has (0, 1), which leaves y unchanged.
    return source.substr(0, body) +
           "uniform highp vec2 kv_FragCoordY;\n"
           "highp vec4 kv_FragCoord() { return vec4(gl_FragCoord.x, kv_FragCoordY.x + kv_FragCoordY.y * gl_FragCoord.y, "
           "gl_FragCoord.zw); }\n#line 2\n" +
           rest;
}

// The caller owns the returned shader object. On failure the object is deleted here and the
// driver's log goes into the exception.
GLuint CompileStage(GLenum stage, const std::string& source) {
    GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        // GL may report length 0 when there is no log, so one character is the minimum. The
        // reported length includes the closing zero, at which c_str below ends the text.
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        glDeleteShader(shader);
        throw InvalidOperationException(std::string(stage == GL_VERTEX_SHADER ? "The vertex" : "The fragment") +
                                        " shader did not compile: " + log.c_str());
    }
    return shader;
}

GLenum ToGl(BlendFactor factor) {
    switch (factor) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SourceAlpha: return GL_SRC_ALPHA;
    case BlendFactor::InverseSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationAlpha: return GL_DST_ALPHA;
    case BlendFactor::InverseDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SourceColor: return GL_SRC_COLOR;
    case BlendFactor::InverseSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::DestinationColor: return GL_DST_COLOR;
    case BlendFactor::InverseDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum ToGl(BlendFunction function) {
    switch (function) {
    case BlendFunction::Add: return GL_FUNC_ADD;
    case BlendFunction::Subtract: return GL_FUNC_SUBTRACT;
    case BlendFunction::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendFunction::Minimum: return GL_MIN;
    case BlendFunction::Maximum: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// Where one layout element of one set binds in the linked program.
struct ElementBinding {
    ResourceKind Kind = ResourceKind::UniformBuffer;
    GLint Unit = -1;            // uniform block binding point or texture unit; -1 when the shaders do not use it
    int SamplerElement = -1;    // for textures: the element of the same set whose sampler applies
    bool ArraySampler = false;  // the sampler uniform is an array sampler
    bool CubeSampler = false;   // the sampler uniform is a cube sampler
};

struct AttributeBinding {
    // Stays -1 when the linked program does not use the input; BindVertexInputs then skips it.
    GLint Location = -1;
    VertexElementDescription Element;
};

// A linked program with tables of where layout elements and vertex elements bind. Both come from
// Link, and the getters run it if it has not run yet, so they need the context's thread.
class GlPipeline final : public Pipeline {
public:
    GlPipeline(std::shared_ptr<GlCore> core, const GraphicsPipelineDescription& d)
        : Pipeline(core.get(), d), core_(std::move(core)) {}
    ~GlPipeline() override { core_->DeleteLater(DeleteProgram, program_); }

    GLuint Program() {
        if (program_ == 0) Link();
        return program_;
    }
    const std::vector<std::vector<ElementBinding>>& Bindings() {
        Program();
        return bindings_;
    }
    const std::vector<std::vector<AttributeBinding>>& Attributes() {
        Program();
        return attributes_;
    }

    // Binding points and texture units are handed out in the order of the layouts and their
    // elements. program_ is set last, so a failed compile or link leaves it 0 and the next use
    // tries again.
    void Link() {
        const Shader* vertex = nullptr;
        const Shader* fragment = nullptr;
        // One vertex and one fragment shader are expected; a stage other than Vertex is taken as
        // the fragment shader.
        for (const Shader* shader : Description().ShaderSet.Shaders)
            (shader->Stage() == ShaderStages::Vertex ? vertex : fragment) = shader;
        GLuint vs = CompileStage(GL_VERTEX_SHADER, WrapVertexSource(vertex->Source()));
        GLuint fs = 0;
        // If the fragment shader fails, this is the last place that knows the vertex shader's
        // name.
        try {
            fs = CompileStage(GL_FRAGMENT_SHADER, WrapFragmentSource(fragment->Source()));
        } catch (...) {
            glDeleteShader(vs);
            throw;
        }
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        // The linked program no longer needs the shader objects. GL keeps an attached shader alive
        // after glDeleteShader, so they are detached first.
        glDetachShader(program, vs);
        glDetachShader(program, fs);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
            glGetProgramInfoLog(program, length, nullptr, log.data());
            glDeleteProgram(program);
            throw InvalidOperationException(std::string("The shaders did not link: ") + log.c_str());
        }
        // glUniform calls act on the current program, so it is made current for this setup and
        // released at the end.
        glUseProgram(program);
        clipYSign_ = glGetUniformLocation(program, ClipYSignUniform);
        fragCoordY_ = glGetUniformLocation(program, FragCoordYUniform);
        // The start values belong to a texture target and match flipped_ being true, so Orient may
        // skip its first call for one.
        glUniform1f(clipYSign_, -1.0f);
        if (fragCoordY_ >= 0) glUniform2f(fragCoordY_, 0.0f, 1.0f);
        // The counters run across the sets, so units do not collide: two used textures in set 0
        // and one in set 1 take units 0, 1 and 2.
        GLint nextBlock = 0, nextUnit = 0;
        for (const ResourceLayout* layout : ResourceLayouts()) {
            const auto& elements = layout->Elements();
            std::vector<ElementBinding> set(elements.size());
            for (std::size_t e = 0; e < elements.size(); ++e) {
                set[e].Kind = elements[e].Kind;
                const char* name = elements[e].Name.c_str();
                if (elements[e].Kind == ResourceKind::UniformBuffer) {
                    GLuint block = glGetUniformBlockIndex(program, name);
                    // A block the shaders do not use keeps Unit -1 and takes no binding point.
                    if (block != GL_INVALID_INDEX) {
                        glUniformBlockBinding(program, block, static_cast<GLuint>(nextBlock));
                        set[e].Unit = nextBlock++;
                    }
                } else if (elements[e].Kind == ResourceKind::TextureReadOnly) {
                    GLint location = glGetUniformLocation(program, name);
                    if (location >= 0) {
                        glUniform1i(location, nextUnit);
                        set[e].Unit = nextUnit++;
                        // The declared sampler type is kept because BindResources must bind a
                        // single-layer texture through its array alias when the shader has an
                        // array sampler.
                        GLenum type = SamplerType(program, elements[e].Name);
                        set[e].ArraySampler = type == GL_SAMPLER_2D_ARRAY || type == GL_INT_SAMPLER_2D_ARRAY ||
                                              type == GL_UNSIGNED_INT_SAMPLER_2D_ARRAY;
                        set[e].CubeSampler = type == GL_SAMPLER_CUBE;
                    }
                    // Searches ahead first, then back. For the elements texture, sampler, texture,
                    // both textures use element 1: the first finds it ahead, the second behind.
                    for (std::size_t s = e + 1; s < elements.size() && set[e].SamplerElement < 0; ++s)
                        if (elements[s].Kind == ResourceKind::Sampler) set[e].SamplerElement = static_cast<int>(s);
                    for (std::size_t s = e; s-- > 0 && set[e].SamplerElement < 0;)
                        if (elements[s].Kind == ResourceKind::Sampler) set[e].SamplerElement = static_cast<int>(s);
                }
            }
            bindings_.push_back(std::move(set));
        }
        for (const VertexLayoutDescription& layout : VertexLayouts()) {
            std::vector<AttributeBinding> attributes;
            for (const VertexElementDescription& element : layout.Elements)
                attributes.push_back({glGetAttribLocation(program, element.Name.c_str()), element});
            attributes_.push_back(std::move(attributes));
        }
        glUseProgram(0);
        program_ = program;
    }

    // Sets the orientation uniforms for a target (the program must be current): `flipped` for textures, else the
    // window, whose gl_FragCoord counts from the bottom of its `height`.
    void Orient(bool flipped, float height) {
        // Uniform values stay in the program between draws, so they are sent again just when the
        // orientation changes or, for the window, the height.
        if (flipped == flipped_ && (flipped || height == height_)) return;
        flipped_ = flipped;
        height_ = height;
        glUniform1f(clipYSign_, flipped ? -1.0f : 1.0f);
        if (fragCoordY_ >= 0) glUniform2f(fragCoordY_, flipped ? 0.0f : height, flipped ? 1.0f : -1.0f);
    }

private:
    // Walks the active uniforms until the name matches. The result 0 means not found and sets
    // neither sampler flag.
    static GLenum SamplerType(GLuint program, const std::string& name) {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        char buffer[256];
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            GLsizei length = 0;
            glGetActiveUniform(program, static_cast<GLuint>(i), sizeof buffer, &length, &size, &type, buffer);
            if (name == std::string(buffer, static_cast<std::size_t>(length))) return type;
        }
        return 0;
    }

    std::shared_ptr<GlCore> core_;
    GLuint program_ = 0;
    GLint clipYSign_ = -1, fragCoordY_ = -1;
    bool flipped_ = true;
    float height_ = 0;
    std::vector<std::vector<ElementBinding>> bindings_;
    std::vector<std::vector<AttributeBinding>> attributes_;
};

// An array texture is attached by layer number, while for a cube map the face is part of the
// texture target. The framebuffer to change must already be bound to framebufferTarget.
void AttachColorTarget(GLenum framebufferTarget, GLenum attachment, GlTexture& texture, std::uint32_t mip,
                       std::uint32_t layer) {
    if (texture.Target() == GL_TEXTURE_2D_ARRAY)
        glFramebufferTextureLayer(framebufferTarget, attachment, texture.Name(), static_cast<GLint>(mip),
                                  static_cast<GLint>(layer));
    else
        glFramebufferTexture2D(framebufferTarget, attachment, texture.LayerTarget(layer), texture.Name(),
                               static_cast<GLint>(mip));
}

class GlSwapchain;

class GlFramebuffer final : public Framebuffer {
public:
    // The swapchain whose framebuffer this is; null for every other one.
    GlSwapchain* Swapchain = nullptr;

    GlFramebuffer(std::shared_ptr<GlCore> core, const FramebufferDescription& d)
        : Framebuffer(core.get(), d), core_(std::move(core)) {}
    ~GlFramebuffer() override { core_->DeleteLater(DeleteFramebuffer, name_); }

    // Binds the framebuffer for drawing, making it on first use.
    void BindForDrawing() {
        if (name_ == 0) {
            glGenFramebuffers(1, &name_);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name_);
            std::vector<GLenum> buffers;
            for (std::size_t i = 0; i < ColorTargets().size(); ++i) {
                const FramebufferAttachmentDescription& target = ColorTargets()[i];
                GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
                // Name makes the texture here if it does not exist yet, so a framebuffer can be
                // created on a thread without the context.
                AttachColorTarget(GL_DRAW_FRAMEBUFFER, attachment, static_cast<GlTexture&>(*target.Target),
                                  target.MipLevel, target.ArrayLayer);
                buffers.push_back(attachment);
            }
            // A new framebuffer object draws to attachment 0 alone; this sends fragment output i
            // to attachment i.
            glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
            if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                throw InvalidOperationException("The framebuffer is not complete on this device.");
        } else {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, name_);
        }
    }

private:
    std::shared_ptr<GlCore> core_;
    GLuint name_ = 0;
};

class GlFactory final : public ResourceFactory {
public:
    explicit GlFactory(std::shared_ptr<GlCore> core) : ResourceFactory(core.get()), core_(std::move(core)) {}

protected:
    std::unique_ptr<Texture> CreateTextureCore(const TextureDescription& d) override {
        return std::make_unique<GlTexture>(core_, d);
    }
    std::unique_ptr<DeviceBuffer> CreateBufferCore(const BufferDescription& d) override {
        return std::make_unique<GlBuffer>(core_, d);
    }
    std::unique_ptr<Sampler> CreateSamplerCore(const SamplerDescription& d) override {
        return std::make_unique<GlSampler>(core_, d);
    }
    std::unique_ptr<Shader> CreateShaderCore(const ShaderDescription& d) override {
        // The vertex wrapper renames the entry point by this very name.
        if (d.EntryPoint != "main") throw ArgumentException("GLSL shaders enter at \"main\".", "description");
        return std::make_unique<GlShader>(core_.get(), d);
    }
    std::unique_ptr<ResourceLayout> CreateResourceLayoutCore(const ResourceLayoutDescription& d) override {
        return std::make_unique<GlLayout>(core_.get(), d);
    }
    std::unique_ptr<ResourceSet> CreateResourceSetCore(const ResourceSetDescription& d) override {
        return std::make_unique<GlSet>(core_.get(), d);
    }
    std::unique_ptr<Pipeline> CreateGraphicsPipelineCore(const GraphicsPipelineDescription& d) override {
        auto pipeline = std::make_unique<GlPipeline>(core_, d);
        // On the context's thread, link now so that shader errors surface at creation.
        if (core_->OnOwnerThread()) pipeline->Link();
        return pipeline;
    }
    std::unique_ptr<Framebuffer> CreateFramebufferCore(const FramebufferDescription& d) override {
        return std::make_unique<GlFramebuffer>(core_, d);
    }
    std::unique_ptr<CommandList> CreateCommandListCore() override {
        return std::make_unique<GlCommandList>(core_.get());
    }
    std::unique_ptr<Fence> CreateFenceCore(bool signaled) override {
        return std::make_unique<GlFence>(core_.get(), signaled);
    }

private:
    std::shared_ptr<GlCore> core_;
};

class GlSwapchain final : public Swapchain {
public:
    // Needs the context current on the calling thread, since it sets the swap interval and clears
    // the window.
    GlSwapchain(ResourceFactory& factory, SDL_Window* window, std::uint32_t width, std::uint32_t height, bool vsync,
                bool es)
        : window_(window) {
        texture_ = factory.CreateTexture(TextureDescription::Texture2D(
            width, height, 1, 1, PixelFormat::B8G8R8A8UNorm, TextureUsage::RenderTarget | TextureUsage::Sampled));
        texture_->SetName("Swapchain");
        framebuffer_ = factory.CreateFramebuffer({{{texture_.get(), 0, 0}}});
        framebuffer_->SetName("Swapchain");
        // Through this pointer GlExecutor asks the swapchain where a frame is to be drawn.
        static_cast<GlFramebuffer&>(*framebuffer_).Swapchain = this;
        SetSyncToVerticalBlank(vsync);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // A single-buffered surface (the offscreen driver's) has no back buffer, though GL names it the draw buffer.
        if (!es) {
            GLboolean doubleBuffered = GL_TRUE;
            glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
            glDrawBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
            glReadBuffer(doubleBuffered ? GL_BACK : GL_FRONT);
        }
        // The window starts as the texture does, so a first frame drawn without clearing looks the same either way.
        glDisable(GL_SCISSOR_TEST);
        // A clear obeys the scissor test and the colour mask, so both are opened before it.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const float clear[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, clear);
    }

    kv::platform::Framebuffer& Framebuffer() override { return *framebuffer_; }
    bool SyncToVerticalBlank() const override { return vsync_; }
    void SetSyncToVerticalBlank(bool sync) override {
        vsync_ = sync;
        // Some drivers (offscreen, software) cannot change the interval; presenting still works.
        SDL_GL_SetSwapInterval(sync ? 1 : 0);
    }
    void PreserveNextPresent() override { preserve_ = true; }

    GlTexture& ColorTexture() const { return static_cast<GlTexture&>(*texture_); }

    // Binds what the swapchain's framebuffer draws into this frame: the window when its drawable has the swapchain's
    // size (decided at the frame's first bind), else the texture. True for the window.
    bool BindForDrawing() {
        // The choice holds until Present sets the mode back, so a frame does not change its target
        // midway, even if the window is resized.
        if (mode_ == Mode::Idle) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(window_, &w, &h);
            const bool fits = static_cast<std::uint32_t>(w) == texture_->Width() &&
                              static_cast<std::uint32_t>(h) == texture_->Height();
            // A frame after a preserved present draws over the saved picture in the texture.
            mode_ = fits && !keepTexture_ ? Mode::Direct : Mode::Texture;
        }
        if (mode_ == Mode::Texture) {
            static_cast<GlFramebuffer&>(*framebuffer_).BindForDrawing();
            // The frame's picture goes into the texture from here on, so Present will blit it.
            textureCurrent_ = true;
            return false;
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        return true;
    }
    // A clear or draw into the window: the texture no longer holds the latest picture.
    void WindowDrawn() { textureCurrent_ = false; }

    // Makes the texture hold the window's picture, for a reader of the texture during or after a direct frame.
    void SyncTexture() {
        // One blit serves several readers: the flag stays set until WindowDrawn clears it at the
        // next clear or draw.
        if (textureCurrent_) return;
        CopyBetween(true);
        textureCurrent_ = true;
    }
    // A write into the texture (a copy) during a direct frame: the window takes the texture's picture again.
    void TextureWritten() {
        // Outside a direct frame Present blits the texture itself, so nothing has to be carried
        // over.
        if (mode_ != Mode::Direct) return;
        CopyBetween(false);
        textureCurrent_ = true;
    }

    void Present() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        const bool direct = mode_ == Mode::Direct;
        // Must come before the swap, after which the content of the back buffer is undefined.
        if (direct && preserve_) SyncTexture();
        // A frame drawn into the texture, or none drawn since the texture last held the picture: blit it. After a
        // direct frame that was not preserved, a present without drawing shows what the back buffer holds.
        if (!direct && textureCurrent_) {
            auto& framebuffer = static_cast<GlFramebuffer&>(*framebuffer_);
            // Makes the framebuffer object if needed. Its name is then read from the binding, so
            // that it can be the source of the blit.
            framebuffer.BindForDrawing();
            glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentDrawFramebuffer());
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glDisable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            auto sw = static_cast<GLint>(texture_->Width()), sh = static_cast<GLint>(texture_->Height());
            // The target's y runs from h down to 0, which puts row 0 of the texture at the top of
            // the window. Other sizes are stretched: 800x600 onto 1600x1200 uses linear filtering.
            glBlitFramebuffer(0, 0, sw, sh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, sw == w && sh == h ? GL_NEAREST : GL_LINEAR);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
        // Reads the back buffer, so it belongs after the blit and before the swap.
        if (TakeCaptureRequest()) StoreCapture(ReadBackBuffer(w, h));
        SDL_GL_SwapWindow(window_);
        // A request to preserve covers one present. It moves to keepTexture_, which sends the next
        // frame into the texture, and is cleared.
        keepTexture_ = std::exchange(preserve_, false);
        mode_ = Mode::Idle;
    }

private:
    enum class Mode : std::uint8_t { Idle, Texture, Direct };

    // Copies the window's back buffer into the texture (`toTexture`) or back, flipping rows between the two.
    void CopyBetween(bool toTexture) {
        // This can run in the middle of a command list, so the framebuffer bindings and the
        // scissor test are saved and put back at the end.
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        auto& framebuffer = static_cast<GlFramebuffer&>(*framebuffer_);
        framebuffer.BindForDrawing();
        const GLint texture = CurrentDrawFramebuffer();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, toTexture ? 0 : texture);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toTexture ? texture : 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        auto sw = static_cast<GLint>(texture_->Width()), sh = static_cast<GLint>(texture_->Height());
        // Runs for frames drawn straight into the window, where both sides have the same size, so
        // nearest filtering copies texels exactly. Source row 0 lands in row sh - 1.
        glBlitFramebuffer(0, 0, sw, sh, 0, sh, sw, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        ColorTexture().Touch();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }

    static GLuint CurrentDrawFramebuffer() {
        GLint name = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
        return static_cast<GLuint>(name);
    }

    // Returns RGBA rows from top to bottom. The pack settings are written first because
    // glReadPixels would otherwise use whatever an earlier read left.
    static Image ReadBackBuffer(int w, int h) {
        Image image;
        image.Width = static_cast<std::uint32_t>(w);
        image.Height = static_cast<std::uint32_t>(h);
        image.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        // A drawable with a side of 0 gives an empty image without a GL read.
        if (image.Pixels.empty()) return image;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
        // The window's rows run bottom to top.
        std::size_t stride = static_cast<std::size_t>(w) * 4;
        std::vector<std::uint8_t> row(stride);
        // Swaps rows from both ends: of 5 rows, 0 changes with 4 and 1 with 3, and row 2 stays.
        for (int y = 0; y < h / 2; ++y) {
            std::uint8_t* a = &image.Pixels[static_cast<std::size_t>(y) * stride];
            std::uint8_t* b = &image.Pixels[static_cast<std::size_t>(h - 1 - y) * stride];
            std::memcpy(row.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, row.data(), stride);
        }
        return image;
    }

    SDL_Window* window_;
    std::unique_ptr<Texture> texture_;
    std::unique_ptr<kv::platform::Framebuffer> framebuffer_;
    bool vsync_ = false;
    bool preserve_ = false;
    bool keepTexture_ = false;
    Mode mode_ = Mode::Idle;
    // Whether the texture holds the latest picture drawn (false after drawing into the window).
    bool textureCurrent_ = true;
};

// For texels of four bytes; it is its own inverse. Bytes 10 20 30 255 become 30 20 10 255.
void SwizzleRedBlue(std::byte* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Runs recorded commands on the context's thread.
class GlExecutor {
public:
    explicit GlExecutor(bool es) : es_(es) {}

    // Draws in a core profile need a bound vertex array object, so the lists share one. The
    // framebuffer is scratch: its attachment is replaced for a copy or an alias refresh.
    void Init() {
        glGenVertexArrays(1, &vao_);
        glGenFramebuffers(1, &readFramebuffer_);
    }
    void Release() {
        glDeleteVertexArrays(1, &vao_);
        glDeleteFramebuffers(1, &readFramebuffer_);
    }

    // The swapchain, whose texture may have to be filled from the window before it is read.
    void SetSwapchain(GlSwapchain* swapchain) { swapchain_ = swapchain; }

    void Run(const std::vector<GpuCommand>& commands) {
        // A list starts without bindings, as Begin does when recording, so no pointer to a
        // resource of an earlier list is used again.
        framebuffer_ = nullptr;
        direct_ = false;
        pipeline_ = nullptr;
        indexBuffer_.reset();
        vertexBuffers_ = {};
        sets_ = {};
        glBindVertexArray(vao_);
        // Staging rows have no padding, but GL assumes rows aligned to 4 bytes by default: it
        // would step 8 bytes for an R8 row of 5 texels.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Vertex buffers, index buffer and sets are just noted in this loop. They reach GL at the
        // next draw, when the pipeline that says where they bind is known.
        for (const GpuCommand& command : commands) {
            std::visit(Overloaded{
                           [&](const SetFramebufferCommand& c) { SetFramebuffer(*c.Target); },
                           [&](const ClearColorTargetCommand& c) { Clear(c); },
                           [&](const SetPipelineCommand& c) { SetPipeline(static_cast<GlPipeline&>(*c.Target)); },
                           [&](const SetScissorRectCommand& c) { Scissor(c.X, c.Y, c.Width, c.Height); },
                           [&](const SetVertexBufferCommand& c) { vertexBuffers_[c.Slot] = c; },
                           [&](const SetIndexBufferCommand& c) { indexBuffer_ = c; },
                           [&](const SetGraphicsResourceSetCommand& c) { sets_[c.Slot] = c.Set; },
                           [&](const DrawCommand& c) { Draw(c); },
                           [&](const DrawIndexedCommand& c) { DrawIndexed(c); },
                           [&](const UpdateBufferCommand& c) {
                               UpdateBuffer(static_cast<GlBuffer&>(*c.Buffer), c.Offset, c.Data.data(), c.Data.size());
                           },
                           [&](const CopyBufferCommand& c) { CopyBuffer(c); },
                           [&](const CopyTextureCommand& c) { CopyTexture(c); },
                       },
                       command);
        }
        glBindVertexArray(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // Static, because the device also calls it outside a list. The staging branch makes no GL call
    // and so works on a thread without the context. The callers have checked the range.
    static void UpdateBuffer(GlBuffer& buffer, std::uint32_t offset, const void* data, std::size_t size) {
        if (buffer.IsStaging()) {
            // Someone may hold a pointer into Bytes while the buffer is mapped, so a write is
            // refused.
            if (buffer.Maps.IsMapped(0)) throw InvalidOperationException("The staging buffer is mapped.");
            std::memcpy(buffer.Bytes.data() + offset, data, size);
            return;
        }
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.Name());
        glBufferSubData(GL_COPY_WRITE_BUFFER, offset, static_cast<GLsizeiptr>(size), data);
    }

private:
    void SetFramebuffer(Framebuffer& framebuffer) {
        framebuffer_ = &framebuffer;
        BindTarget();
        auto w = static_cast<GLsizei>(framebuffer.Width()), h = static_cast<GLsizei>(framebuffer.Height());
        // The framebuffer's size also suits the window, which is drawn into directly just when its
        // drawable has the same size.
        glViewport(0, 0, w, h);
        glScissor(0, 0, w, h);
    }

    // Binds the list's framebuffer for drawing: the swapchain's may be the window this frame.
    void BindTarget() {
        auto& framebuffer = static_cast<GlFramebuffer&>(*framebuffer_);
        // A framebuffer that is not the swapchain's binds its own object, and the comma operator
        // then gives false.
        direct_ = framebuffer.Swapchain ? framebuffer.Swapchain->BindForDrawing() : (framebuffer.BindForDrawing(), false);
    }

    // Scissor rectangles count from the top; the window's rows count from the bottom.
    void Scissor(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
        std::int64_t top = y;
        // In a window 720 rows high, y 10 with height 100 gives 720 - 10 - 100 = 610 as the lower
        // edge. Signed 64-bit arithmetic allows a rectangle past the bottom, which gives a
        // negative value.
        if (direct_) top = std::int64_t{framebuffer_->Height()} - y - height;
        glScissor(static_cast<GLint>(x), static_cast<GLint>(top), static_cast<GLsizei>(width),
                  static_cast<GLsizei>(height));
    }

    // A texture about to be read (sampled or copied from): the swapchain's is filled from the window first.
    void BeforeRead(const GlTexture& texture) {
        if (swapchain_ && &texture == &swapchain_->ColorTexture()) swapchain_->SyncTexture();
    }

    // In a direct frame this marks the window as newer than the swapchain's texture. It also
    // raises the version of the target textures, so that their array aliases are copied again.
    void TouchTargets() {
        if (direct_) static_cast<GlFramebuffer&>(*framebuffer_).Swapchain->WindowDrawn();
        for (const FramebufferAttachmentDescription& target : framebuffer_->ColorTargets())
            static_cast<GlTexture&>(*target.Target).Touch();
    }

    void Clear(const ClearColorTargetCommand& c) {
        TouchTargets();
        // GL would limit the clear to the scissor rectangle. The test is off for the clear and
        // comes back if the current pipeline uses it.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float color[4] = {c.Color.R, c.Color.G, c.Color.B, c.Color.A};
        glClearBufferfv(GL_COLOR, static_cast<GLint>(c.Index), color);
        if (pipeline_ && pipeline_->Description().RasterizerState.ScissorTestEnabled) glEnable(GL_SCISSOR_TEST);
    }

    // Sets the program, blending, culling and scissor test. Orientation and winding wait for the
    // draw, because they depend on the framebuffer, which may still change.
    void SetPipeline(GlPipeline& pipeline) {
        pipeline_ = &pipeline;
        glUseProgram(pipeline.Program());
        const GraphicsPipelineDescription& d = pipeline.Description();
        // The first attachment's blend state serves the colour targets together, as these GL calls
        // are not per target.
        const BlendAttachmentDescription& blend = d.BlendState.AttachmentStates[0];
        if (blend.BlendEnabled) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(ToGl(blend.SourceColorFactor), ToGl(blend.DestinationColorFactor),
                                ToGl(blend.SourceAlphaFactor), ToGl(blend.DestinationAlphaFactor));
            glBlendEquationSeparate(ToGl(blend.ColorFunction), ToGl(blend.AlphaFunction));
        } else {
            glDisable(GL_BLEND);
        }
        glDisable(GL_DEPTH_TEST);
        const RasterizerStateDescription& r = d.RasterizerState;
        if (r.CullMode == FaceCullMode::None) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(r.CullMode == FaceCullMode::Back ? GL_BACK : GL_FRONT);
        }
        if (r.ScissorTestEnabled)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }

    GLenum Topology() const {
        return pipeline_->Description().Topology == PrimitiveTopology::TriangleStrip ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    }

    // CheckDrawState made sure at recording that the needed set slots are filled and use the
    // pipeline's own layouts, so element e of a set belongs to element e of the table.
    void BindResources() {
        const auto& bindings = pipeline_->Bindings();
        for (std::size_t s = 0; s < bindings.size(); ++s) {
            const ResourceSet& set = *sets_[s];
            for (std::size_t e = 0; e < bindings[s].size(); ++e) {
                const ElementBinding& b = bindings[s][e];
                // Skips what the shaders do not use, and also sampler elements, whose Unit stays
                // -1; they are bound along with their texture below.
                if (b.Unit < 0) continue;
                BindableResource* resource = set.Resources()[e];
                if (b.Kind == ResourceKind::UniformBuffer) {
                    auto& buffer = static_cast<GlBuffer&>(*resource);
                    glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(b.Unit), buffer.Name(), 0,
                                      buffer.SizeInBytes());
                } else if (b.Kind == ResourceKind::TextureReadOnly) {
                    auto& texture = static_cast<GlTexture&>(*resource);
                    BeforeRead(texture);
                    GLenum target = texture.Target();
                    GLuint name = 0;
                    // Making the alias binds textures, so select the unit first.
                    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(b.Unit));
                    // A unit holds a 2D texture and a cube map side by side, and a sampler uniform
                    // reads the target of its own type. A mismatch would sample whatever else is
                    // bound there, so it throws.
                    if ((target == GL_TEXTURE_CUBE_MAP) != b.CubeSampler) {
                        throw InvalidOperationException(
                            b.CubeSampler ? "A texture that is not a cube map is bound to a cube sampler."
                                          : "A cube map is bound to a sampler that is not a cube sampler.");
                    } else if (target == GL_TEXTURE_2D && b.ArraySampler) {
                        // An array sampler cannot read a GL_TEXTURE_2D, so the one-layer array
                        // copy is bound instead.
                        name = texture.ArrayAlias(readFramebuffer_);
                        target = GL_TEXTURE_2D_ARRAY;
                    } else if (target == GL_TEXTURE_2D_ARRAY && !b.ArraySampler) {
                        throw InvalidOperationException("A texture with " + std::to_string(texture.ArrayLayers()) +
                                                        " layers is bound to a sampler that is not an array sampler.");
                    } else {
                        name = texture.Name();
                    }
                    glBindTexture(target, name);
                    // Sampler 0 leaves the texture's own nearest filtering and edge clamping in
                    // force, as float textures need.
                    GLuint sampler = 0;
                    if (b.SamplerElement >= 0 && IsFilterable(texture.Format()))
                        sampler = static_cast<GlSampler&>(*set.Resources()[static_cast<std::size_t>(b.SamplerElement)]).Name();
                    glBindSampler(static_cast<GLuint>(b.Unit), sampler);
                }
            }
        }
    }

    // Sets the vertex inputs anew for a draw, with the vertex offset and the first instance
    // already added to the buffer offsets.
    void BindVertexInputs(std::int64_t vertexOffset, std::uint32_t instanceStart) {
        const auto& attributes = pipeline_->Attributes();
        const auto& layouts = pipeline_->VertexLayouts();
        // Inputs left on from an earlier draw would make GL read from old buffers, so they are
        // turned off first.
        for (GLint location : enabled_) glDisableVertexAttribArray(static_cast<GLuint>(location));
        enabled_.clear();
        for (std::size_t slot = 0; slot < layouts.size(); ++slot) {
            const VertexLayoutDescription& layout = layouts[slot];
            auto& buffer = static_cast<GlBuffer&>(*vertexBuffers_[slot].Buffer);
            // GL 3.3 and ES 3.0 have no base instance, and ES 3.0 no base vertex: both become buffer offsets.
            std::int64_t base = vertexBuffers_[slot].Offset;
            // Per-vertex data: offset 100, vertex offset 4 and stride 20 start at byte 180.
            // Per-instance data moves by whole steps: first instance 6 at step rate 2 starts 3
            // strides in.
            if (layout.InstanceStepRate == 0)
                base += vertexOffset * layout.Stride;
            else
                base += std::int64_t{instanceStart / layout.InstanceStepRate} * layout.Stride;
            // The vertex offset may be negative, and the sum becomes an unsigned offset below, so
            // it must not fall before the buffer's start.
            if (base < 0) throw InvalidOperationException("A draw reads a vertex before its vertex buffer.");
            glBindBuffer(GL_ARRAY_BUFFER, buffer.Name());
            for (const AttributeBinding& a : attributes[slot]) {
                if (a.Location < 0) continue;
                auto location = static_cast<GLuint>(a.Location);
                glEnableVertexAttribArray(location);
                enabled_.push_back(a.Location);
                // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is a byte offset
                // into it. The element's Offset must hold a value by now.
                const void* pointer = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(base + *a.Element.Offset));
                auto stride = static_cast<GLsizei>(layout.Stride);
                // The integer call hands the shader an int, where the other one would convert to
                // float. Other formats are passed as 4-byte floats, so 12 bytes make 3 components.
                if (a.Element.Format == VertexElementFormat::Int1)
                    glVertexAttribIPointer(location, 1, GL_INT, stride, pointer);
                else
                    glVertexAttribPointer(location, static_cast<GLint>(SizeInBytes(a.Element.Format) / 4), GL_FLOAT,
                                          GL_FALSE, stride, pointer);
                // Divisor 0 advances the input per vertex; n advances it after n instances.
                glVertexAttribDivisor(location, layout.InstanceStepRate);
            }
        }
    }

    // The current program's orientation uniforms for the current target.
    void Orient() {
        pipeline_->Orient(!direct_, static_cast<float>(framebuffer_->Height()));
        // Windings are described as seen on screen, y downwards; GL counts them in its y-up window space, where the
        // flipped clip space of texture targets shows them mirrored.
        const bool clockwise = pipeline_->Description().RasterizerState.Front == FrontFace::Clockwise;
        // A clockwise front becomes GL_CW in the window and GL_CCW in a texture; a
        // counter-clockwise front is the other way round.
        glFrontFace(clockwise != direct_ ? GL_CCW : GL_CW);
    }

    void Draw(const DrawCommand& c) {
        // Sets uniforms, so the pipeline's program must be current; SetPipeline made it so.
        Orient();
        TouchTargets();
        BindResources();
        // The first vertex is an argument of the GL call, so the vertex offset is 0. The first
        // instance has no such argument and goes into the buffer offsets.
        BindVertexInputs(0, c.InstanceStart);
        glDrawArraysInstanced(Topology(), static_cast<GLint>(c.VertexStart), static_cast<GLsizei>(c.VertexCount),
                              static_cast<GLsizei>(c.InstanceCount));
    }

    void DrawIndexed(const DrawIndexedCommand& c) {
        Orient();
        TouchTargets();
        BindResources();
        BindVertexInputs(c.VertexOffset, c.InstanceStart);
        auto& buffer = static_cast<GlBuffer&>(*indexBuffer_->Buffer);
        // GL keeps this binding in the vertex array object, which Run has bound.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer.Name());
        bool small = indexBuffer_->Format == IndexFormat::UInt16;
        // IndexStart counts indices and Offset counts bytes: offset 64 and start 10 with 16-bit
        // indices give 64 + 20 = 84.
        std::uintptr_t offset = indexBuffer_->Offset + std::uintptr_t{c.IndexStart} * (small ? 2 : 4);
        glDrawElementsInstanced(Topology(), static_cast<GLsizei>(c.IndexCount),
                                small ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset),
                                static_cast<GLsizei>(c.InstanceCount));
    }

    // The path depends on which side is main memory. Between two device buffers the data stays in
    // GL; a read-back maps the source, which waits for earlier GL writes to it.
    static void CopyBuffer(const CopyBufferCommand& c) {
        auto& s = static_cast<GlBuffer&>(*c.Source);
        auto& d = static_cast<GlBuffer&>(*c.Destination);
        if ((s.IsStaging() && s.Maps.IsMapped(0)) || (d.IsStaging() && d.Maps.IsMapped(0)))
            throw InvalidOperationException("A copy uses a staging buffer while it is mapped.");
        if (s.IsStaging()) {
            // UpdateBuffer takes a staging destination too, so this branch also covers two staging
            // buffers.
            UpdateBuffer(d, c.DestinationOffset, s.Bytes.data() + c.SourceOffset, c.SizeInBytes);
        } else if (d.IsStaging()) {
            glBindBuffer(GL_COPY_READ_BUFFER, s.Name());
            void* mapped = glMapBufferRange(GL_COPY_READ_BUFFER, c.SourceOffset, c.SizeInBytes, GL_MAP_READ_BIT);
            if (!mapped) throw InvalidOperationException("The device could not read the buffer back.");
            std::memcpy(d.Bytes.data() + c.DestinationOffset, mapped, c.SizeInBytes);
            glUnmapBuffer(GL_COPY_READ_BUFFER);
        } else {
            glBindBuffer(GL_COPY_READ_BUFFER, s.Name());
            glBindBuffer(GL_COPY_WRITE_BUFFER, d.Name());
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, c.SourceOffset, c.DestinationOffset,
                                c.SizeInBytes);
        }
    }

    // A copy must not touch memory that a caller has mapped. Just the copied mip and layers are
    // tested, so other subresources may stay mapped.
    static void CheckUnmapped(const GlTexture& t, std::uint32_t mip, std::uint32_t firstLayer, std::uint32_t layers) {
        if (!t.IsStaging()) return;
        for (std::uint32_t layer = firstLayer; layer < firstLayer + layers; ++layer)
            if (t.Maps.IsMapped(t.CalculateSubresource(mip, layer)))
                throw InvalidOperationException("A copy uses a staging texture while it is mapped.");
    }

    void Upload(GlTexture& d, const GlTexture& s, const CopyTextureCommand& c, std::uint32_t layer) {
        std::uint32_t sub = s.CalculateSubresource(c.SourceMipLevel, c.SourceBaseArrayLayer + layer);
        const SubresourceLayout& layout = s.Memory->Layout(sub);
        std::uint32_t bpp = BytesPerPixel(s.Format());
        const std::byte* pixels = s.Memory->At(sub, c.SourceX, c.SourceY, 0);
        GlFormat f = ToGl(d.Format());
        std::vector<std::byte> swizzled;
        // GL counts the row length in texels: a pitch of 1024 bytes at 4 bytes per texel is 256.
        // That makes it skip the part of a row outside the box.
        GLint rowLength = static_cast<GLint>(layout.RowPitch / bpp);
        if (d.Format() == PixelFormat::B8G8R8A8UNorm) {
            // Core OpenGL ES has no BGRA transfer format, so the box is packed tightly, red and
            // blue are swapped, and the row length becomes the box's width. Desktop GL does the
            // swap itself when told GL_BGRA.
            if (es_) {
                swizzled.resize(static_cast<std::size_t>(c.Width) * c.Height * 4);
                for (std::uint32_t y = 0; y < c.Height; ++y)
                    std::memcpy(&swizzled[static_cast<std::size_t>(y) * c.Width * 4],
                                pixels + static_cast<std::size_t>(y) * layout.RowPitch,
                                static_cast<std::size_t>(c.Width) * 4);
                SwizzleRedBlue(swizzled.data(), static_cast<std::size_t>(c.Width) * c.Height);
                pixels = swizzled.data();
                rowLength = static_cast<GLint>(c.Width);
            } else {
                f.Format = GL_BGRA;
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glBindTexture(d.Target(), d.Name());
        auto mip = static_cast<GLint>(c.DestinationMipLevel);
        // The layer is the z offset in an array texture; otherwise it selects the cube face
        // through LayerTarget.
        if (d.Target() == GL_TEXTURE_2D_ARRAY)
            glTexSubImage3D(GL_TEXTURE_2D_ARRAY, mip, static_cast<GLint>(c.DestinationX),
                            static_cast<GLint>(c.DestinationY), static_cast<GLint>(c.DestinationBaseArrayLayer + layer),
                            static_cast<GLsizei>(c.Width), static_cast<GLsizei>(c.Height), 1, f.Format, f.Type, pixels);
        else
            glTexSubImage2D(d.LayerTarget(c.DestinationBaseArrayLayer + layer), mip,
                            static_cast<GLint>(c.DestinationX), static_cast<GLint>(c.DestinationY),
                            static_cast<GLsizei>(c.Width), static_cast<GLsizei>(c.Height), f.Format, f.Type, pixels);
        // The row length is context state, so it goes back to 0 for uploads that do not set it.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }

    // Leaves the scratch framebuffer bound for reading, with one mip of one layer attached;
    // ReadBack and CopyOnDevice bind 0 when they are done.
    void BindForReading(GlTexture& s, std::uint32_t mip, std::uint32_t layer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        AttachColorTarget(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s, mip, layer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        // Reading needs a format that can be attached. OpenGL ES 3.0, for one, need not allow that
        // for 32-bit float textures.
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw NotSupportedException("Textures of format " + std::string(ToString(s.Format())) +
                                        " cannot be read back on this device.");
    }

    // glReadPixels into main memory waits for earlier drawing, so the texels are in the staging
    // memory once the list has run.
    void ReadBack(GlTexture& s, GlTexture& d, const CopyTextureCommand& c, std::uint32_t layer) {
        BindForReading(s, c.SourceMipLevel, c.SourceBaseArrayLayer + layer);
        std::uint32_t sub = d.CalculateSubresource(c.DestinationMipLevel, c.DestinationBaseArrayLayer + layer);
        const SubresourceLayout& layout = d.Memory->Layout(sub);
        std::uint32_t bpp = BytesPerPixel(d.Format());
        std::byte* target = d.Memory->At(sub, c.DestinationX, c.DestinationY, 0);
        auto x = static_cast<GLint>(c.SourceX), y = static_cast<GLint>(c.SourceY);
        auto w = static_cast<GLsizei>(c.Width), h = static_cast<GLsizei>(c.Height);
        bool viaRgba = es_ && (d.Format() == PixelFormat::R8UNorm || d.Format() == PixelFormat::B8G8R8A8UNorm);
        if (!viaRgba) {
            GlFormat f = ToGl(d.Format());
            if (d.Format() == PixelFormat::B8G8R8A8UNorm) f.Format = GL_BGRA;
            glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(layout.RowPitch / bpp));
            glReadPixels(x, y, w, h, f.Format, f.Type, target);
            glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        } else {
            // OpenGL ES guarantees read-back only as 8-bit RGBA.
            std::vector<std::byte> rgba(static_cast<std::size_t>(c.Width) * c.Height * 4);
            glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            for (std::uint32_t row = 0; row < c.Height; ++row) {
                // The temporary rows are tight while the staging rows have their own pitch, so the
                // two row starts are worked out separately.
                std::byte* out = target + static_cast<std::size_t>(row) * layout.RowPitch;
                const std::byte* in = &rgba[static_cast<std::size_t>(row) * c.Width * 4];
                for (std::uint32_t col = 0; col < c.Width; ++col) {
                    if (d.Format() == PixelFormat::R8UNorm) {
                        // R8 keeps the red byte of the four; in the other case red and blue change
                        // places.
                        out[col] = in[col * 4];
                    } else {
                        out[col * 4] = in[col * 4 + 2];
                        out[col * 4 + 1] = in[col * 4 + 1];
                        out[col * 4 + 2] = in[col * 4];
                        out[col * 4 + 3] = in[col * 4 + 3];
                    }
                }
            }
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    // Takes texels from the read framebuffer straight into the bound destination, so they do not
    // pass through main memory.
    void CopyOnDevice(GlTexture& s, GlTexture& d, const CopyTextureCommand& c, std::uint32_t layer) {
        BindForReading(s, c.SourceMipLevel, c.SourceBaseArrayLayer + layer);
        glBindTexture(d.Target(), d.Name());
        auto mip = static_cast<GLint>(c.DestinationMipLevel);
        if (d.Target() == GL_TEXTURE_2D_ARRAY)
            glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, mip, static_cast<GLint>(c.DestinationX),
                                static_cast<GLint>(c.DestinationY),
                                static_cast<GLint>(c.DestinationBaseArrayLayer + layer), static_cast<GLint>(c.SourceX),
                                static_cast<GLint>(c.SourceY), static_cast<GLsizei>(c.Width),
                                static_cast<GLsizei>(c.Height));
        else
            glCopyTexSubImage2D(d.LayerTarget(c.DestinationBaseArrayLayer + layer), mip,
                                static_cast<GLint>(c.DestinationX),
                                static_cast<GLint>(c.DestinationY), static_cast<GLint>(c.SourceX),
                                static_cast<GLint>(c.SourceY), static_cast<GLsizei>(c.Width),
                                static_cast<GLsizei>(c.Height));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    }

    // Chooses the path by where the two textures live. The tests for mapped memory come first, so
    // a refused copy has changed nothing.
    void CopyTexture(const CopyTextureCommand& c) {
        auto& s = static_cast<GlTexture&>(*c.Source);
        auto& d = static_cast<GlTexture&>(*c.Destination);
        CheckUnmapped(s, c.SourceMipLevel, c.SourceBaseArrayLayer, c.LayerCount);
        CheckUnmapped(d, c.DestinationMipLevel, c.DestinationBaseArrayLayer, c.LayerCount);
        // No GL state is touched here, so there is nothing to synchronise or to bind again.
        if (s.IsStaging() && d.IsStaging()) {
            CpuTextureMemory::Copy(*s.Memory, s, *d.Memory, d, c);
            return;
        }
        BeforeRead(s);
        BeforeRead(d); // a partial copy into the swapchain's texture keeps the rest of the window's picture
        d.Touch();
        for (std::uint32_t layer = 0; layer < c.LayerCount; ++layer) {
            if (s.IsStaging())
                Upload(d, s, c, layer);
            else if (d.IsStaging())
                ReadBack(s, d, c, layer);
            else
                CopyOnDevice(s, d, c, layer);
        }
        // In a direct frame the window is what gets presented, so it needs the new texels too.
        if (swapchain_ && &d == &swapchain_->ColorTexture()) swapchain_->TextureWritten();
        // Restore the draw target of the list, which reading may have disturbed on drivers that share bindings.
        if (framebuffer_) BindTarget();
    }

    bool es_;
    GLuint vao_ = 0;
    GLuint readFramebuffer_ = 0;
    Framebuffer* framebuffer_ = nullptr;
    bool direct_ = false; // the framebuffer is the swapchain's, drawn straight into the window
    GlSwapchain* swapchain_ = nullptr;
    GlPipeline* pipeline_ = nullptr;
    std::optional<SetIndexBufferCommand> indexBuffer_;
    std::array<SetVertexBufferCommand, CommandList::MaxVertexBuffers> vertexBuffers_{};
    std::array<ResourceSet*, CommandList::MaxResourceSets> sets_{};
    // Input locations enabled by the latest draw. Run does not reset the list, because the vertex
    // array object lives on between lists as well.
    std::vector<GLint> enabled_;
};

// Keeps the thread rule: GL runs on the owner thread, and work from other threads is queued,
// confined to main memory or refused.
class GlGraphicsDevice final : public GraphicsDevice {
public:
    // Needs the context current, because Init makes GL objects. core_ must stay declared ahead of
    // factory_ and executor_, which are built from it.
    GlGraphicsDevice(GraphicsBackend backend, SDL_Window* window, SDL_GLContext context, std::shared_ptr<GlCore> core)
        : backend_(backend), window_(window), context_(context), core_(std::move(core)), factory_(core_),
          executor_(core_->Es) {
        executor_.Init();
        point_ = factory_.CreateSampler(SamplerDescription::Point());
        linear_ = factory_.CreateSampler(SamplerDescription::Linear());
        point_->SetName("Point sampler");
        linear_->SetName("Linear sampler");
    }

    void CreateSwapchain(std::uint32_t width, std::uint32_t height, bool vsync) {
        swapchain_ = std::make_unique<GlSwapchain>(factory_, window_, width, height, vsync, core_->Es);
        executor_.SetSwapchain(swapchain_.get());
    }

    ~GlGraphicsDevice() override {
        // GL may be called just on the owner thread. On another one the queued work and names are
        // dropped, and the objects go with the context.
        if (core_->OnOwnerThread()) {
            DrainForeignWork();
            disposalsRequested_.clear();
            executor_.SetSwapchain(nullptr);
            swapchain_.reset();
            point_.reset();
            linear_.reset();
            // Follows the resets above, whose destructors queued their GL names, and comes while
            // the context still exists.
            DeleteQueued();
            executor_.Release();
        }
        {
            std::lock_guard lock(core_->Mutex);
            // Resources destroyed after this point queue nothing.
            core_->Alive = false;
            core_->Deletions.clear();
            core_->ForeignWork.clear();
        }
        // Waiters in WaitForFence test Alive as well, so they return instead of waiting for work
        // that will not run.
        core_->WorkDone.notify_all();
        SDL_GL_DeleteContext(context_);
    }

    GraphicsBackend BackendType() const override { return backend_; }
    kv::platform::ResourceFactory& ResourceFactory() override { return factory_; }
    Swapchain* MainSwapchain() override { return swapchain_.get(); }
    Sampler& PointSampler() override { return *point_; }
    Sampler& LinearSampler() override { return *linear_; }

    // On the owner thread the list runs before the call returns, after what others have queued. On
    // another thread it joins the queue and the call returns at once.
    void SubmitCommands(CommandList& commands, Fence* fence) override {
        CheckOwned(commands, "commands");
        if (fence) CheckOwned(*fence, "fence");
        if (commands.IsRecording()) throw InvalidOperationException("The command list must be ended before it is submitted.");
        // Work from another thread runs at the owner's next device call, which a frame left undrawn would not make:
        // any such work, a read-back too, has the next frame drawn.
        if (core_->OnOwnerThread()) NoteSubmission(commands);
        else NoteWrite();
        if (!core_->OnOwnerThread()) {
            // Runs at the owning thread's next device call; the list may be reused or disposed meanwhile.
            std::lock_guard lock(core_->Mutex);
            // The commands are copied, but the fence and the resources they point to are not;
            // these must live until the work has run. DisposeWhenIdle covers resources that are
            // given up earlier.
            core_->ForeignWork.push_back([this, list = commands.Commands(), fence] {
                executor_.Run(list);
                if (fence) fence->Signal();
            });
            return;
        }
        DrainForeignWork();
        executor_.Run(commands.Commands());
        // Means that the list has been issued and its read-backs are in memory, not that the GPU
        // has finished drawing.
        if (fence) fence->Signal();
    }

    // On the owner thread there is nothing to wait for: draining runs the queued work that could
    // signal the fence, and its state after that is the answer.
    bool WaitForFence(Fence& fence, std::uint64_t timeoutNanoseconds) override {
        CheckOwned(fence, "fence");
        if (core_->OnOwnerThread()) {
            DrainForeignWork();
            return fence.Signaled();
        }
        std::unique_lock lock(core_->Mutex);
        auto signaled = [&] { return fence.Signaled() || !core_->Alive; };
        // UINT64_MAX means no limit. It needs its own branch, because it would become -1 in the
        // signed count of nanoseconds and end the wait at once.
        if (timeoutNanoseconds == UINT64_MAX)
            core_->WorkDone.wait(lock, signaled);
        else
            core_->WorkDone.wait_for(lock, std::chrono::nanoseconds(timeoutNanoseconds), signaled);
        return fence.Signaled();
    }

    void SwapBuffers(Swapchain& swapchain) override {
        if (&swapchain != swapchain_.get()) throw ArgumentException("The swapchain belongs to another device.", "swapchain");
        // Work queued so far runs before the present, so its drawing is still part of this frame.
        DrainForeignWork();
        swapchain_->Present();
        DisposeIdle();
    }

    void WaitForIdle() override {
        DrainForeignWork();
        // Blocks until the GPU has finished what was issued, including the foreign work just run.
        glFinish();
        DisposeIdle();
    }

    // A staging buffer is written at once on the calling thread. A device buffer is written at
    // once on the owner thread and through the queue from another.
    void UpdateBuffer(DeviceBuffer& buffer, std::uint32_t offset, std::span<const std::byte> data) override {
        CheckOwned(buffer, "buffer");
        if (offset > buffer.SizeInBytes() || data.size() > buffer.SizeInBytes() - offset)
            throw ArgumentOutOfRangeException("offset");
        auto& b = static_cast<GlBuffer&>(buffer);
        NoteWrite();
        if (b.IsStaging()) {
            GlExecutor::UpdateBuffer(b, offset, data.data(), data.size());
            return;
        }
        if (!core_->OnOwnerThread()) {
            std::lock_guard lock(core_->Mutex);
            // The caller's span may be gone when this runs, so the bytes are copied. The buffer is
            // held by reference and must live until then.
            core_->ForeignWork.push_back([&b, offset, bytes = std::vector<std::byte>(data.begin(), data.end())] {
                GlExecutor::UpdateBuffer(b, offset, bytes.data(), bytes.size());
            });
            return;
        }
        // Updates queued earlier by other threads go first, or they would later overwrite this
        // newer one.
        DrainForeignWork();
        GlExecutor::UpdateBuffer(b, offset, data.data(), data.size());
    }

    // Points straight into main memory and does not wait for lists. After submitting a read-back
    // from another thread, the caller has to wait for its fence before reading.
    MappedResource Map(DeviceResource& resource, MapMode mode, std::uint32_t subresource) override {
        CheckOwned(resource, "resource");
        MappedResource mapped;
        mapped.Mode = mode;
        if (auto* texture = dynamic_cast<GlTexture*>(&resource)) {
            if (!texture->IsStaging()) throw InvalidOperationException("Only staging textures can be mapped.");
            if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
            // Counted before the pointer is handed out; copies that touch this subresource are
            // refused until the matching Unmap.
            texture->Maps.Map(subresource);
            const SubresourceLayout& layout = texture->Memory->Layout(subresource);
            mapped.Data = texture->Memory->Data() + layout.Offset;
            mapped.SizeInBytes = layout.SizeInBytes;
            mapped.RowPitch = layout.RowPitch;
            mapped.DepthPitch = layout.DepthPitch;
        } else if (auto* buffer = dynamic_cast<GlBuffer*>(&resource)) {
            if (!buffer->IsStaging()) throw InvalidOperationException("Only staging buffers can be mapped.");
            if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
            buffer->Maps.Map(0);
            mapped.Data = buffer->Bytes.data();
            mapped.SizeInBytes = buffer->Bytes.size();
            // A buffer has no rows or slices, so both pitches are its whole size.
            mapped.RowPitch = mapped.DepthPitch = buffer->SizeInBytes();
        } else {
            throw ArgumentException("Only textures and buffers can be mapped.", "resource");
        }
        return mapped;
    }

    // Uploads nothing: the data was written in place and reaches the GPU when a list copies it.
    void Unmap(DeviceResource& resource, std::uint32_t subresource) override {
        CheckOwned(resource, "resource");
        if (auto* texture = dynamic_cast<GlTexture*>(&resource)) {
            if (subresource >= texture->SubresourceCount()) throw ArgumentOutOfRangeException("subresource");
            texture->Maps.Unmap(subresource);
        } else if (auto* buffer = dynamic_cast<GlBuffer*>(&resource)) {
            if (subresource != 0) throw ArgumentOutOfRangeException("subresource");
            buffer->Maps.Unmap(0);
        } else {
            throw ArgumentException("Only textures and buffers can be mapped.", "resource");
        }
    }

    // Takes ownership; the resource is destroyed in DisposeIdle, at the next SwapBuffers or
    // WaitForIdle.
    void DisposeWhenIdle(std::unique_ptr<DeviceResource> resource) override {
        if (!resource) throw ArgumentNullException("resource");
        CheckOwned(*resource, "resource");
        std::lock_guard lock(core_->Mutex);
        // Foreign work queued before this call may still read the resource; it runs before the next disposal.
        disposalsRequested_.push_back(std::move(resource));
    }

    // A context can be current on one thread at a time, so its previous thread has to detach
    // first. The owner changes after SDL succeeds, so a failure leaves the old one.
    void AttachToCurrentThread() override {
        if (SDL_GL_MakeCurrent(window_, context_) != 0) ThrowSdl("Could not make the OpenGL context current");
        core_->OwnerThread = std::this_thread::get_id();
    }
    void DetachFromCurrentThread() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        // Until the next attach no thread counts as the owner: submissions are queued, and calls
        // that drain the queue throw.
        core_->OwnerThread = std::thread::id();
    }

private:
    void CheckOwned(const DeviceResource& resource, const char* parameter) const {
        if (resource.Owner() != core_.get()) throw ArgumentException("The resource belongs to another device.", parameter);
    }

    void CheckOwnerThread() const {
        if (!core_->OnOwnerThread())
            throw InvalidOperationException("The OpenGL device is used on a thread that does not own its context.");
    }

    // Runs what other threads submitted, then deletes the GL objects of destroyed resources.
    void DrainForeignWork() {
        CheckOwnerThread();
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(core_->Mutex);
                if (core_->ForeignWork.empty()) break;
                // Taken from the front one by one, so work runs in the order it was queued,
                // including what arrives during the loop.
                work = std::move(core_->ForeignWork.front());
                core_->ForeignWork.pop_front();
            }
            // Runs without the lock, because the work may destroy a resource, whose DeleteLater
            // locks the same mutex.
            work();
            // Waiters may wait for different fences, so they are all woken to test their own.
            core_->WorkDone.notify_all();
        }
        DeleteQueued();
    }

    void DeleteQueued() {
        std::vector<std::pair<void (*)(GLuint), GLuint>> deletions;
        {
            std::lock_guard lock(core_->Mutex);
            // The queue is emptied under the lock, and the GL calls then run without holding up
            // threads that destroy resources.
            deletions.swap(core_->Deletions);
        }
        for (auto [deleter, name] : deletions) deleter(name);
    }

    // GL runs commands in order, so what was submitted before a disposal request is done with the resource once the
    // queued foreign work has run.
    // A request may arrive from another thread right after a drain, with the work that reads the resource queued
    // just before it: the requests are taken first, then the work queued so far runs, then they are disposed.
    void DisposeIdle() {
        std::vector<std::unique_ptr<DeviceResource>> ready;
        {
            std::lock_guard lock(core_->Mutex);
            ready.swap(disposalsRequested_);
        }
        DrainForeignWork();
        // The destructors lock the mutex to queue their GL names, so this runs outside the lock,
        // and DeleteQueued follows.
        ready.clear();
        DeleteQueued();
    }

    GraphicsBackend backend_;
    SDL_Window* window_;
    SDL_GLContext context_;
    std::shared_ptr<GlCore> core_;
    GlFactory factory_;
    GlExecutor executor_;
    std::unique_ptr<Sampler> point_, linear_;
    std::unique_ptr<GlSwapchain> swapchain_;
    std::vector<std::unique_ptr<DeviceResource>> disposalsRequested_;
};

} // namespace

// Makes the calling thread the owner of the new context. The returned device deletes that context,
// while the window stays the caller's.
std::unique_ptr<GraphicsDevice> CreateGlGraphicsDevice(const GraphicsDeviceOptions& options,
                                                       const SwapchainDescription& description,
                                                       GraphicsBackend backend) {
    if (backend != GraphicsBackend::OpenGL && backend != GraphicsBackend::OpenGLES)
        throw ArgumentException("The backend is not an OpenGL flavour.", "backend");
    SDL_Window* window = description.Source.Window;
    if (!window) throw ArgumentNullException("description.Source.Window");

    bool es = backend == GraphicsBackend::OpenGLES;
    // SDL applies these attributes when it creates the context, so they come first. They ask for a
    // 3.3 core context or a 3.0 ES one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, options.Debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.SwapchainDepthFormat ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, options.SwapchainSrgbFormat ? 1 : 0);

    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) ThrowSdl(es ? "Could not create an OpenGL ES 3.0 context" : "Could not create an OpenGL 3.3 context");
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        // No device exists yet that would delete the context.
        SDL_GL_DeleteContext(context);
        ThrowSdl("Could not make the OpenGL context current");
    }

    auto core = std::make_shared<GlCore>();
    core->Es = es;
    core->OwnerThread = std::this_thread::get_id();
    auto device = std::make_unique<GlGraphicsDevice>(backend, window, context, core);
    if (options.HasMainSwapchain) {
        // A size left at 0 takes the window's.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        // A drawable that reports 0 is raised to 1, so the swapchain's texture has at least one
        // texel.
        std::uint32_t width = description.Width ? description.Width : static_cast<std::uint32_t>(std::max(w, 1));
        std::uint32_t height = description.Height ? description.Height : static_cast<std::uint32_t>(std::max(h, 1));
        device->CreateSwapchain(width, height, description.SyncToVerticalBlank);
    }
    return device;
}

} // namespace kv::platform
