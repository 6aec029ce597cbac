#pragma once
// GLSL sources of the GL back-end, written in the GLSL ES 3.00 subset. Sources carry no
// #version line: GlslHeader() puts "#version 330 core" on desktop and
// "#version 300 es" plus default precisions on GLES / WebGL2 in front.
// Internal to engine/render.

struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* defines = "";        // lines after the #version header, before both stages
    const char* vertexPrelude = "";  // code before the vertex stage's body
};

const char* GlslHeader(bool gles);

// Attribute locations shared by every program.
enum ShaderAttribute : unsigned {
    kAttribPosition = 0,
    kAttribNormal = 1,
    kAttribUv = 2,
    kAttribColor = 3,
    kAttribLocal = 4,   // interface: position inside the rectangle, 0..1
    kAttribSize = 5,    // interface: rectangle size in pixels
    kAttribParams = 6,  // interface: corner radius, fill amount, fill method, fill from end
    kAttribBatch = 7,   // batched meshes: the number of the vertex' draw in the batch
};

// Layout of the batched draws' data texture (see kBatchDefines in GlShaders.cpp).
constexpr int kBatchTexels = 7;
constexpr int kBatchEntriesPerRow = 64;

extern const ShaderSource kToonShader;     // cel-shaded lit meshes
extern const ShaderSource kUnlitShader;    // flat colour meshes and line ribbons
extern const ShaderSource kOutlineShader;  // inverted hull
extern const ShaderSource kSoftShader;     // round soft sprites: particles, blob shadows
extern const ShaderSource kUiShader;       // interface quads
extern const ShaderSource kSmoothShader;   // full-screen edge smoothing (no multisampling)
// The same programs for batched meshes, which read their transforms and material values
// from a data texture instead of uniforms.
extern const ShaderSource kToonBatchShader;
extern const ShaderSource kUnlitBatchShader;
extern const ShaderSource kOutlineBatchShader;
