/*
 * Turns the camera settings file into checked values and builds the virtual camera objects from
 * them. Parsing fills a local config section by section and hands it over only when nothing
 * failed; otherwise the built-in values are used and the error is logged. The builder then creates
 * a default camera, an inactive gameplay camera with its stages, and a target group shared by the
 * gameplay camera's framing and the in-view component. The main camera is optional: it supplies
 * the starting pose and lens, and receives the brain that carries the blend.
 */
#include "game/camera/CameraRig.h"

#include "game/camera/ArenaFraming.h"
#include "game/camera/CameraContent.h"
#include "game/camera/Camera_Manager.h"
#include "game/camera/Npc_InCamView.h"
#include "game/camera/PanAndZoom.h"
#include "game/camera/VirtualCam_RotationConstraint.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "game/core/ContentReader.h"
#include "engine/scene/Camera.h"
#include "engine/services/Log.h"

using nlohmann::json;

namespace {
// Regroups each entry from two vectors into one pair per axis: frequency (1, 2, 3) with amplitude
// (4, 5, 6) becomes {1, 4}, {2, 5}, {3, 6}. A failure ends the loop early and can return a partial
// list, which ParseCameraConfig then discards with the rest of the config.
std::vector<NoiseChannel3> ReadChannels(ContentReader& r, const json& s, const std::string& place, const char* key) {
    std::vector<NoiseChannel3> out;
    const json* list = r.Member(s, place, key, true);
    if (!list) return out;
    std::string where = ContentReader::Join(place, key);
    if (!list->is_array()) {
        r.Fail(where, "must be a list of channels");
        return out;
    }
    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
        std::string p = ContentReader::Index(where, i);
        if (!r.ExpectObject((*list)[i], p, {"frequency", "amplitude"})) break;
        Vector3 f = r.Vec3((*list)[i], p, "frequency", std::nullopt);
        Vector3 a = r.Vec3((*list)[i], p, "amplitude", std::nullopt);
        out.push_back({{f.x, a.x}, {f.y, a.y}, {f.z, a.z}});
    }
    return out;
}
}  // namespace

CameraConfigResult ParseCameraConfig(const std::string& text, const std::string& file) {
    CameraConfigResult out;
    CameraConfig c;
    ContentReader r(text, file);
    if (r.ok() && r.ExpectObject(r.root(), "", {"brain", "defaultCam", "gameplayCam", "groupComposer", "noise", "pinch"})) {
        {
            const json& s = r.Section("brain", {"blendStyle", "blendTime"});
            std::string style = r.String(s, "brain", "blendStyle", std::nullopt);
            using S = CameraBlendDefinition::Style;
            // The last branch adds its message only while r is still ok, so an earlier failure is
            // not followed by a complaint about a style that was never read.
            if (style == "Cut") c.blend.style = S::Cut;
            else if (style == "EaseInOut") c.blend.style = S::EaseInOut;
            else if (style == "EaseIn") c.blend.style = S::EaseIn;
            else if (style == "EaseOut") c.blend.style = S::EaseOut;
            else if (style == "Linear") c.blend.style = S::Linear;
            else if (r.ok())
                r.Fail("brain.blendStyle", "must be Cut, EaseInOut, EaseIn, EaseOut or Linear (it is \"" + style + "\")");
            c.blend.time = r.Float(s, "brain", "blendTime", std::nullopt, 0, 30);
        }
        {
            const json& s = r.Section("defaultCam", {"priority"});
            c.defaultPriority = r.Int(s, "defaultCam", "priority", std::nullopt);
        }
        {
            const json& s = r.Section("gameplayCam", {"priority", "fieldOfView"});
            c.gameplayPriority = r.Int(s, "gameplayCam", "priority", std::nullopt);
            c.gameplayFieldOfView = r.Float(s, "gameplayCam", "fieldOfView", std::nullopt, 1, 179);
            // Strictly above: 20 over 10 passes, 10 over 10 fails. Checked only while r is ok,
            // since after a failure the two numbers may not be the file's.
            if (r.ok() && c.gameplayPriority <= c.defaultPriority)
                r.Fail("gameplayCam.priority", "must be above defaultCam.priority, or the gameplay camera never films");
        }
        {
            const json& s = r.Section("groupComposer", {"groupFramingSize", "framingMode", "frameDamping",
                                                         "aimDamping", "minimumFOV", "maximumFOV"});
            c.groupFramingSize = r.Float(s, "groupComposer", "groupFramingSize", std::nullopt, 0.01, 1);
            std::string mode = r.String(s, "groupComposer", "framingMode", std::nullopt);
            using M = GroupComposer::FramingMode;
            if (mode == "Horizontal") c.framingMode = M::Horizontal;
            else if (mode == "Vertical") c.framingMode = M::Vertical;
            else if (mode == "HorizontalAndVertical") c.framingMode = M::HorizontalAndVertical;
            else if (r.ok())
                r.Fail("groupComposer.framingMode",
                       "must be Horizontal, Vertical or HorizontalAndVertical (it is \"" + mode + "\")");
            c.frameDamping = r.Float(s, "groupComposer", "frameDamping", std::nullopt, 0, 30);
            c.aimDamping = r.Float(s, "groupComposer", "aimDamping", std::nullopt, 0, 30);
            c.minimumFOV = r.Float(s, "groupComposer", "minimumFOV", std::nullopt, 1, 179);
            c.maximumFOV = r.Float(s, "groupComposer", "maximumFOV", std::nullopt, 1, 179);
            if (r.ok() && c.minimumFOV > c.maximumFOV)
                r.Fail("groupComposer.minimumFOV", "must not exceed maximumFOV");
        }
        {
            const json& s = r.Section("noise", {"frequencyGain", "position", "orientation"});
            c.frequencyGain = r.Float(s, "noise", "frequencyGain", std::nullopt, 0, 100);
            c.noise.position = ReadChannels(r, s, "noise", "position");
            c.noise.orientation = ReadChannels(r, s, "noise", "orientation");
        }
        {
            const json& s = r.Section("pinch", {"perspectiveZoomSpeed"});
            c.perspectiveZoomSpeed = r.Float(s, "pinch", "perspectiveZoomSpeed", std::nullopt, 0, 100);
        }
    }
    out.error = r.error();
    // All or nothing: one bad field leaves out.value at the built-in defaults, so file values and
    // defaults are not mixed.
    if (out.error.empty()) out.value = c;
    return out;
}

// An unreadable file and a malformed one look the same to the caller: built-in values with a
// non-empty error.
CameraConfigResult LoadCameraConfig() {
    auto text = Resources::ReadText(kCameraConfigFile);
    if (!text) return {CameraConfig{}, text.error};
    return ParseCameraConfig(*text.text, text.path);
}

CameraRig BuildCameraRig(GameObject* mainCamera) {
    CameraConfigResult loaded = LoadCameraConfig();
    if (!loaded.error.empty()) Log::Error(loaded.error + " (using the built-in camera values)");
    const CameraConfig& c = loaded.value;

    CameraRig rig;
    GameObject* root = GameObject::Create("Camera Rig");
    // Read once and given to both virtual cameras, so they start from the same place and angle;
    // the constants stand in when there is no main camera.
    Vector3 pose = mainCamera ? mainCamera->transform()->position() : Vector3(0, 19, -10.5f);
    Quaternion turn = mainCamera ? mainCamera->transform()->rotation() : Quat::Euler(62, 0, 0);
    Camera* cam = mainCamera ? mainCamera->GetComponent<Camera>() : nullptr;

    GameObject* defaultGo = GameObject::Create("Default Cam", root->transform());
    defaultGo->transform()->SetPositionAndRotation(pose, turn);
    rig.defaultCam = defaultGo->AddComponent<VirtualCamera>();
    rig.defaultCam->priority = c.defaultPriority;
    if (cam) {
        rig.defaultCam->lens.fieldOfView = cam->fieldOfView;
        rig.defaultCam->lens.nearClipPlane = cam->nearClipPlane;
        rig.defaultCam->lens.farClipPlane = cam->farClipPlane;
    }

    GameObject* groupGo = GameObject::Create("Target Group", root->transform());
    rig.targetGroup = groupGo->AddComponent<TargetGroup>();

    GameObject* playGo = GameObject::Create("Gameplay Cam", root->transform());
    playGo->transform()->SetPositionAndRotation(pose, turn);
    rig.gameplayCam = playGo->AddComponent<VirtualCamera>();
    rig.gameplayCam->priority = c.gameplayPriority;
    // Copied after the default lens has taken the main camera's clip planes, so both cameras share
    // them; the next line then replaces only the field of view.
    rig.gameplayCam->lens = rig.defaultCam->lens;
    rig.gameplayCam->lens.fieldOfView = c.gameplayFieldOfView;
    rig.gameplayCam->lookAt = groupGo->transform();
    auto* composer = playGo->AddComponent<GroupComposer>();
    composer->groupFramingSize = c.groupFramingSize;
    composer->framingMode = c.framingMode;
    composer->adjustmentMode = GroupComposer::AdjustmentMode::ZoomOnly;
    composer->frameDamping = c.frameDamping;
    composer->aimDamping = c.aimDamping;
    composer->aimAtGroup = true;
    composer->minimumFOV = c.minimumFOV;
    composer->maximumFOV = c.maximumFOV;
    // The composer aims at the group's centre, which yaws the camera towards a lone NPC;
    // the arena framing replaces it and keeps the composer's limits for the pinch zoom.
    composer->SetEnabled(false);
    auto* framing = playGo->AddComponent<ArenaFraming>();
    framing->group = rig.targetGroup;
    // The framing takes the composer's minimumFOV at its first run as the unzoomed floor and
    // scales the lens by the ratio to it. With a fitted field of view of 50 and a floor of 40,
    // lowering the floor to 32 gives 50 * 32 / 40 = 40.
    framing->zoom = composer;
    // Both damping values reach the composer, but the framing that moves the camera is given only
    // frameDamping.
    framing->damping = c.frameDamping;
    framing->pitch = Quat::ToEuler(turn).x;
    // Written as a negated range so that NaN also falls back to 62; a level camera (0) or one
    // looking straight down (90) does too.
    if (!(framing->pitch > 20 && framing->pitch < 90)) framing->pitch = 62;
    rig.framing = framing;
    auto* noise = playGo->AddComponent<BasicMultiChannelPerlin>();
    // One non-empty list is enough to use the file's noise. The profile is a copy because c refers
    // to loaded, which ends with this function.
    noise->profile = c.noise.position.empty() && c.noise.orientation.empty()
                         ? NoiseSettings::Handheld()
                         : std::make_shared<const NoiseSettings>(c.noise);
    noise->amplitudeGain = 0;  // still until something shakes it
    noise->frequencyGain = c.frequencyGain;
    playGo->AddComponent<VirtualCam_RotationConstraint>();
    playGo->SetActive(false);

    // The manager, pinch zoom and in-view components go on the root, not on the gameplay camera's
    // object, which has just been made inactive.
    rig.manager = root->AddComponent<Camera_Manager>();
    rig.manager->gameplayCam = rig.gameplayCam;
    rig.pinchZoom = root->AddComponent<PanAndZoom>();
    rig.pinchZoom->vcam = rig.gameplayCam;
    rig.pinchZoom->perspectiveZoomSpeed = c.perspectiveZoomSpeed;
    rig.inCamView = root->AddComponent<Npc_InCamView>();
    rig.inCamView->targetGroup = rig.targetGroup;
    rig.inCamView->framing = framing;

    if (mainCamera) {
        // An existing brain is reused, so that no second one is added beside it; its blend is
        // overwritten either way.
        auto* brain = mainCamera->GetComponent<CameraBrain>();
        if (!brain) brain = mainCamera->AddComponent<CameraBrain>();
        brain->defaultBlend = c.blend;
    }
    return rig;
}
