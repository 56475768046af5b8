// The scene renderer: meshes and textures on the GPU, instanced batches by mesh and texture,
// a shadow map from the directional light, lambert lighting with ambient light, linear fog.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/gpu_garbage.h"
#include "platform/render/renderer.h"

namespace ql::detail {

namespace {
// The lit pass: metal/roughness shading per pixel in linear light. The sun (with cascaded,
// filtered shadows), up to four short point lights (muzzle flashes, explosions), ambient light
// from the sky's spherical harmonics for diffuse and glossy reflection, glTF's textures (base
// colour, a normal map by the screen-space derivatives of position and texture coordinates, so
// no tangents are needed, metal-rough, occlusion, emissive) and distance fog. The result is
// linear (HDR) for the post chain, or tone-mapped here when a pass writes display colour
// straight away (the low preset, cameras drawing into textures). Variants: textured, with
// material maps, double-sided, shadowed.
const char* const kLitCommon = R"(
layout(std140) uniform Frame {
  mat4 uViewProj;
  mat4 uShadow[3];
  vec4 uCascadeEnds;
  vec4 uLightDir;
  vec4 uLightColor;
  vec4 uCameraPos;
  vec4 uCameraForward;
  vec4 uFogColor;
  vec4 uFogRange;
  vec4 uSh[9];
  vec4 uPointPos[4];
  vec4 uPointColor[4];
  vec4 uCounts;
};
uniform vec4 uMaps;  // which of the normal, metal-rough, occlusion and emissive pictures a batch has
const float PI = 3.14159265;
vec3 toLinear(vec3 c) { return c * (c * (c * 0.305306011 + 0.682171111) + 0.012522878); }
// Filmic tone mapping with the display's gamma folded in (Hejl and Burgess-Dawson): no pow.
vec3 displayColour(vec3 c) {
  vec3 x = max(vec3(0.0), c * uCameraForward.w - 0.004);
  return (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
}
vec3 skyIrradiance(vec3 n) {
  return max(uSh[0].rgb + uSh[1].rgb * n.y + uSh[2].rgb * n.z + uSh[3].rgb * n.x + uSh[4].rgb * (n.x * n.y) +
             uSh[5].rgb * (n.y * n.z) + uSh[6].rgb * (3.0 * n.z * n.z - 1.0) + uSh[7].rgb * (n.x * n.z) +
             uSh[8].rgb * (n.x * n.x - n.y * n.y), vec3(0.0));
}
vec3 fresnel(vec3 f0, float c) {
  float k = 1.0 - c;
  float k2 = k * k;
  return f0 + (1.0 - f0) * (k2 * k2 * k);
}
vec2 envBrdf(float rough, float ndv) {
  const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = rough * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * ndv)) * r.x + r.y;
  return vec2(-1.04, 1.04) * a004 + r.zw;
}
// The sun (or a point light) of radiance `light` from l: diffuse and GGX specular.
vec3 shade(vec3 n, vec3 v, vec3 l, vec3 light, vec3 diffuse, vec3 f0, float a) {
  float ndl = dot(n, l);
  if (ndl <= 0.0) return vec3(0.0);
  vec3 h = normalize(l + v);
  float ndv = max(dot(n, v), 1e-3);
  float ndh = max(dot(n, h), 0.0);
  vec3 f = fresnel(f0, max(dot(v, h), 0.0));
  float a2 = a * a;
  float d = ndh * ndh * (a2 - 1.0) + 1.0;
  float k = a * 0.5;
  float vis = 0.25 / ((ndl * (1.0 - k) + k) * (ndv * (1.0 - k) + k));
  vec3 spec = f * (a2 / (d * d) * vis);
  return (diffuse * (1.0 - f) + spec) * light * ndl;
}
// Fog: the share of the fog colour at this distance (rgb: the fog's colour times it, a: what is
// left of the surface).
vec4 fogAt(vec3 toEyeUnit, float dist) {
  if (uFogColor.w < 0.5) return vec4(0.0, 0.0, 0.0, 1.0);
  float f = clamp((dist - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  f *= uFogRange.z;
  float s = max(dot(toEyeUnit, uLightDir.xyz), 0.0);
  s *= s;
  s *= s;
  return vec4((uFogColor.rgb + uLightColor.rgb * (s * s * 0.2)) * f, 1.0 - f);
}
)";

// Vertex work: the position, and what changes slowly across a face: the sky's ambient light
// (diffuse and glossy), the fog. With VERTEX_LIGHTING (the low preset) the sun's light too, split
// into what its shadow takes away and what it leaves, as Gouraud shading does; flat faces (boxes,
// the ground, level geometry) come out exact, curved meshes are finely divided. The low preset
// has one shadow cascade, so the vertex also finds where it falls in the shadow map and how much
// of the shadow it takes (its strength, faded out towards the cascade's end). A surface without
// pictures (PLAIN) is then finished at the vertex, fog and tone curve included: the pixel only
// reads the shadow map and takes the shadow's share away.
const char* const kVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec4 iColor;     // linear
layout(location = 8) in vec4 iParams;    // receive shadows, unlit, -, first bone (skinned)
layout(location = 9) in vec4 iEmission;  // linear
layout(location = 12) in vec4 iMaterial; // metallic, roughness, normal scale, occlusion strength
#ifdef VERTEX_LIGHTING
#if !defined(TEXTURED) && !defined(MAPS)
#define PLAIN
#endif
#ifdef SHADOWS
out vec3 vShadowPos;  // in the shadow map (uv, depth less the bias)
#endif
#ifdef PLAIN
out vec4 vLit;    // display colour in full sun; a: alpha
out vec3 vShade;  // what a full shadow takes away from it
#else
out vec2 vUv;
out vec3 vAmbient;  // the sky's light on the surface, times the instance's colour
out vec4 vFog;
out vec3 vDirect;   // the sun's light, what a shadow takes away
out vec3 vEmission; // emission and the sky's reflection
out float vShadowWeight;  // the shadow's share (strength, fade), 0: none
flat out vec3 vAlphaUnlit;  // alpha, unlit, occlusion strength
#endif
#else
out vec3 vWorld;
out vec2 vUv;
out vec3 vAmbient;
out vec4 vFog;
out vec3 vNormal;
out vec3 vGlossy;   // the sky's reflection, already weighted
flat out vec4 vColor;
flat out vec3 vEmission;
flat out vec4 vMaterial;
flat out vec2 vFlags;
#endif
#ifdef VERTEX_LIGHTING
vec3 finishColour(vec3 c, vec4 fog) {
  c = c * fog.a + fog.rgb;
  return uCameraPos.w > 0.5 ? displayColour(c) : c;
}
#endif
void main() {
#ifdef SKINNED
  mat4 model = skinMatrix(iParams.w);
  vec3 n = normalize(mat3(model) * aNormal);
#else
  mat4 model = iModel;
  // Scaled objects (a stretched box) keep their normals square to their faces: for a turn
  // times a scale, the model matrix times the normal over the squared scale is the inverse
  // transpose's answer without inverting.
  mat3 m3 = mat3(model);
  vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
  vec3 n = normalize(m3 * (aNormal / max(s2, vec3(1e-12))));
#endif
  vec4 w = model * vec4(aPos, 1.0);
  gl_Position = uViewProj * w;
  vec3 toEye = uCameraPos.xyz - w.xyz;
  float dist = length(toEye);
  vec3 v = toEye / max(dist, 1e-4);
  vec4 fog = fogAt(-v, dist);
  float metal = iMaterial.x, rough = clamp(iMaterial.y, 0.04, 1.0);
#if defined(VERTEX_LIGHTING) && defined(MAPS)
  // Lit by the vertex, a metal-rough picture cannot be read: such surfaces (the level's material
  // sets) are taken as the rough dielectrics most of them are.
  if (uMaps.y > 0.5) {
    metal = 0.0;
    rough = 0.75;
  }
#endif
  float ndv = max(abs(dot(n, v)), 1e-3);
  vec2 ab = envBrdf(rough, ndv);
  vec3 glossyLight = skyIrradiance(reflect(-v, n));
  vec3 base = iColor.rgb;
  vec3 f0 = mix(vec3(0.04), base, metal);
  vec3 ambient = skyIrradiance(n) * base;
#ifdef VERTEX_LIGHTING
  vec3 l = -uLightDir.xyz;
  float a = rough * rough;
  vec3 diffuse = base * (1.0 - metal);
  ambient *= 1.0 - metal;
  // Double-sided faces are lit from whichever side faces the sun.
#ifdef DOUBLE_SIDED
  if (dot(n, l) < 0.0) n = -n;
#endif
  vec3 direct = shade(n, v, l, uLightColor.rgb, diffuse, f0, a);
  for (int i = 0; i < int(uCounts.x); ++i) {
    vec3 d = uPointPos[i].xyz - w.xyz;
    float r2 = dot(d, d);
    float range = uPointPos[i].w;
    float fall = clamp(1.0 - r2 / (range * range), 0.0, 1.0);
    ambient += shade(n, v, d * inversesqrt(max(r2, 1e-6)), uPointColor[i].rgb * (fall * fall / (1.0 + r2)), diffuse, f0, a);
  }
  bool unlit = iParams.y > 0.5;
  // The sky's reflection is light of its own, not coloured by the base colour's picture.
  vec3 emission = unlit ? iEmission.rgb : iEmission.rgb + glossyLight * (f0 * ab.x + ab.y);
  float weight = 0.0;
#ifdef SHADOWS
  vec4 sp = uShadow[0] * w;
  sp.z -= 0.0008 + 0.0025 * (1.0 - clamp(dot(n, l), 0.0, 1.0));
  vShadowPos = sp.xyz;
  if (uCascadeEnds.w > 0.5 && iParams.x > 0.5 && !unlit) {
    // The cascade fades out towards its end instead of stopping at a line.
    float depth = dot(w.xyz - uCameraPos.xyz, uCameraForward.xyz);
    float end = uCascadeEnds.x;
    weight = uLightDir.w * (1.0 - clamp((depth - end * 0.85) / (end * 0.15), 0.0, 1.0));
  }
#endif
#ifdef PLAIN
  if (unlit) {
    // As authored: on a display pass only encoded back, not tone-mapped.
    vec3 c = (base + emission) * fog.a + fog.rgb;
    if (uCameraPos.w > 0.5) {
      c = clamp(c, 0.0, 1.0);
      vec3 hi = 1.055 * pow(max(c, vec3(1e-6)), vec3(1.0 / 2.4)) - 0.055;
      c = mix(c * 12.92, hi, greaterThan(c, vec3(0.0031308)));
    }
    vLit = vec4(c, iColor.a);
    vShade = vec3(0.0);
  } else {
    vec3 sunlit = finishColour(ambient + direct + emission, fog);
    vLit = vec4(sunlit, iColor.a);
    vShade = weight > 0.0 ? sunlit - finishColour(ambient + direct * (1.0 - weight) + emission, fog) : vec3(0.0);
  }
#else
  vUv = aUv;
  vAmbient = unlit ? base : ambient;
  vFog = fog;
  vDirect = unlit ? vec3(0.0) : direct;
  vEmission = emission;
  vShadowWeight = weight;
  vAlphaUnlit = vec3(iColor.a, iParams.y, iMaterial.w);
#endif
#else
  vWorld = w.xyz;
  vUv = aUv;
  vColor = iColor;
  vEmission = iEmission.rgb;
  vMaterial = iMaterial;
  vFlags = iParams.xy;
  vFog = fog;
  vAmbient = ambient;
  vNormal = n;
  vGlossy = glossyLight * (f0 * ab.x + ab.y);
#endif
}
)";

// Pixel work: the textures (base colour, material maps), the sun with its cascaded shadow and,
// per pixel in medium and high, the normal map, GGX and the point lights. On the low preset the
// vertex did the lighting and found the shadow map's point: a pixel reads the shadow and its
// pictures.
const char* const kFragmentShader = R"(
#ifdef VERTEX_LIGHTING
#if !defined(TEXTURED) && !defined(MAPS)
#define PLAIN
#endif
#ifdef SHADOWS
in vec3 vShadowPos;
uniform sampler2DShadow uShadowMap;
#endif
#ifdef PLAIN
in vec4 vLit;
in vec3 vShade;
#else
in vec2 vUv;
in vec3 vAmbient;
in vec4 vFog;
in vec3 vDirect;
in vec3 vEmission;
in float vShadowWeight;
flat in vec3 vAlphaUnlit;  // alpha, unlit, occlusion strength
uniform sampler2D uTex;
#ifdef MAPS
uniform sampler2D uOcclusion;
uniform sampler2D uEmissive;
#endif
#endif
out vec4 fragColor;

void main() {
#ifdef PLAIN
#ifdef SHADOWS
  fragColor = vec4(vLit.rgb - vShade * (1.0 - texture(uShadowMap, vShadowPos)), vLit.a);
#else
  fragColor = vLit;
#endif
#else
  vec3 tex = vec3(1.0);
  float alpha = vAlphaUnlit.x;
#ifdef TEXTURED
  vec4 t = texture(uTex, vUv);
  tex = toLinear(t.rgb);
  alpha *= t.a;
#endif
  vec3 emission = vEmission;
#ifdef MAPS
  if (uMaps.w > 0.5) emission *= toLinear(texture(uEmissive, vUv).rgb);
#endif
  vec4 fog = vFog;
  if (vAlphaUnlit.y > 0.5) {
    // Unlit: vAmbient holds the colour as authored (linear); on a display pass only encoded back.
    vec3 u = (vAmbient * tex + emission) * fog.a + fog.rgb;
    if (uCameraPos.w > 0.5) {
      u = clamp(u, 0.0, 1.0);
      vec3 hi = 1.055 * pow(max(u, vec3(1e-6)), vec3(1.0 / 2.4)) - 0.055;
      u = mix(u * 12.92, hi, greaterThan(u, vec3(0.0031308)));
    }
    fragColor = vec4(u, alpha);
    return;
  }
  float occlusion = 1.0;
#ifdef MAPS
  if (uMaps.z > 0.5) occlusion = mix(1.0, texture(uOcclusion, vUv).r, vAlphaUnlit.z);
#endif
  float shadow = 1.0;
#ifdef SHADOWS
  shadow = 1.0 - vShadowWeight * (1.0 - texture(uShadowMap, vShadowPos));
#endif
  vec3 c = tex * (vAmbient * occlusion + vDirect * shadow) + emission * occlusion;
  c = c * fog.a + fog.rgb;
  fragColor = vec4(uCameraPos.w > 0.5 ? displayColour(c) : c, alpha);
#endif
}
#else
in vec3 vWorld;
in vec2 vUv;
in vec3 vAmbient;
in vec4 vFog;
in vec3 vNormal;
in vec3 vGlossy;
flat in vec4 vColor;
flat in vec3 vEmission;
flat in vec4 vMaterial;
flat in vec2 vFlags;
uniform sampler2D uTex;
#ifdef SHADOWS
uniform sampler2DShadow uShadowMap;
#endif
#ifdef MAPS
uniform sampler2D uNormalTex;
uniform sampler2D uMetalRough;
uniform sampler2D uOcclusion;
uniform sampler2D uEmissive;
#endif
out vec4 fragColor;

#ifdef SHADOWS
float sunShadow(float ndl) {
  float depth = dot(vWorld - uCameraPos.xyz, uCameraForward.xyz);
  int c = depth < uCascadeEnds.x ? 0 : (depth < uCascadeEnds.y ? 1 : 2);
  if (c >= int(uCascadeEnds.w)) return 1.0;
  vec4 p = uShadow[c] * vec4(vWorld, 1.0);
  p.z -= (0.0008 + 0.0025 * (1.0 - ndl)) * float(c + 1);
  float s;
#if SHADOW_TAPS >= 4
  // Four bilinear compares on a turned square (the atlas is a tile per cascade wide).
  vec2 r = vec2(uLightColor.w * uFogRange.w, uLightColor.w);
  s = 0.25 * (texture(uShadowMap, p.xyz + vec3(-r.x, -r.y * 0.4, 0.0)) + texture(uShadowMap, p.xyz + vec3(r.x, r.y * 0.4, 0.0)) +
              texture(uShadowMap, p.xyz + vec3(-r.x * 0.4, r.y, 0.0)) + texture(uShadowMap, p.xyz + vec3(r.x * 0.4, -r.y, 0.0)));
#else
  s = texture(uShadowMap, p.xyz);
#endif
  // The last cascade fades out towards its end instead of stopping at a line.
  if (c == int(uCascadeEnds.w) - 1) {
    float end = c == 0 ? uCascadeEnds.x : (c == 1 ? uCascadeEnds.y : uCascadeEnds.z);
    s = mix(s, 1.0, clamp((depth - end * 0.85) / (end * 0.15), 0.0, 1.0));
  }
  return s;
}
#endif

vec4 finish(vec3 c, float a) {
  c = c * vFog.a + vFog.rgb;
  return vec4(uCameraPos.w > 0.5 ? displayColour(c) : c, a);
}
// Unlit surfaces (markers, flashes, screens) show their colour as authored: on a display pass
// it is only encoded back, not tone-mapped.
vec4 finishUnlit(vec3 c, float a) {
  c = c * vFog.a + vFog.rgb;
  if (uCameraPos.w < 0.5) return vec4(c, a);
  c = clamp(c, 0.0, 1.0);
  vec3 hi = 1.055 * pow(max(c, vec3(1e-6)), vec3(1.0 / 2.4)) - 0.055;
  return vec4(mix(c * 12.92, hi, greaterThan(c, vec3(0.0031308))), a);
}

void main() {
  vec3 tex = vec3(1.0);
  float alpha = vColor.a;
#ifdef TEXTURED
  vec4 t = texture(uTex, vUv);
  tex = toLinear(t.rgb);
  alpha *= t.a;
#endif
  vec3 emission = vEmission;
#ifdef MAPS
  if (uMaps.w > 0.5) emission *= toLinear(texture(uEmissive, vUv).rgb);
#endif
  if (vFlags.y > 0.5) {
    fragColor = finishUnlit(vColor.rgb * tex + emission, alpha);
    return;
  }
  float occlusion = 1.0;
#ifdef MAPS
  if (uMaps.z > 0.5) occlusion = mix(1.0, texture(uOcclusion, vUv).r, vMaterial.w);
#endif
  vec3 n = normalize(vNormal);
#ifdef DOUBLE_SIDED
  if (!gl_FrontFacing) n = -n;
#endif
  vec3 base = vColor.rgb * tex;
  float metal = vMaterial.x, rough = vMaterial.y;
#ifdef MAPS
  if (uMaps.x > 0.5) {
    vec3 m = texture(uNormalTex, vUv).xyz * 2.0 - 1.0;
    m.xy *= vMaterial.z;
    // The frame of the texture's axes from the screen-space derivatives (no tangents needed).
    vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
    vec2 du1 = dFdx(vUv), du2 = dFdy(vUv);
    vec3 p2 = cross(dp2, n), p1 = cross(n, dp1);
    vec3 tu = p2 * du1.x + p1 * du2.x;
    vec3 tv = p2 * du1.y + p1 * du2.y;
    float k = inversesqrt(max(max(dot(tu, tu), dot(tv, tv)), 1e-20)) * (dot(dp1, p2) < 0.0 ? -1.0 : 1.0);
    // The picture's green points up it, against v.
    vec3 pn = tu * (k * m.x) - tv * (k * m.y) + n * m.z;
    if (dot(pn, pn) > 1e-8) n = normalize(pn);
  }
  if (uMaps.y > 0.5) {
    vec4 mr = texture(uMetalRough, vUv);
    rough *= mr.g;
    metal *= mr.b;
  }
#endif
  rough = clamp(rough, 0.04, 1.0);
  float a = rough * rough;
  vec3 diffuse = base * (1.0 - metal);
  vec3 f0 = mix(vec3(0.04), base, metal);
  vec3 toEye = uCameraPos.xyz - vWorld;
  vec3 v = normalize(toEye);
  vec3 l = -uLightDir.xyz;
  float ndl = dot(n, l);
  float shadow = 1.0;
#ifdef SHADOWS
  if (vFlags.x > 0.5 && ndl > 0.0) shadow = mix(1.0, sunShadow(ndl), uLightDir.w);
#endif
  vec3 c = shade(n, v, l, uLightColor.rgb * shadow, diffuse, f0, a);
  for (int i = 0; i < int(uCounts.x); ++i) {
    vec3 d = uPointPos[i].xyz - vWorld;
    float r2 = dot(d, d);
    float range = uPointPos[i].w;
    float fall = clamp(1.0 - r2 / (range * range), 0.0, 1.0);
    c += shade(n, v, d * inversesqrt(max(r2, 1e-6)), uPointColor[i].rgb * (fall * fall / (1.0 + r2)), diffuse, f0, a);
  }
  // The sky's light: diffuse by the vertex (the base colour's texture and metal applied here),
  // glossy as the vertex found it.
  vec3 ambient = vAmbient * tex * (1.0 - metal);
  c += (ambient + vGlossy * mix(1.0, shadow, 0.5)) * occlusion + emission;
  fragColor = finish(c, alpha);
}
#endif
)";

const char* const kDepthVertexShader = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
layout(location = 8) in vec4 iParams;
uniform mat4 uViewProj;
void main() {
#ifdef SKINNED
  gl_Position = uViewProj * (skinMatrix(iParams.w) * vec4(aPos, 1.0));
#else
  gl_Position = uViewProj * (iModel * vec4(aPos, 1.0));
#endif
}
)";

const char* const kDepthFragmentShader = R"(
void main() {}
)";

// Compiles a shader from its source behind the GLSL version line and `defines`.
// The lit pass hands its work over in parts of about this many triangles: a software rasterizer
// (Mesa's llvmpipe) starts drawing the pixels of one part while the next is being set up.
constexpr std::size_t kFlushTriangles = 16384;
// Largest error of a level of detail: in pixels for the camera passes, texels for the shadow map.
// The low preset allows twice the error: its Gouraud shading shows no more of the finer levels.
constexpr float kLodPixels = 1.0f;
constexpr float kLowLodPixels = 2.0f;
constexpr float kShadowLodTexels = 2.0f;

// Returns 0 on failure, with the shader deleted and the log in error if one was given. The version
// line and defines go in as a separate first string, since #version must come before any other
// statement.
GLuint compile(GLenum type, const char* src, const std::string& defines, std::string* error) {
  GLuint s = glCreateShader(type);
  const std::string head = "#version 330 core\n" + defines;
  const char* parts[2] = {head.c_str(), src};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Both stages get the same defines, because the outputs and inputs they exchange depend on them.
// The caller owns the program; 0 means failure, with nothing left behind.
GLuint link(const char* vs, const char* fs, const std::string& defines, std::string* error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, defines, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, defines, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("program: ") + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Frustum planes (a, b, c, d with inward normals) of a view-projection matrix.
struct Frustum {
  glm::vec4 planes[6];
  explicit Frustum(const glm::mat4& m) {
    // GLM stores columns, so transposing makes t[0] to t[3] the rows. A point is inside when -w <=
    // x <= w, and likewise for y and z, which gives one row sum and one difference for each axis.
    const glm::mat4 t = glm::transpose(m);
    planes[0] = t[3] + t[0];
    planes[1] = t[3] - t[0];
    planes[2] = t[3] + t[1];
    planes[3] = t[3] - t[1];
    planes[4] = t[3] + t[2];
    planes[5] = t[3] - t[2];
    // Unit normals turn the dot product into a distance in world units, which sphereVisible
    // compares with a radius.
    for (glm::vec4& p : planes) p /= glm::length(glm::vec3(p));
  }
  // Rejects a sphere only when it lies wholly behind one plane: at -2 from a plane, radius 3
  // passes and radius 1 fails. A sphere just outside a corner can still pass, which costs a draw
  // but loses nothing.
  bool sphereVisible(const glm::vec3& c, float r) const {
    for (const glm::vec4& p : planes)
      if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

}  // namespace

const char* litCommonSource() { return kLitCommon; }
const char* litVertexShader() {
  static const std::string s = std::string(kLitCommon) + kVertexShader;
  return s.c_str();
}
const char* litFragmentShader() {
  static const std::string s = std::string(kLitCommon) + kFragmentShader;
  return s.c_str();
}
const char* depthVertexShader() { return kDepthVertexShader; }
const char* depthFragmentShader() { return kDepthFragmentShader; }
GLuint linkProgram(const char* vs, const char* fs, const std::string& defines, std::string* error) {
  return link(vs, fs, defines, error);
}

bool linkLitProgram(LitProgram& p, const char* vs, const char* fs, const std::string& defines, std::string* error) {
  p.id = link(vs, fs, defines, error);
  if (!p.id) return false;
  const GLuint block = glGetUniformBlockIndex(p.id, "Frame");
  if (block != GL_INVALID_INDEX) glUniformBlockBinding(p.id, block, 0);
  p.maps = glGetUniformLocation(p.id, "uMaps");
  glUseProgram(p.id);
  glUniform1i(glGetUniformLocation(p.id, "uTex"), kUnitBase);
  glUniform1i(glGetUniformLocation(p.id, "uShadowMap"), kUnitShadow);
  glUniform1i(glGetUniformLocation(p.id, "uNormalTex"), kUnitNormal);
  glUniform1i(glGetUniformLocation(p.id, "uMetalRough"), kUnitMetalRough);
  glUniform1i(glGetUniformLocation(p.id, "uOcclusion"), kUnitOcclusion);
  glUniform1i(glGetUniformLocation(p.id, "uEmissive"), kUnitEmissive);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Textures and garbage

GLuint ensureTexture(Texture& t) {
  if (t.gpuContext != contextGeneration()) {
    t.gpuId = 0;  // made in a context that is gone
    t.gpuContext = contextGeneration();
  }
  if (t.gpuId && t.gpuNearest != t.nearestFilter) {
    // Only the filter changed: the pixels on the GPU stay.
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
    const GLint filter = t.nearestFilter ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    t.gpuNearest = t.nearestFilter;
  }
  if (t.gpuId && t.gpuVersion == t.version()) return t.gpuId;
  if (!t.gpuId) {
    glGenTextures(1, &t.gpuId);
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
    const GLint filter = t.nearestFilter ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    t.gpuNearest = t.nearestFilter;
  } else {
    glBindTexture(GL_TEXTURE_2D, t.gpuId);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (t.renderTarget) {
    // Storage for a camera to draw into; the pixels in memory are not the picture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(1, t.width()), std::max(1, t.height()), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
  } else if (t.width() > 0 && t.height() > 0) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
  } else {
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  }
  t.gpuVersion = t.version();
  return t.gpuId;
}

void freeGpuGarbage() {
  GpuGarbage g = takeGpuGarbage();
  if (!g.vaos.empty()) glDeleteVertexArrays(static_cast<GLsizei>(g.vaos.size()), g.vaos.data());
  if (!g.buffers.empty()) glDeleteBuffers(static_cast<GLsizei>(g.buffers.size()), g.buffers.data());
  if (!g.textures.empty()) glDeleteTextures(static_cast<GLsizei>(g.textures.size()), g.textures.data());
}

// ---------------------------------------------------------------------------------------------
// Set-up

bool SceneRenderer::init(std::string* error) {
  // The plain variant is linked now so a broken shader stops the window opening; the others
  // when first drawn with.
  if (!litVariant(0, error)) return false;
  glUseProgram(0);
  glGenBuffers(1, &frameUbo_);
  glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_STREAM_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  if (!post_.init(error)) return false;
  depthProgram_ = link(kDepthVertexShader, kDepthFragmentShader, "", error);
  if (!depthProgram_) return false;
  uDepthViewProj_ = glGetUniformLocation(depthProgram_, "uViewProj");
  if (!skinned_.init(error)) return false;
  if (!effects_.init(error)) return false;
  if (!debugLines_.init(error)) return false;

  glGenBuffers(2, instanceVbo_);

  glGenTextures(1, &shadowTex_);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  // The cascades side by side, as many as the preset draws (clearing unused tiles costs).
  atlasTiles_ = cascades();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize * atlasTiles_, shadowMapSize, 0,
               GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Beyond the map's edge the border's depth 1 leaves everything lit.
  const float border[4] = {1, 1, 1, 1};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    if (error) *error = "shadow framebuffer incomplete";
    return false;
  }
  return true;
}

void SceneRenderer::releaseTarget(Target& t) {
  if (t.context == contextGeneration()) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
  }
  t = Target{};
}

void SceneRenderer::bindTarget(const TexturePtr& texture) {
  // Targets whose texture is gone (or whose storage was made again) are let go first.
  for (std::size_t i = 0; i < targets_.size();) {
    Target& t = targets_[i];
    const TexturePtr live = t.texture.lock();
    if (!live || live->gpuId != t.colour || t.context != contextGeneration()) {
      releaseTarget(t);
      targets_.erase(targets_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  texture->renderTarget = true;
  const GLuint colour = ensureTexture(*texture);
  const int w = std::max(1, texture->width()), h = std::max(1, texture->height());
  for (Target& t : targets_) {
    if (t.texture.lock() == texture && t.width == w && t.height == h) {
      glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
      return;
    }
  }
  Target t;
  t.texture = texture;
  t.colour = colour;
  t.width = w;
  t.height = h;
  t.context = contextGeneration();
  glGenFramebuffers(1, &t.fbo);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  targets_.push_back(t);
}

void SceneRenderer::shutdown() {
  for (Target& t : targets_) releaseTarget(t);
  targets_.clear();
  effects_.shutdown();
  debugLines_.shutdown();
  for (LitProgram& p : lit_) {
    if (p.id) glDeleteProgram(p.id);
    p = LitProgram{};
  }
  post_.shutdown();
  if (frameUbo_) glDeleteBuffers(1, &frameUbo_);
  frameUbo_ = 0;
  if (depthProgram_) glDeleteProgram(depthProgram_);
  glDeleteBuffers(2, instanceVbo_);  // zero names are ignored
  if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) glDeleteTextures(1, &shadowTex_);
  depthProgram_ = shadowFbo_ = shadowTex_ = 0;
  instanceVbo_[0] = instanceVbo_[1] = 0;
  instanceCapacity_[0] = instanceCapacity_[1] = 0;
  skinned_.shutdown();
}

void SceneRenderer::ensureMesh(Mesh& m) {
  if (m.gpuContext != contextGeneration()) {
    m.gpuVao = m.gpuVbo = m.gpuEbo = 0;
    m.gpuContext = contextGeneration();
  }
  if (m.gpuVao && m.gpuVersion == m.version) return;
  if (!m.gpuVao) {
    glGenVertexArrays(1, &m.gpuVao);
    glGenBuffers(1, &m.gpuVbo);
    glGenBuffers(1, &m.gpuEbo);
  }
  glBindVertexArray(m.gpuVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.gpuVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpuEbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  for (GLuint loc : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u}) {
    glEnableVertexAttribArray(loc);
    glVertexAttribDivisor(loc, 1);
  }
  glBindVertexArray(0);
  m.gpuVersion = m.version;
}

// ---------------------------------------------------------------------------------------------
// Batches

void SceneRenderer::collect(const glm::mat4& viewProj, std::uint32_t layerMask, bool castersOnly, const glm::vec3* eye,
                            const LodScale& lod) {
  constexpr float kFar = 3.4e38f;
  for (Batch& b : batches_) {
    b.instances.clear();
    b.farthestReach = kFar;
  }
  const Frustum frustum(viewProj);
  for (MeshRenderer* r : MeshRenderer::all()) {
    if (!r->mesh || r->mesh->indices.empty() || r->destroyed() || !r->isActiveAndEnabled()) continue;
    if (castersOnly && !r->castShadows) continue;
    const int layer = r->gameObject().layer;
    if (layer >= 0 && layer < 32 && !(layerMask & (1u << layer))) continue;
    const glm::mat4 model = r->transform().localToWorldMatrix();
    const Bounds lb = r->mesh->bounds();
    const glm::vec3 center = glm::vec3(model * glm::vec4(lb.center(), 1.0f));
    const float scale = std::max(
        {glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])), glm::length(glm::vec3(model[2]))});
    const float radius = glm::length(lb.size()) * 0.5f * scale;
    if (!frustum.sphereVisible(center, radius)) continue;
    if (cameraFrame_) r->lastDrawnFrame = cameraFrame_;
    // The level of detail: batches are keyed by the level drawn, so each level is one draw.
    Mesh* mesh = r->mesh.get();
    if (!mesh->lods.empty() && mesh->lodVersion == mesh->version && lod.pixelsPerUnit > 0 && levelsOfDetail) {
      float pixelsPerUnit = lod.pixelsPerUnit * scale;
      if (lod.perspective && eye) pixelsPerUnit /= std::max(glm::dot(center - *eye, lod.forward) - radius, 1e-3f);
      for (const MeshPtr& level : mesh->lods) {
        if (level->lodError * pixelsPerUnit > lod.maxError) break;
        mesh = level.get();
      }
    }
    const Key key = keyOf(mesh, r->material);
    auto it = batchIndex_.find(key);
    if (it == batchIndex_.end()) {
      it = batchIndex_.emplace(key, batches_.size()).first;
      batches_.push_back(Batch{key, r->mesh->doubleSided, {}, 0, kFar});
    }
    Batch& batch = batches_[it->second];
    Instance inst;
    std::memcpy(inst.model, glm::value_ptr(model), sizeof inst.model);
    const Material& mat = r->material;
    const glm::vec3 c = linearColour(mat.color);
    inst.color[0] = c.r;
    inst.color[1] = c.g;
    inst.color[2] = c.b;
    inst.color[3] = mat.color.a;
    inst.material[0] = mat.metallic;
    inst.material[1] = mat.roughness;
    inst.material[2] = mat.normalScale;
    inst.material[3] = mat.occlusionStrength;
    inst.params[0] = r->receiveShadows ? 1.0f : 0.0f;
    inst.params[1] = r->material.unlit ? 1.0f : 0.0f;
    inst.params[2] = eye ? glm::distance(*eye, center) : 0.0f;
    inst.params[3] = 0;
    batch.farthestReach = std::min(batch.farthestReach, inst.params[2] + radius);
    const glm::vec3 e = linearColour(mat.emission);
    inst.emission[0] = e.r;
    inst.emission[1] = e.g;
    inst.emission[2] = e.b;
    inst.emission[3] = 0;
    batch.instances.push_back(inst);
  }
  drawOrder_.clear();
  for (std::size_t i = 0; i < batches_.size(); ++i)
    if (!batches_[i].instances.empty()) drawOrder_.push_back(i);
  if (!eye) return;
  for (std::size_t i : drawOrder_)
    std::sort(batches_[i].instances.begin(), batches_[i].instances.end(),
              [](const Instance& a, const Instance& b) { return a.params[2] < b.params[2]; });
  std::stable_sort(drawOrder_.begin(), drawOrder_.end(), [this](std::size_t a, std::size_t b) {
    return batches_[a].farthestReach < batches_[b].farthestReach;
  });
}

void SceneRenderer::upload() {
  uploadBuffer_.clear();
  for (std::size_t i : drawOrder_) {
    Batch& b = batches_[i];
    // Counted in instances, not bytes: batches of 3 and 5 instances start at 0 and 3. drawBatches
    // needs these offsets, so upload must run between collect and it.
    b.offset = uploadBuffer_.size();
    uploadBuffer_.insert(uploadBuffer_.end(), b.instances.begin(), b.instances.end());
  }
  currentVbo_ ^= 1;
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_[currentVbo_]);
  std::size_t& capacity = instanceCapacity_[currentVbo_];
  // Growth is to twice the need, at least 256 instances, so a slowly growing scene does not
  // reallocate each frame; 300 instances reserve 600.
  if (uploadBuffer_.size() > capacity) {
    capacity = std::max<std::size_t>(uploadBuffer_.size() * 2, 256);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * sizeof(Instance)), nullptr, GL_STREAM_DRAW);
  }
  if (!uploadBuffer_.empty())
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(uploadBuffer_.size() * sizeof(Instance)),
                    uploadBuffer_.data());
}

void SceneRenderer::drawBatches(bool depthOnly, bool shadowed, FrameStats& stats) {
  // Points the per-instance attributes at instance `first` of the uploaded buffer.
  auto bindInstances = [this](std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_[currentVbo_]);
    const std::size_t stride = sizeof(Instance);
    const std::size_t base = first * stride;
    for (GLuint col = 0; col < 4; ++col)
      glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                            reinterpret_cast<void*>(base + col * 16));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, params)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, emission)));
    glVertexAttribPointer(12, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<void*>(base + offsetof(Instance, material)));
  };
  GLuint program = 0;
  std::size_t pending = 0;  // triangles drawn since the last flush
  for (std::size_t index : drawOrder_) {
    Batch& b = batches_[index];
    ensureMesh(*b.key.mesh);
    glBindVertexArray(b.key.mesh->gpuVao);
    if (b.doubleSided) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
    }
    if (!depthOnly) {
      const Key& k = b.key;
      const bool textured = k.base != Texture::white().get();
      const bool maps = k.normal || k.metalRough || k.occlusion || k.emissive;
      const int variant = (textured ? kTextured : 0) | (b.doubleSided ? kDoubleSided : 0) | (shadowed ? kShadowed : 0) |
                          (maps ? kMaps : 0);
      const LitProgram* lp = litVariant(variant, nullptr);
      if (!lp) continue;
      if (lp->id != program) {
        program = lp->id;
        glUseProgram(program);
      }
      if (textured) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, ensureTexture(*k.base));
      }
      if (maps) bindMaps(*lp, k.normal, k.metalRough, k.occlusion, k.emissive);
    }
    const auto count = static_cast<GLsizei>(b.key.mesh->indices.size());
    if (instancing) {
      bindInstances(b.offset);
      glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.instances.size()));
      ++stats.drawCalls;
    } else {
      for (std::size_t i = 0; i < b.instances.size(); ++i) {
        bindInstances(b.offset + i);
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr, 1);
        ++stats.drawCalls;
      }
    }
    stats.instances += static_cast<int>(b.instances.size());
    const std::size_t triangles = b.key.mesh->indices.size() / 3 * b.instances.size();
    stats.triangles += static_cast<int>(triangles);
    if (depthOnly) stats.shadowTriangles += static_cast<int>(triangles);
    pending += triangles;
    if (!depthOnly && pending >= kFlushTriangles) {
      glFlush();
      pending = 0;
    }
  }
  glBindVertexArray(0);
}

// ---------------------------------------------------------------------------------------------
// Frame

void SceneRenderer::markPass(double* pass) {
  if (!passTimings) return;
  glFinish();
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (pass) *pass += now - passMark_;
  passMark_ = now;
}

void SceneRenderer::render(int fbWidth, int fbHeight, FrameStats& stats) {
  // This frame's number, kept by every renderer a camera draws (none drawn: every animator
  // that may skip posing unseen characters skips them next frame).
  const std::uint64_t frame = beginDrawnFrame();
  cameraFrame_ = 0;
  // Batches of meshes no renderer uses any more go; the rest keep their storage.
  if (batches_.size() > 512) {
    batches_.clear();
    batchIndex_.clear();
  }
  // A mesh or texture freed since the last frame may have left a dangling key: such batches go,
  // the others move up in place and their index entries follow (no container is made anew).
  {
    liveMeshes_.clear();
    liveTextures_.clear();
    for (MeshRenderer* r : MeshRenderer::all()) {
      if (r->mesh) {
        liveMeshes_.push_back(r->mesh.get());
        for (const MeshPtr& level : r->mesh->lods) liveMeshes_.push_back(level.get());
      }
      const Material& m = r->material;
      liveTextures_.push_back(m.texture ? m.texture.get() : Texture::white().get());
      for (const TexturePtr* t :
           {&m.normalTexture, &m.metallicRoughnessTexture, &m.occlusionTexture, &m.emissiveTexture})
        if (*t) liveTextures_.push_back(t->get());
    }
    std::sort(liveMeshes_.begin(), liveMeshes_.end());
    std::sort(liveTextures_.begin(), liveTextures_.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < batches_.size(); ++i) {
      Batch& b = batches_[i];
      const Key key = b.key;
      const auto live = [this](const Texture* t) {
        return !t || std::binary_search(liveTextures_.begin(), liveTextures_.end(), t);
      };
      if (!std::binary_search(liveMeshes_.begin(), liveMeshes_.end(), b.key.mesh) || !live(key.base) ||
          !live(key.normal) || !live(key.metalRough) || !live(key.occlusion) || !live(key.emissive)) {
        batchIndex_.erase(key);
        continue;
      }
      if (kept != i) {
        batches_[kept] = std::move(b);
        batchIndex_[key] = kept;
      }
      ++kept;
    }
    batches_.erase(batches_.begin() + static_cast<std::ptrdiff_t>(kept), batches_.end());
  }

  const RenderSettings& rs = renderSettings();
  const std::vector<Camera*> cameras = Camera::allCameras();
  // ImGui and earlier passes leave their state behind; set everything this pass relies on.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glCullFace(GL_BACK);
  // Views are mirrored (the game's axes are left-handed), so front faces wind clockwise.
  glFrontFace(GL_CW);
  if (cameras.empty()) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, fbWidth, fbHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }

  Light* light = Light::main();
  glm::vec3 lightDir(0.3f, -1.0f, 0.4f);
  glm::vec3 lightColor = linearColour(Light().color);
  if (light) {
    lightDir = light->transform().forward();
    lightColor = linearColour(light->color) * light->intensity;
  }
  lightDir = glm::normalize(lightDir);
  lightColor *= rs.sunIntensity;

  // ---- the shadow cascades around the main camera: made at the end of the previous frame, so
  // the rasterizer draws them while this frame is updated and set up; made now when there are none.
  const bool shadows = light && light->shadows && light->shadowStrength > 0;
  skinned_.prepare();
  if (shadows && !shadowReady_) {
    FrameStats scratch;  // the frame counts the one pass it makes for the next frame
    markPass(nullptr);
    renderShadowMap(*light, lightDir, cameras, scratch);
    markPass(&stats.passes.shadow);
  }

  // ---- what every pass shares: the sun, its shadows, the sky's ambient light, fog, point lights
  SkyLook sky;
  sky.toSun = -lightDir;
  sky.sunColor = lightColor;
  sky.zenith = linearColour(rs.skyZenith);
  sky.horizon = linearColour(rs.skyHorizon);
  sky.ground = linearColour(rs.skyGround);
  sky.clouds = std::clamp(rs.cloudCover, 0.0f, 1.0f);
  FrameBlock& f = frame_;
  for (int i = 0; i < kMaxCascades; ++i) f.shadow[i] = cascadeMatrix_[i];
  f.cascadeEnds = shadows ? cascadeEnds_ : glm::vec4(0.0f);
  f.lightDir = glm::vec4(lightDir, shadows ? light->shadowStrength : 0.0f);
  f.lightColor = glm::vec4(lightColor, shadowSpread_);
  // With the sky, the fog is its haze: the horizon's colour a little towards the zenith's.
  f.fogColor = glm::vec4(rs.sky ? glm::mix(sky.horizon, sky.zenith, 0.25f) * 0.9f : linearColour(rs.fogColor),
                         rs.fog ? 1.0f : 0.0f);
  // The sky's haze never hides a thing completely; a plain fog colour does at its end.
  f.fogRange = glm::vec4(rs.fogStartDistance, rs.fogEndDistance, rs.sky ? 0.85f : 1.0f,
                         1.0f / static_cast<float>(std::max(1, atlasTiles_)));
  if (rs.sky) {
    if (std::memcmp(&sky, &harmonicsFor_, sizeof sky) != 0 || !harmonicsReady_) {
      skyHarmonics(sky, harmonics_);
      harmonicsFor_ = sky;
      harmonicsReady_ = true;
    }
    for (int i = 0; i < 9; ++i) f.sh[i] = harmonics_[i] * rs.ambientIntensity;
  } else {
    for (glm::vec4& c : f.sh) c = glm::vec4(0.0f);
    f.sh[0] = glm::vec4(linearColour(rs.ambientLight) * rs.ambientIntensity, 0.0f);
  }
  {
    // The nearest point lights to the main camera that reach into its surroundings.
    Camera* main = Camera::main();
    const glm::vec3 eye = (main ? main : cameras.front())->transform().position();
    pointOrder_.clear();
    for (PointLight* p : PointLight::all()) {
      if (p->destroyed() || !p->isActiveAndEnabled() || p->intensity <= 0 || p->range <= 0) continue;
      const float d = glm::distance(p->transform().position(), eye) - p->range;
      pointOrder_.emplace_back(d, p);
    }
    std::sort(pointOrder_.begin(), pointOrder_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int n = 0;
    for (const auto& [d, p] : pointOrder_) {
      if (n == kMaxPointLights) break;
      f.pointPos[n] = glm::vec4(p->transform().position(), p->range);
      f.pointColor[n] = glm::vec4(linearColour(p->color) * p->intensity, 0.0f);
      ++n;
    }
    f.counts = glm::vec4(static_cast<float>(n), 0, 0, 0);
  }
  glActiveTexture(GL_TEXTURE0 + kUnitShadow);
  glBindTexture(GL_TEXTURE_2D, shadowTex_);
  glActiveTexture(GL_TEXTURE0);

  // ---- the screen's cameras draw linear light into the HDR target (medium and high), which
  // the post chain turns into the displayed picture; low and cameras drawing into textures
  // write display colour straight away.
  const bool chain = quality_ == RenderQuality::High && post_.beginScene(fbWidth, fbHeight);
  effects_.wideHalfBuffer = chain;
  const float time = Engine::exists() ? static_cast<float>(gameTime().realtimeSinceStartup) : 0.0f;
  if (physicsDebug) debugLines_.collect();
  cameraFrame_ = frame;
  for (Camera* cam : cameras) {
    const Rect pr = cam->pixelRect();
    GLint vx = 0, vy = 0, vw = 0, vh = 0;
    GLuint fbo = 0;
    const bool display = cam->targetTexture || !chain;
    if (cam->targetTexture) {
      // Into its texture, whole.
      bindTarget(cam->targetTexture);
      GLint bound = 0;
      glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
      fbo = static_cast<GLuint>(bound);
      vw = static_cast<GLint>(pr.width);
      vh = static_cast<GLint>(pr.height);
    } else {
      fbo = chain ? post_.sceneFbo() : 0;
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      const float sx = static_cast<float>(fbWidth) / static_cast<float>(std::max(1, Screen::width()));
      const float sy = static_cast<float>(fbHeight) / static_cast<float>(std::max(1, Screen::height()));
      vx = static_cast<GLint>(pr.x * sx);
      vw = static_cast<GLint>(pr.width * sx);
      vh = static_cast<GLint>(pr.height * sy);
      vy = fbHeight - static_cast<GLint>(pr.y * sy) - vh;
    }
    glViewport(vx, vy, vw, vh);
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    const bool skyHere = rs.sky && cam->clearColor && !cam->orthographic && !cam->targetTexture;
    if (cam->clearColor) {
      const Color& bg = cam->backgroundColor;
      glm::vec3 c = display ? glm::vec3(bg.r, bg.g, bg.b) : linearColour(bg);
      // Under the sky the clear colour is its colour just below the horizon, so the sky need
      // only be drawn above the horizon's line.
      if (skyHere) {
        c = glm::mix(sky.horizon, sky.ground, 0.15f);
        if (display) c = skyDisplay(c, rs.exposure);
      }
      glClearColor(c.r, c.g, c.b, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    // A texture is stored top row first, as pictures are: a camera drawing into one turns its
    // view upside down (and with it the winding of front faces).
    const glm::mat4 flip = cam->targetTexture ? glm::scale(glm::mat4(1.0f), glm::vec3(1, -1, 1)) : glm::mat4(1.0f);
    glFrontFace(cam->targetTexture ? GL_CCW : GL_CW);
    // The main camera's picture shakes with an explosion near by (the view only).
    const glm::mat4 shake = cam == Camera::main() && !cam->targetTexture ? cameraShakeNow() : glm::mat4(1.0f);
    const glm::mat4 viewProj = flip * cam->projectionMatrix() * shake * cam->viewMatrix();
    const glm::vec3 camPos = cam->transform().position();
    LodScale lod;
    lod.maxError = quality_ == RenderQuality::Low ? kLowLodPixels : kLodPixels;
    lod.perspective = !cam->orthographic;
    lod.forward = cam->transform().forward();
    lod.pixelsPerUnit = cam->orthographic
                            ? static_cast<float>(vh) * 0.5f / std::max(cam->orthographicSize, 1e-6f)
                            : static_cast<float>(vh) * 0.5f / std::tan(glm::radians(cam->fieldOfView) * 0.5f);
    collect(viewProj, cam->cullingMask, false, &camPos, lod);
    upload();
    f.viewProj = viewProj;
    f.cameraPos = glm::vec4(camPos, display ? 1.0f : 0.0f);
    f.cameraForward = glm::vec4(lod.forward, rs.exposure);
    uploadFrame(f);
    markPass(nullptr);
    drawBatches(false, shadows, stats);
    markPass(&stats.passes.meshes);
    skinned_.draw(LitFrame{viewProj, camPos, shadows, levelsOfDetail && lod.perspective ? lod.pixelsPerUnit : 0.0f,
                           lod.maxError, lod.forward, quality_},
                  cam->cullingMask, stats, frame);
    markPass(&stats.passes.skinned);
    // The sky fills what the meshes left (depth at the far plane) on the screen's cameras.
    if (skyHere) {
      // Only the rows above the horizon's line: looking down, most of the screen is ground and
      // pays nothing for the sky. Below the horizon the sky is the clear colour, so the line's
      // lowest row on screen is enough: it is found at the view's middle and both side edges (a
      // line's lowest point across the view is at one of its ends), through the drawn view with
      // its shake and roll, less a small margin.
      const glm::vec3 level = glm::vec3(lod.forward.x, 0.0f, lod.forward.z);
      int from = vy;
      if (glm::length(level) > 1e-4f) {
        const glm::vec3 ahead = glm::normalize(level), side(ahead.z, 0.0f, -ahead.x);
        const float halfWidth = std::atan(std::tan(glm::radians(cam->fieldOfView) * 0.5f) * cam->aspect());
        float lowest = 1e30f;
        bool found = halfWidth < glm::radians(80.0f);
        for (const float turn : {0.0f, -1.0f, 1.0f}) {
          const float a = halfWidth * turn;
          const glm::vec3 d = ahead * std::cos(a) + side * std::sin(a);
          const glm::vec4 h = viewProj * glm::vec4(camPos + d * 1000.0f, 1.0f);
          if (h.w <= 0) found = false;
          else lowest = std::min(lowest, (h.y / h.w * 0.5f + 0.5f) * static_cast<float>(vh));
        }
        if (found) from = vy + std::clamp(static_cast<int>(lowest - 0.02f * static_cast<float>(vh)) - 2, 0, vh);
      }
      if (from < vy + vh) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(vx, from, vw, vy + vh - from);
        post_.drawSky(viewProj, camPos, sky, time, display, rs.exposure, quality_ != RenderQuality::Low);
        glDisable(GL_SCISSOR_TEST);
        ++stats.drawCalls;
      }
      glFrontFace(GL_CW);
      markPass(&stats.passes.sky);
    }
    effects_.targetFbo = fbo;
    effects_.linearOutput = !display;
    effects_.draw(*cam, viewProj, EffectsRenderer::View{vx, vy, vw, vh, fbWidth, fbHeight}, stats);
    markPass(&stats.passes.effects);
    if (physicsDebug) debugLines_.draw(viewProj);
  }
  cameraFrame_ = 0;
  if (chain) {
    Camera* main = Camera::main();
    PostProcess::Options o;
    o.ambientOcclusion = quality_ == RenderQuality::High;
    o.bloom = true;
    o.antialiasing = antialiasing_;
    o.exposure = rs.exposure;
    markPass(nullptr);
    post_.finish(o, (main ? main : cameras.front())->projectionMatrix(), stats);
    markPass(&stats.passes.post);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFrontFace(GL_CW);
  shadowReady_ = false;
  if (shadows) {
    markPass(nullptr);
    renderShadowMap(*light, lightDir, cameras, stats);
    markPass(&stats.passes.shadow);
  }
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, fbWidth, fbHeight);
}

int SceneRenderer::cascades() const {
  switch (quality_) {
    case RenderQuality::Low: return 1;
    case RenderQuality::Medium: return 2;
    case RenderQuality::High: return 3;
  }
  return 2;
}

void SceneRenderer::renderShadowMap(const Light& light, const glm::vec3& lightDir, const std::vector<Camera*>& cameras,
                                    FrameStats& stats) {
  Camera* cam = Camera::main();
  if (!cam) cam = cameras.front();
  const int n = cascades();
  const float dist = std::max(5.0f, light.shadowDistance);
  // Where each cascade ends (view depth): the near ones small and sharp, the last to the distance.
  static constexpr float kSplits[3][3] = {{1.0f, 1.0f, 1.0f}, {0.28f, 1.0f, 1.0f}, {0.1f, 0.33f, 1.0f}};
  const glm::vec3 eye = cam->transform().position();
  const glm::vec3 fwd = cam->transform().forward(), right = cam->transform().right(), up = cam->transform().up();
  const float tanY = cam->orthographic ? 0.0f : std::tan(glm::radians(cam->fieldOfView) * 0.5f);
  const float tanX = tanY * cam->aspect();
  const glm::vec3 lightUp = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  if (atlasTiles_ != n) {
    atlasTiles_ = n;
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowMapSize * n, shadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowMapSize * n, shadowMapSize);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glUseProgram(depthProgram_);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  float start = cam->nearClipPlane;
  float lastTexel = 0;
  for (int i = 0; i < n; ++i) {
    const float end = dist * kSplits[n - 1][i];
    // The slice of the view between start and end, bounded by a sphere (its size does not
    // change as the camera turns, so the edges do not swim).
    const float mid = (start + end) * 0.5f;
    const float halfDepth = (end - start) * 0.5f;
    const float farCorner = glm::length(glm::vec3(tanX * end, tanY * end, 0.0f));
    glm::vec3 centre = eye + fwd * mid;
    float radius = std::sqrt(halfDepth * halfDepth + farCorner * farCorner);
    if (cam->orthographic) radius = std::max(radius, cam->orthographicSize * cam->aspect());
    radius = std::ceil(radius);
    (void)right;
    (void)up;
    glm::mat4 view = glm::lookAt(centre - lightDir * (dist * 2.0f), centre, lightUp);
    // Snap the centre to whole shadow texels so the edges do not crawl as the camera moves.
    const float texel = 2.0f * radius / static_cast<float>(shadowMapSize);
    const glm::vec4 origin = view * glm::vec4(0, 0, 0, 1);
    view = glm::translate(glm::mat4(1.0f), glm::vec3(std::round(origin.x / texel) * texel - origin.x,
                                                     std::round(origin.y / texel) * texel - origin.y, 0.0f)) *
           view;
    // Mirrored like the cameras so one winding rule holds for both passes.
    const glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.1f, dist * 4.0f);
    const glm::mat4 viewProj = proj * glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, 1)) * view;
    // Into the atlas: clip space to the cascade's tile.
    const float tiles = static_cast<float>(n);
    cascadeMatrix_[i] = glm::translate(glm::mat4(1.0f), glm::vec3((static_cast<float>(i) + 0.5f) / tiles, 0.5f, 0.5f)) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(0.5f / tiles, 0.5f, 0.5f)) * viewProj;
    cascadeEnds_[i] = end;
    if (i == 0) lastTexel = texel;
    // Shadows are soft (filtered over texels) and coarse: meshes go in at the coarsest level that
    // strays less than two texels, which for characters' limbs and heads is the coarsest there is.
    LodScale lod;
    lod.pixelsPerUnit = 1.0f / texel;
    lod.maxError = kShadowLodTexels;
    collect(viewProj, 0xffffffffu, true, nullptr, lod);
    upload();
    glViewport(i * shadowMapSize, 0, shadowMapSize, shadowMapSize);
    glUniformMatrix4fv(uDepthViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
    drawBatches(true, false, stats);
    skinned_.drawDepth(viewProj, levelsOfDetail ? lod.pixelsPerUnit : 0.0f, lod.maxError, stats);
    glUseProgram(depthProgram_);
    start = end;
  }
  (void)lastTexel;
  for (int i = n; i < kMaxCascades; ++i) cascadeEnds_[i] = dist;
  cascadeEnds_.w = static_cast<float>(n);
  // The filter reaches about one and a half texels of a tile.
  shadowSpread_ = 1.5f / static_cast<float>(shadowMapSize);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  shadowReady_ = true;
}

void SceneRenderer::uploadFrame(const FrameBlock& block) {
  glBindBuffer(GL_UNIFORM_BUFFER, frameUbo_);
  // Fresh storage each pass: the last pass's draws may still be reading the old block.
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), &block, GL_STREAM_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, frameUbo_);
}

glm::vec3 displayOf(const glm::vec3& linear, float exposure) {
  // The lit shader's filmic curve (gamma folded in), for colours the CPU hands the screen.
  const glm::vec3 x = glm::max(glm::vec3(0.0f), linear * exposure - 0.004f);
  return (x * (6.2f * x + 0.5f)) / (x * (6.2f * x + 1.7f) + 0.06f);
}

SceneRenderer::Key SceneRenderer::keyOf(Mesh* mesh, const Material& m) {
  return Key{mesh,
             m.texture ? m.texture.get() : Texture::white().get(),
             m.normalTexture.get(),
             m.metallicRoughnessTexture.get(),
             m.occlusionTexture.get(),
             m.emissiveTexture.get()};
}

void SceneRenderer::setQuality(RenderQuality quality, bool antialiasing) {
  antialiasing_ = antialiasing;
  if (quality == quality_) return;
  quality_ = quality;
  // The variants are linked again for the new preset when next drawn with; the shadows too.
  for (LitProgram& p : lit_) {
    if (p.id) glDeleteProgram(p.id);
    p = LitProgram{};
  }
  skinned_.setQuality(quality);
  shadowReady_ = false;
}

std::string litQualityDefines(RenderQuality q) {
  std::string d = std::string("#define SHADOW_TAPS ") + (q == RenderQuality::Low ? "1" : "4") + "\n";
  if (q == RenderQuality::Low) d += "#define VERTEX_LIGHTING\n";
  return d;
}

const LitProgram* SceneRenderer::litVariant(int v, std::string* error) {
  LitProgram& p = lit_[v];
  if (p.id) return &p;
  std::string defines = litQualityDefines(quality_);
  if (v & kTextured) defines += "#define TEXTURED\n";
  if (v & kDoubleSided) defines += "#define DOUBLE_SIDED\n";
  if (v & kShadowed) defines += "#define SHADOWS\n";
  if (v & kMaps) defines += "#define MAPS\n";
  std::string why;
  if (!linkLitProgram(p, litVertexShader(), litFragmentShader(), defines, &why)) {
    if (error) *error = why;
    static bool told = false;
    if (!told) {
      told = true;
      std::fprintf(stderr, "quillon: lit shader variant %d: %s\n", v, why.c_str());
    }
    return nullptr;
  }
  return &p;
}

void SceneRenderer::bindMaps(const LitProgram& p, Texture* normal, Texture* metalRough, Texture* occlusion,
                             Texture* emissive) {
  const auto bind = [](int unit, Texture* t) {
    if (!t) return 0.0f;
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, ensureTexture(*t));
    return 1.0f;
  };
  const float n = bind(kUnitNormal, normal), mr = bind(kUnitMetalRough, metalRough),
              o = bind(kUnitOcclusion, occlusion), e = bind(kUnitEmissive, emissive);
  glActiveTexture(GL_TEXTURE0);
  glUniform4f(p.maps, n, mr, o, e);
}

}  // namespace ql::detail
