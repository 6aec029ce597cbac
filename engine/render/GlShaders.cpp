#include "render/GlShaders.h"

const char* GlslHeader(bool gles) {
    return gles ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                : "#version 330 core\n";
}

namespace {

// Shared by the lit and unlit programs. _Grow pushes vertices out along their normal
// (swelling effects); the texture offset scrolls the main texture.
const char* kMeshVertex = R"(
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform float _Grow;
uniform vec2 _MainTex_Offset;
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUv;
in vec4 aColor;
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out vec4 vColor;
void main() {
    vec4 world = uModel * vec4(aPosition + aNormal * _Grow, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUv = aUv + _MainTex_Offset;
    vColor = aColor;
    gl_Position = uViewProj * world;
}
)";

// Half-Lambert light cut into _Steps bands (2 or 3 look best); band edges are
// smoothed over one pixel so they do not crawl. Lit parts take the light colour,
// the darkest band the ambient colour. Output is premultiplied.
const char* kToonFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _Emission;
uniform float _Steps;
uniform float _Rim;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float halfLambert = dot(n, -uLightDir) * 0.5 + 0.5;
    float steps = max(_Steps, 2.0);
    float x = clamp(halfLambert, 0.0, 1.0) * (steps - 1.0);
    float base = floor(x);
    float w = max(fwidth(x), 1e-4);
    float level = (base + smoothstep(0.5 - w, 0.5 + w, x - base)) / (steps - 1.0);
    vec3 light = mix(uAmbient, uLightColor, clamp(level, 0.0, 1.0));
    vec3 viewDir = normalize(uCameraPos - vWorld);
    float rim = pow(1.0 - clamp(dot(n, viewDir), 0.0, 1.0), 3.0) * _Rim;
    vec4 albedo = _Color * texture(_MainTex, vUv) * vColor;
    vec3 rgb = albedo.rgb * light + rim * uLightColor + _Emission.rgb;
    fragColor = vec4(rgb * albedo.a, albedo.a);
}
)";

const char* kUnlitFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _Emission;
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec4 c = _Color * texture(_MainTex, vUv) * vColor;
    fragColor = vec4((c.rgb + _Emission.rgb) * c.a, c.a);
}
)";

// The hull is pushed out along the normal by _OutlineWidth metres and drawn with
// front faces culled, so only the rim around the silhouette shows.
const char* kOutlineVertex = R"(
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
uniform float _Grow;
uniform float _OutlineWidth;
in vec3 aPosition;
in vec3 aNormal;
void main() {
    vec4 world = uModel * vec4(aPosition + aNormal * _Grow, 1.0);
    vec3 n = uNormalMatrix * aNormal;
    float len = length(n);
    if (len > 0.0) world.xyz += (n / len) * _OutlineWidth;
    gl_Position = uViewProj * world;
}
)";

const char* kOutlineFragment = R"(
uniform vec4 _OutlineColor;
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

}  // namespace

const ShaderSource kToonShader{"toon", kMeshVertex, kToonFragment};
const ShaderSource kUnlitShader{"unlit", kMeshVertex, kUnlitFragment};
const ShaderSource kOutlineShader{"outline", kOutlineVertex, kOutlineFragment};
const ShaderSource kSoftShader{"soft", kSoftVertex, kSoftFragment};
const ShaderSource kUiShader{"ui", kUiVertex, kUiFragment};
