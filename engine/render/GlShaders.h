#pragma once
// GLSL sources of the GL back-end, written in the GLSL ES 3.00 subset. Sources carry no
// #version line: GlslHeader() puts "#version 330 core" on desktop and
// "#version 300 es" plus default precisions on GLES / WebGL2 in front.
// Internal to engine/render.

struct ShaderSource {
    const char* name;
    const char* vertex;
    const char* fragment;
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
};

extern const ShaderSource kToonShader;     // cel-shaded lit meshes
extern const ShaderSource kUnlitShader;    // flat colour meshes and line ribbons
extern const ShaderSource kOutlineShader;  // inverted hull
extern const ShaderSource kSoftShader;     // round soft sprites: particles, blob shadows
extern const ShaderSource kUiShader;       // interface quads
