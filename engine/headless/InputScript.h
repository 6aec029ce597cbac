#pragma once
// Input scripts of headless runs (the format is in the runner's docs): parsing into
// typed steps, and ScriptPlayer, which feeds them to the game frame by frame.
#include <glm/vec2.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class StepKind { Down, Move, Up, ScreenDown, ScreenMove, Stroke, Circle, Click, Pinch, Key, Dump, Quit };

const char* StepKindName(StepKind kind);  // the key in the script: "down", "screen_move", ...

// Defaults of the optional fields, in one place.
struct ScriptDefaults {
    static constexpr double strokeDuration = 0.4;
    static constexpr double circleDuration = 0.5;
    static constexpr double pinchDuration = 0.3;
    static constexpr float circleRadius = 1.5f;
    static constexpr int circlePoints = 32;
};

// What an "after" step waits for: a state of the game or the next event line of a type.
// The list is in the runner's docs.
bool IsScriptCondition(const std::string& name);

struct ScriptStep {
    double at = 0;                   // real seconds since the run started (an "after" step: set when it fires)
    std::vector<std::string> after;  // empty, or what the step waits for, any one of ("drawAllowed", "rope", ...)
    double delay = 0;                // "after" steps: real seconds from the condition to the step
    bool fired = false;              // "after" steps: the condition held and at is set
    StepKind kind = StepKind::Dump;
    size_t index = 0;                // place in "steps", for messages
    int touch = 0;                   // down, move, up, screen_*: finger id ("touch", default 0)
    glm::vec2 point{0.0f};           // down, move: floor (x, z); screen_down, screen_move: pixels
    std::vector<glm::vec2> points;   // stroke: floor points
    glm::vec2 center{0.0f};          // circle with "center"
    std::vector<std::string> around; // circle with "around": object names
    float radius = ScriptDefaults::circleRadius;
    int pointCount = ScriptDefaults::circlePoints;
    double duration = 0;             // stroke, circle, pinch (their defaults above)
    float pinchFrom = 0, pinchTo = 0;  // pixels between the two touches
    std::string name;                // click: button object name; key: SDL key name
};

struct InputScript {
    std::string fileName;
    std::optional<double> until;     // seconds; absent: the command line decides
    // Sorted by at (stable: equal times keep file order); in file order when any step
    // waits with "after", and then each step also waits for the one before it.
    std::vector<ScriptStep> steps;
    bool sequential = false;         // some step waits with "after"
};

struct [[nodiscard]] ScriptParseResult {
    std::optional<InputScript> script;
    // One line: "FILE:LINE:COL: what" for JSON syntax, "FILE: steps[3]: what" for content.
    std::string error;
    explicit operator bool() const { return script.has_value(); }
};

ScriptParseResult ParseInputScript(const std::string& text, const std::string& fileName);
ScriptParseResult LoadInputScript(const std::string& path);

// What the player drives. The game implements it over its camera, scene and input.
class ScriptTarget {
public:
    virtual ~ScriptTarget() = default;
    // Screen pixels of the floor point (x, z) through the main camera, this frame;
    // nullopt when there is no camera.
    virtual std::optional<glm::vec2> WorldToScreen(float x, float z) = 0;
    // Floor position (x, z) of the active scene object of that name; nullopt if none.
    virtual std::optional<glm::vec2> FindObjectPosition(const std::string& name) = 0;
    virtual glm::vec2 ScreenCenter() = 0;
    // Press and release at the button's centre through the real hit test; false when
    // there is no such button or it is covered.
    virtual bool ClickButton(const std::string& name) = 0;
    virtual bool PressKey(const std::string& name) = 0;  // false: unknown key name
    virtual void Dump() = 0;                             // write a state line
    virtual void TouchDown(int id, glm::vec2 screen) = 0;
    virtual void TouchMove(int id, glm::vec2 screen) = 0;
    virtual void TouchUp(int id, glm::vec2 screen) = 0;
    // For "after" steps. A drawing may begin now (drawing allowed, the level not decided,
    // no drawing or rope generation in progress).
    virtual bool DrawAllowed() { return false; }
    // Event-stream lines of that type written so far.
    virtual uint64_t EventCount(const std::string& /*type*/) { return 0; }
    virtual void Quit() {}  // end the run after this frame
};

// Runs a script against real time. Each step runs once, in order, in the first update
// whose time is at or after its "at". Stroke, circle and pinch become pointer actions
// spread over their duration, timed from their "at"; an action runs in the first update
// at or after its time, so a slow frame runs several at once, in time order with the
// steps. A pinch moves its touches once per update until it ends. Floor points
// are mapped to the screen when their action runs. Problems (no camera, unknown
// object, covered button) are logged and the action skipped.
class ScriptPlayer {
public:
    explicit ScriptPlayer(InputScript script);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // The steps due at time now that were not taken before, in order (the steps stay
    // owned by the player). Update calls this; use one or the other.
    std::vector<const ScriptStep*> TakeDue(double now);
    // Runs due steps and the due actions of gestures in progress.
    void Update(double now, ScriptTarget& target);
    // Every step taken and no gesture in progress.
    bool Finished() const;
    const InputScript& script() const { return script_; }

private:
    struct Gesture;
    void Begin(const ScriptStep& step, double now, ScriptTarget& target);
    double NextTime(const Gesture& g, double now) const;
    bool Advance(Gesture& g, double now, ScriptTarget& target);
    void Feed(int phase, int touch, glm::vec2 screen, ScriptTarget& target);

    // The next step waits with "after": arms it once the step before has run and its
    // gesture ended, and fires it when its condition holds.
    void Arm(double now, ScriptTarget& target);

    InputScript script_;
    size_t next_ = 0;
    bool armed_ = false;
    std::vector<uint64_t> armedCounts_;  // lines of each awaited type when armed
    std::vector<std::unique_ptr<Gesture>> active_;
    std::map<int, glm::vec2> lastScreen_;  // where each held touch is
};
