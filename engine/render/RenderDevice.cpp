/*
 * Turns mesh and texture uploads into generation-checked handles and records one frame of draw
 * calls for a back-end to render. Create calls reserve a slot, let the back-end's hook upload into
 * it, and only then mark it alive and hand out an id; later calls resolve that id back to the slot
 * or refuse it. BeginFrame empties the recording, the draw calls check their input and append to
 * shared arrays, and EndFrame culls meshes, completes the counts and passes the result to Submit.
 * Draws outside BeginFrame and EndFrame are refused, while camera and light may be set at any time
 * and persist.
 */
#include "engine/render/RenderDevice.h"

#include "engine/core/Diagnostics.h"

#include <algorithm>
#include <cmath>

namespace {
// An id packs the generation in its top 12 bits and slot + 1 in the low 20. Slot 0 at generation 1
// becomes 0x100001, and slot 4 at generation 2 becomes 0x200005.
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxSlots = kSlotMask - 1;
// The largest value that fits in the 12 bits above the slot number; a bigger one would lose its
// top bits in MakeId and never match again.
constexpr uint16_t kMaxGeneration = 0xFFF;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// Sphere that holds the mesh; cheap to transform for culling.
void BoundingSphere(const Mesh& mesh, Vector3& center, float& radius) {
    MeshBounds b = mesh.CalculateBounds();
    center = b.Center();
    radius = glm::length(b.Extents());
}

// The longest a unit vector can grow under the model's axes (a sphere's radius scale).
float LargestScale(const Matrix4& m) {
    return std::max({glm::length(Vector3(m[0])), glm::length(Vector3(m[1])), glm::length(Vector3(m[2]))});
}
}  // namespace

namespace {
struct LiveDevice {
    const RenderDevice* device;
    uint64_t serial;
};
// A function-local static is built on first use, so a device constructed during static
// initialisation still finds a working list, and the list outlives that device.
std::vector<LiveDevice>& LiveDevices() {
    static std::vector<LiveDevice> live;
    return live;
}
// Starts at 1, so a holder whose stored serial is still 0 matches no device.
uint64_t nextSerial = 1;
}  // namespace

// The address is listed with the serial because a new device can be allocated where a destroyed
// one stood; the address alone would then look live to an old holder.
RenderDevice::RenderDevice() : serial(nextSerial++) { LiveDevices().push_back({this, serial}); }

// Only unlists the device. The resource hooks are pure virtual here and the derived part is
// already gone, so GPU resources have to be released earlier, from the back-end's own destructor.
RenderDevice::~RenderDevice() {
    auto& live = LiveDevices();
    live.erase(std::remove_if(live.begin(), live.end(), [this](const LiveDevice& d) { return d.device == this; }), live.end());
}

// Compares the pointer without dereferencing it, so it may be called with the address of a device
// that has been destroyed.
bool RenderDevice::IsLive(const RenderDevice* device, uint64_t serial) {
    for (const LiveDevice& d : LiveDevices())
        if (d.device == device && d.serial == serial) return true;
    return false;
}

// Empties the recorded arrays but leaves camera and light alone, which is what carries them from
// one frame to the next. Clearing a vector keeps its capacity, so later frames can reuse the
// memory.
void FrameData::Clear() {
    meshes.clear();
    properties.clear();
    shadows.clear();
    linePoints.clear();
    lineWidths.clear();
    lineColors.clear();
    lines.clear();
    particles.clear();
    ui.clear();
}

int NineSliceQuads(const UiQuad& q, float borderPx, float borderUv, UiQuad out[9]) {
    const UiRect& r = q.rect;
    // Below twice the border, the left and right (or top and bottom) strips would overlap and the
    // middle would get a negative size, so the quad is passed through whole.
    if (borderPx <= 0.0f || r.width < 2.0f * borderPx || r.height < 2.0f * borderPx) {
        out[0] = q;
        return 1;
    }
    // Cut positions along each axis. A rectangle at x 0, 100 wide with a 16 pixel border, is cut
    // at 0, 16, 84 and 100; with borderUv 0.25 on a full 0..1 range the texture is cut at 0, 0.25,
    // 0.75 and 1.
    const float xs[4] = {r.x, r.x + borderPx, r.x + r.width - borderPx, r.x + r.width};
    const float ys[4] = {r.y, r.y + borderPx, r.y + r.height - borderPx, r.y + r.height};
    const float du = (q.uv.u1 - q.uv.u0), dv = (q.uv.v1 - q.uv.v0);
    // The border is taken as a share of the quad's own uv range, so a quad showing just part of a
    // texture is sliced within that part.
    const float us[4] = {q.uv.u0, q.uv.u0 + du * borderUv, q.uv.u1 - du * borderUv, q.uv.u1};
    const float vs[4] = {q.uv.v0, q.uv.v0 + dv * borderUv, q.uv.v1 - dv * borderUv, q.uv.v1};
    int n = 0;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            UiQuad& o = out[n++];
            o = q;
            o.rect = {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            o.uv = {us[i], vs[j], us[i + 1], vs[j + 1]};
            // The pieces must meet edge to edge; a radius inherited from the whole quad would
            // round the corners of each piece and open gaps between them.
            o.cornerRadius = 0.0f;
        }
    }
    return n;
}

// ---------------------------------------------------------------- handles

int RenderDevice::SlotOf(uint32_t id, const std::vector<Slot>& slots) {
    // Id 0 is the null handle. MakeId can't produce it, since it adds 1 to the slot and
    // generations start at 1.
    if (id == 0) return -1;
    uint32_t slot = (id & kSlotMask) - 1;
    uint16_t gen = static_cast<uint16_t>(id >> kSlotBits);
    // Low bits of zero wrap to the largest uint32_t in the subtraction above, so this range test
    // refuses them too.
    if (slot >= slots.size()) return -1;
    const Slot& s = slots[slot];
    // Both tests matter: alive refuses a slot that is free, and the generation refuses an old
    // handle whose slot now holds another resource.
    return s.alive && s.generation == gen ? static_cast<int>(slot) : -1;
}

// Reuses the most recently freed slot before growing the array. The slot stays not alive until the
// caller has uploaded successfully; a caller that fails must put it back on the free list.
// UINT32_MAX means the table is full.
uint32_t RenderDevice::Acquire(std::vector<Slot>& slots, std::vector<uint32_t>& freeList) {
    if (!freeList.empty()) {
        uint32_t s = freeList.back();
        freeList.pop_back();
        return s;
    }
    if (slots.size() >= kMaxSlots) return UINT32_MAX;
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}

uint32_t RenderDevice::MakeId(uint32_t slot, const Slot& s) {
    return (static_cast<uint32_t>(s.generation) << kSlotBits) | (slot + 1);
}

MeshHandle RenderDevice::CreateMesh(const Mesh& mesh, bool dynamic) {
    std::string why;
    if (!mesh.Validate(&why)) {
        CoreError("RenderDevice::CreateMesh: mesh refused: " + why);
        return {};
    }
    uint32_t slot = Acquire(meshSlots, freeMeshSlots);
    if (slot == UINT32_MAX) {
        CoreError("RenderDevice::CreateMesh: too many meshes");
        return {};
    }
    // The hook runs before the slot is marked alive, so a failed upload leaves nothing that a
    // handle could reach. The slot returns to the free list with its generation unchanged, as no
    // handle for it was given out.
    if (!OnCreateMesh(slot, mesh, dynamic)) {
        freeMeshSlots.push_back(slot);
        CoreError("RenderDevice::CreateMesh: the back-end could not upload the mesh");
        return {};
    }
    Slot& s = meshSlots[slot];
    s.alive = true;
    s.dynamic = dynamic;
    s.triangles = static_cast<int>(mesh.TriangleCount());
    // Bounds are computed once per upload, so DrawMesh only has to transform a sphere rather than
    // visit vertices.
    BoundingSphere(mesh, s.boundsCenter, s.boundsRadius);
    return {MakeId(slot, s)};
}

bool RenderDevice::UpdateMesh(MeshHandle handle, const Mesh& mesh) {
    int slot = SlotOf(handle.id, meshSlots);
    if (slot < 0) {
        CoreWarn("RenderDevice::UpdateMesh: stale or null mesh handle");
        return false;
    }
    std::string why;
    if (!mesh.Validate(&why)) {
        CoreError("RenderDevice::UpdateMesh: mesh refused, previous contents kept: " + why);
        return false;
    }
    // The triangle count and bounds change only after the back-end accepts the new data, so on
    // failure they still describe the old contents. The handle stays the same either way.
    if (!OnUpdateMesh(static_cast<uint32_t>(slot), mesh)) return false;
    Slot& s = meshSlots[static_cast<size_t>(slot)];
    s.triangles = static_cast<int>(mesh.TriangleCount());
    BoundingSphere(mesh, s.boundsCenter, s.boundsRadius);
    return true;
}

void RenderDevice::DestroyMesh(MeshHandle handle) {
    int slot = SlotOf(handle.id, meshSlots);
    if (slot < 0) return;
    OnDestroyMesh(static_cast<uint32_t>(slot));
    Slot& s = meshSlots[static_cast<size_t>(slot)];
    s.alive = false;
    // Moving to the next generation makes every outstanding copy of the handle stale. After 4095
    // it returns to 1, skipping 0, so a slot's generation repeats only after 4095 destructions.
    s.generation = s.generation >= kMaxGeneration ? 1 : static_cast<uint16_t>(s.generation + 1);
    freeMeshSlots.push_back(static_cast<uint32_t>(slot));
}

bool RenderDevice::IsValid(MeshHandle handle) const { return SlotOf(handle.id, meshSlots) >= 0; }

TextureHandle RenderDevice::CreateTexture(const Image& image, const TextureOptions& options) {
    if (!image.Valid()) {
        CoreError("RenderDevice::CreateTexture: image refused (empty or wrong byte count)");
        return {};
    }
    uint32_t slot = Acquire(textureSlots, freeTextureSlots);
    if (slot == UINT32_MAX) {
        CoreError("RenderDevice::CreateTexture: too many textures");
        return {};
    }
    if (!OnCreateTexture(slot, image, options)) {
        freeTextureSlots.push_back(slot);
        CoreError("RenderDevice::CreateTexture: the back-end could not upload the texture");
        return {};
    }
    Slot& s = textureSlots[slot];
    s.alive = true;
    s.width = image.width;
    s.height = image.height;
    return {MakeId(slot, s)};
}

bool RenderDevice::UpdateTexture(TextureHandle handle, const Image& image) {
    int slot = SlotOf(handle.id, textureSlots);
    // Stale handles and bad images share one warning, and neither reaches the back-end.
    if (slot < 0 || !image.Valid()) {
        CoreWarn("RenderDevice::UpdateTexture: stale handle or bad image, texture kept");
        return false;
    }
    if (!OnUpdateTexture(static_cast<uint32_t>(slot), image)) return false;
    Slot& s = textureSlots[static_cast<size_t>(slot)];
    s.width = image.width;
    s.height = image.height;
    return true;
}

void RenderDevice::DestroyTexture(TextureHandle handle) {
    int slot = SlotOf(handle.id, textureSlots);
    if (slot < 0) return;
    OnDestroyTexture(static_cast<uint32_t>(slot));
    Slot& s = textureSlots[static_cast<size_t>(slot)];
    s.alive = false;
    // Same generation step as in DestroyMesh; textures have their own slots and free list, so a
    // mesh and a texture can carry equal ids and are told apart by handle type.
    s.generation = s.generation >= kMaxGeneration ? 1 : static_cast<uint16_t>(s.generation + 1);
    freeTextureSlots.push_back(static_cast<uint32_t>(slot));
}

bool RenderDevice::IsValid(TextureHandle handle) const { return SlotOf(handle.id, textureSlots) >= 0; }

void RenderDevice::TextureSize(TextureHandle handle, int& width, int& height) const {
    int slot = SlotOf(handle.id, textureSlots);
    width = slot >= 0 ? textureSlots[static_cast<size_t>(slot)].width : 0;
    height = slot >= 0 ? textureSlots[static_cast<size_t>(slot)].height : 0;
}

int RenderDevice::MeshCount() const {
    // Counts live slots, because the array never shrinks and freed slots stay in it for reuse.
    return static_cast<int>(std::count_if(meshSlots.begin(), meshSlots.end(), [](const Slot& s) { return s.alive; }));
}

int RenderDevice::TextureCount() const {
    return static_cast<int>(std::count_if(textureSlots.begin(), textureSlots.end(), [](const Slot& s) { return s.alive; }));
}

// Goes through the ordinary destroy calls with freshly made ids, so generations advance and
// handles still held elsewhere become stale. Destroying does not resize the slot arrays, so
// indexing stays valid throughout.
void RenderDevice::ReleaseAllResources() {
    for (uint32_t i = 0; i < meshSlots.size(); ++i)
        if (meshSlots[i].alive) DestroyMesh({MakeId(i, meshSlots[i])});
    for (uint32_t i = 0; i < textureSlots.size(); ++i)
        if (textureSlots[i].alive) DestroyTexture({MakeId(i, textureSlots[i])});
}

// ---------------------------------------------------------------- quality

void RenderDevice::SetQuality(const QualitySettings& q) {
    QualitySettings clean = q;
    clean.msaaSamples = std::clamp(q.msaaSamples, 0, 16);
    // Must come before the clamp: NaN compares false with both limits and would pass through it.
    // Infinity also becomes 1 here, not the upper limit of 4.
    if (!std::isfinite(q.particleBudgetScale)) clean.particleBudgetScale = 1.0f;
    clean.particleBudgetScale = std::clamp(clean.particleBudgetScale, 0.0f, 4.0f);
    quality = clean;
    // Called after the new settings are stored, so a back-end that reads Quality() in the hook
    // sees them.
    OnQualityChanged();
}

int RenderDevice::ParticleBudget() const {
    // At scale 0.5 this gives 4096 particles, and at the top scale of 4 it gives 32768.
    return static_cast<int>(static_cast<float>(kMaxParticles) * quality.particleBudgetScale);
}

// ---------------------------------------------------------------- frame

bool RenderDevice::CheckInFrame(const char* call) {
    if (inFrame) return true;
    // Outside BeginFrame/EndFrame nothing would ever draw it; say so a few times only.
    if (outsideFrameWarnings < 5) {
        ++outsideFrameWarnings;
        CoreWarn(std::string("RenderDevice::") + call + " outside BeginFrame/EndFrame is ignored");
    }
    // Counted in lastStats, the set Stats() returns, because BeginFrame resets the running set.
    // The next EndFrame overwrites it.
    ++lastStats.rejected;
    return false;
}

void RenderDevice::BeginFrame(int width, int height, const Color& clear) {
    if (inFrame) {
        CoreWarn("RenderDevice::BeginFrame: previous frame was not ended; its draws are dropped");
    }
    frame.Clear();
    // At least one pixel each way, so a minimised window reporting 0 by 0 can't lead to a division
    // by zero in an aspect ratio.
    frame.width = std::max(width, 1);
    frame.height = std::max(height, 1);
    frame.clear = clear;
    frame.quality = quality;
    stats = FrameStats{};
    inFrame = true;
}

void RenderDevice::SetCamera(const Matrix4& view, const Matrix4& projection, const Vector3& position) {
    if (!Finite(view) || !Finite(projection) || !Finite(position)) {
        CoreWarn("RenderDevice::SetCamera: non-finite camera ignored");
        return;
    }
    // There is one camera per frame: the value held when EndFrame runs applies to all meshes
    // recorded, including those drawn before this call.
    frame.camera = {view, projection, position};
}

void RenderDevice::SetLight(const Vector3& direction, const Color& color, const Color& ambient) {
    // Normalising a vector of length zero would divide by zero and put NaN into the lighting, so
    // the previous light is kept instead.
    if (!Finite(direction) || glm::length(direction) < 1e-6f) {
        CoreWarn("RenderDevice::SetLight: zero or non-finite direction ignored");
        return;
    }
    frame.light = {glm::normalize(direction), color, ambient};
}

void RenderDevice::DrawMesh(MeshHandle mesh, const Material& material, const Matrix4& model) {
    if (!CheckInFrame("DrawMesh")) return;
    int slot = SlotOf(mesh.id, meshSlots);
    if (slot < 0 || !Finite(model)) {
        ++stats.rejected;
        return;
    }
    const Slot& s = meshSlots[static_cast<size_t>(slot)];
    FrameData::MeshDraw d;
    d.meshSlot = static_cast<uint32_t>(slot);
    d.kind = material.kind;
    d.doubleSided = material.doubleSided;
    d.outline = material.outline && material.kind == ShaderKind::ToonLit;
    // A null or stale texture gives -1 and the mesh is still drawn, without a texture; only a bad
    // mesh handle or matrix refuses the draw.
    d.textureSlot = SlotOf(material.mainTexture.id, textureSlots);
    d.model = model;
    d.worldCenter = Vector3(model * Vector4(s.boundsCenter, 1.0f));
    d.worldRadius = s.boundsRadius * LargestScale(model);
    const float alpha = material.color().a;
    // The queue follows from the material: Ui goes to the overlay, particles or an alpha below
    // 0.999 to the transparent queue, the rest to the opaque one. An alpha of 0.9995 therefore
    // still counts as opaque.
    if (material.kind == ShaderKind::Ui) d.queue = RenderQueue::Overlay;
    else if (material.kind == ShaderKind::Particles || alpha < 0.999f) d.queue = RenderQueue::Transparent;
    else d.queue = RenderQueue::Opaque;
    // Properties of all draws share one array, and each draw keeps a start index and count. An
    // index stays right when the array grows and moves; a pointer would not.
    d.firstProperty = static_cast<uint32_t>(frame.properties.size());
    d.propertyCount = static_cast<uint32_t>(material.Properties().size());
    frame.properties.insert(frame.properties.end(), material.Properties().begin(), material.Properties().end());
    frame.meshes.push_back(d);
}

void RenderDevice::DrawBlobShadow(const Vector3& position, float radius, float strength) {
    if (!CheckInFrame("DrawBlobShadow")) return;
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!Finite(position) || !(radius > 0.0f) || !std::isfinite(radius)) {
        ++stats.rejected;
        return;
    }
    // Not an error, so nothing is added to the rejected count.
    if (!quality.shadows || strength <= 0.0f) return;
    frame.shadows.push_back({position, radius, std::min(strength, 1.0f)});
}

void RenderDevice::DrawLines(std::span<const Vector3> points, std::span<const float> widths,
                             std::span<const Color> colors, bool loop) {
    if (!CheckInFrame("DrawLines")) return;
    const size_t n = points.size();
    const bool widthsOk = widths.size() <= 1 || widths.size() == n;
    const bool colorsOk = colors.size() <= 1 || colors.size() == n;
    if (n < 2 || !widthsOk || !colorsOk) {
        if (n >= 2) CoreWarn("RenderDevice::DrawLines: widths/colours must have 1 entry or one per point");
        ++stats.rejected;
        return;
    }
    // All points are checked before anything is appended, so a refused strip leaves no stray
    // points in the shared arrays.
    for (const Vector3& p : points)
        if (!Finite(p)) {
            ++stats.rejected;
            return;
        }
    // The start index is read before appending: with 5 points already recorded, a strip of 3 gets
    // first 5 and count 3. Looping needs three points, since closing two would only retrace the
    // same segment.
    FrameData::LineStrip strip{static_cast<uint32_t>(frame.linePoints.size()), static_cast<uint32_t>(n), loop && n > 2};
    for (size_t i = 0; i < n; ++i) {
        frame.linePoints.push_back(points[i]);
        // Expands an empty or single-entry list to one value per point, so linePoints, lineWidths
        // and lineColors stay the same length and share one index.
        float w = widths.empty() ? 0.05f : widths[widths.size() == 1 ? 0 : i];
        frame.lineWidths.push_back(std::isfinite(w) ? std::max(w, 0.0f) : 0.0f);
        frame.lineColors.push_back(colors.empty() ? Color::White() : colors[colors.size() == 1 ? 0 : i]);
    }
    frame.lines.push_back(strip);
}

void RenderDevice::DrawParticles(std::span<const Particle> particles) {
    if (!CheckInFrame("DrawParticles")) return;
    const size_t budget = static_cast<size_t>(std::max(ParticleBudget(), 0));
    for (const Particle& p : particles) {
        // Invisible or invalid particles are passed over before the budget test, so they neither
        // use it up nor count as dropped.
        if (!Finite(p.position) || !(p.size > 0.0f) || !std::isfinite(p.size) || p.color.a <= 0.0f) continue;
        // Compares with the whole frame's total, so the budget is shared by all DrawParticles
        // calls and earlier submissions win.
        if (frame.particles.size() >= budget) {
            ++stats.particlesDropped;
            continue;
        }
        frame.particles.push_back(p);
    }
}

void RenderDevice::DrawUiQuad(const UiQuad& quad) {
    if (!CheckInFrame("DrawUiQuad")) return;
    const UiRect& r = quad.rect;
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
        ++stats.rejected;
        return;
    }
    // fillAmount matters only with a fill method; a quad using None is drawn even when its amount
    // is 0.
    const bool filled = quad.fillMethod == FillMethod::None || quad.fillAmount > 0.0f;
    if (r.width <= 0.0f || r.height <= 0.0f || quad.color.a <= 0.0f || !filled) {
        ++stats.uiQuadsSkipped;
        return;
    }
    FrameData::UiDraw d{quad, SlotOf(quad.texture.id, textureSlots)};
    d.quad.fillAmount = std::clamp(std::isfinite(quad.fillAmount) ? quad.fillAmount : 1.0f, 0.0f, 1.0f);
    // Half the shorter side is the largest radius that fits: a 100 by 40 quad asking for 50 gets
    // 20, which makes its ends semicircles.
    d.quad.cornerRadius = std::clamp(quad.cornerRadius, 0.0f, 0.5f * std::min(r.width, r.height));
    frame.ui.push_back(d);
}

void RenderDevice::EndFrame() {
    if (!inFrame) {
        CoreWarn("RenderDevice::EndFrame without BeginFrame");
        return;
    }
    inFrame = false;

    // Frustum culling against the planes of view-projection (clip z in [-w, w]).
    const Matrix4 vp = frame.camera.projection * frame.camera.view;
    // GLM stores columns, so after transposing, t[i] is row i of the matrix. The clip condition -w
    // <= x becomes row 3 + row 0 dotted with the point >= 0, and x <= w uses row 3 - row 0; y and
    // z follow the same pattern.
    const glm::mat4 t = glm::transpose(vp);
    Vector4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (Vector4& p : planes) {
        float len = glm::length(Vector3(p));
        // With unit normals the dot product below is a distance in world units, comparable with
        // the radius. A plane with no normal is left as it is to avoid dividing by zero.
        if (len > 0) p /= len;
    }
    size_t kept = 0;
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        FrameData::MeshDraw& d = frame.meshes[i];
        const Slot& s = meshSlots[d.meshSlot];
        const float scale = LargestScale(d.model);
        // Margin for the outline shell and grown vertices.
        const float radius = d.worldRadius * 1.1f + 0.1f;
        // Scaled to nothing (a hidden pop-up) covers no pixel but still costs its vertices.
        bool visible = scale > 0.0f;
        for (const Vector4& p : planes) {
            if (!visible) break;
            // Culled only when the whole sphere lies behind one plane. A mesh with world radius 1
            // is tested with 1.2, so it goes once its centre is more than 1.2 outside.
            if (glm::dot(Vector3(p), d.worldCenter) + p.w < -radius) {
                visible = false;
                break;
            }
        }
        if (!visible) {
            ++stats.meshesCulled;
            continue;
        }
        stats.triangles += s.triangles;
        if (d.outline && quality.outlines && d.queue == RenderQueue::Opaque) ++stats.outlineDraws;
        // Compacts in place; kept never passes i, so no unread entry is overwritten and the
        // survivors keep their order. Property ranges stay valid because the properties array is
        // not compacted.
        frame.meshes[kept++] = d;
    }
    frame.meshes.resize(kept);
    stats.meshDraws = static_cast<int>(kept);
    stats.blobShadows = static_cast<int>(frame.shadows.size());
    stats.lineStrips = static_cast<int>(frame.lines.size());
    stats.particles = static_cast<int>(frame.particles.size());
    stats.uiQuads = static_cast<int>(frame.ui.size());

    // Submit receives the counts by reference and adds its draw calls, so they are published to
    // lastStats only afterwards.
    Submit(frame, stats);
    lastStats = stats;
}
