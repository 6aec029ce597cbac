/*
 * Checks input scripts from JSON text to the touches, clicks and keys they produce. The parser
 * tests compare error positions and messages, then defaults, ordering and limits. The player tests
 * parse a few steps, hand the script to a ScriptPlayer and call Update with rising times against a
 * RecordingTarget, which plays the part of the game and notes what arrives and when. The test owns
 * the clock: it sets the target's time before each Update, so that recorded events carry the time
 * of the frame that caused them. Steps that wait for a condition read it from the same target.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <map>

#include "engine/headless/InputScript.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

// Parses a script holding just this step and returns a copy of it. When parsing fails the failure
// is recorded and a default step comes back, so the caller's own checks still run without touching
// a missing script.
ScriptStep OnlyStep(const std::string& stepJson) {
    auto r = ParseInputScript("{\"steps\": [" + stepJson + "]}", "s.json");
    EXPECT_TRUE(r) << r.error;
    if (!r || r.script->steps.size() != 1) return {};
    return r.script->steps[0];
}

TEST(InputScriptParse, SyntaxErrorsNameLineAndColumn) {
    struct Case {
        std::string text;
        std::string where;  // "LINE:COL"
        std::string what;   // part of the message
    };
    // The position is that of the character where reading stopped. A byte order mark takes no
    // column, so the stray '}' behind one is at 12. In the "żółw" case three letters take two
    // bytes each, so a byte count would give 24 instead of 21. The overflowing 1e999 starts at
    // column 19 and is reported at its last character, 23.
    const Case cases[] = {
        {"{\n  \"steps\": [\n    {\"at\": 1, \"down\": x}\n  ]\n}", "3:23", "invalid literal"},
        {"{\"steps\": [1, 2,]}", "1:17", "unexpected ']'"},
        {"{\n  \"steps\": []\n", "3:1", "unexpected end of input"},
        {"", "1:1", "unexpected end of input"},
        {"{\"until\": 1}\n\n  ]", "3:3", "expected end of input"},
        // Columns count characters, not bytes.
        {"{\"comment\": \"żółw\", x}", "1:21", "object key"},
        {"{\r\n\"steps\": [\r\n  tru ]\r\n}", "3:6", "invalid literal"},
        {"\xEF\xBB\xBF{\"steps\": [}", "1:12", "unexpected '}'"},
        // Too large for a double: not a parse_error in nlohmann, but still placed.
        {"{\"steps\": [{\"at\": 1e999, \"dump\": true}]}", "1:23", "number overflow parsing '1e999'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = ParseInputScript(c.text, "demo.json");
        ASSERT_FALSE(r);
        // rfind with position 0 can match only at the start, so this is a prefix test: file, line
        // and column must lead the message.
        EXPECT_EQ(r.error.rfind("demo.json:" + c.where + ": ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.what), std::string::npos) << r.error;
        // The JSON library puts its own "[json.exception...]" tag in front of its messages; it
        // must not reach the person who wrote the script.
        EXPECT_EQ(r.error.find("json.exception"), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

// Whole messages are compared here, so any change in wording, in the list of step kinds or in the
// limits has to be repeated in this table.
TEST(InputScriptParse, SchemaErrorsNameTheStep) {
    struct Case {
        std::string text;
        std::string error;  // the whole message
    };
    // Three valid steps come first, so the bad one has index 3. This shows that indices start at 0
    // and that good steps do not stop the parser from reaching a later error.
    const std::string s = "{\"steps\": [{\"at\": 0, \"dump\": true}, {\"at\": 1, \"key\": \"M\"}, {\"at\": 2, \"up\": true}, ";
    // The path in a message narrows to the offending value: stroke[1][1] is the second number of
    // the second point. One unrecognised field is taken for a misspelt step kind, but with two the
    // parser cannot tell which was meant and lists both, sorted by name rather than in file order.
    // A newline inside a field name is shown escaped, which keeps the message on one line.
    const Case cases[] = {
        {s + "{\"at\": 3, \"xyz\": 1}]}",
         "f.json: steps[3]: unknown step kind 'xyz' (expected one of down, move, up, screen_down, screen_move, "
         "stroke, circle, click, pinch, key, dump, quit)"},
        {"{\"steps\": [{\"at\": 1, \"x\\ny\": 1}]}",
         "f.json: steps[0]: unknown step kind 'x\\ny' (expected one of down, move, up, screen_down, screen_move, "
         "stroke, circle, click, pinch, key, dump, quit)"},
        {"{\"steps\": [{\"at\": 1, \"strok\": [], \"duraton\": 1}]}",
         "f.json: steps[0]: no step kind, unknown fields 'duraton', 'strok' (expected one of down, move, up, "
         "screen_down, screen_move, stroke, circle, click, pinch, key, dump, quit)"},
        {"[]", "f.json: expected an object with \"steps\", got []"},
        {"{\"until\": 3}", "f.json: missing \"steps\" (a list, may be empty)"},
        {"{\"steps\": {}}", "f.json: steps: expected a list, got {}"},
        {"{\"steps\": [], \"untill\": 3}", "f.json: unknown field 'untill' (expected until, steps, comment)"},
        {"{\"steps\": [], \"until\": -1}", "f.json: until: must be greater than 0, got -1"},
        {"{\"steps\": [{\"down\": [0, 0]}]}", "f.json: steps[0]: missing \"at\" (seconds) or \"after\""},
        {"{\"steps\": [{\"at\": 1, \"after\": \"rope\", \"dump\": true}]}",
         "f.json: steps[0]: has both \"at\" and \"after\"; a step takes one"},
        {"{\"steps\": [{\"after\": \"ropes\", \"dump\": true}]}",
         "f.json: steps[0].after: expected one of drawAllowed, rope, refused, outcome, screen, scene, got \"ropes\""},
        {"{\"steps\": [{\"after\": [\"rope\", 3], \"dump\": true}]}",
         "f.json: steps[0].after: expected one of drawAllowed, rope, refused, outcome, screen, scene, got 3"},
        {"{\"steps\": [{\"after\": \"rope\", \"delay\": -1, \"dump\": true}]}",
         "f.json: steps[0].delay: must not be negative, got -1"},
        {"{\"steps\": [{\"at\": 1, \"delay\": 1, \"dump\": true}]}", "f.json: steps[0]: \"delay\" goes with \"after\""},
        {"{\"steps\": [{\"at\": -0.5, \"dump\": true}]}", "f.json: steps[0].at: must not be negative, got -0.5"},
        {"{\"steps\": [{\"at\": \"1\", \"dump\": true}]}", "f.json: steps[0].at: expected a number, got \"1\""},
        {"{\"steps\": [{\"at\": 1, \"down\": [0, 0], \"move\": [1, 1]}]}",
         "f.json: steps[0]: more than one step kind ('down' and 'move')"},
        {"{\"steps\": [{\"at\": 1, \"down\": [0, 0], \"speed\": 2}]}", "f.json: steps[0]: unknown field 'speed'"},
        {"{\"steps\": [{\"at\": 1}]}", "f.json: steps[0]: no step kind (expected one of down, move, up, screen_down, "
                                      "screen_move, stroke, circle, click, pinch, key, dump, quit)"},
        {"{\"steps\": [{\"at\": 1, \"down\": [0]}]}", "f.json: steps[0].down: expected a floor point [x, z], got [0]"},
        {"{\"steps\": [{\"at\": 1, \"up\": false}]}", "f.json: steps[0].up: expected true, got false"},
        {"{\"steps\": [{\"at\": 1, \"click\": \"\"}]}", "f.json: steps[0].click: expected a non-empty name, got \"\""},
        {"{\"steps\": [{\"at\": 1, \"click\": \"B\", \"duration\": 1}]}",
         "f.json: steps[0]: \"duration\" does not apply to click"},
        {"{\"steps\": [{\"at\": 1, \"stroke\": [[0, 0]], \"duration\": -1}]}",
         "f.json: steps[0].duration: must not be negative, got -1"},
        {"{\"steps\": [{\"at\": 1, \"stroke\": []}]}",
         "f.json: steps[0].stroke: expected a non-empty list of [x, z] points, got []"},
        {"{\"steps\": [{\"at\": 1, \"stroke\": [[0, 0], [1, \"a\"]]}]}",
         "f.json: steps[0].stroke[1][1]: expected a number, got \"a\""},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"radius\": 2}}]}",
         "f.json: steps[0].circle: needs exactly one of \"center\" and \"around\""},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"center\": [0, 0], \"around\": [\"A\"]}}]}",
         "f.json: steps[0].circle: needs exactly one of \"center\" and \"around\""},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"around\": []}}]}",
         "f.json: steps[0].circle.around: expected a non-empty list of object names, got []"},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"center\": [0, 0], \"radius\": 0}}]}",
         "f.json: steps[0].circle.radius: must be greater than 0, got 0"},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"center\": [0, 0], \"points\": 2}}]}",
         "f.json: steps[0].circle.points: must be in 3..10000, got 2"},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"center\": [0, 0], \"points\": 8.5}}]}",
         "f.json: steps[0].circle.points: expected a whole number, got 8.5"},
        {"{\"steps\": [{\"at\": 1, \"circle\": {\"center\": [0, 0], \"raduis\": 1}}]}",
         "f.json: steps[0].circle: unknown field 'raduis' (expected center, around, radius, points)"},
        {"{\"steps\": [{\"at\": 1, \"pinch\": {\"from\": 300}}]}",
         "f.json: steps[0].pinch: needs \"from\" and \"to\" (pixels apart)"},
        {"{\"steps\": [{\"at\": 1, \"pinch\": {\"from\": 300, \"to\": 0}}]}",
         "f.json: steps[0].pinch.to: must be greater than 0, got 0"},
        {"{\"steps\": [{\"at\": 1, \"down\": [0, 0], \"touch\": 99}]}",
         "f.json: steps[0].touch: must be in 0..31, got 99"},
        {"{\"steps\": [{\"at\": 1, \"key\": \"M\", \"touch\": 1}]}", "f.json: steps[0]: \"touch\" does not apply to key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = ParseInputScript(c.text, "f.json");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error, c.error);
    }
}

// Each gesture is parsed once with little more than its required fields, to pin the defaults that
// existing scripts rely on: changing one of these numbers changes how such scripts play.
TEST(InputScriptParse, DefaultsAndExplicitValues) {
    ScriptStep stroke = OnlyStep(R"({"at": 1, "stroke": [[0, 0], [1, 2]]})");
    EXPECT_EQ(stroke.kind, StepKind::Stroke);
    EXPECT_DOUBLE_EQ(stroke.duration, 0.4);
    ASSERT_EQ(stroke.points.size(), 2u);
    // Floor points are [x, z] in the script, so the y of the vec2 holds the floor's z.
    EXPECT_EQ(stroke.points[1], glm::vec2(1, 2));

    ScriptStep circle = OnlyStep(R"({"at": 2, "circle": {"center": [0, 3]}})");
    EXPECT_DOUBLE_EQ(circle.duration, 0.5);
    EXPECT_FLOAT_EQ(circle.radius, 1.5f);
    EXPECT_EQ(circle.pointCount, 32);
    EXPECT_EQ(circle.center, glm::vec2(0, 3));

    // Here "duration" stands beside the "circle" object, as it does for a stroke, while "radius"
    // and "points" belong inside it.
    ScriptStep around = OnlyStep(R"({"at": 2, "circle": {"around": ["Prisoner 1", "Prisoner 2"], "radius": 2, "points": 8}, "duration": 1.5})");
    EXPECT_EQ(around.around, (std::vector<std::string>{"Prisoner 1", "Prisoner 2"}));
    EXPECT_FLOAT_EQ(around.radius, 2.0f);
    EXPECT_EQ(around.pointCount, 8);
    EXPECT_DOUBLE_EQ(around.duration, 1.5);

    ScriptStep pinch = OnlyStep(R"({"at": 4.5, "pinch": {"from": 300, "to": 200}})");
    EXPECT_DOUBLE_EQ(pinch.duration, 0.3);
    EXPECT_FLOAT_EQ(pinch.pinchFrom, 300.0f);
    EXPECT_FLOAT_EQ(pinch.pinchTo, 200.0f);

    ScriptStep down = OnlyStep(R"({"at": 0.5, "screen_down": [10, 20], "touch": 2})");
    EXPECT_EQ(down.kind, StepKind::ScreenDown);
    EXPECT_EQ(down.touch, 2);
    EXPECT_EQ(OnlyStep(R"({"at": 0.5, "down": [1, 2]})").touch, 0);
    EXPECT_EQ(OnlyStep(R"({"at": 5, "key": "M"})").name, "M");

    // The documented example parses; steps come out by time, ties in file order.
    auto r = ParseInputScript(R"({"until": 12.0, "steps": [
        {"at": 3.0, "key": "B"}, {"at": 1.0, "key": "A"}, {"at": 3.0, "key": "C"},
        {"at": 0.0, "dump": true, "comment": "first"}]})", "x.json");
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.script->until, 12.0);
    std::string order;
    // Dump steps have no name, so they show as "-". Sorted by time the steps are the dump (0.0), A
    // (1.0), then B and C (both 3.0). B must stay ahead of C as in the file, which an unstable
    // sort would not guarantee.
    for (auto& st : r.script->steps) order += st.kind == StepKind::Dump ? "-" : st.name;
    EXPECT_EQ(order, "-ABC");
    // A script without "until" leaves the optional empty, so callers can tell "no end given" from
    // a number.
    EXPECT_FALSE(ParseInputScript(R"({"steps": []})", "x.json").script->until.has_value());
}

TEST(InputScriptParse, DeepNestingAndEndlessTimesAreRefusedInOneLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The outer object, the list and the step use three levels, and the first '[' of the value is
    // at column 19. The 126th bracket, at column 144, opens level 129 and is the first one over
    // the limit. Times are capped at 86400 seconds, one day, for "until" and "at" alike.
    const Case cases[] = {
        // Once a stack overflow while printing the value for the message.
        {"{\"steps\": [{\"at\": " + std::string(50000, '[') + std::string(50000, ']') + ", \"dump\": true}]}",
         "f.json:1:144: nested deeper than 128 levels"},
        {R"({"until": 1e308, "steps": []})", "f.json: until: must be at most 86400 seconds, got 1e+308"},
        {R"({"steps": [{"at": 90000, "dump": true}]})", "f.json: steps[0].at: must be at most 86400 seconds, got 90000"},
    };
    for (const Case& c : cases) {
        auto r = ParseInputScript(c.text, "f.json");
        EXPECT_EQ(r.error, c.error);
    }
    // The enclosing object and 100 lists make 101 levels, under the limit of 128. The value sits
    // in "comment", where its shape does not matter to the schema.
    const std::string shallow = "{\"steps\": [], \"comment\": " + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(ParseInputScript(shallow, "f.json")) << "nesting within the limit reads";
}

// Covers the three outcomes of loading by path: a directory, which gets a message of its own, a
// file that does not exist, and a good file.
TEST(InputScriptParse, LoadReportsAnUnreadableFile) {
    TempDir dir;
    auto folder = LoadInputScript(dir.path().string());
    EXPECT_EQ(folder.error, dir.path().string() + ": is a directory, not a script file");
    auto missing = LoadInputScript(dir.File("nope.json"));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.error.rfind(dir.File("nope.json") + ": cannot read", 0), 0u) << missing.error;
    WriteFile(dir.File("ok.json"), R"({"steps": [{"at": 1, "dump": true}]})");
    auto ok = LoadInputScript(dir.File("ok.json"));
    ASSERT_TRUE(ok) << ok.error;
    // The script keeps the path exactly as it was passed in, folder included.
    EXPECT_EQ(ok.script->fileName, dir.File("ok.json"));
}

// Records what the player feeds, with the update time it came in.
struct RecordingTarget : ScriptTarget {
    struct Event {
        double time;
        std::string what;  // "down", "move", "up", "click:X", "key:X", "dump"
        int id = 0;
        glm::vec2 pos{0.0f};
    };
    std::vector<Event> events;
    // Set by the test before each Update. The player is given its time separately, so the two must
    // be kept equal or events are stamped with the wrong frame.
    double now = 0;
    float scale = 100.0f;  // the "camera": screen = floor * scale + offset
    glm::vec2 offset{500.0f, 400.0f};
    bool hasCamera = true;
    // Floor positions by object name; a name that is not in the map counts as not found.
    std::map<std::string, glm::vec2> objects;
    // Names that ClickButton accepts; a click on any other name is recorded but reported as
    // failed.
    std::vector<std::string> buttons;

    // Maps with the scale and offset of the moment, so a test can move the camera between two
    // updates. For example floor (1, 0) gives pixel (600, 400) with the defaults.
    std::optional<glm::vec2> WorldToScreen(float x, float z) override {
        if (!hasCamera) return std::nullopt;
        return glm::vec2(x, z) * scale + offset;
    }
    std::optional<glm::vec2> FindObjectPosition(const std::string& name) override {
        auto it = objects.find(name);
        if (it == objects.end()) return std::nullopt;
        return it->second;
    }
    glm::vec2 ScreenCenter() override { return {640, 360}; }
    // Recorded before the name is looked up, so a refused click still shows in the events and
    // tests can see that it was attempted. PressKey works the same way.
    bool ClickButton(const std::string& name) override {
        events.push_back({now, "click:" + name});
        return std::find(buttons.begin(), buttons.end(), name) != buttons.end();
    }
    bool PressKey(const std::string& name) override {
        events.push_back({now, "key:" + name});
        return name != "NoSuchKey";
    }
    void Dump() override { events.push_back({now, "dump"}); }
    void TouchDown(int id, glm::vec2 p) override { events.push_back({now, "down", id, p}); }
    void TouchMove(int id, glm::vec2 p) override { events.push_back({now, "move", id, p}); }
    void TouchUp(int id, glm::vec2 p) override { events.push_back({now, "up", id, p}); }

    // Inverse of WorldToScreen, using the current scale and offset. It gives the right floor point
    // only for events recorded before any change to those two.
    glm::vec2 Floor(glm::vec2 screen) const { return (screen - offset) / scale; }

    // "after" conditions: the game allows drawing from this time, and event lines.
    double drawAllowedFrom = 0;
    // Running totals by event type, raised by the tests as if the game had written such lines.
    // Totals only grow; a waiting step has to notice an increase, not a value above zero.
    std::map<std::string, uint64_t> counts;
    bool quit = false;
    // Unlike an event this is a state: once the time is reached it stays true, so a step that
    // begins waiting later finds it already met.
    bool DrawAllowed() override { return now >= drawAllowedFrom; }
    // operator[] inserts a zero for a type not seen yet, so asking about it is valid and gives 0.
    uint64_t EventCount(const std::string& type) override { return counts[type]; }
    void Quit() override {
        quit = true;
        events.push_back({now, "quit"});
    }
};

// The script is moved into the player. If parsing fails, the failure is recorded and the player
// gets an empty script, so nothing is dereferenced that is not there.
ScriptPlayer PlayerFor(const std::string& stepsJson) {
    auto r = ParseInputScript("{\"steps\": [" + stepsJson + "]}", "p.json");
    EXPECT_TRUE(r) << r.error;
    return ScriptPlayer(r ? std::move(*r.script) : InputScript{});
}

// Updates the player at 60 frames a second from 0 to end.
void RunFrames(ScriptPlayer& player, RecordingTarget& target, double end, double dt = 1.0 / 60.0) {
    // Time is computed as frame * dt instead of being summed up, so rounding errors do not
    // accumulate over a long run.
    for (int frame = 0;; ++frame) {
        target.now = frame * dt;
        // The small slack keeps the frame at the end itself: with end 0.5 and dt 0.5 there are
        // updates at both 0 and 0.5, even if the product lands a hair above.
        if (target.now > end + 1e-9) break;
        player.Update(target.now, target);
    }
}

// TakeDue hands out the steps that have come due without playing them, so timing and order can be
// checked with no target at all.
TEST(ScriptPlayer, StepsAreDueOnceInOrder) {
    ScriptPlayer player = PlayerFor(R"({"at": 0.5, "key": "A"}, {"at": 0.5, "key": "B"}, {"at": 1.0, "key": "C"}, {"at": 3, "dump": true})");
    auto names = [](const std::vector<const ScriptStep*>& steps) {
        std::string s;
        for (auto* st : steps) s += st->kind == StepKind::Dump ? "-" : st->name;
        return s;
    };
    EXPECT_EQ(names(player.TakeDue(0.49)), "");
    EXPECT_EQ(names(player.TakeDue(0.5)), "AB");  // at exactly "at"
    EXPECT_EQ(names(player.TakeDue(0.6)), "");
    EXPECT_EQ(names(player.TakeDue(0.2)), "");    // time going back repeats nothing
    // C and the dump are still to come, so the player must not report itself done.
    EXPECT_FALSE(player.Finished());
    EXPECT_EQ(names(player.TakeDue(5.0)), "C-");  // a long frame takes everything due, in order
    EXPECT_EQ(names(player.TakeDue(6.0)), "");
    EXPECT_TRUE(player.Finished());
}

// Distance from p to the polyline through pts.
float OffPath(glm::vec2 p, const std::vector<glm::vec2>& pts) {
    float best = 1e9f;
    for (size_t i = 1; i < pts.size(); ++i) {
        const glm::vec2 ab = pts[i] - pts[i - 1];
        // Projects p onto the segment and clamps to its ends. For p (2, 1) and the segment (0,
        // 0)-(1, 0), t is 2, clamped to 1, so the distance is taken to (1, 0). Neighbouring points
        // must differ, since the squared length is the divisor.
        const float t = std::clamp(glm::dot(p - pts[i - 1], ab) / glm::dot(ab, ab), 0.0f, 1.0f);
        best = std::min(best, glm::length(p - (pts[i - 1] + ab * t)));
    }
    return best;
}

// The path is 2 units long and takes the default 0.4 s, so the finger moves at 5 units a second.
// The corner at (1, 0) shows that time is shared out by length along the path.
TEST(ScriptPlayer, StrokeFeedsOnePositionPerFrameAlongItsPathThenLifts) {
    ScriptPlayer player = PlayerFor(R"({"at": 1.0, "stroke": [[0, 0], [1, 0], [1, 1]]})");
    RecordingTarget target;
    RunFrames(player, target, 2.0);
    const std::vector<glm::vec2> path{{0, 0}, {1, 0}, {1, 1}};
    ASSERT_GE(target.events.size(), 20u);  // 0.4 s at 60 fps
    EXPECT_EQ(target.events.front().what, "down");
    EXPECT_EQ(target.Floor(target.events.front().pos), path.front());
    EXPECT_GE(target.events.front().time, 1.0 - 1e-9);
    EXPECT_LT(target.events.front().time, 1.0 + 1.0 / 60.0);
    const auto& up = target.events.back();
    const auto& last = target.events[target.events.size() - 2];
    EXPECT_EQ(up.what, "up");
    EXPECT_EQ(last.what, "move");
    EXPECT_EQ(target.Floor(last.pos), path.back()) << "the path's end is reached on a frame of its own";
    EXPECT_EQ(target.Floor(up.pos), path.back());
    EXPECT_NEAR(up.time - last.time, 1.0 / 60.0, 1e-9) << "the lift comes the frame after";
    EXPECT_LT(last.time, 1.4 + 1.0 / 60.0);
    // The first and last events, the press and the lift, are left out, so only moves remain.
    for (size_t i = 1; i + 1 < target.events.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = target.events[i];
        EXPECT_EQ(e.what, "move");
        EXPECT_GT(e.time, target.events[i - 1].time) << "one position per frame";
        EXPECT_LT(OffPath(target.Floor(e.pos), path), 1e-4f);
        // Where a finger moving at the stroke's pace is at this frame's time.
        const double f = std::min(1.0, (e.time - 1.0) / 0.4) * 2.0;
        // f is the distance travelled so far. At 1.3 s it is 0.3 / 0.4 * 2 = 1.5, past the corner,
        // so the finger should be at (1, 0.5).
        const glm::vec2 want = f <= 1 ? glm::vec2(float(f), 0) : glm::vec2(1, float(f - 1));
        EXPECT_LT(glm::length(target.Floor(e.pos) - want), 1e-3f);
    }
    EXPECT_TRUE(player.Finished());
}

// The stroke covers 3 units in 0.3 s, or 10 units a second, from 1.0 to 1.3. The long gap between
// updates must not produce a burst of moves for the path points that were passed meanwhile.
TEST(ScriptPlayer, ASlowFrameFeedsOnlyWhereTheFingerIsThenAndRunsDueStepsInOrder) {
    ScriptPlayer player = PlayerFor(R"({"at": 1.0, "stroke": [[0, 0], [1, 0], [2, 0], [3, 0]], "duration": 0.3}, {"at": 1.15, "key": "K"})");
    RecordingTarget target;
    target.now = 0.5;
    player.Update(0.5, target);
    EXPECT_TRUE(target.events.empty());
    target.now = 1.25;
    // The frame that presses feeds no move, even though the stroke is already most of the way
    // through at 1.25.
    player.Update(1.25, target);  // the press, then the key that came due before this frame
    std::string seen;
    for (auto& e : target.events) seen += e.what + " ";
    EXPECT_EQ(seen, "down key:K ");
    target.now = 1.26;
    player.Update(1.26, target);
    ASSERT_EQ(target.events.size(), 3u);
    EXPECT_EQ(target.events[2].what, "move");
    // Progress counts from the step's time of 1.0, not from the late press: 0.26 s at 10 units a
    // second gives 2.6. Counted from 1.25 it would be only 0.1.
    EXPECT_LT(glm::length(target.Floor(target.events[2].pos) - glm::vec2(2.6f, 0)), 1e-3f);
    target.now = 2.0;
    player.Update(2.0, target);  // the end of the path
    target.now = 2.02;
    player.Update(2.02, target);  // the lift
    ASSERT_EQ(target.events.size(), 5u);
    EXPECT_EQ(target.events[3].what, "move");
    EXPECT_EQ(target.events[4].what, "up");
    EXPECT_EQ(target.Floor(target.events[3].pos), glm::vec2(3, 0));
    EXPECT_EQ(target.Floor(target.events[4].pos), glm::vec2(3, 0));
    EXPECT_TRUE(player.Finished());
}

// Both strokes use touch 0, and the second is due on the very frame the first one ends. The usual
// lift on the following frame would come too late, so the move to the end, the lift and the new
// press all happen in one update.
TEST(ScriptPlayer, BackToBackStrokesReleaseBeforeTheNextPress) {
    ScriptPlayer player = PlayerFor(R"({"at": 0, "stroke": [[0, 0], [1, 0]], "duration": 0.5}, {"at": 0.5, "stroke": [[5, 5], [6, 5]], "duration": 0.5})");
    RecordingTarget target;
    RunFrames(player, target, 0.5, 0.5);  // updates at 0 and 0.5 only
    std::string seen;
    for (auto& e : target.events) seen += e.what + " ";
    EXPECT_EQ(seen, "down move up down ");
    // The lift belongs to the end of the first stroke, not to (5, 5) where the next one begins.
    EXPECT_EQ(target.Floor(target.events[2].pos), glm::vec2(1, 0));
}

// Pixels are compared directly because the offset changes midway and Floor could not undo both
// mappings. The press is (1, 0) * 100 + (500, 400) = (600, 400); the move, with a zero offset, is
// (2, 0) * 100 = (200, 0).
TEST(ScriptPlayer, FloorPointsAreMappedWhenFed) {
    ScriptPlayer player = PlayerFor(R"({"at": 0, "stroke": [[1, 0], [2, 0]], "duration": 1.0})");
    RecordingTarget target;
    player.Update(0, target);
    target.offset = {0, 0};  // the camera moved between the press and the move
    target.now = 1.0;
    player.Update(1.0, target);
    ASSERT_EQ(target.events.size(), 2u);
    EXPECT_EQ(target.events[0].pos, glm::vec2(600, 400));
    EXPECT_EQ(target.events[1].pos, glm::vec2(200, 0));
}

// The centre is the mean of the objects that are found, read once at the start. A missing name is
// logged and left out of the mean, and the circle is still drawn around the others.
TEST(ScriptPlayer, CircleIsClosedEvenAndCentredWhenItBegins) {
    ScriptPlayer player = PlayerFor(R"({"at": 2.0, "circle": {"around": ["A", "B", "Missing"], "radius": 2, "points": 8}, "duration": 0.8})");
    RecordingTarget target;
    target.objects = {{"A", {0, 2}}, {"B", {4, 6}}};  // mean (2, 4)
    LogCapture log;
    double lastTime = 0;
    for (int frame = 0; frame <= 240; ++frame) {
        target.now = frame / 60.0;
        player.Update(target.now, target);
        // lastTime serves as a flag for the first event seen. Zero can mean "not yet" because the
        // circle starts at 2.0.
        if (!target.events.empty() && lastTime == 0) {
            lastTime = target.now;
            target.objects["A"] = {100, 100};  // moving afterwards must not drag the circle
        }
    }
    EXPECT_EQ(log.Count({"Missing"}), 1) << log.All();
    ASSERT_GE(target.events.size(), 40u);  // a position per frame for 0.8 s
    EXPECT_EQ(target.events.front().what, "down");
    EXPECT_EQ(target.events.back().what, "up");
    // Angle 0 is the first point: centre (2, 4) plus radius 2 along x gives (4, 4).
    const glm::vec2 centre(2, 4), start = target.Floor(target.events.front().pos);
    EXPECT_NEAR(start.x, 4.0f, 1e-4);
    EXPECT_NEAR(start.y, 4.0f, 1e-4);
    const size_t n = target.events.size();
    // Exact equality on purpose: the last point has to be the start itself, not a cosine and sine
    // worked out again for a full turn, which could differ by rounding.
    EXPECT_EQ(target.events[n - 2].pos, target.events[0].pos);  // closed exactly, before the lift
    EXPECT_EQ(target.events[n - 1].pos, target.events[0].pos);
    // Every position lies on the even octagon through the start.
    std::vector<glm::vec2> octagon;
    // Nine corners for eight sides: the last repeats the first so that OffPath also covers the
    // closing side. Positions run along straight sides between the corners, so most are slightly
    // inside the true circle.
    for (int i = 0; i <= 8; ++i)
        octagon.push_back(centre + 2.0f * glm::vec2(std::cos(i * 3.14159265f / 4), std::sin(i * 3.14159265f / 4)));
    float turned = 0;
    for (size_t i = 1; i + 1 < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.events[i].what, "move");
        const glm::vec2 p = target.Floor(target.events[i].pos);
        EXPECT_LT(OffPath(p, octagon), 1e-3f);
        const glm::vec2 a = target.Floor(target.events[i - 1].pos) - centre, b = p - centre;
        // The signed angle between neighbouring positions seen from the centre, from their cross
        // and dot products. Summing the small steps gives the total turn with its direction: a
        // reversed circle would give -2 pi, and a second lap would show as well.
        turned += std::atan2(a.x * b.y - a.y * b.x, glm::dot(a, b));
    }
    EXPECT_NEAR(turned, 2 * 3.14159265f, 1e-3f) << "once round, counter-clockwise";
}

// With no object found there is no centre, so the step is dropped with one message and no touch is
// pressed. The player must still finish, or a misspelt name would hold up the script.
TEST(ScriptPlayer, CircleAroundNothingFoundIsSkipped) {
    ScriptPlayer player = PlayerFor(R"({"at": 0, "circle": {"around": ["Ghost"]}})");
    RecordingTarget target;
    LogCapture log;
    RunFrames(player, target, 1.0);
    EXPECT_TRUE(target.events.empty());
    EXPECT_EQ(log.Count({"steps[0]", "none of the objects"}), 1) << log.All();
    EXPECT_TRUE(player.Finished());
}

// The two touches sit on either side of the screen centre: a gap of 300 around (640, 360) puts
// them at x 490 and 790.
TEST(ScriptPlayer, PinchMovesTwoTouchesApartToTheTarget) {
    ScriptPlayer player = PlayerFor(R"({"at": 1.0, "pinch": {"from": 300, "to": 200}})");
    RecordingTarget target;
    RunFrames(player, target, 2.0);
    ASSERT_GE(target.events.size(), 6u);
    // Each frame records touch 0 and touch 1 next to each other, so i has to be the index of the
    // first event of such a pair.
    auto apart = [&](size_t i) { return std::abs(target.events[i + 1].pos.x - target.events[i].pos.x); };
    EXPECT_EQ(target.events[0].what, "down");
    EXPECT_EQ(target.events[1].what, "down");
    EXPECT_EQ(target.events[0].id, 0);
    EXPECT_EQ(target.events[1].id, 1);
    EXPECT_FLOAT_EQ(apart(0), 300.0f);
    EXPECT_EQ((target.events[0].pos + target.events[1].pos) / 2.0f, glm::vec2(640, 360));
    float previous = 300.0f;
    size_t i = 2;
    // Advances by whole pairs and stops at the first lift, which leaves i on the two "up" events
    // checked after the loop.
    for (; target.events[i].what == "move"; i += 2) {
        EXPECT_LT(apart(i), previous);  // closing steadily
        previous = apart(i);
    }
    EXPECT_FLOAT_EQ(previous, 200.0f);
    EXPECT_EQ(target.events[i].what, "up");
    EXPECT_EQ(target.events[i + 1].what, "up");
    EXPECT_EQ(i + 2, target.events.size());
    // The lift falls on the first frame that reaches 1.0 + 0.3, the default duration; unlike a
    // stroke, a pinch does not hold its end for a further frame.
    EXPECT_GE(target.events[i].time, 1.3 - 1e-9);
    EXPECT_LT(target.events[i].time, 1.3 + 1.0 / 60.0);
}

// Steps are numbered from 0 in the messages: 6 is the second lift of touch 0, 8 the click on
// "Covered" and 10 the unknown key. None of these problems stops the steps behind it.
TEST(ScriptPlayer, SimpleStepsReachTheTargetAndProblemsAreLogged) {
    ScriptPlayer player = PlayerFor(R"(
        {"at": 0.1, "down": [1, 1]}, {"at": 0.2, "move": [2, 1]}, {"at": 0.3, "up": true},
        {"at": 0.4, "screen_down": [5, 6], "touch": 3}, {"at": 0.5, "screen_move": [7, 8], "touch": 3},
        {"at": 0.6, "up": true, "touch": 3}, {"at": 0.7, "up": true},
        {"at": 0.8, "click": "NextButton"}, {"at": 0.9, "click": "Covered"},
        {"at": 1.0, "key": "M"}, {"at": 1.1, "key": "NoSuchKey"}, {"at": 1.2, "dump": true})");
    RecordingTarget target;
    target.buttons = {"NextButton"};
    LogCapture log;
    RunFrames(player, target, 2.0);
    std::string seen;
    // The touch id is added only when it is not 0, so "down3" is touch 3 and plain "down" is touch
    // 0.
    for (auto& e : target.events) seen += e.what + (e.id ? std::to_string(e.id) : "") + " ";
    EXPECT_EQ(seen, "down move up down3 move3 up3 click:NextButton click:Covered key:M key:NoSuchKey dump ");
    // An "up" step carries no position, so the player has to remember the last one it fed for each
    // touch.
    EXPECT_EQ(target.events[2].pos, target.events[1].pos);  // released where it was
    EXPECT_EQ(target.events[5].pos, glm::vec2(7, 8));
    EXPECT_EQ(log.Count({"steps[6]", "not down"}), 1) << log.All();
    EXPECT_EQ(log.Count({"steps[8]", "Covered"}), 1) << log.All();
    EXPECT_EQ(log.Count({"steps[10]", "NoSuchKey"}), 1) << log.All();

    // Without a camera floor points cannot be fed; that is reported, not guessed.
    ScriptPlayer noCamera = PlayerFor(R"({"at": 0, "down": [0, 0]}, {"at": 0, "stroke": [[0, 0], [1, 1]]})");
    RecordingTarget blind;
    blind.hasCamera = false;
    // The capture is shared with the first half, so its lines are dropped to count only those of
    // the player without a camera.
    log.lines.clear();
    RunFrames(noCamera, blind, 1.0);
    EXPECT_TRUE(blind.events.empty());
    // One message for each of the two steps: the stroke is given up at once and does not complain
    // again on every frame.
    EXPECT_EQ(log.Count({"no camera"}), 2) << log.All();
}

}  // namespace

// An "after" step waits for the step before it (its gesture too), then for its condition,
// then for its delay; the same script gives the same times at any frame rate, give or
// take a frame.
TEST(ScriptPlayer, AfterStepsWaitForTheirConditionAtAnyFrameRate) {
    for (double dt : {1.0 / 30.0, 1.0 / 60.0, 1.0 / 120.0}) {
        SCOPED_TRACE(dt);
        ScriptPlayer player = PlayerFor(R"({"after": "drawAllowed", "delay": 0.1, "stroke": [[0, 0], [1, 0]], "duration": 0.4},
            {"after": "drawAllowed", "delay": 0.2, "key": "A"},
            {"after": "rope", "key": "B"},
            {"at": 0.1, "key": "C"},
            {"after": ["screen", "outcome"], "quit": true})");
        RecordingTarget target;
        target.drawAllowedFrom = 0.5;
        // Written out instead of using RunFrames because the event totals must rise between
        // setting the time and calling Update, so that the player sees them on that same frame.
        for (int frame = 0; frame * dt <= 4.0 + 1e-9; ++frame) {
            target.now = frame * dt;
            // A rope line at 2.0 (and one before "B" was armed, which must not count),
            // an outcome at 3.0.
            if (frame > 0 && target.now >= 0.3 && target.now - dt < 0.3) target.counts["rope"]++;
            // True on the one frame whose step crosses 2.0, whatever dt is, so the total rises
            // exactly once at every frame rate.
            if (frame > 0 && target.now >= 2.0 && target.now - dt < 2.0) target.counts["rope"]++;
            if (frame > 0 && target.now >= 3.0 && target.now - dt < 3.0) target.counts["outcome"]++;
            player.Update(target.now, target);
        }
        std::vector<std::pair<std::string, double>> seen;
        for (auto& e : target.events)
            if (e.what != "move") seen.emplace_back(e.what, e.time);
        // Drawing is allowed from 0.5, plus the delay of 0.1 gives 0.6, and the 0.4 s stroke ends
        // at 1.0. A waits for that, then 0.2 more: 1.2. The rope line at 0.3 came before B began
        // waiting, so B fires at 2.0. C was due at 0.1 but stays behind B, so it follows on the
        // same frame. Either name in the list satisfies the last step, here "outcome" at 3.0.
        const std::pair<const char*, double> want[] = {{"down", 0.6}, {"up", 1.0},   {"key:A", 1.2},
                                                       {"key:B", 2.0}, {"key:C", 2.0}, {"quit", 3.0}};
        ASSERT_EQ(seen.size(), std::size(want));
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].first, want[i].first);
            EXPECT_NEAR(seen[i].second, want[i].second, dt + 1e-6) << want[i].first;
        }
        EXPECT_TRUE(player.Finished());
    }
}

TEST(ScriptPlayer, AfterStepsStopTakeDueAndStayWaitingWithoutTheirEvent) {
    ScriptPlayer player = PlayerFor(R"({"at": 0.5, "key": "A"}, {"after": "screen", "key": "B"}, {"at": 1.0, "key": "C"})");
    // TakeDue has no target to ask about a condition, so it stops at the first "after" step. C is
    // held back although its time of 1.0 has long passed.
    auto due = player.TakeDue(5.0);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0]->name, "A");
    RecordingTarget target;
    RunFrames(player, target, 5.0);
    // A is missing here too: TakeDue has already handed it out, and Update does not play it again.
    EXPECT_TRUE(target.events.empty());  // B never fires, and C waits behind it
    EXPECT_FALSE(player.Finished());
}
