/*
 * Turns a progress value into an eased one for each curve and gives the curves their names.
 * EaseValue deals with both ends before its switch, so the formulas only see values strictly
 * between 0 and 1 and the end results are exact. The bounce curves are all built from OutBounce,
 * and the elastic ones take amplitude and phase from ElasticShape. No state is kept between calls.
 */
#include <cmath>

#include "engine/tween/Tween.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kBackDefault = 1.70158f;

// Four parabolas of equal steepness. As 7.5625 is 2.75 squared, the first reaches 1 at t = 1/2.75;
// the others dip to 0.75, 0.9375 and 0.984375 and meet at 1, so the curve has no jumps.
float OutBounce(float t) {
    if (t < 1.0f / 2.75f) return 7.5625f * t * t;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// Amplitudes below 1 would not reach the end value, so they count as 1.
void ElasticShape(float amplitude, float period, float& a, float& s) {
    a = amplitude;
    // The negated test also catches NaN. Keeping a at 1 or more keeps the asin argument in range;
    // at a = 1 both branches give period / 4. The shift s makes a * sin(-s * 2pi / period) equal
    // -1, which is what starts the Out curve at 0.
    if (!(a >= 1.0f)) {
        a = 1.0f;
        s = period / 4.0f;
    } else {
        s = period / (2.0f * kPi) * std::asin(1.0f / a);
    }
}
}  // namespace

// NaN stands for "parameter not given" and period 0 for "use the curve's own default".
float EaseValue(Ease ease, float t) { return EaseValue(ease, t, std::nanf(""), 0.0f); }

float EaseValue(Ease ease, float t, float param, float period) {
    if (!(t > 0.0f)) return 0.0f;  // NaN too
    if (t >= 1.0f) return 1.0f;
    // param is the overshoot for the Back curves and the amplitude for the Elastic ones; the rest
    // ignore it. Zero is a real value: InBack with 0 is plain t cubed.
    const float back = std::isnan(param) ? kBackDefault : param;
    const float amp = std::isnan(param) ? 1.0f : param;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return -t * (t - 2.0f);
        // The InOut curves double t, run the In shape at half height up to 1 and the Out shape
        // after it. For t = 0.75, t becomes 1.5, then 0.5, and the result is 0.875.
        case Ease::InOutQuad:
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * t * t;
            t -= 1.0f;
            return -0.5f * (t * (t - 2.0f) - 1.0f);
        case Ease::InCubic: return t * t * t;
        // The Out curves shift t to -1..0 and lift the result by 1: t = 0.5 gives -0.125 + 1 =
        // 0.875.
        case Ease::OutCubic: t -= 1.0f; return t * t * t + 1.0f;
        case Ease::InOutCubic:
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * t * t * t;
            t -= 2.0f;
            return 0.5f * (t * t * t + 2.0f);
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: t -= 1.0f; return -(t * t * t * t - 1.0f);
        case Ease::InOutQuart:
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * t * t * t * t;
            t -= 2.0f;
            return -0.5f * (t * t * t * t - 2.0f);
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: t -= 1.0f; return t * t * t * t * t + 1.0f;
        case Ease::InOutQuint:
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * t * t * t * t * t;
            t -= 2.0f;
            return 0.5f * (t * t * t * t * t + 2.0f);
        case Ease::InExpo: return std::pow(2.0f, 10.0f * (t - 1.0f));
        case Ease::OutExpo: return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * std::pow(2.0f, 10.0f * (t - 1.0f));
            return 0.5f * (2.0f - std::pow(2.0f, -10.0f * (t - 1.0f)));
        case Ease::InCirc: return -(std::sqrt(1.0f - t * t) - 1.0f);
        case Ease::OutCirc: t -= 1.0f; return std::sqrt(1.0f - t * t);
        case Ease::InOutCirc:
            t *= 2.0f;
            if (t < 1.0f) return -0.5f * (std::sqrt(1.0f - t * t) - 1.0f);
            t -= 2.0f;
            return 0.5f * (std::sqrt(1.0f - t * t) + 1.0f);
        case Ease::InBack: return t * t * ((back + 1.0f) * t - back);
        case Ease::OutBack: t -= 1.0f; return t * t * ((back + 1.0f) * t + back) + 1.0f;
        case Ease::InOutBack: {
            const float s = back * 1.525f;
            t *= 2.0f;
            if (t < 1.0f) return 0.5f * (t * t * ((s + 1.0f) * t - s));
            t -= 2.0f;
            return 0.5f * (t * t * ((s + 1.0f) * t + s) + 2.0f);
        }
        case Ease::InElastic: {
            // A period that is zero, negative or NaN takes the default; InOutElastic has a longer
            // one.
            const float p = period > 0 ? period : 0.3f;
            float a, s;
            ElasticShape(amp, p, a, s);
            t -= 1.0f;
            return -(a * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p));
        }
        case Ease::OutElastic: {
            const float p = period > 0 ? period : 0.3f;
            float a, s;
            ElasticShape(amp, p, a, s);
            return a * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p) + 1.0f;
        }
        case Ease::InOutElastic: {
            const float p = period > 0 ? period : 0.45f;
            float a, s;
            ElasticShape(amp, p, a, s);
            // t now runs from -1 to 1, and both halves give 0.5 at 0, so they join.
            t = t * 2.0f - 1.0f;
            if (t < 0.0f) return -0.5f * (a * std::pow(2.0f, 10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p));
            return a * std::pow(2.0f, -10.0f * t) * std::sin((t - s) * (2.0f * kPi) / p) * 0.5f + 1.0f;
        }
        // The Out curve with time and value both flipped.
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            if (t < 0.5f) return (1.0f - OutBounce(1.0f - 2.0f * t)) * 0.5f;
            return OutBounce(2.0f * t - 1.0f) * 0.5f + 0.5f;
        case Ease::Count: break;
    }
    // Reached only by values that name no curve, which behave as linear.
    return t;
}

const char* EaseName(Ease ease) {
    // Indexed by the enum value, so the order must match Ease. The static_assert checks the count,
    // not the order.
    static const char* const kNames[] = {
        "Linear",    "InSine",    "OutSine",    "InOutSine",    "InQuad",    "OutQuad",    "InOutQuad",
        "InCubic",   "OutCubic",  "InOutCubic", "InQuart",      "OutQuart",  "InOutQuart", "InQuint",
        "OutQuint",  "InOutQuint", "InExpo",    "OutExpo",      "InOutExpo", "InCirc",     "OutCirc",
        "InOutCirc", "InBack",    "OutBack",    "InOutBack",    "InElastic", "OutElastic", "InOutElastic",
        "InBounce",  "OutBounce", "InOutBounce"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == static_cast<size_t>(Ease::Count));
    auto i = static_cast<size_t>(ease);
    // A negative value becomes a huge size_t and also ends up as "?".
    return i < static_cast<size_t>(Ease::Count) ? kNames[i] : "?";
}
