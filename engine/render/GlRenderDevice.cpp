/*
 * Draws a FrameData with OpenGL and keeps the GPU copies of meshes and textures, stored by slot
 * number. Create loads the GL functions, builds five programs and four streaming buffers; the
 * On... methods then fill the slots that Submit reads. Submit walks the frame in a fixed order:
 * opaque meshes, outlines, shadows, lines, transparent meshes, particles, overlay meshes,
 * interface. Each pass relies on the blend, depth and cull state left by the one before, so passes
 * can't be moved freely. Impl holds the shared state, including scratch arrays that one builder
 * fills and the next clears. ReadPixels returns the last submitted frame.
 */
#include "render/GlRenderDevice.h"

#include "core/Diagnostics.h"
#include "render/GlContext.h"
#include "render/GlFunctions.h"
#include "render/GlShaders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Layout sent to the GPU for scene meshes and for the ribbons, particles and shadows built per
// frame. SetupMeshAttributes describes the same fields to GL, so a change here has to be made
// there too.
struct MeshVertex {
    float position[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
// 12 bytes of position, 12 of normal, 8 of uv and 4 of colour make 36. Padding would change the
// stride and break this count.
static_assert(sizeof(MeshVertex) == 36, "mesh vertex layout");

// One corner of an interface quad. size and params repeat the same values on all four corners, so
// they reach the fragments unchanged, while local varies from corner to corner and is
// interpolated.
struct UiVertex {
    float position[2];
    float uv[2];
    uint8_t color[4];
    float local[2];
    float size[2];
    float params[4];
};
// 8 + 8 + 4 + 8 + 8 + 16 bytes, with no padding.
static_assert(sizeof(UiVertex) == 52, "interface vertex layout");

// Clamps to 0..1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. The negated test
// also sends NaN to 0, which a plain v <= 0 would let through to an undefined conversion.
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

// While a buffer is bound, GL reads the pointer arguments of attribute and draw calls as byte
// offsets into that buffer, hence the cast from a number.
const void* Offset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Needs the target vertex array and its vertex buffer bound already, because VertexAttribPointer
// records whichever array buffer is current at the time of the call.
void SetupMeshAttributes() {
    const GLsizei stride = sizeof(MeshVertex);
    gl.EnableVertexAttribArray(kAttribPosition);
    gl.VertexAttribPointer(kAttribPosition, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(MeshVertex, position)));
    gl.EnableVertexAttribArray(kAttribNormal);
    gl.VertexAttribPointer(kAttribNormal, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(MeshVertex, normal)));
    gl.EnableVertexAttribArray(kAttribUv);
    gl.VertexAttribPointer(kAttribUv, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(MeshVertex, uv)));
    gl.EnableVertexAttribArray(kAttribColor);
    // GL_TRUE asks for normalised bytes, so the shader receives 255 as 1.0.
    gl.VertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, Offset(offsetof(MeshVertex, color)));
}

// Same preconditions as SetupMeshAttributes. The position has two components here and the normal
// slot stays disabled.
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
struct Buffers {
    // Plain GL names without a destructor: copying or overwriting a Buffers neither duplicates nor
    // frees the GL objects. That lets the mesh vector grow by copying, but Destroy has to be
    // called before the last copy of the names is lost.
    GLuint vao = 0, vbo = 0, ebo = 0;
    size_t vboCapacity = 0, eboCapacity = 0;

    void Create(bool uiLayout) {
        gl.GenVertexArrays(1, &vao);
        gl.GenBuffers(1, &vbo);
        gl.GenBuffers(1, &ebo);
        gl.BindVertexArray(vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
        // The element buffer binding is part of the vertex array's state, so binding it while vao
        // is current is what lets later draws find their indices by binding vao alone.
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        if (uiLayout) SetupUiAttributes();
        else SetupMeshAttributes();
        // Unbound so that a later element buffer bind can't replace the one recorded in this
        // vertex array.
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
        // The vertex array goes first: Fill binds the index buffer, and that binding would
        // otherwise be stored in whichever vertex array was current. It stays bound on return,
        // which DrawStream and DrawUi use to draw straight away.
        gl.BindVertexArray(vao);
        Fill(GL_ARRAY_BUFFER, vbo, vertices, vertexBytes, vboCapacity, usage);
        Fill(GL_ELEMENT_ARRAY_BUFFER, ebo, indices, indexCount * sizeof(uint32_t), eboCapacity, usage);
    }
    static void Fill(GLenum target, GLuint buffer, const void* data, size_t bytes, size_t& capacity, GLenum usage) {
        gl.BindBuffer(target, buffer);
        // With a capacity of 1000 bytes, a request for 1200 grows it to 1500, while a request for
        // 4000 gives exactly 4000. Capacity never shrinks, so a stream settles at a size that fits
        // its busiest frames.
        if (bytes > capacity) capacity = std::max(bytes, capacity + capacity / 2);
        // Passing null data at the full capacity replaces the storage without copying anything.
        // The minimum of 4 bytes avoids a zero-sized buffer when the very first upload is empty.
        gl.BufferData(target, static_cast<GLsizeiptr>(std::max<size_t>(capacity, 4)), nullptr, usage);
        if (bytes) gl.BufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

// A shader uniform that a material can set. A draw's property has to match both id and type to
// supply the value; otherwise fallback is used.
struct MaterialUniform {
    PropertyId id;
    PropertyType type;
    GLint location;
    float fallback[4];
};

struct Program {
    GLuint id = 0;
    // GL uses -1 for a uniform the program doesn't have, and it ignores uploads to that location.
    // The five programs can therefore share one struct although each uses only some of these.
    GLint uModel = -1, uViewProj = -1, uNormalMatrix = -1, uLightDir = -1, uLightColor = -1, uAmbient = -1;
    GLint uCameraPos = -1, uProj = -1, uSoftness = -1;
    std::vector<MaterialUniform> material;  // uniforms named like material properties ("_Color")
    // Stays 0 for a program without an _OutlineWidth uniform, and OutlineWidth then reports 0,
    // which makes Submit skip the outline.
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

// Writes out only on success. On failure it deletes its own shader and puts the shader name, the
// stage and the driver's log into error.
bool CompileStage(GLenum stage, const char* header, const char* body, const char* name, GLuint& out, std::string* error) {
    GLuint s = gl.CreateShader(stage);
    const char* parts[2] = {header, body};
    // GL joins the two strings in order, so the header comes before the body. The null length
    // array means both are zero-terminated.
    gl.ShaderSource(s, 2, parts, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        gl.GetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        if (error) *error = std::string(name) + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log;
        gl.DeleteShader(s);
        return false;
    }
    out = s;
    return true;
}

// Compiles, links and then inspects one program. p.id is set only after a successful link, so a
// Program that failed to build keeps id 0 and Create can tell which ones need deleting.
bool BuildProgram(const ShaderSource& src, bool gles, Program& p, std::string* error) {
    const char* header = GlslHeader(gles);
    GLuint vs = 0, fs = 0;
    if (!CompileStage(GL_VERTEX_SHADER, header, src.vertex, src.name, vs, error)) return false;
    if (!CompileStage(GL_FRAGMENT_SHADER, header, src.fragment, src.name, fs, error)) {
        // The vertex stage has already compiled by this point and nothing else owns it.
        gl.DeleteShader(vs);
        return false;
    }
    GLuint prog = gl.CreateProgram();
    gl.AttachShader(prog, vs);
    gl.AttachShader(prog, fs);
    const std::pair<unsigned, const char*> attribs[] = {
        {kAttribPosition, "aPosition"}, {kAttribNormal, "aNormal"}, {kAttribUv, "aUv"}, {kAttribColor, "aColor"},
        {kAttribLocal, "aLocal"},       {kAttribSize, "aSize"},     {kAttribParams, "aParams"}};
    // Attribute locations take effect at link time, so they have to be bound before LinkProgram.
    // Fixed locations let one vertex array work with several programs, and names a shader doesn't
    // use do no harm.
    for (const auto& [loc, nm] : attribs) gl.BindAttribLocation(prog, loc, nm);
    gl.LinkProgram(prog);
    // Attached shaders are only marked for deletion here; GL frees them together with the program.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {0};
        gl.GetProgramInfoLog(prog, sizeof(log) - 1, nullptr, log);
        if (error) *error = std::string(src.name) + " program link: " + log;
        gl.DeleteProgram(prog);
        return false;
    }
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

    // Uniform1i below writes to the current program, so it has to be in use while its samplers are
    // assigned.
    gl.UseProgram(prog);
    GLint count = 0;
    gl.GetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
    // Finds the material uniforms by asking the linked program instead of keeping a list in C++. A
    // new shader uniform whose name starts with an underscore is picked up here by itself, as long
    // as its type is float, vec4 or a vec2 ending in _Offset.
    for (GLint i = 0; i < count; ++i) {
        char name[128] = {0};
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(prog, static_cast<GLuint>(i), sizeof(name) - 1, &len, &size, &type, name);
        std::string_view nm(name, static_cast<size_t>(len));
        GLint loc = gl.GetUniformLocation(prog, name);
        // Some active uniforms, such as members of a uniform block, have no location and can't be
        // set one by one.
        if (loc < 0) continue;
        if (type == GL_SAMPLER_2D) {
            gl.Uniform1i(loc, 0);  // every program samples unit 0
            continue;
        }
        if (nm.empty() || nm[0] != '_') continue;
        MaterialUniform u{};
        u.location = loc;
        constexpr std::string_view kOffset = "_Offset";
        if (type == GL_FLOAT) u.type = PropertyType::Float;
        else if (type == GL_FLOAT_VEC4) u.type = PropertyType::Color;
        else if (type == GL_FLOAT_VEC2 && nm.size() > kOffset.size() && nm.ends_with(kOffset)) {
            // The property is filed under the texture's name: a uniform _Foo_Offset gets the id of
            // _Foo with the type TextureOffset. This is why PropertyValue compares the type as
            // well as the id. A bare _Offset is refused by the length test because nothing would
            // be left of its name.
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

// An offscreen framebuffer with colour and depth-stencil renderbuffers. Like Buffers it has no
// destructor, so Destroy has to run while the context is current.
struct RenderTarget {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0, samples = -1;

    void Destroy() {
        if (fbo) gl.DeleteFramebuffers(1, &fbo);
        if (color) gl.DeleteRenderbuffers(1, &color);
        if (depth) gl.DeleteRenderbuffers(1, &depth);
        *this = RenderTarget();
    }
    // Returns at once when size and sample count are unchanged, so it is cheap to call every
    // frame; any difference rebuilds the whole target. After a failure fbo is 0 again, so the next
    // call makes a fresh attempt.
    bool Ensure(int w, int h, int s) {
        if (fbo && w == width && h == height && s == samples) return true;
        Destroy();
        gl.GenFramebuffers(1, &fbo);
        gl.GenRenderbuffers(1, &color);
        gl.GenRenderbuffers(1, &depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, color);
        // Zero samples gives ordinary single-sample storage, so the same path builds both the
        // multisampled target and the one it is resolved into.
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, w, h);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            CoreError("GlRenderDevice: framebuffer " + std::to_string(w) + "x" + std::to_string(h) + " with " +
                      std::to_string(s) + " samples is incomplete (status " + std::to_string(status) + ")");
            Destroy();
            return false;
        }
        width = w;
        height = h;
        samples = s;
        return true;
    }
};

// The GPU side of one mesh slot. An indexCount of 0 marks an empty or destroyed slot, which
// DrawMesh skips.
struct GpuMesh {
    Buffers buffers;
    GLsizei indexCount = 0;
    bool dynamic = false;
};

struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// Positions alone decide the vertex count; shorter attribute arrays are filled up with defaults.
// With 4 positions and 2 colours, vertices 2 and 3 become white; missing normals point up and
// missing uvs are zero.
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

// Vertex for geometry that is already in world space. The normal is fixed at straight up, as these
// quads and ribbons carry no surface direction of their own.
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

// Expects the four corners in order around the edge. For base 4 it adds 4, 5, 6 and 4, 6, 7, two
// triangles that share the diagonal from the first corner to the third.
void AppendQuadIndices(std::vector<uint32_t>& idx, uint32_t base) {
    idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace

// Everything the device owns. The draw helpers work only inside Submit, which sets frame and
// viewProj and resets the binding caches first.
struct GlRenderDevice::Impl {
    // Not owned. The context has to outlive the device, because the destructor still makes it
    // current.
    GlContext* context = nullptr;
    bool gles = false;
    Program toon, unlit, outline, soft, ui;
    // Indexed by the slot numbers that the On... methods and the frame's draws share. Both vectors
    // only grow; a destroyed slot stays as an empty entry.
    std::vector<GpuMesh> meshes;
    std::vector<GpuTexture> textures;
    GLuint whiteTexture = 0;
    Buffers shadowStream, lineStream, particleStream, uiStream;
    // msaaTarget is drawn into when antialiasing is on, and resolveTarget receives the
    // single-sample result. Both follow the frame size through Ensure.
    RenderTarget msaaTarget, resolveTarget;
    GLint maxSamples = 0, maxTextureSize = 0;
    // This group records what Submit last produced so that ReadPixels can find it. lastFinal is 0
    // when the frame was drawn directly into the window's framebuffer.
    bool haveFrame = false;
    GLuint lastFinal = 0;
    int lastWidth = 0, lastHeight = 0;
    int glErrorsLogged = 0;
    // Scratch memory reused every frame.
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiVertex> uiVertices;
    // Indices into the frame's mesh list, filled with the opaque draws first and later refilled
    // with the transparent ones. Sorting indices avoids moving the draws themselves.
    std::vector<uint32_t> order;
    std::vector<uint8_t> pixels;

    // Frame-wide state
    const FrameData* frame = nullptr;
    Matrix4 viewProj{1.0f};
    // Caches of what GL has bound, used to skip repeated binds. UINT32_MAX means unknown; 0
    // wouldn't do, since it is a valid binding. Code that binds a texture without BindTexture has
    // to reset boundTexture.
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
    // An out-of-range slot, such as a negative one, and a slot without a texture all resolve to
    // the white texture, so a draw always has something valid to sample.
    GLuint TextureFor(int slot) const {
        if (slot >= 0 && static_cast<size_t>(slot) < textures.size() && textures[static_cast<size_t>(slot)].id)
            return textures[static_cast<size_t>(slot)].id;
        return whiteTexture;
    }
    // Makes p current and uploads the values shared by the whole frame. GL keeps uniforms per
    // program, so this is needed once for each program used, and again only to be sure the program
    // is current.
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
    // Searches the draw's own run of properties, which starts at firstProperty in the frame's
    // shared array. The first entry with the same id and type wins. The pointer refers to the
    // frame or to the program, so nobody has to free it.
    const float* PropertyValue(const FrameData::MeshDraw& d, const MaterialUniform& u) const {
        const MaterialProperty* props = frame->properties.data() + d.firstProperty;
        for (uint32_t i = 0; i < d.propertyCount; ++i)
            if (props[i].id == u.id && props[i].type == u.type) return props[i].value;
        return u.fallback;
    }
    // The width is needed on the CPU to decide whether to draw the shell at all. A material that
    // sets 0 switches its outline off, and one that doesn't mention the property gets the fallback
    // of 0.03.
    float OutlineWidth(const FrameData::MeshDraw& d) const {
        for (const MaterialUniform& u : outline.material)
            if (u.type == PropertyType::Float && ShaderPropertyName(u.id) == "_OutlineWidth") return PropertyValue(d, u)[0];
        return outline.outlineWidthDefault;
    }
    // Expects p to be current already, through SetFrameUniforms, because the uniform calls below
    // go to whichever program is in use.
    void DrawMesh(const Program& p, const FrameData::MeshDraw& d) {
        const GpuMesh& gm = meshes[d.meshSlot];
        if (gm.indexCount == 0) return;
        gl.UniformMatrix4fv(p.uModel, 1, GL_FALSE, &d.model[0][0]);
        glm::mat3 linear(d.model);
        float det = glm::determinant(linear);
        // Normals need the inverse transpose to stay perpendicular under uneven scaling: a scale
        // of 2 along x multiplies the normal's x by 0.5. A model flattened to zero along an axis
        // has no inverse, so it gets the identity. A uniform scale of 0.001 has a determinant of
        // 1e-9 and is still inverted.
        glm::mat3 normalMatrix = std::fabs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : glm::mat3(1.0f);
        if (p.uNormalMatrix >= 0) gl.UniformMatrix3fv(p.uNormalMatrix, 1, GL_FALSE, &normalMatrix[0][0]);
        // Every material uniform is written for every draw, with its fallback if need be. Skipping
        // the unset ones would let the previous mesh's values show up on this one.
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
    // Uploads and draws geometry in one call. The program, its uniforms and the texture have to be
    // set beforehand; the vertex array is left bound by Upload.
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
};

GlRenderDevice::GlRenderDevice(std::unique_ptr<Impl> i) : impl(std::move(i)) {}

// Returns null on failure, with the reason in error and in the log. The context is made current
// first, since loading functions and creating objects both act on the current context.
std::unique_ptr<GlRenderDevice> GlRenderDevice::Create(GlContext& context, std::string* error) {
    context.MakeCurrent();
    std::string missing;
    if (!LoadGlFunctions(&missing)) {
        if (error) *error = "GL entry points missing: " + missing;
        CoreError("GlRenderDevice: GL entry points missing: " + missing);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = &context;
    impl->gles = context.IsGles();
    std::string why;
    const std::pair<const ShaderSource*, Program*> programs[] = {
        {&kToonShader, &impl->toon}, {&kUnlitShader, &impl->unlit}, {&kOutlineShader, &impl->outline},
        {&kSoftShader, &impl->soft}, {&kUiShader, &impl->ui}};
    for (const auto& [src, prog] : programs) {
        if (!BuildProgram(*src, impl->gles, *prog, &why)) {
            // Programs built before the failing one have a nonzero id; the failing one and those
            // after it still have 0 and are skipped.
            for (const auto& [s2, p2] : programs)
                if (p2->id) gl.DeleteProgram(p2->id);
            CoreError("GlRenderDevice: " + why);
            if (error) *error = why;
            return nullptr;
        }
    }
    gl.GetIntegerv(GL_MAX_SAMPLES, &impl->maxSamples);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &impl->maxTextureSize);
    const uint8_t white[4] = {255, 255, 255, 255};
    gl.GenTextures(1, &impl->whiteTexture);
    gl.BindTexture(GL_TEXTURE_2D, impl->whiteTexture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // GL's default minifying filter expects mipmaps, and a texture with only level 0 would count
    // as incomplete. Setting the filter is therefore required even for a single pixel.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    impl->shadowStream.Create(false);
    impl->lineStream.Create(false);
    impl->particleStream.Create(false);
    // The interface stream is the only one with the UiVertex layout.
    impl->uiStream.Create(true);
    gl.GetError();  // start clean
    return std::unique_ptr<GlRenderDevice>(new GlRenderDevice(std::move(impl)));
}

// GL deletes act on the current context, so it is made current before anything is released. The
// mesh and texture slots go first, then the objects that belong to the device itself.
GlRenderDevice::~GlRenderDevice() {
    impl->context->MakeCurrent();
    ReleaseAllResources();
    for (Program* p : {&impl->toon, &impl->unlit, &impl->outline, &impl->soft, &impl->ui})
        if (p->id) gl.DeleteProgram(p->id);
    if (impl->whiteTexture) gl.DeleteTextures(1, &impl->whiteTexture);
    impl->shadowStream.Destroy();
    impl->lineStream.Destroy();
    impl->particleStream.Destroy();
    impl->uiStream.Destroy();
    impl->msaaTarget.Destroy();
    impl->resolveTarget.Destroy();
}

int GlRenderDevice::MaxMsaaSamples() const { return impl->maxSamples; }

void GlRenderDevice::Finish() { gl.Finish(); }

// ---------------------------------------------------------------- resources

bool GlRenderDevice::OnCreateMesh(uint32_t slot, const Mesh& mesh, bool dynamic) {
    // Slots may arrive with gaps; the entries in between stay empty until they are created.
    if (impl->meshes.size() <= slot) impl->meshes.resize(slot + 1);
    GpuMesh& gm = impl->meshes[slot];
    // This overwrites the slot without deleting GL objects, so the slot has to be unused or
    // already destroyed when it gets here.
    gm = GpuMesh();
    gm.dynamic = dynamic;
    gm.buffers.Create(false);
    return OnUpdateMesh(slot, mesh);
}

// Replaces the whole contents; there is no partial update. The converted vertices pass through the
// shared scratch array, whose contents are free for reuse after the upload.
bool GlRenderDevice::OnUpdateMesh(uint32_t slot, const Mesh& mesh) {
    GpuMesh& gm = impl->meshes[slot];
    ToMeshVertices(mesh, impl->vertices);
    gm.buffers.Upload(impl->vertices.data(), impl->vertices.size() * sizeof(MeshVertex), mesh.indices.data(),
                      mesh.indices.size(), gm.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gm.indexCount = static_cast<GLsizei>(mesh.indices.size());
    // Upload leaves the mesh's vertex array bound, and a later index buffer bind would otherwise
    // be recorded in it.
    gl.BindVertexArray(0);
    return true;
}

void GlRenderDevice::OnDestroyMesh(uint32_t slot) {
    impl->meshes[slot].buffers.Destroy();
    impl->meshes[slot] = GpuMesh();
}

namespace {
// Multiplies colour by alpha to suit the GL_ONE, GL_ONE_MINUS_SRC_ALPHA blending in Submit. It
// writes to whichever texture is bound and leaves the image itself untouched.
void UploadPremultiplied(const Image& image, std::vector<uint8_t>& scratch) {
    scratch.resize(image.rgba.size());
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const unsigned a = image.rgba[i + 3];
        // Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 is 25600 + 127,
        // divided by 255 gives 100. At alpha 255 the colour comes out unchanged.
        scratch[i] = static_cast<uint8_t>((image.rgba[i] * a + 127) / 255);
        scratch[i + 1] = static_cast<uint8_t>((image.rgba[i + 1] * a + 127) / 255);
        scratch[i + 2] = static_cast<uint8_t>((image.rgba[i + 2] * a + 127) / 255);
        scratch[i + 3] = static_cast<uint8_t>(a);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
}
}  // namespace

bool GlRenderDevice::OnCreateTexture(uint32_t slot, const Image& image, const TextureOptions& options) {
    // Checked before the slot is touched, so a refused image leaves no GL texture behind.
    if (image.width > impl->maxTextureSize || image.height > impl->maxTextureSize) {
        CoreError("GlRenderDevice: texture " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                  " exceeds the GPU limit " + std::to_string(impl->maxTextureSize));
        return false;
    }
    if (impl->textures.size() <= slot) impl->textures.resize(slot + 1);
    GpuTexture& t = impl->textures[slot];
    gl.GenTextures(1, &t.id);
    gl.BindTexture(GL_TEXTURE_2D, t.id);
    // Neither choice uses mipmaps, because only level 0 is uploaded.
    const GLint filter = options.linearFilter ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    UploadPremultiplied(image, impl->pixels);
    t.width = image.width;
    t.height = image.height;
    // The bind above went around the cache, so the cached name may no longer be what GL has bound.
    impl->boundTexture = UINT32_MAX;
    return true;
}

// Keeps the same GL texture, and with it the filter and wrap settings chosen at creation. The new
// image may have another size, since the upload respecifies the storage. An image that is too
// large is refused and the old contents stay.
bool GlRenderDevice::OnUpdateTexture(uint32_t slot, const Image& image) {
    if (image.width > impl->maxTextureSize || image.height > impl->maxTextureSize) return false;
    GpuTexture& t = impl->textures[slot];
    gl.BindTexture(GL_TEXTURE_2D, t.id);
    UploadPremultiplied(image, impl->pixels);
    t.width = image.width;
    t.height = image.height;
    impl->boundTexture = UINT32_MAX;
    return true;
}

void GlRenderDevice::OnDestroyTexture(uint32_t slot) {
    GpuTexture& t = impl->textures[slot];
    if (t.id) gl.DeleteTextures(1, &t.id);
    t = GpuTexture();
    // GL may hand the freed name to the next texture created. A stale cache entry would then match
    // it and skip a bind that is needed.
    impl->boundTexture = UINT32_MAX;
}

// ---------------------------------------------------------------- geometry built per frame

void GlRenderDevice::Impl::BuildRibbons() {
    const FrameData& f = *frame;
    vertices.clear();
    indices.clear();
    const Matrix4& view = f.camera.view;
    // glm matrices are indexed by column first, so these three terms form the view matrix's first
    // row, which is the camera's right axis in world space.
    const Vector3 camRight(view[0][0], view[1][0], view[2][0]);
    const Vector3 camForward(view[0][2], view[1][2], view[2][2]);
    // This projection term makes w depend on depth. It is zero for an orthographic camera and
    // nonzero for a perspective one. With parallel view rays one direction serves every point;
    // otherwise it is worked out per point.
    const bool ortho = std::fabs(f.camera.projection[2][3]) < 1e-6f;
    for (const FrameData::LineStrip& s : f.lines) {
        const Vector3* pts = f.linePoints.data() + s.first;
        const uint32_t n = s.count;
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        // Gives the first point a usable side even if its line runs straight at the camera or its
        // neighbours coincide.
        Vector3 lastSide = camRight;
        float along = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            const Vector3& p = pts[i];
            // The direction at a point runs from its previous to its next neighbour, which
            // averages the bend at inner points. At the ends of an open strip the missing
            // neighbour is the point itself; a loop wraps round instead.
            const Vector3& a = (i > 0) ? pts[i - 1] : (s.loop ? pts[n - 1] : p);
            const Vector3& b = (i + 1 < n) ? pts[i + 1] : (s.loop ? pts[0] : p);
            // The v coordinate is the world distance travelled so far: points at x = 0, 1 and 3
            // get 0, 1 and 3. A pattern thus keeps its scale however the points are spaced.
            if (i > 0) along += glm::distance(pts[i - 1], p);
            const Vector3 toCamera = ortho ? -camForward : f.camera.position - p;
            Vector3 side = glm::cross(b - a, toCamera);
            float len = glm::length(side);
            // Seen end-on the ribbon has no good side; keep the previous one.
            side = len > 1e-7f ? side / len : lastSide;
            lastSide = side;
            // Widths and colours run parallel to linePoints, so the same s.first + i picks all
            // three.
            const float hw = f.lineWidths[s.first + i] * 0.5f;
            const Color& c = f.lineColors[s.first + i];
            vertices.push_back(WorldVertex(p - side * hw, 0.0f, along, c));
            vertices.push_back(WorldVertex(p + side * hw, 1.0f, along, c));
        }
        // A loop has one more segment, joining the last point to the first.
        const uint32_t segments = s.loop ? n : n - 1;
        for (uint32_t k = 0; k < segments; ++k) {
            uint32_t a0 = base + 2 * k, a1 = a0 + 1;
            // The modulo matters only for that closing segment: with 4 points and k = 3, the far
            // end wraps to point 0 and reuses its two vertices.
            uint32_t b0 = base + 2 * ((k + 1) % n), b1 = b0 + 1;
            indices.insert(indices.end(), {a0, a1, b0, a1, b1, b0});
        }
    }
}

// Builds one square per particle along the camera's right and up axes, so it faces the view.
// Particles keep the order they have in the frame; they aren't sorted by depth.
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
        // The uv runs from -1 to 1 with zero in the centre, unlike the 0..1 used for textures, so
        // its length measures the distance from the middle. BuildShadows does the same.
        vertices.push_back(WorldVertex(p.position - r - u, -1, -1, p.color));
        vertices.push_back(WorldVertex(p.position + r - u, 1, -1, p.color));
        vertices.push_back(WorldVertex(p.position + r + u, 1, 1, p.color));
        vertices.push_back(WorldVertex(p.position - r + u, -1, 1, p.color));
        AppendQuadIndices(indices, base);
    }
}

// Builds a square of side 2 * radius in the xz plane for each shadow. The colour is black, so
// strength acts purely as alpha and needs no premultiplying.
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

// Draws all interface quads from a single upload. Submit has already switched depth testing and
// culling off and blending on.
void GlRenderDevice::Impl::DrawUi() {
    const FrameData& f = *frame;
    if (f.ui.empty()) return;
    uiVertices.clear();
    indices.clear();
    struct Batch {
        GLuint texture;
        size_t first, count;
    };
    // Kept between calls so that its memory is reused, hence the clear.
    thread_local std::vector<Batch> batches;
    batches.clear();
    for (const FrameData::UiDraw& d : f.ui) {
        const UiQuad& q = d.quad;
        float x0 = q.rect.x, y0 = q.rect.y, x1 = q.rect.x + q.rect.width, y1 = q.rect.y + q.rect.height;
        float u0 = q.uv.u0, v0 = q.uv.v0, u1 = q.uv.u1, v1 = q.uv.v1;
        float l0x = 0, l0y = 0, l1x = 1, l1y = 1;
        const float fill = q.fillAmount;
        // Linear fills cut the geometry (exact edges); local coordinates stay relative
        // to the whole rectangle so rounded corners keep their shape.
        if (q.fillMethod == FillMethod::Horizontal && fill < 1.0f) {
            if (!q.fillFromEnd) {
                // At x = 100, width 200 and fill 0.25, the quad runs from 100 to 150. From the
                // other end it runs from 250 to 300, with local x from 0.75 to 1. The uv is cut in
                // the same proportion, so the image is cropped and not squeezed.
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
                // y grows downwards, so the bottom edge is y1 and a fill from the bottom moves y0.
                // With y from 0 to 40 and fill 0.25, y0 becomes 30.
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
        // The full size, even when the fill has cut the quad, to agree with the local coordinates.
        v.size[0] = q.rect.width;
        v.size[1] = q.rect.height;
        v.params[0] = q.cornerRadius;
        v.params[1] = fill;
        // Only the radial fill is left to the shader; linear fills are already cut into the
        // corners and send 0 here.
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
        const GLuint tex = TextureFor(d.textureSlot);
        // Only neighbouring quads with the same texture are merged, because later quads have to
        // paint over earlier ones. Textures A, A, B, A give three batches.
        if (batches.empty() || batches.back().texture != tex) batches.push_back({tex, indices.size(), 0});
        AppendQuadIndices(indices, base);
        batches.back().count += 6;
    }
    Use(ui);
    // Maps pixels to clip space with the origin at the top left: (0, 0) lands at (-1, 1), and
    // (width, height) at (1, -1).
    const Matrix4 proj = glm::ortho(0.0f, static_cast<float>(f.width), static_cast<float>(f.height), 0.0f, -1.0f, 1.0f);
    gl.UniformMatrix4fv(ui.uProj, 1, GL_FALSE, &proj[0][0]);
    uiStream.Upload(uiVertices.data(), uiVertices.size() * sizeof(UiVertex), indices.data(), indices.size(), GL_STREAM_DRAW);
    for (const Batch& b : batches) {
        BindTexture(b.texture);
        // first counts indices while GL wants bytes, so a batch starting at index 6 begins at byte
        // 24.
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
    // Bindings may have changed since the last frame, so both caches start as unknown.
    m.boundTexture = UINT32_MAX;
    m.boundProgram = UINT32_MAX;
    m.viewProj = f.camera.projection * f.camera.view;

    int dw = 0, dh = 0;
    m.context->DrawableSize(dw, dh);
    // A request for 8 samples on a GPU that allows 4 gives 4. A result of 1 or less counts as no
    // antialiasing.
    int samples = std::min(f.quality.msaaSamples, static_cast<int>(m.maxSamples));
    if (samples < 2) samples = 0;
    GLuint drawFbo = 0, finalFbo = 0;
    // Without antialiasing, and with a frame exactly the window's size, drawing goes directly to
    // framebuffer 0. Otherwise it goes offscreen. If the multisampled target can't be made, the
    // resolve target is drawn into directly, so the frame only loses its antialiasing.
    if (samples > 0 || f.width != dw || f.height != dh) {
        if (m.resolveTarget.Ensure(f.width, f.height, 0)) {
            finalFbo = drawFbo = m.resolveTarget.fbo;
            if (samples > 0 && m.msaaTarget.Ensure(f.width, f.height, samples)) drawFbo = m.msaaTarget.fbo;
        }
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, drawFbo);
    gl.Viewport(0, 0, f.width, f.height);
    // Clear obeys the scissor box and the write masks, so these are reset before it; with depth
    // writes off, the old depth would survive.
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(f.clear.r, f.clear.g, f.clear.b, f.clear.a);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.FrontFace(GL_CW);  // see the winding note in Mesh.h
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_POLYGON_OFFSET_FILL);

    // Opaque meshes, grouped by program, texture and mesh.
    m.order.clear();
    for (uint32_t i = 0; i < f.meshes.size(); ++i)
        if (f.meshes[i].queue == RenderQueue::Opaque) m.order.push_back(i);
    std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
        const auto& da = f.meshes[a];
        const auto& db = f.meshes[b];
        if (da.kind != db.kind) return da.kind < db.kind;
        if (da.textureSlot != db.textureSlot) return da.textureSlot < db.textureSlot;
        return da.meshSlot < db.meshSlot;
    });
    // Ui is a kind that no toon or unlit draw has, so the first of them always triggers
    // SetFrameUniforms.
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

    // Inverted hull: the grown shell drawn with its front faces culled.
    if (f.quality.outlines) {
        bool started = false;
        // Still the opaque list, so this pass has to come before order is refilled. The meshes'
        // depth is already written and hides the shell except where it sticks out round the edge.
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
        // Negative values pull the shadow towards the camera in depth only, so it passes the depth
        // test against the ground it lies on.
        gl.PolygonOffset(-1.0f, -4.0f);
        m.BuildShadows();
        gl.BindVertexArray(m.shadowStream.vao);
        m.DrawStream(m.shadowStream, m.vertices, m.indices);
        gl.Disable(GL_POLYGON_OFFSET_FILL);
    }

    if (!f.lines.empty()) {
        m.SetFrameUniforms(m.unlit);
        const Matrix4 identity(1.0f);
        // Ribbon points are already in world space, and the unlit program may still hold the last
        // mesh's matrix and material values. The loop below resets the latter to their fallbacks.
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
        // Sorts by the distance from the camera to each mesh's centre: one at 9 is drawn before
        // one at 4. The order is per mesh, not per triangle, and meshes at equal distance may come
        // out either way round.
        std::sort(m.order.begin(), m.order.end(), [&](uint32_t a, uint32_t b) {
            return glm::length(f.meshes[a].worldCenter - eye) > glm::length(f.meshes[b].worldCenter - eye);
        });
        // Shadows and lines may have changed the program since the opaque pass. If current kept
        // its old value, a first mesh of that kind would be drawn with the wrong program in use.
        current = ShaderKind::Ui;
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
        m.SetCull(false, GL_BACK);
    }

    if (!f.particles.empty()) {
        m.SetFrameUniforms(m.soft);
        // Shadows use the same program with 0.75, so the value has to be set again here.
        gl.Uniform1f(m.soft.uSoftness, 0.5f);
        m.BuildParticles();
        gl.BindVertexArray(m.particleStream.vao);
        m.DrawStream(m.particleStream, m.vertices, m.indices);
    }

    // World-space interface meshes: on top of the scene, in submission order.
    gl.Disable(GL_DEPTH_TEST);
    bool overlayStarted = false;
    // Walks the frame's own list instead of order, which keeps the submission order. Overlay
    // meshes use the unlit program whatever their kind.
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

    m.DrawUi();

    gl.BindVertexArray(0);
    gl.DepthMask(GL_TRUE);
    gl.Disable(GL_BLEND);

    // Resolves the samples at equal size, since GL doesn't allow a multisampled blit to scale.
    // Scaling to the window is left to the second blit, which reads the single-sample target.
    if (drawFbo != finalFbo) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, finalFbo);
        gl.BlitFramebuffer(0, 0, f.width, f.height, 0, 0, f.width, f.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // Show the frame in the window; nobody sees an offscreen window, so skip it there.
    if (finalFbo != 0 && !m.context->IsOffscreen() && dw > 0 && dh > 0) {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, finalFbo);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Stretches the frame to the window, for example 960x540 to 1920x1080, with linear
        // filtering to smooth the result.
        gl.BlitFramebuffer(0, 0, f.width, f.height, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

    GLenum err = gl.GetError();
    // Limited to ten messages over the device's lifetime, so an error repeated every frame can't
    // flood the log.
    if (err != GL_NO_ERROR && m.glErrorsLogged < 10) {
        ++m.glErrorsLogged;
        CoreError("GlRenderDevice: GL error " + std::to_string(err) + " during the frame");
    }
    m.haveFrame = true;
    m.lastFinal = finalFbo;
    m.lastWidth = f.width;
    m.lastHeight = f.height;
    // The frame data belongs to the caller and may be gone after this call.
    m.frame = nullptr;
    stats.drawCalls = m.calls;
}

// Returns the last submitted frame with the top row first, or false if there hasn't been one. It
// reads the resolved image, as GL can't read pixels from a multisampled framebuffer.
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
    // For a height of 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.rgba[static_cast<size_t>(y) * row], &m.pixels[static_cast<size_t>(h - 1 - y) * row], row);
    return gl.GetError() == GL_NO_ERROR;
}
