#pragma once
// The render module in one include (the GL back-end, GlRenderDevice and GlContext, is
// included on its own). Files:
//   RenderTypes.h       handles (MeshHandle, TextureHandle), UiRect, UvRect
//   Image.h             RGBA8 image in memory
//   Mesh.h              CPU meshes and the procedural shapes (box, sphere, capsule, ...)
//   Material.h          shader kind and named properties (floats, colours, texture offsets)
//   RenderDevice.h      the renderer interface: resources by handle, one frame of draws
//   NullRenderDevice.h  draws nothing, counts everything (tests, headless runs)
//   TextRenderer.h      text layout (wrapping, sprite and link tags) and cached text textures
//   ProceduralSprites.h coin, panels, circles, blobs and icons drawn by code
//   Png.h               screenshots to and from PNG
#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/render/Png.h"
#include "engine/render/ProceduralSprites.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderTypes.h"
#include "engine/render/TextRenderer.h"
