#include "engine/render_gl/GlShaders.h"

const char* GlslHeader(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision mediump sampler2D;\n"
                : "#version 330 core\n";
}

namespace {

// Batched meshes: many draws merged into one vertex buffer, each vertex carrying the
// number of its draw (aBatch). A draw's transform and material values are a row of
// kBatchTexels texels in a float texture, kBatchEntriesPerRow draws to a texture row:
//   0-2 the model matrix' first three rows   3 _Color   4 _Emission.rgb, _Rim
//   5 _Steps, _Grow   6 _OutlineColor.rgb, _OutlineWidth (0 or less: no outline)
// A material value the shaders gain must be added here and in the device's packing.
// Batches hold untextured draws only: a texture read per pixel, of a white texel, cost
// the browser's frame on the busiest level about 0.6 ms of 16 (software WebGL).
// The normal matrix is not sent: its direction is the cofactor matrix of the model's
// linear part (the inverse transpose times the determinant), made from the rows already
// read, and every user of the normal normalises it. Each texel read costs a software
// rasteriser more per vertex than the arithmetic.
const char* kBatchDefines = "#define BATCHED 1\n";
const char* kLitBatchDefines = "#define BATCHED 1\n#define LIT 1\n";
const char* kBatchVertexPrelude = R"(
uniform highp sampler2D uBatchData;
in float aBatch;
int BatchEntry() { return int(aBatch + 0.5); }
vec4 BatchFetch(int e, int k) { return texelFetch(uBatchData, ivec2((e % 64) * 7 + k, e / 64), 0); }
struct BatchTransform { vec4 r0, r1, r2; };
BatchTransform BatchModelOf(int e) { return BatchTransform(BatchFetch(e, 0), BatchFetch(e, 1), BatchFetch(e, 2)); }
vec3 BatchModel(BatchTransform m, vec3 p) {
    vec4 q = vec4(p, 1.0);
    return vec3(dot(m.r0, q), dot(m.r1, q), dot(m.r2, q));
}
// A normal's direction under the model (a mirrored model keeps it facing out).
vec3 BatchNormal(BatchTransform m, vec3 n) {
    vec3 c0 = vec3(m.r0.x, m.r1.x, m.r2.x), c1 = vec3(m.r0.y, m.r1.y, m.r2.y), c2 = vec3(m.r0.z, m.r1.z, m.r2.z);
    vec3 x1 = cross(c1, c2), x2 = cross(c2, c0), x0 = cross(c0, c1);
    float det = dot(c0, x1);
    return (x1 * n.x + x2 * n.y + x0 * n.z) * (det < 0.0 ? -1.0 : 1.0);
}
)";

// Shared by the lit and unlit programs. _Grow pushes vertices out along their normal
// (swelling effects); the texture offset scrolls the main texture. The lit programs
// (LIT) work out their light and rim per vertex and cut the bands per pixel: normalising
// a normal and a view direction for every pixel was about a tenth of the browser's frame on
// the busiest level (software WebGL), and over the game's rounded shapes it looks the same.
const char* kMeshVertex = R"(
uniform mat4 uViewProj;
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
out vec4 vColor;
#ifdef LIT
uniform vec3 uCameraPos;
uniform vec3 uLightDir;
out float vLight;  // the front face's facing of the light, -1..1
out float vRim;
// Facing the camera is taken either way round: a back face seen from behind rims like a front.
void Shade(vec3 n, vec3 world, float rim) {
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0);
    vLight = dot(n, -uLightDir);
    float facing = len > 0.0 ? abs(dot(n, normalize(uCameraPos - world))) : 1.0;
    vRim = pow(1.0 - min(facing, 1.0), 3.0) * rim;
}
#endif
#ifdef BATCHED
flat out vec4 vMatColor;
flat out vec4 vMatEmission;
flat out vec4 vMatParams;
void main() {
    int e = BatchEntry();
    BatchTransform m = BatchModelOf(e);
    vec4 params = BatchFetch(e, 5);
    vMatColor = BatchFetch(e, 3);
    vMatEmission = BatchFetch(e, 4);
    vMatParams = params;
    vec3 p = aPosition + aNormal * params.y;
    vec4 world = vec4(BatchModel(m, p), 1.0);
#ifdef LIT
    Shade(BatchNormal(m, aNormal), world.xyz, vMatEmission.w);
#endif
    vColor = aColor;
    gl_Position = uViewProj * world;
}
#else
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform float _Grow;
uniform vec2 _MainTex_Offset;
out vec2 vUv;
#ifdef LIT
uniform float _Rim;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition + aNormal * _Grow, 1.0);
#ifdef LIT
    Shade(uNormalMatrix * aNormal, world.xyz, _Rim);
#endif
    vUv = aUv + _MainTex_Offset;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
#endif
)";

// Half-Lambert light cut into _Steps bands (2 or 3 look best); band edges are
// smoothed over one pixel so they do not crawl. Lit parts take the light colour,
// the darkest band the ambient colour. Output is premultiplied.
const char* kToonFragment = R"(
#ifdef BATCHED
flat in vec4 vMatColor;
flat in vec4 vMatEmission;
flat in vec4 vMatParams;
#define _Color vMatColor
#define _Emission vMatEmission
#define _Steps vMatParams.x
#define ALBEDO _Color
#else
uniform sampler2D _MainTex;
in vec2 vUv;
#define ALBEDO (_Color * texture(_MainTex, vUv))
uniform vec4 _Color;
uniform vec4 _Emission;
uniform float _Steps;
#endif
uniform vec3 uLightColor;
uniform vec3 uAmbient;
in float vRim;
in float vLight;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float halfLambert = (gl_FrontFacing ? vLight : -vLight) * 0.5 + 0.5;
    float steps = max(_Steps, 2.0);
    float x = clamp(halfLambert, 0.0, 1.0) * (steps - 1.0);
    float base = floor(x);
    float w = max(fwidth(x), 1e-4);
    float level = (base + smoothstep(0.5 - w, 0.5 + w, x - base)) / (steps - 1.0);
    vec3 light = mix(uAmbient, uLightColor, clamp(level, 0.0, 1.0));
    vec4 albedo = ALBEDO * vColor;
    vec3 rgb = albedo.rgb * light + vRim * uLightColor + _Emission.rgb;
    fragColor = vec4(rgb * albedo.a, albedo.a);
}
)";

const char* kUnlitFragment = R"(
#ifdef BATCHED
flat in vec4 vMatColor;
flat in vec4 vMatEmission;
flat in vec4 vMatParams;
#define _Color vMatColor
#define _Emission vMatEmission
#define ALBEDO _Color
#else
uniform sampler2D _MainTex;
in vec2 vUv;
#define ALBEDO (_Color * texture(_MainTex, vUv))
uniform vec4 _Color;
uniform vec4 _Emission;
#endif
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 c = ALBEDO * vColor;
    fragColor = vec4((c.rgb + _Emission.rgb) * c.a, c.a);
}
)";

// The hull is pushed out along the normal by _OutlineWidth metres and drawn with
// front faces culled, so only the rim around the silhouette shows.
const char* kOutlineVertex = R"(
uniform mat4 uViewProj;
in vec3 aPosition;
in vec3 aNormal;
#ifdef BATCHED
flat out vec4 vOutlineColor;
void main() {
    int e = BatchEntry();
    vOutlineColor = BatchFetch(e, 6);
    // Draws without an outline fold to a point: no pixels, no cost past the vertex.
    if (vOutlineColor.w <= 0.0) {
        gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
    BatchTransform m = BatchModelOf(e);
    vec3 world = BatchModel(m, aPosition + aNormal * BatchFetch(e, 5).y);
    vec3 n = BatchNormal(m, aNormal);
    float len = length(n);
    if (len > 0.0) world += (n / len) * vOutlineColor.w;
    gl_Position = uViewProj * vec4(world, 1.0);
}
#else
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform float _Grow;
uniform float _OutlineWidth;
void main() {
    vec4 world = uModel * vec4(aPosition + aNormal * _Grow, 1.0);
    vec3 n = uNormalMatrix * aNormal;
    float len = length(n);
    if (len > 0.0) world.xyz += (n / len) * _OutlineWidth;
    gl_Position = uViewProj * world;
}
#endif
)";

const char* kOutlineFragment = R"(
#ifdef BATCHED
flat in vec4 vOutlineColor;
#define _OutlineColor vOutlineColor
#else
uniform vec4 _OutlineColor;
#endif
out vec4 fragColor;
void main() {
    fragColor = vec4(_OutlineColor.rgb, 1.0);
}
)";

// uv runs -1..1 across the sprite; alpha falls off over the outer uSoftness of the radius.
const char* kSoftVertex = R"(
uniform mat4 uViewProj;
in vec3 aPosition;
in vec2 aUv;
in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* kSoftFragment = R"(
uniform float uSoftness;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    float r = length(vUv);
    float a = vColor.a * (1.0 - smoothstep(1.0 - uSoftness, 1.0, r));
    if (a <= 0.0) discard;
    fragColor = vec4(vColor.rgb * a, a);
}
)";

const char* kUiVertex = R"(
uniform mat4 uProj;
in vec2 aPosition;
in vec2 aUv;
in vec4 aColor;
in vec2 aLocal;
in vec2 aSize;
in vec4 aParams;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec2 vSize;
out vec4 vParams;
void main() {
    vUv = aUv;
    vColor = aColor;
    vLocal = aLocal;
    vSize = aSize;
    vParams = aParams;
    gl_Position = uProj * vec4(aPosition, 0.0, 1.0);
}
)";

// Textures are premultiplied on upload. Rounded corners come from the distance to a
// rounded rectangle, antialiased over a pixel; the radial fill is cut here, the linear
// fills are cut in the geometry.
const char* kUiFragment = R"(
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
in vec2 vLocal;
in vec2 vSize;
in vec4 vParams;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTexture, vUv) * vec4(vColor.rgb * vColor.a, vColor.a);
    float radius = vParams.x;
    if (radius > 0.0) {
        vec2 p = (vLocal - 0.5) * vSize;
        vec2 q = abs(p) - (0.5 * vSize - vec2(radius));
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
        c *= clamp(0.5 - d, 0.0, 1.0);
    }
    if (vParams.z > 2.5) {
        vec2 p = vLocal - 0.5;
        float t = fract(atan(p.x, -p.y) / 6.28318531 + 1.0);
        if (vParams.w > 0.5) t = 1.0 - t;
        if (t > vParams.y) discard;
    }
    if (c.a <= 0.0) discard;
    fragColor = c;
}
)";

// Edge smoothing: the picture is drawn single-sampled into a texture and a full-screen
// triangle softens its hard edges along their direction, blending a few taps across the
// edge (after the widely used approach of estimating the edge direction from the luma of
// the four diagonal neighbours). Flat areas keep their exact colour. One pass over the
// pixels costs a software rasteriser far less than multisampling every triangle.
const char* kSmoothVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kSmoothFragment = R"(
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 uv = gl_FragCoord.xy * uTexel;
    // The centre and its diagonal neighbours sit on texel centres: unfiltered reads,
    // clamped at the picture's border, cost a software rasteriser much less.
    ivec2 ip = ivec2(gl_FragCoord.xy);
    ivec2 lo = max(ip - 1, ivec2(0)), hi = min(ip + 1, textureSize(uScene, 0) - 1);
    vec3 m = texelFetch(uScene, ip, 0).rgb;
    float lM = Luma(m);
    float lNW = Luma(texelFetch(uScene, ivec2(lo.x, lo.y), 0).rgb);
    float lNE = Luma(texelFetch(uScene, ivec2(hi.x, lo.y), 0).rgb);
    float lSW = Luma(texelFetch(uScene, ivec2(lo.x, hi.y), 0).rgb);
    float lSE = Luma(texelFetch(uScene, ivec2(hi.x, hi.y), 0).rgb);
    float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));
    if (lMax - lMin < max(0.04, lMax * 0.12)) {
        fragColor = vec4(m, 1.0);
        return;
    }
    vec2 dir = vec2((lSW + lSE) - (lNW + lNE), (lNW + lSW) - (lNE + lSE));
    float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 a = 0.5 * (texture(uScene, uv - dir * (1.0 / 6.0)).rgb + texture(uScene, uv + dir * (1.0 / 6.0)).rgb);
    vec3 b = 0.5 * a + 0.25 * (texture(uScene, uv - dir * 0.5).rgb + texture(uScene, uv + dir * 0.5).rgb);
    float lB = Luma(b);
    fragColor = vec4((lB < lMin || lB > lMax) ? a : b, 1.0);
}
)";

}  // namespace

const ShaderSource kSmoothShader{"edge smoothing", kSmoothVertex, kSmoothFragment};
const ShaderSource kToonShader{"toon", kMeshVertex, kToonFragment, "#define LIT 1\n"};
const ShaderSource kUnlitShader{"unlit", kMeshVertex, kUnlitFragment};
const ShaderSource kOutlineShader{"outline", kOutlineVertex, kOutlineFragment};
const ShaderSource kSoftShader{"soft", kSoftVertex, kSoftFragment};
const ShaderSource kUiShader{"ui", kUiVertex, kUiFragment};
const ShaderSource kToonBatchShader{"toon (batched)", kMeshVertex, kToonFragment, kLitBatchDefines, kBatchVertexPrelude};
const ShaderSource kUnlitBatchShader{"unlit (batched)", kMeshVertex, kUnlitFragment, kBatchDefines, kBatchVertexPrelude};
const ShaderSource kOutlineBatchShader{"outline (batched)", kOutlineVertex, kOutlineFragment, kBatchDefines, kBatchVertexPrelude};
