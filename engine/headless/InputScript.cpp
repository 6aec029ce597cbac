/*
 * Reads a JSON input script into a list of steps and plays it against a ScriptTarget as touches,
 * clicks and keys. LoadInputScript guards the file access and passes the text to ParseInputScript,
 * which checks nesting, then syntax, then content; the content helpers throw SchemaError, which is
 * turned into the result's error text there. ScriptPlayer walks the steps with next_: instant ones
 * act at once in Begin, while strokes, circles and pinches become Gestures in active_ that Update
 * advances frame by frame. lastScreen_ remembers where each touch was last put, so that a lift can
 * happen in the same place.
 */
#include "engine/headless/InputScript.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/TextGuard.h"
#include "engine/services/Log.h"

using nlohmann::json;

// These names are also the keys ParseStep looks for in a step object, so changing one changes the
// script format as well as the messages.
const char* StepKindName(StepKind kind) {
    switch (kind) {
        case StepKind::Down: return "down";
        case StepKind::Move: return "move";
        case StepKind::Up: return "up";
        case StepKind::ScreenDown: return "screen_down";
        case StepKind::ScreenMove: return "screen_move";
        case StepKind::Stroke: return "stroke";
        case StepKind::Circle: return "circle";
        case StepKind::Click: return "click";
        case StepKind::Pinch: return "pinch";
        case StepKind::Key: return "key";
        case StepKind::Dump: return "dump";
        case StepKind::Quit: return "quit";
    }
    return "?";
}

namespace {

// ParseStep searches this table and KindList prints it; a kind left out of it cannot be used in a
// script even if StepKindName knows it.
constexpr StepKind kKinds[] = {StepKind::Down,   StepKind::Move,  StepKind::Up,    StepKind::ScreenDown,
                               StepKind::ScreenMove, StepKind::Stroke, StepKind::Circle, StepKind::Click,
                               StepKind::Pinch,  StepKind::Key,   StepKind::Dump,  StepKind::Quit};
// What "after" may name: a state, or an event-stream line type.
constexpr const char* kConditions[] = {"drawAllowed", "rope", "refused", "outcome", "screen", "scene"};
constexpr int kMaxTouch = 31;
constexpr int kMaxCirclePoints = 10000;
constexpr uintmax_t kMaxScriptBytes = 16u * 1024 * 1024;
// A day of real time: a longer run is a typo, and would run for ever in practice.
constexpr double kMaxSeconds = 86400.0;

// A content error at a place in the document ("steps[2].circle.radius").
struct SchemaError {
    std::string where;
    std::string what;
};

// Throws through all the parse helpers up to ParseInputScript. The path in where is built up on
// the way down, so each helper must be given the full place of its value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw SchemaError{where, what}; }

std::string Shown(const json& v) {
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    // Keeps messages short: a text of 41 characters or more becomes its first 37 plus three dots,
    // 40 in all.
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

std::string KindList() {
    std::string s;
    for (StepKind k : kKinds) s += std::string(s.empty() ? "" : ", ") + StepKindName(k);
    return s;
}

double Number(const json& v, const std::string& where) {
    if (!v.is_number()) Fail(where, "expected a number, got " + Shown(v));
    double d = v.get<double>();
    if (!std::isfinite(d)) Fail(where, "number out of range");
    return d;
}

double NonNegative(const json& v, const std::string& where) {
    double d = Number(v, where);
    if (d < 0) Fail(where, "must not be negative, got " + Shown(v));
    return d;
}

double Positive(const json& v, const std::string& where) {
    double d = Number(v, where);
    if (d <= 0) Fail(where, "must be greater than 0, got " + Shown(v));
    return d;
}

// Seconds of real time, at most a day.
double Seconds(double d, const json& v, const std::string& where) {
    // The value has already been checked as a number by the caller; v is passed only so the
    // message can show what the script said.
    if (d > kMaxSeconds) Fail(where, "must be at most " + std::to_string(int(kMaxSeconds)) + " seconds, got " + Shown(v));
    return d;
}

int Integer(const json& v, const std::string& where, int lo, int hi) {
    // Accepts signed and unsigned integers only. A value written as 3.0 is a float to the parser
    // and is refused.
    if (!v.is_number_integer()) Fail(where, "expected a whole number, got " + Shown(v));
    // Non-negative numbers come in as unsigned: compare without narrowing first.
    const bool inRange = v.is_number_unsigned()
                             ? v.get<uint64_t>() <= static_cast<uint64_t>(hi) && (lo <= 0 || v.get<uint64_t>() >= uint64_t(lo))
                             : v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
    // With the range 0..31, 18446744073709551615 is compared as unsigned and refused; narrowed
    // first it would have become -1. A lower bound of 0 or less is skipped for unsigned values,
    // since casting a negative bound would make it huge.
    if (!inRange) Fail(where, "must be in " + std::to_string(lo) + ".." + std::to_string(hi) + ", got " + Shown(v));
    return static_cast<int>(v.get<int64_t>());
}

glm::vec2 Point(const json& v, const std::string& where, const char* shape) {
    // Exactly two numbers; shape is only the wording for the message, so callers can say whether
    // floor metres or pixels are meant.
    if (!v.is_array() || v.size() != 2) Fail(where, std::string("expected ") + shape + ", got " + Shown(v));
    return {static_cast<float>(Number(v[0], where + "[0]")), static_cast<float>(Number(v[1], where + "[1]"))};
}

std::string Name(const json& v, const std::string& where) {
    if (!v.is_string() || v.get<std::string>().empty()) Fail(where, "expected a non-empty name, got " + Shown(v));
    return v.get<std::string>();
}

void RequireTrue(const json& v, const std::string& where) {
    if (!v.is_boolean() || !v.get<bool>()) Fail(where, "expected true, got " + Shown(v));
}

// Refuses any key outside the list, so a misspelt optional field is reported instead of silently
// leaving its default in force.
void CheckFields(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
    // A named key, not a structured binding: clang before 16 (emcc's) cannot capture those.
    for (auto& item : obj.items()) {
        const std::string& key = item.key();
        bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += std::string(list.empty() ? "" : ", ") + a;
            Fail(where, "unknown field " + Quoted(key) + " (expected " + list + ")");
        }
    }
}

void ParseCircle(const json& v, const std::string& where, ScriptStep& step) {
    if (!v.is_object()) Fail(where, "expected an object with \"center\" or \"around\", got " + Shown(v));
    CheckFields(v, where, {"center", "around", "radius", "points"});
    const bool hasCenter = v.contains("center"), hasAround = v.contains("around");
    // Equal flags mean both or neither was given. Begin relies on this: a non-empty around list
    // replaces center.
    if (hasCenter == hasAround) Fail(where, "needs exactly one of \"center\" and \"around\"");
    if (hasCenter) step.center = Point(v["center"], where + ".center", "[x, z]");
    if (hasAround) {
        const json& names = v["around"];
        if (!names.is_array() || names.empty())
            Fail(where + ".around", "expected a non-empty list of object names, got " + Shown(names));
        // Only the names are checked here. The objects are looked up when the step begins, because
        // they may not exist while the script is being read.
        for (size_t i = 0; i < names.size(); ++i)
            step.around.push_back(Name(names[i], where + ".around[" + std::to_string(i) + "]"));
    }
    if (v.contains("radius")) step.radius = static_cast<float>(Positive(v["radius"], where + ".radius"));
    // Three points are the least that enclose an area. Without this field, or without radius, the
    // step keeps the defaults of ScriptStep.
    if (v.contains("points")) step.pointCount = Integer(v["points"], where + ".points", 3, kMaxCirclePoints);
}

// Works in a fixed order: find the kind, read the timing, reject modifiers that do not fit the
// kind, then read the kind's own value. The first problem found ends the whole parse.
ScriptStep ParseStep(const json& v, size_t index) {
    const std::string where = "steps[" + std::to_string(index) + "]";
    if (!v.is_object()) Fail(where, "expected an object, got " + Shown(v));
    ScriptStep step;
    // The place in the file, kept because the steps may be sorted later while messages must still
    // point to where the step was written.
    step.index = index;

    // The one key that names the kind; everything else is a modifier.
    static const char* kModifiers[] = {"at", "after", "delay", "duration", "touch", "comment"};
    std::optional<StepKind> kind;
    std::string kindKey;
    std::vector<std::string> unknown;
    for (auto& item : v.items()) {
        const std::string& key = item.key();
        if (std::find_if(std::begin(kModifiers), std::end(kModifiers), [&](const char* m) { return key == m; }) !=
            std::end(kModifiers))
            continue;
        auto k = std::find_if(std::begin(kKinds), std::end(kKinds), [&](StepKind c) { return key == StepKindName(c); });
        if (k == std::end(kKinds)) {
            // Unknown keys are collected, not refused at once, because the right message depends
            // on whether a kind turns up. {"at": 1, "strok": []} is reported as an unknown step
            // kind, {"at": 1, "up": true, "toch": 2} as an unknown field.
            unknown.push_back(key);
            continue;
        }
        if (kind) Fail(where, "more than one step kind (" + Quoted(kindKey) + " and " + Quoted(key) + ")");
        kind = *k;
        kindKey = key;
    }
    if (!kind && unknown.size() == 1) Fail(where, "unknown step kind " + Quoted(unknown[0]) + " (expected one of " + KindList() + ")");
    if (!kind && unknown.size() > 1) {
        std::string names;
        for (auto& u : unknown) names += (names.empty() ? "" : ", ") + Quoted(u);
        Fail(where, "no step kind, unknown fields " + names + " (expected one of " + KindList() + ")");
    }
    if (!kind) Fail(where, "no step kind (expected one of " + KindList() + ")");
    if (!unknown.empty()) Fail(where, "unknown field " + Quoted(unknown[0]));
    step.kind = *kind;

    if (v.contains("at") && v.contains("after")) Fail(where, "has both \"at\" and \"after\"; a step takes one");
    if (v.contains("after")) {
        const json& a = v["after"];
        std::string list;
        for (const char* c : kConditions) list += std::string(list.empty() ? "" : ", ") + c;
        // A single name is wrapped in a list, so "after": "rope" and "after": ["rope"] take the
        // same path below.
        const json names = a.is_array() ? a : json::array({a});
        if (names.empty()) Fail(where + ".after", "expected one of " + list + ", or a non-empty list of them, got []");
        for (const json& n : names) {
            // The type test must come first: get<std::string> on another type throws a json
            // exception, which the SchemaError handler in ParseInputScript does not catch.
            if (!n.is_string() || !IsScriptCondition(n.get<std::string>()))
                Fail(where + ".after", "expected one of " + list + ", got " + Shown(n));
            step.after.push_back(n.get<std::string>());
        }
        if (v.contains("delay")) step.delay = Seconds(NonNegative(v["delay"], where + ".delay"), v["delay"], where + ".delay");
    } else {
        if (v.contains("delay")) Fail(where, "\"delay\" goes with \"after\"");
        if (!v.contains("at")) Fail(where, "missing \"at\" (seconds) or \"after\"");
        // For an "after" step, at is not read from the script; Arm fills it in once the condition
        // holds.
        step.at = Seconds(NonNegative(v["at"], where + ".at"), v["at"], where + ".at");
    }

    const bool timed = step.kind == StepKind::Stroke || step.kind == StepKind::Circle || step.kind == StepKind::Pinch;
    const bool pointer = step.kind == StepKind::Down || step.kind == StepKind::Move || step.kind == StepKind::Up ||
                         step.kind == StepKind::ScreenDown || step.kind == StepKind::ScreenMove;
    // A modifier that would have no effect is an error, so a script cannot seem to ask for
    // something it will not get.
    if (v.contains("duration") && !timed) Fail(where, "\"duration\" does not apply to " + kindKey);
    if (v.contains("touch") && !pointer) Fail(where, "\"touch\" does not apply to " + kindKey);
    if (v.contains("touch")) step.touch = Integer(v["touch"], where + ".touch", 0, kMaxTouch);

    // The key is known to exist, as it came from iterating v. That matters because operator[] on a
    // const json object must not be given a missing key.
    const json& body = v[kindKey];
    const std::string bodyWhere = where + "." + kindKey;
    switch (step.kind) {
        case StepKind::Down:
        case StepKind::Move: step.point = Point(body, bodyWhere, "a floor point [x, z]"); break;
        case StepKind::ScreenDown:
        case StepKind::ScreenMove: step.point = Point(body, bodyWhere, "a screen point [x, y] in pixels"); break;
        case StepKind::Up:
        case StepKind::Dump:
        // These kinds carry no data, so the value has to be literally true; {"up": false} is
        // refused rather than read as a step that does nothing.
        case StepKind::Quit: RequireTrue(body, bodyWhere); break;
        case StepKind::Stroke:
            if (!body.is_array() || body.empty()) Fail(bodyWhere, "expected a non-empty list of [x, z] points, got " + Shown(body));
            for (size_t i = 0; i < body.size(); ++i)
                step.points.push_back(Point(body[i], bodyWhere + "[" + std::to_string(i) + "]", "[x, z]"));
            // The default goes in first and a given "duration" replaces it after the switch, so
            // that block has to stay below.
            step.duration = ScriptDefaults::strokeDuration;
            break;
        case StepKind::Circle:
            ParseCircle(body, bodyWhere, step);
            step.duration = ScriptDefaults::circleDuration;
            break;
        case StepKind::Pinch:
            if (!body.is_object()) Fail(bodyWhere, "expected {\"from\": pixels, \"to\": pixels}, got " + Shown(body));
            CheckFields(body, bodyWhere, {"from", "to"});
            if (!body.contains("from") || !body.contains("to")) Fail(bodyWhere, "needs \"from\" and \"to\" (pixels apart)");
            step.pinchFrom = static_cast<float>(Positive(body["from"], bodyWhere + ".from"));
            step.pinchTo = static_cast<float>(Positive(body["to"], bodyWhere + ".to"));
            step.duration = ScriptDefaults::pinchDuration;
            break;
        case StepKind::Click:
        case StepKind::Key: step.name = Name(body, bodyWhere); break;
    }
    // Zero is accepted. A pinch of zero length finishes without dividing by its duration, and a
    // stroke or circle then has all its points at one time.
    if (v.contains("duration"))
        step.duration = Seconds(NonNegative(v["duration"], where + ".duration"), v["duration"], where + ".duration");
    return step;
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " head.
std::string SyntaxWhat(const std::string& what) {
    size_t at = what.find("column ");
    if (at != std::string::npos) {
        size_t colon = what.find(": ", at);
        if (colon != std::string::npos) return what.substr(colon + 2);
    }
    // Messages without a column, such as a number overflow, lose only their bracketed head.
    at = what.find("] ");
    return at == std::string::npos ? what : what.substr(at + 2);
}

// Finds where parsing fails. The DOM parser drops the place of some errors (a number
// too large for a double is reported without one), the SAX interface always has it.
struct ErrorLocator final : nlohmann::json_sax<json> {
    // The value callbacks all return true so that parsing runs on to the error; parse_error stores
    // the place and returns false to stop.
    size_t position = 0;
    std::string what;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t pos, const std::string&, const nlohmann::detail::exception& ex) override {
        position = pos;
        what = ex.what();
        return false;
    }
};

}  // namespace

bool IsScriptCondition(const std::string& name) {
    return std::any_of(std::begin(kConditions), std::end(kConditions), [&](const char* c) { return name == c; });
}

ScriptParseResult ParseInputScript(const std::string& text, const std::string& fileName) {
    ScriptParseResult result;
    // Depth is checked on the raw text, before the parser builds anything from it. The result is
    // an offset that TextLineColumn turns into a line and column.
    if (auto deep = JsonDepthExceeded(text)) {
        size_t line = 0, column = 0;
        TextLineColumn(text, *deep, line, column);
        result.error = fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": nested deeper than " +
                       std::to_string(kMaxJsonDepth) + " levels";
        return result;
    }
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        ErrorLocator locator;
        // Starts with the first parser's message, so there is still something to report if the
        // second pass records no error.
        locator.what = e.what();
        (void)json::sax_parse(text, &locator);
        size_t line = 0, column = 0;
        // The position counts characters read, including the offending one, so the offset is one
        // less; 0 is kept as it is to avoid wrapping round.
        TextLineColumn(text, locator.position > 0 ? locator.position - 1 : 0, line, column);
        result.error = fileName + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + SyntaxWhat(locator.what);
        return result;
    }

    try {
        if (!doc.is_object()) Fail("", "expected an object with \"steps\", got " + Shown(doc));
        CheckFields(doc, "", {"until", "steps", "comment"});
        InputScript script;
        script.fileName = fileName;
        if (doc.contains("until")) script.until = Seconds(Positive(doc["until"], "until"), doc["until"], "until");
        if (!doc.contains("steps")) Fail("", "missing \"steps\" (a list, may be empty)");
        const json& steps = doc["steps"];
        if (!steps.is_array()) Fail("steps", "expected a list, got " + Shown(steps));
        for (size_t i = 0; i < steps.size(); ++i) script.steps.push_back(ParseStep(steps[i], i));
        // One "after" step makes the whole script run in file order, since the time of such a step
        // is unknown until its condition holds. A later step with a smaller "at" then waits its
        // turn.
        script.sequential = std::any_of(script.steps.begin(), script.steps.end(),
                                        [](const ScriptStep& s) { return !s.after.empty(); });
        // TakeDue and Update look only at the front step, so purely timed steps must be sorted.
        // The sort is stable: times 2, 1, 1 play as the second, third and then first step, and
        // equal times keep file order.
        if (!script.sequential)
            std::stable_sort(script.steps.begin(), script.steps.end(),
                         [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
        result.script = std::move(script);
    } catch (const SchemaError& e) {
        // Content errors give a path such as steps[2].circle.radius instead of a line, because the
        // parsed document no longer holds text positions. At the top level where is empty and left
        // out.
        result.error = fileName + ": " + (e.where.empty() ? "" : e.where + ": ") + e.what;
    }
    return result;
}

ScriptParseResult LoadInputScript(const std::string& path) {
    std::error_code ec;
    // Tested separately because on some platforms a directory can be opened as a stream and only
    // fails when read. The error_code form does not throw.
    if (std::filesystem::is_directory(path, ec)) {
        ScriptParseResult result;
        result.error = path + ": is a directory, not a script file";
        return result;
    }
    // If the size cannot be read, for example because the file is missing, the check is passed
    // over and the open below reports the reason.
    if (auto size = std::filesystem::file_size(path, ec); !ec && size > kMaxScriptBytes) {
        ScriptParseResult result;
        result.error = path + ": larger than " + std::to_string(kMaxScriptBytes) + " bytes; not a script";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ScriptParseResult result;
        result.error = path + ": cannot read (" + std::strerror(errno) + ")";
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        ScriptParseResult result;
        result.error = path + ": cannot read";
        return result;
    }
    return ParseInputScript(text.str(), path);
}

// ---- player ----

namespace {
// Unscoped on purpose of use: Feed takes the phase as an int.
enum Phase { kDown, kMove, kUp };
constexpr double kNever = std::numeric_limits<double>::infinity();

struct Action {
    double time;
    Phase phase;
    glm::vec2 world;
};
}  // namespace

// Playback state of one stroke, circle or pinch. The step pointer refers into script_.steps, so
// that vector must not grow or be reordered while a gesture is active.
struct ScriptPlayer::Gesture {
    const ScriptStep* step = nullptr;
    // stroke, circle: a floor path on touch 0, each vertex with the time the finger
    // passes it. Like a real finger it reports one position per frame: the press, then
    // where the path is at each frame's time, the end of the path, then the lift.
    std::vector<Action> path;
    bool pressed = false, atEnd = false;
    double lastFed = -kNever;  // time of the update that fed the last position
    // pinch: two touches around a screen centre
    bool pinch = false;
    glm::vec2 centre{0.0f};
    double lastTime = 0;
    bool warned = false;  // one "no camera" line per gesture
};

ScriptPlayer::ScriptPlayer(InputScript script) : script_(std::move(script)) {}
// Defined here because destroying the held Gesture objects needs the complete type, which exists
// only in this file.
ScriptPlayer::~ScriptPlayer() = default;

// Hands the due steps to the caller instead of playing them. It moves the same next_ as Update, so
// a step taken here will not be played there; the pointers stay valid as long as the player's step
// list does.
std::vector<const ScriptStep*> ScriptPlayer::TakeDue(double now) {
    // Without a target no condition can be seen: an "after" step stops the queue.
    std::vector<const ScriptStep*> due;
    while (next_ < script_.steps.size() && script_.steps[next_].after.empty() && script_.steps[next_].at <= now)
        due.push_back(&script_.steps[next_++]);
    return due;
}

// Turns a waiting "after" step into a timed one. The first call with no gesture running notes the
// event counts; from then on, any one of the named conditions is enough. If "scene" stood at 2
// when noted, it holds once the count reads 3, so earlier events do not count.
void ScriptPlayer::Arm(double now, ScriptTarget& target) {
    if (next_ >= script_.steps.size()) return;
    ScriptStep& step = script_.steps[next_];
    // A step that has fired but is still in its delay must not be armed a second time.
    if (step.after.empty() || step.fired) return;
    if (!armed_) {
        // The wait starts when the step before is over, gesture and all: a drawing is
        // still "allowed" while the previous stroke is being drawn.
        if (!active_.empty()) return;
        armed_ = true;
        armedCounts_.clear();
        // drawAllowed is a state, not a count, so its 0 only keeps the two lists aligned by index.
        // It can hold in the very call that arms it.
        for (const std::string& c : step.after) armedCounts_.push_back(c == "drawAllowed" ? 0 : target.EventCount(c));
    }
    bool holds = false;
    for (size_t i = 0; i < step.after.size() && !holds; ++i)
        holds = step.after[i] == "drawAllowed" ? target.DrawAllowed() : target.EventCount(step.after[i]) > armedCounts_[i];
    if (!holds) return;
    armed_ = false;
    step.fired = true;
    // From here Update treats it like a timed step: fired at 12.5 with a delay of 0.5, it begins
    // at 13.0.
    step.at = now + step.delay;
}

// Waits for running gestures too, not just for the last step to begin. A step whose condition has
// not come true keeps this false.
bool ScriptPlayer::Finished() const { return next_ >= script_.steps.size() && active_.empty(); }

// All touches go through here so that lastScreen_ stays in step with the target: a press or move
// records the position, a lift erases it.
void ScriptPlayer::Feed(int phase, int touch, glm::vec2 screen, ScriptTarget& target) {
    if (phase == kDown) {
        lastScreen_[touch] = screen;
        target.TouchDown(touch, screen);
    } else if (phase == kMove) {
        lastScreen_[touch] = screen;
        target.TouchMove(touch, screen);
    } else {
        lastScreen_.erase(touch);
        target.TouchUp(touch, screen);
    }
}

namespace {
std::string StepPlace(const InputScript& s, const ScriptStep& step) {
    // Uses the index from the file, not the position after sorting.
    return "script " + s.fileName + ": steps[" + std::to_string(step.index) + "] (" + StepKindName(step.kind) + ")";
}
}  // namespace

// Instant kinds act and return inside the switch; the three timed kinds leave it and are set up as
// a Gesture below. A step that cannot be carried out is logged and dropped, since Update has
// already moved next_ past it.
void ScriptPlayer::Begin(const ScriptStep& step, double now, ScriptTarget& target) {
    auto mapped = [&](glm::vec2 floor) -> std::optional<glm::vec2> {
        auto screen = target.WorldToScreen(floor.x, floor.y);
        if (!screen) Log::Warn(StepPlace(script_, step) + ": no camera to map the floor point; skipped");
        return screen;
    };
    switch (step.kind) {
        case StepKind::Down:
            if (auto s = mapped(step.point)) Feed(kDown, step.touch, *s, target);
            return;
        case StepKind::Move:
            if (auto s = mapped(step.point)) Feed(kMove, step.touch, *s, target);
            return;
        case StepKind::ScreenDown: Feed(kDown, step.touch, step.point, target); return;
        case StepKind::ScreenMove: Feed(kMove, step.touch, step.point, target); return;
        case StepKind::Up: {
            // An "up" step has no point of its own, so the touch lifts where it was last fed.
            auto held = lastScreen_.find(step.touch);
            if (held == lastScreen_.end()) {
                Log::Warn(StepPlace(script_, step) + ": touch " + std::to_string(step.touch) + " is not down; skipped");
                return;
            }
            Feed(kUp, step.touch, held->second, target);
            return;
        }
        case StepKind::Click:
            if (!target.ClickButton(step.name))
                Log::Warn(StepPlace(script_, step) + ": no clickable button \"" + Escaped(step.name) + "\"");
            return;
        case StepKind::Key:
            if (!target.PressKey(step.name)) Log::Warn(StepPlace(script_, step) + ": unknown key \"" + Escaped(step.name) + "\"");
            return;
        case StepKind::Dump: target.Dump(); return;
        case StepKind::Quit: target.Quit(); return;
        case StepKind::Stroke:
        case StepKind::Circle:
        case StepKind::Pinch: break;
    }

    auto g = std::make_unique<Gesture>();
    g->step = &step;
    // Timed from the scheduled start, not from now, so a late frame does not shift the gesture:
    // due at 1.0 and begun at 1.02, it is already 0.02 s along.
    const double t0 = step.at, d = step.duration;
    if (step.kind != StepKind::Pinch) {
        // One finger: a stroke still held lifts before the next one presses.
        for (auto it = active_.begin(); it != active_.end();) {
            Gesture& other = **it;
            if (other.pinch || !other.pressed) {
                ++it;
                continue;
            }
            // Lifts at the last position and drops the rest of the old path. If nothing was ever
            // fed for touch 0 there is nothing to lift.
            if (auto held = lastScreen_.find(0); held != lastScreen_.end()) Feed(kUp, 0, held->second, target);
            it = active_.erase(it);
        }
    }
    if (step.kind == StepKind::Stroke) {
        const size_t n = step.points.size();
        g->path.push_back({t0, kMove, step.points[0]});
        // Points are spread evenly in time, whatever the distance between them: three points over
        // 1 s from 2.0 fall at 2.0, 2.5 and 3.0. With one point the loop does not run, so n - 1 is
        // not used as a divisor.
        for (size_t i = 1; i < n; ++i) g->path.push_back({t0 + d * double(i) / double(n - 1), kMove, step.points[i]});
    } else if (step.kind == StepKind::Circle) {
        glm::vec2 centre = step.center;
        if (!step.around.empty()) {
            glm::vec2 sum{0.0f};
            int found = 0;
            for (const auto& name : step.around) {
                if (auto p = target.FindObjectPosition(name)) {
                    sum += *p;
                    ++found;
                } else {
                    Log::Warn(StepPlace(script_, step) + ": no object \"" + Escaped(name) + "\" to circle");
                }
            }
            if (found == 0) {
                Log::Warn(StepPlace(script_, step) + ": none of the objects found; skipped");
                return;
            }
            // The average of the objects that were found: (0, 0) and (4, 2) give (2, 1). Missing
            // ones are only warned about.
            centre = sum / float(found);
        }
        const int n = step.pointCount;
        const glm::vec2 start = centre + glm::vec2(step.radius, 0.0f);
        g->path.push_back({t0, kMove, start});
        // Goes from +x towards +z. With 4 points, radius 2 and 1 s, the offsets are (2, 0), (0,
        // 2), (-2, 0) and (0, -2) at quarter-second steps, and the closing entry returns to (2, 0)
        // at 1 s.
        for (int i = 1; i < n; ++i) {
            const double angle = 2.0 * std::numbers::pi * i / n;
            const glm::vec2 p = centre + step.radius * glm::vec2(float(std::cos(angle)), float(std::sin(angle)));
            g->path.push_back({t0 + d * i / n, kMove, p});
        }
        g->path.push_back({t0 + d, kMove, start});  // closed: back to where it began
    } else {
        g->pinch = true;
        g->centre = target.ScreenCenter();
        const glm::vec2 half(step.pinchFrom / 2.0f, 0.0f);
        // Both fingers press right here, unlike a stroke, whose press is left to Advance. Each
        // sits half the distance from the centre: 200 pixels apart means 100 to either side.
        Feed(kDown, 0, g->centre - half, target);
        Feed(kDown, 1, g->centre + half, target);
        // Marks this update as served, so the first move comes with the next one unless the pinch
        // is already over.
        g->lastTime = now;
    }
    active_.push_back(std::move(g));
}

// When the gesture's next action is due; infinity when it has nothing more this update.
double ScriptPlayer::NextTime(const Gesture& g, double now) const {
    if (g.pinch) {
        const double end = g.step->at + g.step->duration;
        // Past its end a pinch reports the end time, which orders its lift against other steps by
        // schedule. Before that it is due once per update, and infinity afterwards is what lets
        // the loop in Update finish.
        return now >= end ? end : now > g.lastTime ? now : kNever;
    }
    if (!g.pressed) return g.path.front().time;
    return now > g.lastFed ? now : kNever;  // one position per update (frame)
}

namespace {
// Where a finger following the path is at time t.
glm::vec2 PathAt(const std::vector<Action>& path, double t) {
    // Clamped at both ends and linear in between: with (0, 0) at 2.0 and (4, 0) at 3.0, time 2.25
    // gives (1, 0).
    if (t <= path.front().time) return path.front().world;
    for (size_t i = 1; i < path.size(); ++i) {
        if (t >= path[i].time) continue;
        const double span = path[i].time - path[i - 1].time;
        const float f = span > 0 ? float((t - path[i - 1].time) / span) : 1.0f;
        return path[i - 1].world + (path[i].world - path[i - 1].world) * f;
    }
    return path.back().world;
}
}  // namespace

// Runs the gesture's next action; true when the gesture is over.
bool ScriptPlayer::Advance(Gesture& g, double now, ScriptTarget& target) {
    const ScriptStep& step = *g.step;
    if (g.pinch) {
        const bool done = now >= step.at + step.duration;
        // The done case is taken first, so a zero duration is not divided by. From 200 to 100
        // pixels, a quarter of the way in gives 175.
        const double f = done ? 1.0 : (now - step.at) / step.duration;
        const float apart = step.pinchFrom + (step.pinchTo - step.pinchFrom) * float(std::clamp(f, 0.0, 1.0));
        const glm::vec2 half(apart / 2.0f, 0.0f);
        Feed(kMove, 0, g.centre - half, target);
        Feed(kMove, 1, g.centre + half, target);
        g.lastTime = now;
        if (!done) return false;
        // The last move has just placed both fingers at exactly the final distance, and they lift
        // there in the same update.
        Feed(kUp, 0, g.centre - half, target);
        Feed(kUp, 1, g.centre + half, target);
        return true;
    }
    // Set even if the point cannot be mapped below; otherwise NextTime would keep returning now
    // and Update would not end.
    g.lastFed = now;
    Phase phase = kMove;
    glm::vec2 world = PathAt(g.path, now);
    if (!g.pressed) {
        g.pressed = true;
        phase = kDown;
        // The press lands on the first vertex even when the frame is late; the next update then
        // moves to wherever the path is by that time.
        world = g.path.front().world;
    } else if (g.atEnd) {
        phase = kUp;  // the lift, a frame after the finger reached the end
        world = g.path.back().world;
    } else if (now >= g.path.back().time) {
        // This update still feeds a move at the last vertex, and the next one lifts. For a stroke
        // from 2.0 to 3.0 with frames 0.4 apart: press at 2.0, moves at 2.4, 2.8 and 3.2, lift at
        // 3.6.
        g.atEnd = true;
    }
    // The floor point is mapped anew each frame, so the touch follows the floor even if the camera
    // moves during the stroke.
    if (auto screen = target.WorldToScreen(world.x, world.y)) {
        Feed(phase, 0, *screen, target);
    } else if (!g.warned) {
        g.warned = true;
        Log::Warn(StepPlace(script_, step) + ": no camera to map the floor points; skipped");
    }
    return phase == kUp;
}

// Meant to run once per frame with a time that does not go back. Each pass does one thing, begins
// a step or advances a gesture, and then looks again, because either can change active_ and what
// is due next.
void ScriptPlayer::Update(double now, ScriptTarget& target) {
    // Steps and gesture actions run in time order; on a tie the gesture already running
    // goes first (a stroke's release before the next stroke's press).
    for (;;) {
        Gesture* earliest = nullptr;
        double earliestTime = kNever;
        for (auto& g : active_) {
            const double t = NextTime(*g, now);
            if (t <= now && t < earliestTime) {
                earliest = g.get();
                earliestTime = t;
            }
        }
        // Called on every pass, since a gesture that ended in the previous pass may be what the
        // next "after" step was waiting for.
        Arm(now, target);
        const bool stepDue = next_ < script_.steps.size() && (script_.steps[next_].after.empty() || script_.steps[next_].fired) &&
                             script_.steps[next_].at <= now;
        if (stepDue && script_.steps[next_].at < earliestTime) {
            // next_ moves on before Begin runs. The loop restarts afterwards because Begin may
            // have erased the gesture that earliest points to.
            Begin(script_.steps[next_++], now, target);
            continue;
        }
        if (!earliest) break;
        if (Advance(*earliest, now, target))
            std::erase_if(active_, [earliest](const std::unique_ptr<Gesture>& g) { return g.get() == earliest; });
    }
}
