#include "engine/render_gl/GlRenderDevice.h"

#include "engine/core/Diagnostics.h"
#include "engine/render_gl/GlAtlas.h"
#include "engine/render_gl/GlContext.h"
#include "engine/render_gl/GlFunctions.h"
#include "engine/render_gl/GlShaders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>

namespace {

struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
static_assert(sizeof(MeshVertex) == 36, "mesh vertex layout");

struct UiVertex {
    float position[2];
    float uv[2];
    uint8_t color[4];
    float local[2];
    float size[2];
    float params[4];
};
static_assert(sizeof(UiVertex) == 52, "interface vertex layout");

// A mesh vertex copied into a batch, with the number of its draw there.
struct BatchVertex {
    MeshVertex v;
    float entry;
};
static_assert(sizeof(BatchVertex) == 40, "batch vertex layout");

// Static meshes up to this size keep a copy in memory to be merged into batches.
constexpr size_t kMaxBatchMeshVertices = 32768;
// Draws one batch holds at most (its data texture's rows).
constexpr size_t kMaxBatchEntries = kBatchEntriesPerRow * 512;
// Interface images up to this size go on the atlas pages.
constexpr int kAtlasPageSize = 1024;
constexpr int kAtlasMaxPages = 4;
constexpr int kAtlasMaxImage = 512;
constexpr int kAtlasReserve = 4;  // the white patch in each page's corner

uint8_t ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

void PackColor(const Color& c, uint8_t out[4]) {
    out[0] = ToByte(c.r);
    out[1] = ToByte(c.g);
    out[2] = ToByte(c.b);
    out[3] = ToByte(c.a);
}

const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// The mesh vertex's attributes, `base` bytes into a vertex of `stride` bytes (a batch
// vertex carries a mesh vertex and its entry number).
void SetupMeshAttributes(GLsizei stride = sizeof(MeshVertex), size_t base = 0) {
    gl.EnableVertexAttribArray(kAttribPosition);
    gl.VertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(MeshVertex, position)));
    gl.EnableVertexAttribArray(kAttribNormal);
    gl.VertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(MeshVertex, normal)));
    gl.EnableVertexAttribArray(kAttribUv);
    gl.VertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, stride, Offset(base + offsetof(MeshVertex, uv)));
    gl.EnableVertexAttribArray(kAttribColor);
    gl.VertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(base + offsetof(MeshVertex, color)));
}

void SetupBatchAttributes() {
    const GLsizei stride = sizeof(BatchVertex);
    SetupMeshAttributes(stride, offsetof(BatchVertex, v));
    gl.EnableVertexAttribArray(kAttribBatch);
    gl.VertexAttribPointer(kAttribBatch, 1, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(BatchVertex, entry)));
}

void SetupUiAttributes() {
    const GLsizei stride = sizeof(UiVertex);
    gl.EnableVertexAttribArray(kAttribPosition);
    gl.VertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, position)));
    gl.EnableVertexAttribArray(kAttribUv);
    gl.VertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, uv)));
    gl.EnableVertexAttribArray(kAttribColor);
    gl.VertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(offsetof(UiVertex, color)));
    gl.EnableVertexAttribArray(kAttribLocal);
    gl.VertexAttribPointer(kAttribLocal, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, local)));
    gl.EnableVertexAttribArray(kAttribSize);
    gl.VertexAttribPointer(kAttribSize, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, size)));
    gl.EnableVertexAttribArray(kAttribParams);
    gl.VertexAttribPointer(kAttribParams, 4, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(UiVertex, params)));
}

// A vertex array with its vertex and index buffers.
enum class Layout { Mesh, Ui, Batch };

struct Buffers {
    GLuint vao = 0, vbo = 0, ebo = 0;
    size_t vboCapacity = 0, eboCapacity = 0;

    void Create(Layout layout) {
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &vbo);
        gl.GenBuffers(1, &ebo);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        if (layout == Layout::Ui) SetupUiAttributes();
        else if (layout == Layout::Batch) SetupBatchAttributes();
        else SetupMeshAttributes();
        gl.BindVertexArray(0);
    }
    void Destroy() {
        if (vao) gl.DeleteVertexArrays(1, &vao);
        if (vbo) gl.DeleteBuffers(1, &vbo);
        if (ebo) gl.DeleteBuffers(1, &ebo);
        *this = Buffers();
    }
    // Streams new contents. Storage grows by half again when too small; otherwise it is
    // orphaned so the driver need not wait for draws still reading the old data.
    void Upload(const void* vertices, size_t vertexBytes, const uint32_t* indices, size_t indexCount, GLenum usage) {
        gl.BindVertexArray(vao);
        Fill(GL_ARRAY_BUFFER, vbo, vertices, vertexBytes, vboCapacity, usage);
        Fill(GL_ELEMENT_ARRAY_BUFFER, ebo, indices, indexCount * sizeof(uint32_t), eboCapacity, usage);
    }
    static void Fill(GLenum target, GLuint buffer, const void* data, size_t bytes, size_t& capacity, GLenum usage) {
        gl.BindBuffer(target, buffer);
        if (bytes > capacity) capacity = std::max(bytes, capacity + capacity / 2);
        gl.BufferData(target, static_cast<GLsizeiptr>(std::max<size_t>(capacity, 4)), nullptr, usage);
        if (bytes) gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

struct MaterialUniform {
    PropertyId id;
    PropertyType type;
    GLint location;
    float fallback[4];
};

struct Program {
    GLuint id = 0;
    GLint uModel = -1, uViewProj = -1, uNormalMatrix = -1, uLightDir = -1, uLightColor = -1, uAmbient = -1;
    GLint uCameraPos = -1, uProj = -1, uSoftness = -1, uBatchData = -1, uTexel = -1;
    std::vector<MaterialUniform> material;  // uniforms named like material properties ("_Color")
    float outlineWidthDefault = 0.0f;
};

// Values a material property takes when the material does not set it.
void DefaultValue(std::string_view name, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (name == "_Color") out[0] = out[1] = out[2] = out[3] = 1.0f;
    else if (name == "_OutlineColor") {
        out[0] = 0.12f;
        out[1] = 0.10f;
        out[2] = 0.14f;
        out[3] = 1.0f;
    } else if (name == "_OutlineWidth") out[0] = 0.03f;
    else if (name == "_Steps") out[0] = 3.0f;
    else if (name == "_Rim") out[0] = 0.15f;
}

// Programs are built in two steps: every compile and link is handed to the driver
// first, the results are asked for after. A driver that builds in the background (a
// browser's GPU process) then builds them all at once instead of waiting on each.
struct PendingProgram {
    GLuint prog = 0, vs = 0, fs = 0;
};

GLuint StartStage(GLenum stage, const char* header, const ShaderSource& src) {
    GLuint s = gl.CreateShader(stage);
    const bool vertex = stage == GL_VERTEX_SHADER;
    const char* parts[4] = {header, src.defines, vertex ? src.vertexPrelude : "", vertex ? src.vertex : src.fragment};
    gl.ShaderSource(s, 4, parts, nullptr);
    gl.CompileShader(s);
    return s;
}

PendingProgram StartProgram(const ShaderSource& src, bool gles) {
    const char* header = GlslHeader(gles);
    PendingProgram pp;
    pp.vs = StartStage(GL_VERTEX_SHADER, header, src);
    pp.fs = StartStage(GL_FRAGMENT_SHADER, header, src);
    pp.prog = gl.CreateProgram();
    gl.AttachShader(pp.prog, pp.vs);
    gl.AttachShader(pp.prog, pp.fs);
    const std::pair<unsigned, const char*> attribs[] = {
        {kAttribPosition, "aPosition"}, {kAttribNormal, "aNormal"}, {kAttribUv, "aUv"}, {kAttribColor, "aColor"},
        {kAttribLocal, "aLocal"},       {kAttribSize, "aSize"},     {kAttribParams, "aParams"},
        {kAttribBatch, "aBatch"}};
    for (const auto& [loc, nm] : attribs) gl.BindAttribLocation(pp.prog, loc, nm);
    gl.LinkProgram(pp.prog);
    return pp;
}

bool FinishProgram(const ShaderSource& src, PendingProgram& pp, Program& p, std::string* error) {
    const GLuint prog = pp.prog;
    GLint ok = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        // Say which stage failed to compile, else why the link did.
        char log[2048] = {0};
        std::string what = " program link: ";
        for (const auto& [shader, stage] : {std::pair{pp.vs, " vertex shader: "}, std::pair{pp.fs, " fragment shader: "}}) {
            GLint compiled = 0;
            gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            if (!compiled) {
                gl.GetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
                what = stage;
                break;
            }
        }
        if (what == " program link: ") gl.GetProgramInfoLog(prog, sizeof(log) - 1, nullptr, log);
        if (error) *error = std::string(src.name) + what + log;
        gl.DeleteShader(pp.vs);
        gl.DeleteShader(pp.fs);
        gl.DeleteProgram(prog);
        pp = PendingProgram();
        return false;
    }
    gl.DeleteShader(pp.vs);
    gl.DeleteShader(pp.fs);
    pp = PendingProgram();
    p.id = prog;
    p.uModel = gl.GetUniformLocation(prog, "uModel");
    p.uViewProj = gl.GetUniformLocation(prog, "uViewProj");
    p.uNormalMatrix = gl.GetUniformLocation(prog, "uNormalMatrix");
    p.uLightDir = gl.GetUniformLocation(prog, "uLightDir");
    p.uLightColor = gl.GetUniformLocation(prog, "uLightColor");
    p.uAmbient = gl.GetUniformLocation(prog, "uAmbient");
    p.uCameraPos = gl.GetUniformLocation(prog, "uCameraPos");
    p.uProj = gl.GetUniformLocation(prog, "uProj");
    p.uSoftness = gl.GetUniformLocation(prog, "uSoftness");
    p.uBatchData = gl.GetUniformLocation(prog, "uBatchData");
    p.uTexel = gl.GetUniformLocation(prog, "uTexel");

    gl.UseProgram(prog);
    GLint count = 0;
    gl.GetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128] = {0};
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(prog, static_cast<GLuint>(i), sizeof(name) - 1, &len, &size, &type, name);
        std::string_view nm(name, static_cast<size_t>(len));
        GLint loc = gl.GetUniformLocation(prog, name);
        if (loc < 0) continue;
        if (type == GL_SAMPLER_2D) {
            // Images on unit 0, a batch's draw data on unit 1.
            gl.Uniform1i(loc, loc == p.uBatchData ? 1 : 0);
            continue;
        }
        if (nm.empty() || nm[0] != '_') continue;
        MaterialUniform u{};
        u.location = loc;
        constexpr std::string_view kOffset = "_Offset";
        if (type == GL_FLOAT) u.type = PropertyType::Float;
        else if (type == GL_FLOAT_VEC4) u.type = PropertyType::Color;
        else if (type == GL_FLOAT_VEC2 && nm.size() > kOffset.size() && nm.ends_with(kOffset)) {
            u.type = PropertyType::TextureOffset;
            nm.remove_suffix(kOffset.size());
        } else continue;
        u.id = ShaderPropertyId(nm);
        DefaultValue(nm, u.fallback);
        if (nm == "_OutlineWidth") p.outlineWidthDefault = u.fallback[0];
        p.material.push_back(u);
    }
    gl.UseProgram(0);
    return true;
}

// Makes a new texture, bound to the active unit, with its filter and wrap.
GLuint NewTexture(GLint filter, GLint wrap = GL_CLAMP_TO_EDGE) {
    GLuint tex = 0;
    gl.GenTextures(1, &tex);
    gl.BindTexture(GL_TEXTURE_2D, tex);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    return tex;
}

struct RenderTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = -1;
    bool textured = false;  // colour in a texture (sampled by a later pass), not a renderbuffer
    bool checked = false;
    // A size and sample count the driver refused: not tried again every frame.
    int refusedWidth = 0, refusedHeight = 0, refusedSamples = -1;

    void Destroy() {
        if (fbo) gl.DeleteFramebuffers(1, &fbo);
        if (color && textured) gl.DeleteTextures(1, &color);
        else if (color) gl.DeleteRenderbuffers(1, &color);
        if (depth) gl.DeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        width = height = 0;
        samples = -1;
        checked = false;
    }
    // Depth only: nothing draws with a stencil, and a stencil would be cleared every frame.
    // checkNow false leaves the completeness question to Check(), a frame later. A
    // textured target is single-sampled, its colour filtered linearly.
    bool Ensure(int w, int h, int s, bool checkNow) {
        if (fbo && w == width && h == height && s == samples) return true;
        if (w == refusedWidth && h == refusedHeight && s == refusedSamples) return false;
        Destroy();
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &depth);
        if (textured) {
            color = NewTexture(GL_LINEAR);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            gl.BindTexture(GL_TEXTURE_2D, 0);
        } else {
            gl.GenRenderbuffers(1, &color);
            gl.BindRenderbuffer(GL_RENDERBUFFER, color);
            gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        }
        gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, textured ? 0 : s, GL_DEPTH_COMPONENT24, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (textured) gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        else gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        width = w;
        height = h;
        samples = s;
        return !checkNow || Check();
    }
    // Asks whether the driver took the target (once per target); false, with a log line,
    // when it did not, and the target is gone.
    bool Check() {
        if (!fbo || checked) return true;
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        checked = true;
        if (status == GL_FRAMEBUFFER_COMPLETE) return true;
        CoreError("GlRenderDevice: framebuffer " + std::to_string(width) + "x" + std::to_string(height) + " with " +
                  std::to_string(samples) + " samples is incomplete (status " + std::to_string(status) + ")");
        refusedWidth = width;
        refusedHeight = height;
        refusedSamples = samples;
        Destroy();
        return false;
    }
};

struct GpuMesh {
    Buffers buffers;
    GLsizei indexCount = 0;
    bool dynamic = false;
    uint64_t version = 0;  // new for every upload, never reused
    // Kept for batching (static meshes of a modest size only; empty otherwise).
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
};

struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    uint64_t version = 0;  // new for every upload
    // Small, smooth, clamped images may go on the atlas: their pixels (premultiplied)
    // stay in memory, and their own texture is only filled when a mesh samples it.
    bool atlasable = false;
    bool ownStale = false;
    std::vector<uint8_t> pixels;
    // Where the atlas holds it (a padded area), valid while atlasEpoch matches.
    int atlasPage = -1, atlasX = 0, atlasY = 0, atlasW = 0, atlasH = 0;
    uint64_t atlasEpoch = 0, atlasVersion = 0;
};

// One batch: every untextured opaque draw of a program and face culling merged into one
// vertex buffer that is kept across frames. Its entries are the draws it was built for;
// a frame's draws are matched to entries by mesh, transforms and material values go
// into the data texture, and entries without a draw this frame fold to a point.
struct BatchKey {
    ShaderKind kind;
    bool doubleSided;
    bool operator==(const BatchKey&) const = default;
};

struct Batch {
    BatchKey key;
    struct Entry {
        uint32_t meshSlot;
        uint64_t version;
        uint32_t vertexCount;
    };
    std::vector<Entry> entries;
    std::vector<BatchVertex> vertices;
    std::vector<uint32_t> indices;
    size_t uploadedVertices = 0, uploadedIndices = 0;
    bool uploadAll = true;
    Buffers buffers;
    GLuint dataTexture = 0;
    int dataRows = 0;
    std::vector<float> data;
    uint64_t lastUsed = 0;
    std::vector<uint32_t> draws;     // this frame: indices into the frame's meshes
    std::vector<uint32_t> assigned;  // this frame: the entry of each draw

    void Destroy() {
        buffers.Destroy();
        if (dataTexture) gl.DeleteTextures(1, &dataTexture);
        dataTexture = 0;
    }
};

void ToMeshVertices(const Mesh& mesh, std::vector<MeshVertex>& out) {
    out.resize(mesh.positions.size());
    for (size_t i = 0; i < out.size(); ++i) {
        MeshVertex& v = out[i];
        const Vector3& p = mesh.positions[i];
        const Vector3 n = i < mesh.normals.size() ? mesh.normals[i] : Vector3(0, 1, 0);
        const Vector2 uv = i < mesh.uvs.size() ? mesh.uvs[i] : Vector2(0);
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        v.normal[0] = n.x;
        v.normal[1] = n.y;
        v.normal[2] = n.z;
        v.uv[0] = uv.x;
        v.uv[1] = uv.y;
        PackColor(i < mesh.colors.size() ? mesh.colors[i] : Color::White(), v.color);
    }
}

MeshVertex WorldVertex(const Vector3& p, float u, float v, const Color& c) {
    MeshVertex out{};
    out.position[0] = p.x;
    out.position[1] = p.y;
    out.position[2] = p.z;
    out.normal[1] = 1.0f;
    out.uv[0] = u;
    out.uv[1] = v;
    PackColor(c, out.color);
    return out;
}

void AppendQuadIndices(std::vector<uint32_t>& idx, uint32_t base) {
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

struct GlRenderDevice::Impl {
    GlContext* context = nullptr;
    bool gles = false;
    Program toon, unlit, outline, soft, ui, toonBatch, unlitBatch, outlineBatch, smooth;
    std::vector<Batch> batches;
    // The per-draw programs (toon, unlit, outline) serve only what batches do not take
    // (the rope, see-through and textured meshes, ribbons): they are built after the
    // first frame, so the game shows sooner, and finished where first needed.
    std::vector<PendingProgram> perDraw;
    bool perDrawStarted = false, perDrawReady = false;
    uint64_t frameNumber = 0;
    uint64_t nextVersion = 1;
    AtlasPacker atlas{kAtlasPageSize, kAtlasMaxPages, kAtlasReserve};
    std::vector<GLuint> atlasPages;
    uint64_t atlasEpoch = 1;
    PropertyId idColor = ShaderPropertyId("_Color"), idEmission = ShaderPropertyId("_Emission"),
               idSteps = ShaderPropertyId("_Steps"), idRim = ShaderPropertyId("_Rim"),
               idGrow = ShaderPropertyId("_Grow"),
               idOutlineColor = ShaderPropertyId("_OutlineColor"), idOutlineWidth = ShaderPropertyId("_OutlineWidth");
    std::vector<GpuMesh> meshes;
    std::vector<GpuTexture> textures;
    GLuint whiteTexture = 0;
    Buffers shadowStream, lineStream, particleStream, uiStream;
    RenderTarget msaaTarget, resolveTarget;
    RenderTarget sceneTarget{.textured = true};  // the world before edge smoothing
    GLuint emptyVao = 0;                          // draws whose vertices come from gl_VertexID
    GLint maxSamples = 0, maxTextureSize = 0;
    bool haveFrame = false;
    GLuint lastFinal = 0;
    int lastWidth = 0, lastHeight = 0;
    // Scratch memory reused every frame.
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiVertex> uiVertices;
    std::vector<uint32_t> order;
    std::vector<uint8_t> pixels;

    // Frame-wide state
    const FrameData* frame = nullptr;
    Matrix4 viewProj{1.0f};
    GLuint boundTexture = UINT32_MAX;
    GLuint boundProgram = UINT32_MAX;
    int calls = 0;

    void Use(const Program& p) {
        if (boundProgram == p.id) return;
        gl.UseProgram(p.id);
        boundProgram = p.id;
    }
    void BindTexture(GLuint tex) {
        if (boundTexture == tex) return;
        gl.BindTexture(GL_TEXTURE_2D, tex);
        boundTexture = tex;
    }
    // The texture's own GL texture, filled first if only the atlas had its pixels.
    GLuint TextureFor(int slot) {
        if (slot < 0 || static_cast<size_t>(slot) >= textures.size() || !textures[static_cast<size_t>(slot)].id)
            return whiteTexture;
        GpuTexture& t = textures[static_cast<size_t>(slot)];
        if (t.ownStale) {
            gl.BindTexture(GL_TEXTURE_2D, t.id);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
            t.ownStale = false;
            boundTexture = t.id;
        }
        return t.id;
    }
    void SetFrameUniforms(const Program& p) {
        const FrameData& f = *frame;
        Use(p);
        if (p.uViewProj >= 0) gl.UniformMatrix4fv(p.uViewProj, 1, GL_FALSE, &viewProj[0][0]);
        if (p.uLightDir >= 0) gl.Uniform3f(p.uLightDir, f.light.direction.x, f.light.direction.y, f.light.direction.z);
        if (p.uLightColor >= 0) gl.Uniform3f(p.uLightColor, f.light.color.r, f.light.color.g, f.light.color.b);
        if (p.uAmbient >= 0) gl.Uniform3f(p.uAmbient, f.light.ambient.r, f.light.ambient.g, f.light.ambient.b);
        if (p.uCameraPos >= 0)
            gl.Uniform3f(p.uCameraPos, f.camera.position.x, f.camera.position.y, f.camera.position.z);
    }
    const float* PropertyValue(const FrameData::MeshDraw& d, const MaterialUniform& u) const {
        const MaterialProperty* props = frame->properties.data() + d.firstProperty;
        for (uint32_t i = 0; i < d.propertyCount; ++i)
            if (props[i].id == u.id && props[i].type == u.type) return props[i].value;
        return u.fallback;
    }
    float OutlineWidth(const FrameData::MeshDraw& d) const {
        for (const MaterialUniform& u : outline.material)
            if (u.type == PropertyType::Float && ShaderPropertyName(u.id) == "_OutlineWidth") return PropertyValue(d, u)[0];
        return outline.outlineWidthDefault;
    }
    void DrawMesh(const Program& p, const FrameData::MeshDraw& d) {
        const GpuMesh& gm = meshes[d.meshSlot];
        if (gm.indexCount == 0) return;
        gl.UniformMatrix4fv(p.uModel, 1, GL_FALSE, &d.model[0][0]);
        glm::mat3 linear(d.model);
        float det = glm::determinant(linear);
        glm::mat3 normalMatrix = std::fabs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : glm::mat3(1.0f);
        if (p.uNormalMatrix >= 0) gl.UniformMatrix3fv(p.uNormalMatrix, 1, GL_FALSE, &normalMatrix[0][0]);
        for (const MaterialUniform& u : p.material) {
            const float* v = PropertyValue(d, u);
            switch (u.type) {
                case PropertyType::Float: gl.Uniform1f(u.location, v[0]); break;
                case PropertyType::Color: gl.Uniform4f(u.location, v[0], v[1], v[2], v[3]); break;
                case PropertyType::TextureOffset: gl.Uniform2f(u.location, v[0], v[1]); break;
            }
        }
        BindTexture(TextureFor(d.textureSlot));
        gl.BindVertexArray(gm.buffers.vao);
        gl.DrawElements(GL_TRIANGLES, gm.indexCount, GL_UNSIGNED_INT, nullptr);
        ++calls;
    }
    void SetCull(bool on, GLenum face) {
        if (on) {
            gl.Enable(GL_CULL_FACE);
            gl.CullFace(face);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
    }
    void DrawStream(Buffers& b, const std::vector<MeshVertex>& v, const std::vector<uint32_t>& idx) {
        if (idx.empty()) return;
        b.Upload(v.data(), v.size() * sizeof(MeshVertex), idx.data(), idx.size(), GL_STREAM_DRAW);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(idx.size()), GL_UNSIGNED_INT, nullptr);
        ++calls;
    }

    void BuildRibbons();
    void BuildParticles();
    void BuildShadows();
    void DrawUi();
    // The smoothing pass: one full-screen triangle reading `picture` (w x h pixels).
    void DrawSmoothed(GLuint picture, int w, int h) {
        Use(smooth);
        gl.Uniform2f(smooth.uTexel, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
        BindTexture(picture);
        gl.BindVertexArray(emptyVao);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        ++calls;
    }
    bool InAtlas(int slot);
    void ResetAtlas();

    bool Batchable(const FrameData::MeshDraw& d) const {
        if (d.queue != RenderQueue::Opaque) return false;
        if (d.kind != ShaderKind::ToonLit && d.kind != ShaderKind::UnlitColor) return false;
        if (d.textureSlot >= 0) return false;  // the batched programs read no texture
        const GpuMesh& gm = meshes[d.meshSlot];
        return gm.indexCount > 0 && !gm.vertices.empty();
    }
    Batch& BatchFor(const BatchKey& key) {
        for (Batch& b : batches)
            if (b.key == key) return b;
        batches.emplace_back();
        Batch& b = batches.back();
        b.key = key;
        b.buffers.Create(Layout::Batch);
        return b;
    }
    const float* Property(const FrameData::MeshDraw& d, PropertyId id, PropertyType type, const float* fallback) const {
        const MaterialProperty* props = frame->properties.data() + d.firstProperty;
        for (uint32_t i = 0; i < d.propertyCount; ++i)
            if (props[i].id == id && props[i].type == type) return props[i].value;
        return fallback;
    }
    Program* PerDrawPrograms(size_t i) {
        Program* list[] = {&toon, &unlit, &outline};
        return list[i];
    }
    void StartPerDrawPrograms() {
        if (perDrawStarted) return;
        perDrawStarted = true;
        for (const ShaderSource* src : {&kToonShader, &kUnlitShader, &kOutlineShader})
            perDraw.push_back(StartProgram(*src, gles));
    }
    void EnsurePerDrawPrograms() {
        if (perDrawReady) return;
        StartPerDrawPrograms();
        perDrawReady = true;
        const ShaderSource* sources[] = {&kToonShader, &kUnlitShader, &kOutlineShader};
        for (size_t i = 0; i < perDraw.size(); ++i) {
            std::string why;
            if (!FinishProgram(*sources[i], perDraw[i], *PerDrawPrograms(i), &why)) CoreError("GlRenderDevice: " + why);
        }
        boundProgram = UINT32_MAX;
    }
    void PrepareBatch(Batch& b);
    void WarmPipelines();
    void DrawBatch(Batch& b, const Program& p);
};

GlRenderDevice::GlRenderDevice(std::unique_ptr<Impl> i) : impl(std::move(i)) {}

std::unique_ptr<GlRenderDevice> GlRenderDevice::Create(GlContext& context, std::string* error, bool checkEveryCall) {
    context.MakeCurrent();
    std::string missing;
    if (!LoadGlFunctions(&missing, checkEveryCall)) {
        if (error) *error = "GL entry points missing: " + missing;
        CoreError("GlRenderDevice: GL entry points missing: " + missing);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = &context;
    impl->gles = context.IsGles();
    std::string why;
    const std::pair<const ShaderSource*, Program*> programs[] = {
        {&kSoftShader, &impl->soft}, {&kUiShader, &impl->ui}, {&kToonBatchShader, &impl->toonBatch},
        {&kUnlitBatchShader, &impl->unlitBatch}, {&kOutlineBatchShader, &impl->outlineBatch},
        {&kSmoothShader, &impl->smooth}};
    std::vector<PendingProgram> pending;
    for (const auto& [src, prog] : programs) pending.push_back(StartProgram(*src, impl->gles));
    bool built = true;
    for (size_t i = 0; i < pending.size() && built; ++i)
        built = FinishProgram(*programs[i].first, pending[i], *programs[i].second, &why);
    if (!built) {
        for (PendingProgram& pp : pending) {
            if (!pp.prog) continue;
            gl.DeleteShader(pp.vs);
            gl.DeleteShader(pp.fs);
            gl.DeleteProgram(pp.prog);
        }
        for (const auto& [s2, p2] : programs)
            if (p2->id) gl.DeleteProgram(p2->id);
        CoreError("GlRenderDevice: " + why);
        if (error) *error = why;
        return nullptr;
    }
    gl.GetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &impl->maxTextureSize);
    const uint8_t white[4] = {255, 255, 255, 255};
    impl->whiteTexture = NewTexture(GL_NEAREST, GL_REPEAT);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    impl->shadowStream.Create(Layout::Mesh);
    impl->lineStream.Create(Layout::Mesh);
    impl->particleStream.Create(Layout::Mesh);
    impl->uiStream.Create(Layout::Ui);
    gl.GenVertexArrays(1, &impl->emptyVao);
    if (impl->gles) {
        impl->WarmPipelines();
        // Programs the first frame may need as well (the rope, see-through meshes): a
        // browser links them in its GPU process while the scene is built.
        impl->StartPerDrawPrograms();
        gl.Flush();
    }
    // Asking for the error waits for all the work queued above (a browser's links and
    // warm-up draws): only a debug run, which checks every call, starts clean.
    if (checkEveryCall || !impl->gles) gl.GetError();
    return std::unique_ptr<GlRenderDevice>(new GlRenderDevice(std::move(impl)));
}

GlRenderDevice::~GlRenderDevice() {
    impl->context->MakeCurrent();
    ReleaseAllResources();
    for (Program* p : {&impl->toon, &impl->unlit, &impl->outline, &impl->soft, &impl->ui, &impl->toonBatch,
                       &impl->unlitBatch, &impl->outlineBatch, &impl->smooth})
        if (p->id) gl.DeleteProgram(p->id);
    for (PendingProgram& pp : impl->perDraw) {
        if (!pp.prog) continue;
        gl.DeleteShader(pp.vs);
        gl.DeleteShader(pp.fs);
        gl.DeleteProgram(pp.prog);
    }
    for (Batch& b : impl->batches) b.Destroy();
    if (!impl->atlasPages.empty())
        gl.DeleteTextures(static_cast<GLsizei>(impl->atlasPages.size()), impl->atlasPages.data());
    if (impl->whiteTexture) gl.DeleteTextures(1, &impl->whiteTexture);
    impl->shadowStream.Destroy();
    impl->lineStream.Destroy();
    impl->particleStream.Destroy();
    impl->uiStream.Destroy();
    impl->msaaTarget.Destroy();
    impl->resolveTarget.Destroy();
    impl->sceneTarget.Destroy();
    if (impl->emptyVao) gl.DeleteVertexArrays(1, &impl->emptyVao);
}

int GlRenderDevice::MaxMsaaSamples() const { return impl->maxSamples; }

void GlRenderDevice::Finish() {
#ifdef __EMSCRIPTEN__
    // A browser's finish() only flushes; reading a pixel back is what waits for the GPU.
    unsigned char px[4];
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
#else
    gl.Finish();
#endif
}
void GlRenderDevice::Flush() {
    impl->context->MakeCurrent();
    gl.Flush();
}

// ---------------------------------------------------------------- resources

bool GlRenderDevice::OnCreateMesh(uint32_t slot, const Mesh& mesh, bool dynamic) {
    if (impl->meshes.size() <= slot) impl->meshes.resize(slot + 1);
    GpuMesh& gm = impl->meshes[slot];
    gm = GpuMesh();
    gm.dynamic = dynamic;
    gm.buffers.Create(Layout::Mesh);
    return OnUpdateMesh(slot, mesh);
}

bool GlRenderDevice::OnUpdateMesh(uint32_t slot, const Mesh& mesh) {
    GpuMesh& gm = impl->meshes[slot];
    ToMeshVertices(mesh, impl->vertices);
    gm.buffers.Upload(impl->vertices.data(), impl->vertices.size() * sizeof(MeshVertex), mesh.indices.data(),
                      mesh.indices.size(), gm.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gm.indexCount = static_cast<GLsizei>(mesh.indices.size());
    gm.version = impl->nextVersion++;
    if (!gm.dynamic && impl->vertices.size() <= kMaxBatchMeshVertices) {
        gm.vertices = impl->vertices;
        gm.indices = mesh.indices;
    } else {
        gm.vertices.clear();
        gm.indices.clear();
    }
    gl.BindVertexArray(0);
    return true;
}

void GlRenderDevice::OnDestroyMesh(uint32_t slot) {
    impl->meshes[slot].buffers.Destroy();
    impl->meshes[slot] = GpuMesh();
}

namespace {
void Premultiply(const Image& image, std::vector<uint8_t>& scratch) {
    scratch.resize(image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        scratch[i] = static_cast<uint8_t>((image.rgba[i] * a + 127) / 255);
        scratch[i + 1] = static_cast<uint8_t>((image.rgba[i + 1] * a + 127) / 255);
        scratch[i + 2] = static_cast<uint8_t>((image.rgba[i + 2] * a + 127) / 255);
        scratch[i + 3] = static_cast<uint8_t>(a);
    }
}

void UploadPremultiplied(const Image& image, std::vector<uint8_t>& scratch) {
    Premultiply(image, scratch);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
}

bool Atlasable(const Image& image, const TextureOptions& options) {
    return options.linearFilter && !options.repeat && image.width <= kAtlasMaxImage && image.height <= kAtlasMaxImage;
}

// The image goes to the atlas only when an interface quad shows it, and to its own
// texture only when a mesh samples it; both copies come from the kept pixels.
void KeepForAtlas(GpuTexture& t, const Image& image) {
    Premultiply(image, t.pixels);
    t.atlasable = true;
    t.ownStale = true;
}
}  // namespace

bool GlRenderDevice::OnCreateTexture(uint32_t slot, const Image& image, const TextureOptions& options) {
    if (image.width > impl->maxTextureSize || image.height > impl->maxTextureSize) {
        CoreError("GlRenderDevice: texture " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                  " exceeds the GPU limit " + std::to_string(impl->maxTextureSize));
        return false;
    }
    if (impl->textures.size() <= slot) impl->textures.resize(slot + 1);
    GpuTexture& t = impl->textures[slot];
    t.id = NewTexture(options.linearFilter ? GL_LINEAR : GL_NEAREST, options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    if (Atlasable(image, options)) KeepForAtlas(t, image);
    else UploadPremultiplied(image, impl->pixels);
    t.width = image.width;
    t.height = image.height;
    t.version = impl->nextVersion++;
    impl->boundTexture = UINT32_MAX;
    return true;
}

bool GlRenderDevice::OnUpdateTexture(uint32_t slot, const Image& image) {
    if (image.width > impl->maxTextureSize || image.height > impl->maxTextureSize) return false;
    GpuTexture& t = impl->textures[slot];
    if (t.atlasable && image.width <= kAtlasMaxImage && image.height <= kAtlasMaxImage) {
        KeepForAtlas(t, image);
    } else {
        gl.BindTexture(GL_TEXTURE_2D, t.id);
        UploadPremultiplied(image, impl->pixels);
        t.atlasable = t.ownStale = false;
        t.pixels.clear();
        t.atlasPage = -1;
    }
    t.width = image.width;
    t.height = image.height;
    t.version = impl->nextVersion++;
    impl->boundTexture = UINT32_MAX;
    return true;
}

void GlRenderDevice::OnDestroyTexture(uint32_t slot) {
    GpuTexture& t = impl->textures[slot];
    if (t.id) gl.DeleteTextures(1, &t.id);
    t = GpuTexture();
    impl->boundTexture = UINT32_MAX;
}

// ---------------------------------------------------------------- geometry built per frame

void GlRenderDevice::Impl::BuildRibbons() {
    const FrameData& f = *frame;
    vertices.clear();
    indices.clear();
    const Matrix4& view = f.camera.view;
    const Vector3 camRight(view[0][0], view[1][0], view[2][0]);
    const Vector3 camForward(view[0][2], view[1][2], view[2][2]);
    const bool ortho = std::fabs(f.camera.projection[2][3]) < 1e-6f;
    for (const FrameData::LineStrip& s : f.lines) {
        const Vector3* pts = f.linePoints.data() + s.first;
        const uint32_t n = s.count;
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        Vector3 lastSide = camRight;
        float along = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const Vector3& p = pts[i];
            const Vector3& a = (i > 0) ? pts[i - 1] : (s.loop ? pts[n - 1] : p);
            const Vector3& b = (i + 1 < n) ? pts[i + 1] : (s.loop ? pts[0] : p);
            if (i > 0) along += glm::distance(pts[i - 1], p);
            const Vector3 toCamera = ortho ? -camForward : f.camera.position - p;
            Vector3 side = glm::cross(b - a, toCamera);
            float len = glm::length(side);
            // Seen end-on the ribbon has no good side; keep the previous one.
            side = len > 1e-7f ? side / len : lastSide;
            lastSide = side;
            const float hw = f.lineWidths[s.first + i] * 0.5f;
            const Color& c = f.lineColors[s.first + i];
            vertices.push_back(WorldVertex(p - side * hw, 0.0f, along, c));
            vertices.push_back(WorldVertex(p + side * hw, 1.0f, along, c));
        }
        const uint32_t segments = s.loop ? n : n - 1;
        for (uint32_t k = 0; k < segments; ++k) {
            uint32_t a0 = base + 2 * k, a1 = a0 + 1;
            uint32_t b0 = base + 2 * ((k + 1) % n), b1 = b0 + 1;
            indices.insert(indices.end(), {a0, a1, b0, a1, b1, b0});
        }
    }
}

void GlRenderDevice::Impl::BuildParticles() {
    const FrameData& f = *frame;
    vertices.clear();
    indices.clear();
    const Matrix4& view = f.camera.view;
    const Vector3 right(view[0][0], view[1][0], view[2][0]);
    const Vector3 up(view[0][1], view[1][1], view[2][1]);
    vertices.reserve(f.particles.size() * 4);
    indices.reserve(f.particles.size() * 6);
    for (const Particle& p : f.particles) {
        const float h = p.size * 0.5f;
        const Vector3 r = right * h, u = up * h;
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        vertices.push_back(WorldVertex(p.position - r - u, -1, -1, p.color));
        vertices.push_back(WorldVertex(p.position + r - u, 1, -1, p.color));
        vertices.push_back(WorldVertex(p.position + r + u, 1, 1, p.color));
        vertices.push_back(WorldVertex(p.position - r + u, -1, 1, p.color));
        AppendQuadIndices(indices, base);
    }
}

void GlRenderDevice::Impl::BuildShadows() {
    const FrameData& f = *frame;
    vertices.clear();
    indices.clear();
    for (const FrameData::BlobShadow& s : f.shadows) {
        // Lifted a little and depth-offset so the ground never shows through.
        const Vector3 c = s.position + Vector3(0, 0.01f, 0);
        const float r = s.radius;
        const Color col(0, 0, 0, s.strength);
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        vertices.push_back(WorldVertex(c + Vector3(-r, 0, -r), -1, -1, col));
        vertices.push_back(WorldVertex(c + Vector3(r, 0, -r), 1, -1, col));
        vertices.push_back(WorldVertex(c + Vector3(r, 0, r), 1, 1, col));
        vertices.push_back(WorldVertex(c + Vector3(-r, 0, r), -1, 1, col));
        AppendQuadIndices(indices, base);
    }
}

// ---------------------------------------------------------------- interface atlas

void GlRenderDevice::Impl::ResetAtlas() {
    atlas.Reset();
    ++atlasEpoch;
}

// Puts the texture's current pixels on an atlas page unless they are there already;
// false when it cannot go there (the quad then draws with the texture itself).
bool GlRenderDevice::Impl::InAtlas(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= textures.size()) return false;
    GpuTexture& t = textures[static_cast<size_t>(slot)];
    if (!t.atlasable || !t.id) return false;
    if (t.atlasEpoch == atlasEpoch && t.atlasVersion == t.version && t.atlasPage >= 0) return true;
    // One texel of border all round repeats the edge, so filtering never reads a neighbour.
    const int pw = t.width + 2, ph = t.height + 2;
    if (!(t.atlasEpoch == atlasEpoch && t.atlasPage >= 0 && pw <= t.atlasW && ph <= t.atlasH)) {
        auto at = atlas.Allocate(pw, ph);
        if (!at) return false;
        while (static_cast<int>(atlasPages.size()) <= at->page) {
            GLuint tex = NewTexture(GL_LINEAR);
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kAtlasPageSize, kAtlasPageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            std::vector<uint8_t> white(kAtlasReserve * kAtlasReserve * 4, 255);
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kAtlasReserve, kAtlasReserve, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
            atlasPages.push_back(tex);
        }
        t.atlasPage = at->page;
        t.atlasX = at->x;
        t.atlasY = at->y;
        t.atlasW = pw;
        t.atlasH = ph;
    }
    pixels.resize(static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4);
    for (int y = 0; y < ph; ++y) {
        const int sy = std::clamp(y - 1, 0, t.height - 1);
        for (int x = 0; x < pw; ++x) {
            const int sx = std::clamp(x - 1, 0, t.width - 1);
            std::memcpy(&pixels[(static_cast<size_t>(y) * static_cast<size_t>(pw) + static_cast<size_t>(x)) * 4],
                        &t.pixels[(static_cast<size_t>(sy) * static_cast<size_t>(t.width) + static_cast<size_t>(sx)) * 4], 4);
        }
    }
    gl.BindTexture(GL_TEXTURE_2D, atlasPages[static_cast<size_t>(t.atlasPage)]);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, t.atlasX, t.atlasY, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    boundTexture = UINT32_MAX;
    t.atlasEpoch = atlasEpoch;
    t.atlasVersion = t.version;
    return true;
}

// ---------------------------------------------------------------- mesh batches

void GlRenderDevice::Impl::PrepareBatch(Batch& b) {
    // Match each draw to an entry of its mesh: the k-th draw of a mesh takes the k-th
    // entry built for it. A changed mesh, or a buffer that is mostly stale, is built anew.
    thread_local std::unordered_map<uint32_t, std::vector<uint32_t>> bySlot;
    thread_local std::unordered_map<uint32_t, size_t> taken;
    auto match = [&](bool& rebuild) {
        bySlot.clear();
        taken.clear();
        for (uint32_t e = 0; e < b.entries.size(); ++e) bySlot[b.entries[e].meshSlot].push_back(e);
        b.assigned.assign(b.draws.size(), UINT32_MAX);
        size_t used = 0, total = 0;
        for (const Batch::Entry& e : b.entries) total += e.vertexCount;
        for (size_t i = 0; i < b.draws.size(); ++i) {
            const uint32_t slot = frame->meshes[b.draws[i]].meshSlot;
            auto it = bySlot.find(slot);
            const size_t k = taken[slot]++;
            if (it == bySlot.end() || k >= it->second.size()) continue;
            const uint32_t e = it->second[k];
            if (b.entries[e].version != meshes[slot].version) {
                rebuild = true;
                return;
            }
            b.assigned[i] = e;
            used += b.entries[e].vertexCount;
        }
        if (total - used > 4096 && total - used > used) rebuild = true;
    };
    bool rebuild = false;
    match(rebuild);
    if (rebuild) {
        b.entries.clear();
        b.vertices.clear();
        b.indices.clear();
        b.uploadAll = true;
        b.assigned.assign(b.draws.size(), UINT32_MAX);
    }
    // New entries go in smallest first, so the big meshes under everything (the ground)
    // are drawn after what stands on them: their hidden pixels then fail the depth test
    // before they are shaded (on the busiest level at phone size, 0.8 ms a frame less in
    // the browser and 1.8 ms natively, both on software GPUs).
    thread_local std::vector<std::pair<float, uint32_t>> adding;
    adding.clear();
    for (size_t i = 0; i < b.draws.size(); ++i)
        if (b.assigned[i] == UINT32_MAX) adding.push_back({frame->meshes[b.draws[i]].worldRadius, static_cast<uint32_t>(i)});
    std::stable_sort(adding.begin(), adding.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [size, i] : adding) {
        if (b.entries.size() >= kMaxBatchEntries) break;
        const uint32_t slot = frame->meshes[b.draws[i]].meshSlot;
        const GpuMesh& gm = meshes[slot];
        const uint32_t e = static_cast<uint32_t>(b.entries.size());
        const uint32_t base = static_cast<uint32_t>(b.vertices.size());
        b.entries.push_back({slot, gm.version, static_cast<uint32_t>(gm.vertices.size())});
        for (const MeshVertex& v : gm.vertices) b.vertices.push_back({v, static_cast<float>(e)});
        for (uint32_t idx : gm.indices) b.indices.push_back(base + idx);
        b.assigned[i] = e;
    }

    // Geometry: everything after a rebuild or a growth, else only what was appended.
    gl.BindVertexArray(b.buffers.vao);
    if (b.uploadAll || b.vertices.size() * sizeof(BatchVertex) > b.buffers.vboCapacity ||
        b.indices.size() * sizeof(uint32_t) > b.buffers.eboCapacity) {
        // Room to grow, so a few more draws next frame need no new storage.
        const size_t vBytes = b.vertices.size() * sizeof(BatchVertex), iBytes = b.indices.size() * sizeof(uint32_t);
        b.buffers.vboCapacity = std::max(vBytes + vBytes / 2, b.buffers.vboCapacity);
        b.buffers.eboCapacity = std::max(iBytes + iBytes / 2, b.buffers.eboCapacity);
        gl.BindBuffer(GL_ARRAY_BUFFER, b.buffers.vbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(b.buffers.vboCapacity, 4)), nullptr, GL_STATIC_DRAW);
        if (vBytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vBytes), b.vertices.data());
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.buffers.ebo);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(std::max<size_t>(b.buffers.eboCapacity, 4)), nullptr, GL_STATIC_DRAW);
        if (iBytes) gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(iBytes), b.indices.data());
        b.uploadAll = false;
    } else {
        if (b.vertices.size() > b.uploadedVertices) {
            gl.BindBuffer(GL_ARRAY_BUFFER, b.buffers.vbo);
            gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(b.uploadedVertices * sizeof(BatchVertex)),
                             static_cast<GLsizeiptr>((b.vertices.size() - b.uploadedVertices) * sizeof(BatchVertex)),
                             b.vertices.data() + b.uploadedVertices);
        }
        if (b.indices.size() > b.uploadedIndices) {
            gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(b.uploadedIndices * sizeof(uint32_t)),
                             static_cast<GLsizeiptr>((b.indices.size() - b.uploadedIndices) * sizeof(uint32_t)),
                             b.indices.data() + b.uploadedIndices);
        }
    }
    b.uploadedVertices = b.vertices.size();
    b.uploadedIndices = b.indices.size();

    // Draw data: zero (folded away) for entries without a draw this frame.
    constexpr int kRowFloats = kBatchEntriesPerRow * kBatchTexels * 4;
    const int rows = std::max(1, static_cast<int>((b.entries.size() + kBatchEntriesPerRow - 1) / kBatchEntriesPerRow));
    b.data.assign(static_cast<size_t>(rows) * kRowFloats, 0.0f);
    const bool outlines = frame->quality.outlines;
    const float white[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 0};
    float outlineColor[4], outlineWidth[4], steps[4], rim[4];
    DefaultValue("_OutlineColor", outlineColor);
    DefaultValue("_OutlineWidth", outlineWidth);
    DefaultValue("_Steps", steps);
    DefaultValue("_Rim", rim);
    for (size_t i = 0; i < b.draws.size(); ++i) {
        if (b.assigned[i] == UINT32_MAX) continue;
        const FrameData::MeshDraw& d = frame->meshes[b.draws[i]];
        float* o = &b.data[static_cast<size_t>(b.assigned[i]) * kBatchTexels * 4];
        const Matrix4& m = d.model;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) o[r * 4 + c] = m[c][r];
        std::memcpy(o + 12, Property(d, idColor, PropertyType::Color, white), 16);
        std::memcpy(o + 16, Property(d, idEmission, PropertyType::Color, zero), 12);
        o[19] = Property(d, idRim, PropertyType::Float, rim)[0];
        o[20] = Property(d, idSteps, PropertyType::Float, steps)[0];
        o[21] = Property(d, idGrow, PropertyType::Float, zero)[0];
        const float width = Property(d, idOutlineWidth, PropertyType::Float, outlineWidth)[0];
        if (outlines && d.outline && width > 0.0f) {
            std::memcpy(o + 24, Property(d, idOutlineColor, PropertyType::Color, outlineColor), 12);
            o[27] = width;
        }
    }
    gl.ActiveTexture(GL_TEXTURE1);
    if (!b.dataTexture) {
        b.dataTexture = NewTexture(GL_NEAREST);
    } else {
        gl.BindTexture(GL_TEXTURE_2D, b.dataTexture);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (rows > b.dataRows) {
        b.dataRows = rows;
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBatchEntriesPerRow * kBatchTexels, rows, 0, GL_RGBA, GL_FLOAT, b.data.data());
    } else {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kBatchEntriesPerRow * kBatchTexels, rows, GL_RGBA, GL_FLOAT, b.data.data());
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

// A software GPU (a browser's SwiftShader) builds the machine code for a draw's state
// (program, culling, blending, sample count, texture filtering) at the first draw with
// it, which made the first frame wait a quarter of a second after the game handed it
// over. Drawing one small triangle pair with each state the first frame uses, into a
// small target of the same formats, has that code built while the game builds its
// scene; nothing waits on it here. A GPU that builds at link time pays a few tiny draws.
void GlRenderDevice::Impl::WarmPipelines() {
    constexpr int kSize = 8;
    RenderTarget single, shown;
    if (!single.Ensure(kSize, kSize, 0, false) || !shown.Ensure(kSize, kSize, 0, false)) return;
    GLuint linear = NewTexture(GL_LINEAR), data = 0;
    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // One batch entry: identity model, white, the default outline.
    float entry[kBatchTexels * 4] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0.15f, 3, 0, 0, 0,
                                     0.12f, 0.1f, 0.14f, 0.03f};
    data = NewTexture(GL_NEAREST, GL_REPEAT);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kBatchTexels, 1, 0, GL_RGBA, GL_FLOAT, entry);

    // The same triangle wound both ways, so every culling mode draws one of them.
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 1};
    const Vector3 corners[3] = {{-0.5f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}};
    BatchVertex bv[3]{};
    MeshVertex mv[3]{};
    UiVertex uv[3]{};
    for (int i = 0; i < 3; ++i) {
        mv[i] = WorldVertex(corners[i], corners[i].x, corners[i].y, Color::White());
        mv[i].normal[1] = 0.0f;
        mv[i].normal[2] = -1.0f;
        bv[i].v = mv[i];
        uv[i].position[0] = (corners[i].x + 1.0f) * 0.5f * kSize;
        uv[i].position[1] = (1.0f - corners[i].y) * 0.5f * kSize;
        uv[i].color[0] = uv[i].color[1] = uv[i].color[2] = uv[i].color[3] = 255;
        uv[i].size[0] = uv[i].size[1] = kSize;
        uv[i].params[0] = 2.0f;
        uv[i].params[1] = 1.0f;
    }
    Buffers batch, mesh, quad;
    batch.Create(Layout::Batch);
    batch.Upload(bv, sizeof(bv), idx, 6, GL_STATIC_DRAW);
    mesh.Create(Layout::Mesh);
    mesh.Upload(mv, sizeof(mv), idx, 6, GL_STATIC_DRAW);
    quad.Create(Layout::Ui);
    quad.Upload(uv, sizeof(uv), idx, 6, GL_STATIC_DRAW);
    const Matrix4 identity(1.0f);
    auto draw = [&](const Program& p, Buffers& b) {
        gl.UseProgram(p.id);
        if (p.uViewProj >= 0) gl.UniformMatrix4fv(p.uViewProj, 1, GL_FALSE, &identity[0][0]);
        if (p.uProj >= 0) {
            const Matrix4 proj = glm::ortho(0.0f, static_cast<float>(kSize), static_cast<float>(kSize), 0.0f, -1.0f, 1.0f);
            gl.UniformMatrix4fv(p.uProj, 1, GL_FALSE, &proj[0][0]);
        }
        gl.BindVertexArray(b.vao);
        gl.DrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    };
    // Only as the first frames draw: single-sampled, as the default quality (High) is,
    // the world smoothed into the final picture, the interface on top. Building the
    // states of other sample counts too (for a quality picked later, which then pays at
    // its first frame) kept the browser's GPU busy about twice as long before the first frame.
    {
        gl.BindFramebuffer(GL_FRAMEBUFFER, single.fbo);
        gl.Viewport(0, 0, kSize, kSize);
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.FrontFace(GL_CW);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, data);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, whiteTexture);
        for (bool cull : {true, false}) {
            SetCull(cull, GL_BACK);
            draw(toonBatch, batch);
            draw(unlitBatch, batch);
        }
        SetCull(true, GL_FRONT);
        draw(outlineBatch, batch);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.DepthMask(GL_FALSE);
        SetCull(false, GL_BACK);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(-1.0f, -4.0f);
        draw(soft, mesh);
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        draw(soft, mesh);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_BLEND);
    }
    // Edge smoothing reads the world's picture and writes the final one; the interface
    // blends on top.
    gl.BindFramebuffer(GL_FRAMEBUFFER, shown.fbo);
    boundTexture = boundProgram = UINT32_MAX;  // the draws above bound their own
    DrawSmoothed(linear, kSize, kSize);
    gl.Enable(GL_BLEND);
    draw(ui, quad);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);
    gl.BindVertexArray(0);
    // The end of a frame: the picture scaled to the window.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, single.fbo);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, shown.fbo);
    gl.BlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.UseProgram(0);
    batch.Destroy();
    mesh.Destroy();
    quad.Destroy();
    gl.DeleteTextures(1, &linear);
    gl.DeleteTextures(1, &data);
    single.Destroy();
    shown.Destroy();
    boundTexture = boundProgram = UINT32_MAX;
}

void GlRenderDevice::Impl::DrawBatch(Batch& b, const Program& p) {
    if (b.indices.empty()) return;
    SetFrameUniforms(p);
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, b.dataTexture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(b.buffers.vao);
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_INT, nullptr);
    ++calls;
}

// ---------------------------------------------------------------- interface

void GlRenderDevice::Impl::DrawUi() {
    const FrameData& f = *frame;
    if (f.ui.empty()) return;
    uiVertices.clear();
    indices.clear();
    struct UiBatch {
        GLuint texture;
        size_t first, count;
    };
    thread_local std::vector<UiBatch> uiBatches;
    uiBatches.clear();
    // Every image of the frame onto the atlas first; when the pages are full, they
    // are cleared once and filled with this frame's images only.
    thread_local std::vector<uint8_t> onAtlas;
    onAtlas.assign(f.ui.size(), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool full = false;
        for (size_t i = 0; i < f.ui.size(); ++i)
            if (f.ui[i].textureSlot >= 0 && !(onAtlas[i] = InAtlas(f.ui[i].textureSlot))) full = full || textures[static_cast<size_t>(f.ui[i].textureSlot)].atlasable;
        if (!full || attempt == 1) break;
        ResetAtlas();
    }
    GLuint page = atlasPages.empty() ? 0 : atlasPages[0];
    for (size_t n = 0; n < f.ui.size(); ++n) {
        const FrameData::UiDraw& d = f.ui[n];
        const UiQuad& q = d.quad;
        float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.x + q.rect.width, y1 = q.rect.y + q.rect.height;
        float u0 = q.uv.u0, v0 = q.uv.v0, u1 = q.uv.u1, v1 = q.uv.v1;
        float l0x = 0, l0y = 0, l1x = 1, l1y = 1;
        const float fill = q.fillAmount;
        // Linear fills cut the geometry (exact edges); local coordinates stay relative
        // to the whole rectangle so rounded corners keep their shape.
        if (q.fillMethod == FillMethod::Horizontal && fill < 1.0f) {
            if (!q.fillFromEnd) {
                x1 = x0 + (x1 - x0) * fill;
                u1 = u0 + (u1 - u0) * fill;
                l1x = fill;
            } else {
                x0 = x1 - (x1 - x0) * fill;
                u0 = u1 - (u1 - u0) * fill;
                l0x = 1.0f - fill;
            }
        } else if (q.fillMethod == FillMethod::Vertical && fill < 1.0f) {
            if (!q.fillFromEnd) {  // from the bottom
                y0 = y1 - (y1 - y0) * fill;
                v0 = v1 - (v1 - v0) * fill;
                l0y = 1.0f - fill;
            } else {
                y1 = y0 + (y1 - y0) * fill;
                v1 = v0 + (v1 - v0) * fill;
                l1y = fill;
            }
        }
        UiVertex v{};
        PackColor(q.color, v.color);
        v.size[0] = q.rect.width;
        v.size[1] = q.rect.height;
        v.params[0] = q.cornerRadius;
        v.params[1] = fill;
        v.params[2] = q.fillMethod == FillMethod::Radial360 ? 3.0f : 0.0f;
        v.params[3] = q.fillFromEnd ? 1.0f : 0.0f;
        const uint32_t base = static_cast<uint32_t>(uiVertices.size());
        const float corners[4][6] = {{x0, y0, u0, v0, l0x, l0y},
                                     {x1, y0, u1, v0, l1x, l0y},
                                     {x1, y1, u1, v1, l1x, l1y},
                                     {x0, y1, u0, v1, l0x, l1y}};
        for (const auto& c : corners) {
            v.position[0] = c[0];
            v.position[1] = c[1];
            v.uv[0] = c[2];
            v.uv[1] = c[3];
            v.local[0] = c[4];
            v.local[1] = c[5];
            uiVertices.push_back(v);
        }
        GLuint tex = 0;
        if (onAtlas[n]) {
            // uv within the image's area of the page, inside its border.
            const GpuTexture& t = textures[static_cast<size_t>(d.textureSlot)];
            const float inv = 1.0f / static_cast<float>(kAtlasPageSize);
            const float ox = static_cast<float>(t.atlasX + 1), oy = static_cast<float>(t.atlasY + 1);
            const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
            for (size_t k = uiVertices.size() - 4; k < uiVertices.size(); ++k) {
                uiVertices[k].uv[0] = (ox + uiVertices[k].uv[0] * w) * inv;
                uiVertices[k].uv[1] = (oy + uiVertices[k].uv[1] * h) * inv;
            }
            tex = page = atlasPages[static_cast<size_t>(t.atlasPage)];
        } else if (d.textureSlot < 0 && page) {
            // No image: the white patch of the page at hand keeps the batch going.
            const float c = 0.5f * static_cast<float>(kAtlasReserve) / static_cast<float>(kAtlasPageSize);
            for (size_t k = uiVertices.size() - 4; k < uiVertices.size(); ++k) uiVertices[k].uv[0] = uiVertices[k].uv[1] = c;
            tex = page;
        } else {
            tex = TextureFor(d.textureSlot);
        }
        if (uiBatches.empty() || uiBatches.back().texture != tex) uiBatches.push_back({tex, indices.size(), 0});
        AppendQuadIndices(indices, base);
        uiBatches.back().count += 6;
    }
    Use(ui);
    const Matrix4 proj = glm::ortho(0.0f, static_cast<float>(f.width), static_cast<float>(f.height), 0.0f, -1.0f, 1.0f);
    gl.UniformMatrix4fv(ui.uProj, 1, GL_FALSE, &proj[0][0]);
    uiStream.Upload(uiVertices.data(), uiVertices.size() * sizeof(UiVertex), indices.data(), indices.size(), GL_STREAM_DRAW);
    for (const UiBatch& b : uiBatches) {
        BindTexture(b.texture);
        gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count), GL_UNSIGNED_INT, Offset(b.first * sizeof(uint32_t)));
        ++calls;
    }
}

// ---------------------------------------------------------------- frame

void GlRenderDevice::Submit(const FrameData& f, FrameStats& stats) {
    Impl& m = *impl;
    m.context->MakeCurrent();
    m.frame = &f;
    m.calls = 0;
    m.boundTexture = UINT32_MAX;
    m.boundProgram = UINT32_MAX;
    m.viewProj = f.camera.projection * f.camera.view;

    int dw = 0, dh = 0;
    m.context->DrawableSize(dw, dh);
    int samples = std::min(f.quality.msaaSamples, static_cast<int>(m.maxSamples));
    if (samples < 2) samples = 0;
    // Asking whether a new target is complete waits for everything queued before it; in
    // a browser that is the whole start-up's shader links and uploads. Phones and WebGL
    // take the targets' formats by the standard, so there the question is asked a frame
    // later, when the queue is short (the frame a refused target drew into is lost).
    const bool checkNow = !m.gles || GlChecksEveryCall();
    m.resolveTarget.Check();
    m.msaaTarget.Check();
    m.sceneTarget.Check();
    GLuint drawFbo = 0, finalFbo = 0;
    const bool smooth = samples == 0 && f.quality.smoothEdges && m.smooth.id;
    if (samples > 0 || smooth || f.width != dw || f.height != dh) {
        // Multisampled or smoothed, the picture is finished in the resolve target, unless
        // smoothing can write it straight into a window of the frame's size.
        const bool ownFinal = samples > 0 || f.width != dw || f.height != dh;
        if (!ownFinal || m.resolveTarget.Ensure(f.width, f.height, 0, checkNow)) {
            finalFbo = drawFbo = ownFinal ? m.resolveTarget.fbo : 0;
            if (samples > 0 && m.msaaTarget.Ensure(f.width, f.height, samples, checkNow)) drawFbo = m.msaaTarget.fbo;
            if (smooth && m.sceneTarget.Ensure(f.width, f.height, 0, checkNow)) drawFbo = m.sceneTarget.fbo;
        }
    }
    // A target the quality no longer uses gives its memory back.
    if (samples == 0 && m.msaaTarget.fbo) m.msaaTarget.Destroy();
    if (!smooth && m.sceneTarget.fbo) m.sceneTarget.Destroy();

    gl.BindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    gl.Viewport(0, 0, f.width, f.height);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(f.clear.r, f.clear.g, f.clear.b, f.clear.a);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.FrontFace(GL_CW);  // see the winding note in Mesh.h
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_POLYGON_OFFSET_FILL);

    // Opaque meshes: the static ones in batches of one call each, the rest one by one,
    // grouped by program, texture and mesh.
    ++m.frameNumber;
    for (Batch& b : m.batches) b.draws.clear();
    m.order.clear();
    for (uint32_t i = 0; i < f.meshes.size(); ++i) {
        const FrameData::MeshDraw& d = f.meshes[i];
        if (d.queue != RenderQueue::Opaque) continue;
        if (m.Batchable(d)) m.BatchFor({d.kind, d.doubleSided}).draws.push_back(i);
        else m.order.push_back(i);
    }
    for (size_t i = 0; i < m.batches.size();) {
        Batch& b = m.batches[i];
        if (!b.draws.empty()) {
            b.lastUsed = m.frameNumber;
            m.PrepareBatch(b);
            // Draws past the batch's capacity go one by one.
            for (size_t k = 0; k < b.draws.size(); ++k)
                if (b.assigned[k] == UINT32_MAX) m.order.push_back(b.draws[k]);
        } else if (m.frameNumber - b.lastUsed > 600) {
            // Unused for ten seconds or so (another scene): give its memory back.
            b.Destroy();
            m.batches.erase(m.batches.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    bool perDraw = !m.order.empty() || !f.lines.empty();
    for (const FrameData::MeshDraw& d : f.meshes) perDraw = perDraw || d.queue != RenderQueue::Opaque;
    if (perDraw) m.EnsurePerDrawPrograms();
    for (Batch& b : m.batches) {
        if (b.draws.empty()) continue;
        m.SetCull(!b.key.doubleSided, GL_BACK);
        m.DrawBatch(b, b.key.kind == ShaderKind::ToonLit ? m.toonBatch : m.unlitBatch);
    }
    std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
        const auto& da = f.meshes[a];
        const auto& db = f.meshes[b];
        if (da.kind != db.kind) return da.kind < db.kind;
        if (da.textureSlot != db.textureSlot) return da.textureSlot < db.textureSlot;
        return da.meshSlot < db.meshSlot;
    });
    // Draws m.order's meshes, setting a program's frame uniforms when the kind changes.
    auto drawInOrder = [&] {
        ShaderKind current = ShaderKind::Ui;
        for (uint32_t i : m.order) {
            const FrameData::MeshDraw& d = f.meshes[i];
            const Program& p = d.kind == ShaderKind::ToonLit ? m.toon : m.unlit;
            if (d.kind != current) {
                m.SetFrameUniforms(p);
                current = d.kind;
            }
            m.SetCull(!d.doubleSided, GL_BACK);
            m.DrawMesh(p, d);
        }
    };
    drawInOrder();

    // Inverted hull: the grown shell drawn with its front faces culled. A batch draws
    // the shells of all its draws at once.
    if (f.quality.outlines) {
        for (Batch& b : m.batches) {
            if (b.draws.empty() || b.key.kind != ShaderKind::ToonLit) continue;
            m.SetCull(true, GL_FRONT);
            m.DrawBatch(b, m.outlineBatch);
        }
        bool started = false;
        for (uint32_t i : m.order) {
            const FrameData::MeshDraw& d = f.meshes[i];
            if (!d.outline || m.OutlineWidth(d) <= 0.0f) continue;
            if (!started) {
                m.SetFrameUniforms(m.outline);
                m.SetCull(true, GL_FRONT);
                started = true;
            }
            m.DrawMesh(m.outline, d);
        }
    }

    // Everything after this blends premultiplied colour and leaves depth alone.
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_FALSE);
    m.SetCull(false, GL_BACK);

    if (!f.shadows.empty()) {
        m.SetFrameUniforms(m.soft);
        gl.Uniform1f(m.soft.uSoftness, 0.75f);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(-1.0f, -4.0f);
        m.BuildShadows();
        gl.BindVertexArray(m.shadowStream.vao);
        m.DrawStream(m.shadowStream, m.vertices, m.indices);
        gl.Disable(GL_POLYGON_OFFSET_FILL);
    }

    if (!f.lines.empty()) {
        m.SetFrameUniforms(m.unlit);
        const Matrix4 identity(1.0f);
        gl.UniformMatrix4fv(m.unlit.uModel, 1, GL_FALSE, &identity[0][0]);
        for (const MaterialUniform& u : m.unlit.material) {
            if (u.type == PropertyType::Float) gl.Uniform1f(u.location, u.fallback[0]);
            else if (u.type == PropertyType::Color) gl.Uniform4f(u.location, u.fallback[0], u.fallback[1], u.fallback[2], u.fallback[3]);
            else gl.Uniform2f(u.location, u.fallback[0], u.fallback[1]);
        }
        m.BindTexture(m.whiteTexture);
        m.BuildRibbons();
        gl.BindVertexArray(m.lineStream.vao);
        m.DrawStream(m.lineStream, m.vertices, m.indices);
    }

    // Transparent meshes back to front.
    m.order.clear();
    for (uint32_t i = 0; i < f.meshes.size(); ++i)
        if (f.meshes[i].queue == RenderQueue::Transparent) m.order.push_back(i);
    if (!m.order.empty()) {
        const Vector3 eye = f.camera.position;
        std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
            return glm::length(f.meshes[a].worldCenter - eye) > glm::length(f.meshes[b].worldCenter - eye);
        });
        drawInOrder();
        m.SetCull(false, GL_BACK);
    }

    if (!f.particles.empty()) {
        m.SetFrameUniforms(m.soft);
        gl.Uniform1f(m.soft.uSoftness, 0.5f);
        m.BuildParticles();
        gl.BindVertexArray(m.particleStream.vao);
        m.DrawStream(m.particleStream, m.vertices, m.indices);
    }

    // World-space interface meshes: on top of the scene, in submission order.
    gl.Disable(GL_DEPTH_TEST);
    bool overlayStarted = false;
    for (const FrameData::MeshDraw& d : f.meshes) {
        if (d.queue != RenderQueue::Overlay) continue;
        if (!overlayStarted) {
            m.SetFrameUniforms(m.unlit);
            overlayStarted = true;
        }
        m.SetCull(!d.doubleSided, GL_BACK);
        m.DrawMesh(m.unlit, d);
    }
    m.SetCull(false, GL_BACK);

    // The world smoothed into the final picture; the interface goes on top, unsmoothed.
    if (drawFbo == m.sceneTarget.fbo && drawFbo != 0) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, finalFbo);
        gl.Disable(GL_BLEND);
        m.DrawSmoothed(m.sceneTarget.color, f.width, f.height);
        gl.Enable(GL_BLEND);
        drawFbo = finalFbo;
    }

    m.DrawUi();

    gl.BindVertexArray(0);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);

    if (drawFbo != finalFbo) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, finalFbo);
        gl.BlitFramebuffer(0, 0, f.width, f.height, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Show the frame in the window; nobody sees an offscreen window, so skip it there.
    if (finalFbo != 0 && !m.context->IsOffscreen() && dw > 0 && dh > 0) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, finalFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, f.width, f.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    // The first frame is out: the per-draw programs build while the game runs.
    m.StartPerDrawPrograms();
    // No glGetError here: it waits for the driver (and stalls WebGL); ROUNDUP_GL_DEBUG
    // checks every call instead.
    m.haveFrame = true;
    m.lastFinal = finalFbo;
    m.lastWidth = f.width;
    m.lastHeight = f.height;
    m.frame = nullptr;
    stats.drawCalls = m.calls;
}

bool GlRenderDevice::ReadPixels(Image& out) {
    Impl& m = *impl;
    if (!m.haveFrame) return false;
    m.context->MakeCurrent();
    const int w = m.lastWidth, h = m.lastHeight;
    out = Image(w, h);
    m.pixels.resize(out.rgba.size());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m.lastFinal);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, m.pixels.data());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL's first row is the bottom one.
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * row], &m.pixels[static_cast<size_t>(h - 1 - y) * row], row);
    return gl.GetError() == GL_NO_ERROR;
}
