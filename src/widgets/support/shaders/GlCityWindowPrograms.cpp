/*
 * Holds the GLSL 3.30 sources as string constants: one vertex program that only covers the target,
 * and three fragment programs that do the work. The city program builds the sky, lays the light
 * layer and then the photo over it, and writes an opaque pixel. Shrink averages its input from
 * uFrom down to uTo pixels, and lens blends a full-size layer with such a small copy, so both must
 * be drawn before it runs. Colours are rounded to whole steps of 0 to 255 before they are written
 * and again after they are fetched, so float error doesn't build up between passes. Uniforms are
 * found by name, so renaming one here means renaming it where it is set.
 */
#include "widgets/support/shaders/GlCityWindowPrograms.h"

namespace plinket::WindowShaders::GlPrograms {

// Makes its corners from gl_VertexID alone, so a draw needs three vertices starting at 0 and no
// vertex buffer, though a core profile still wants a vertex array object bound. Ids 0, 1 and 2
// give corner (0,0), (2,0) and (0,2), which become clip positions (-1,-1), (3,-1) and (-1,3). That
// one triangle, wound counter-clockwise, contains the whole -1 to 1 square, and clipping drops the
// rest. It passes nothing on: the fragment programs find their pixel from gl_FragCoord, so the
// viewport must start at 0,0 and have the target's size.
const char *const vertex = R"(#version 330 core
void main()
{
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Channels travel as whole steps 0 … 255 wherever the CPU holds a byte, and are rounded as the
// CPU's packing rounds them (half up).
const char *const city = R"(#version 330 core
out vec4 outColour;

uniform vec2 uPane;
uniform float uScale;
uniform float uPitch, uFov, uCropX, uCropY, uHalfH;

uniform vec3 uZenith, uHorizon, uGround, uHaze, uSunGlow, uSunFace, uCloudLit, uCloudDark;
uniform float uHazeK;
uniform bool uSunUp, uSunDisc;
uniform float uSunAz, uSunAlt, uGlowGain, uDiscGain;

uniform bool uClouds;
uniform int uStep;
uniform sampler2D uCloud;
uniform float uCloudCover, uCoverLo, uCoverSpan, uDarkBase, uCloudAmount;

uniform bool uLights;
uniform sampler2D uLightLayer;

uniform bool uPhoto;
uniform sampler2D uColour, uDepth, uWindows;
uniform isampler2D uColumns, uRows;
uniform bool uLitWindows;
uniform float uWindowShare, uPhotoGain, uLightLevel, uDusk, uFog, uRain, uSnow;
uniform vec3 uDayTint, uDuskTone, uWindowLight, uFar;

vec3 steps(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5); }
vec4 bytes(vec4 t) { return floor(t * 255.0 + 0.5); }

float cloudNoise(ivec2 p)
{
    int gy = p.y / uStep, gx = p.x / uStep;
    float ty = float(p.y - gy * uStep) / float(uStep);
    float tx = float(p.x - gx * uStep) / float(uStep);
    float a = texelFetch(uCloud, ivec2(gx, gy), 0).r, b = texelFetch(uCloud, ivec2(gx + 1, gy), 0).r;
    float c = texelFetch(uCloud, ivec2(gx, gy + 1), 0).r, d = texelFetch(uCloud, ivec2(gx + 1, gy + 1), 0).r;
    float top = a + (b - a) * tx;
    float bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

vec3 sky(ivec2 p)
{
    float fy = (float(p.y) + 0.5) / uScale / uPane.y;
    float alt = uPitch + (0.5 - (0.5 + (fy - 0.5) * uCropY)) * uFov;
    float up = clamp(alt / 55.0, 0.0, 1.0);
    vec3 c = mix(uHorizon, uZenith, up > 0.0 ? pow(up, 0.6) : 0.0);
    float fx = (float(p.x) + 0.5) / uScale / uPane.x;
    float az = ((0.5 + (fx - 0.5) * uCropX) - 0.5) * 2.0 * uHalfH;
    if (uSunUp) {
        float d2 = (az - uSunAz) * (az - uSunAz) + (alt - uSunAlt) * (alt - uSunAlt);
        if (d2 < 8100.0) {
            float dSun = sqrt(d2);
            float t = dSun / 14.0;
            float glowK = 1.0 / (1.0 + t * (1.0 + t * (0.5 + t / 6.0))) * uGlowGain;
            c = mix(c, uSunGlow, clamp(glowK, 0.0, 1.0));
            if (dSun < 1.6 && uSunDisc)
                c = mix(c, uSunFace, clamp((1.6 - dSun) * 2.0, 0.0, 1.0) * uDiscGain);
        }
    }
    if (uClouds) {
        float n = cloudNoise(p);
        float ct = clamp((n + 0.15 * uCloudCover - uCoverLo) / uCoverSpan, 0.0, 1.0);
        float cover = ct * ct * (3.0 - 2.0 * ct);
        if (cover > 0.0)
            c = mix(c, mix(uCloudLit, uCloudDark, uDarkBase * (0.4 + 0.6 * n)), cover * uCloudAmount);
    }
    if (alt < 0.0)
        c = mix(c, uGround, clamp(-alt / 3.0, 0.0, 1.0));
    return steps(mix(c, uHaze, uHazeK));
}

vec3 photoLit(vec3 c, float rank, float distance)
{
    c = c * uPhotoGain;
    c = c * uDayTint * uLightLevel;
    c = mix(c, c * uDuskTone * 1.3, uDusk * 0.35);
    if (uLitWindows && rank < uWindowShare && distance < 4000.0)
        c = mix(c, uWindowLight * (1.1 - 0.35 * rank / uWindowShare), 0.85);
    float d = clamp(distance / 3000.0, 0.0, 1.0);
    return mix(c, uFar, clamp(uFog * (0.3 + 0.7 * d) + uRain * 0.15 * d + uSnow * 0.2 * d, 0.0, 1.0));
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 c = sky(p);
    if (uLights) {
        vec4 l = bytes(texelFetch(uLightLayer, p, 0));
        c = l.rgb + floor(c * (255.0 - l.a) / 255.0 + 0.5);
    }
    if (uPhoto) {
        ivec4 column = texelFetch(uColumns, ivec2(p.x, 0), 0);
        ivec4 row = texelFetch(uRows, ivec2(p.y, 0), 0);
        if (column.w != 0 && row.w != 0) {
            vec4 photo = bytes(texelFetch(uColour, ivec2(column.x, row.x), 0));
            vec4 depth = bytes(texelFetch(uDepth, ivec2(column.y, row.y), 0));
            float distance = depth.r * 256.0 + depth.g;
            if (photo.a > 0.0 && distance != 65535.0) {
                float stored = uLitWindows ? floor(texelFetch(uWindows, ivec2(column.x, row.x), 0).r * 255.0 + 0.5) : 0.0;
                float rank = stored == 0.0 ? 1.0 : (stored - 1.0) / 254.0;
                vec3 lit = photoLit(photo.rgb / photo.a, rank, distance);
                c = steps(mix(c / 255.0, lit, photo.a / 255.0));
            }
        }
    }
    outColour = vec4(c / 255.0, 1.0);
}
)";

// A smooth downscale's weights: each target pixel spans from/to source pixels, the first and last
// only in part, in 14-bit fixed point; a row's sum is cut to 10 bits before the column weights.
const char *const shrink = R"(#version 330 core
out vec4 outColour;
uniform sampler2D uLayer;
uniform ivec2 uFrom, uTo;

// First source pixel, its weight, and the weight of each whole one after it.
ivec3 span(int i, int s, int d)
{
    int val = i * ((s << 16) / d);
    int whole = ((d << 14) + s - 1) / s;
    return ivec3(val >> 16, ((0x10000 - (val & 0xffff)) * whole) >> 16, whole);
}

uvec4 rowSum(int y, ivec3 sx)
{
    int last = uFrom.x - 1;
    uvec4 sum = uvec4(texelFetch(uLayer, ivec2(min(sx.x, last), y), 0) * 255.0 + 0.5) * uint(sx.y);
    int x = sx.x;
    int j = (1 << 14) - sx.y;
    for (; j > sx.z; j -= sx.z) {
        ++x;
        sum += uvec4(texelFetch(uLayer, ivec2(min(x, last), y), 0) * 255.0 + 0.5) * uint(sx.z);
    }
    ++x;
    sum += uvec4(texelFetch(uLayer, ivec2(min(x, last), y), 0) * 255.0 + 0.5) * uint(j);
    return sum >> 4u;
}

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    ivec3 sx = span(p.x, uFrom.x, uTo.x), sy = span(p.y, uFrom.y, uTo.y);
    int last = uFrom.y - 1;
    int y = sy.x;
    uvec4 sum = rowSum(min(y, last), sx) * uint(sy.y);
    int j = (1 << 14) - sy.y;
    for (; j > sy.z; j -= sy.z) {
        ++y;
        sum += rowSum(min(y, last), sx) * uint(sy.z);
    }
    ++y;
    sum += rowSum(min(y, last), sx) * uint(j);
    outColour = vec4(sum >> 24u) / 255.0;
}
)";

// A smooth upscale's bilinear sample: pixel centres aligned, 8-bit weights, each step cut down.
const char *const lens = R"(#version 330 core
out vec4 outColour;
uniform sampler2D uLayer, uSmall;
uniform ivec2 uSize, uSmallSize;
uniform float uFocusK, uGreyK, uKeep, uEdgeK;
uniform vec3 uGlow, uTint, uPaper;

// Source pixel and the next one's weight out of 256.
ivec2 upPoint(int i, int s, int d)
{
    int val = 0x8000 * s / d - 0x8000 + i * ((s << 16) / d);
    int weight = (val >> 16) >= s - 1 || val < 0 ? 0 : ((val >> 8) & 0xff);
    return ivec2(clamp(val >> 16, 0, s - 1), weight);
}

vec4 between(vec4 a, vec4 b, float w) { return floor((a * (256.0 - w) + b * w) / 256.0); }

vec4 soft(ivec2 p)
{
    ivec2 x = upPoint(p.x, uSmallSize.x, uSize.x), y = upPoint(p.y, uSmallSize.y, uSize.y);
    ivec2 x1 = ivec2(min(x.x + 1, uSmallSize.x - 1), 0), y1 = ivec2(min(y.x + 1, uSmallSize.y - 1), 0);
    vec4 a = floor(texelFetch(uSmall, ivec2(x.x, y.x), 0) * 255.0 + 0.5);
    vec4 b = floor(texelFetch(uSmall, ivec2(x1.x, y.x), 0) * 255.0 + 0.5);
    vec4 c = floor(texelFetch(uSmall, ivec2(x.x, y1.x), 0) * 255.0 + 0.5);
    vec4 d = floor(texelFetch(uSmall, ivec2(x1.x, y1.x), 0) * 255.0 + 0.5);
    return between(between(a, b, float(x.y)), between(c, d, float(x.y)), float(y.y));
}

vec3 unpremultiplied(vec4 v) { return v.a == 0.0 ? vec3(0.0) : v.rgb * (1.0 / v.a); }
float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec2 d = (vec2(p) + 0.5) / vec2(uSize) - 0.5;
    float r2 = (d.x * d.x + d.y * d.y) * 2.0;
    vec4 src = floor(texelFetch(uLayer, p, 0) * 255.0 + 0.5);
    vec3 c = unpremultiplied(src);
    vec3 b = unpremultiplied(soft(p));
    c = mix(c, b, min(1.0, uFocusK * r2));
    float over = luminance(b) - 0.6;
    if (over > 0.0)
        c = c + uGlow * (over / 0.4);
    c = c * uTint;
    float grey = luminance(c) * uGreyK;
    c = c * uKeep + grey + uPaper;
    c = c * (1.0 - uEdgeK * r2);
    float alpha = src.a / 255.0;
    outColour = vec4(floor(clamp(c, 0.0, 1.0) * alpha * 255.0 + 0.5), floor(alpha * 255.0 + 0.5)) / 255.0;
}
)";

} // namespace plinket::WindowShaders::GlPrograms
