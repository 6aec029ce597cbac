#include "game/ui/LevelMap.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "game/game/GameManager.h"
#include "game/game/LevelProgress.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "game/ui/PauseMenu.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/StarRow.h"
#include "engine/ui/TextLabel.h"
#include "game/ui/ScreenLayout.h"

void LevelMap::Awake() {
    if (closeButton) closeButton->onClick.Subscribe(this, &LevelMap::Close);
    Ref<LevelMap> self(this);
    for (size_t i = 0; i < nodes.size(); ++i) {
        int id = 0;
        if (Button* b = nodes[i].button.get())
            id = b->onClick.Subscribe([self, i] {
                if (LevelMap* m = self.get()) m->OnNodeClicked(static_cast<int>(i));
            });
        clickIds_.push_back(id);
    }
}

void LevelMap::OnDestroy() {
    if (closeButton) closeButton->onClick.Unsubscribe(this, &LevelMap::Close);
    for (size_t i = 0; i < nodes.size() && i < clickIds_.size(); ++i)
        if (Button* b = nodes[i].button.get()) b->onClick.Unsubscribe(clickIds_[i]);
}

bool LevelMap::isOpen() const { return gameObject()->activeSelf(); }

void LevelMap::Open() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm || gm->levelEnded || gm->paused) return;
    PauseMenu::Freeze();
    held_ = true;
    Show(std::max(0, Prefs::GetInt(GameManager::KEY_LEVEL_INDEX, 0)), false);
}

void LevelMap::ShowAfterWin() {
    GameManager* gm = GameManager::Instance.get();
    if (!gm) return;
    const int32_t stored = std::max(0, Prefs::GetInt(GameManager::KEY_LEVEL_INDEX, 0));
    // The win is stored when the coins have landed; the map shows it already.
    int32_t next = stored;
    if (!gm->replaying && gm->_levelIndex >= stored && gm->_levelIndex < INT_MAX) next = gm->_levelIndex + 1;
    Show(next, true);
}

void LevelMap::Show(int32_t current, bool afterWin) {
    current_ = std::max(0, current);
    afterWin_ = afterWin;
    if (closeButton) closeButton->gameObject()->SetActive(!afterWin);
    if (title) title->SetText(afterWin ? "NEXT: LEVEL " + std::to_string(static_cast<int64_t>(current_) + 1) : "LEVELS");
    gameObject()->SetActive(true);
    FitHeader();
    FitPath();
    ScrollTo(current_);
    // The current level pops in: after a win it is the one just opened. Real time, as
    // the map holds the game's own time when opened from a level.
    for (Node& n : nodes)
        if (n.level == current_ && n.rect && n.rect->gameObject()->activeSelf()) {
            Transform* t = n.rect->transform();
            Tween::Kill(t, true);
            t->SetLocalScale(Vector3(afterWin ? 0.4f : 0.8f));
            DOScale(t, 1.0f, afterWin ? 0.45f : 0.25f).SetEase(Ease::OutBack).SetUpdate(true);
        }
    Log::Info("level map opened at level index " + std::to_string(current_));
}

void LevelMap::Close() {
    gameObject()->SetActive(false);
    if (held_) {
        held_ = false;
        PauseMenu::Unfreeze();
    }
}

Vector2 LevelMap::PathPoint(int32_t levelIndex) const {
    const double i = static_cast<double>(levelIndex);
    return {sway * static_cast<float>(std::sin(std::fmod(i * 0.9, 2 * 3.14159265358979))),
            bottomY_ + static_cast<float>(i * spacing - scroll_)};
}

namespace {
// The device's insets in canvas units, each at most a third of the screen (as the HUD
// takes them: a broken report must not hide the map).
Screen::Insets CanvasInsets(float scale, float w, float h) {
    Screen::Insets in = Screen::safeInsets();
    if (!(scale > 0)) scale = 1;
    return {std::min(in.left / scale, w / 3), std::min(in.top / scale, h / 3), std::min(in.right / scale, w / 3),
            std::min(in.bottom / scale, h / 3)};
}

float ScaleOf(const Component& c) {
    Canvas* canvas = c.GetComponentInParent<Canvas>();
    const float s = canvas ? canvas->scaleFactor() : 1.0f;
    return s > 0 && std::isfinite(s) ? s : 1.0f;
}
}  // namespace

void LevelMap::ViewBand(float& low, float& high) const {
    RectTransform* self = RectOf(this);
    const Rect r = self ? self->rect() : Rect(-540, -960, 1080, 1920);
    const Screen::Insets in = CanvasInsets(ScaleOf(*this), r.width, r.height);
    const float headerH = header ? header->sizeDelta().y : kHeaderHeight;
    low = r.y + in.bottom + viewMargin;
    high = std::max(low, r.y + r.height - headerH);
}

bool LevelMap::FitPath() {
    float low, high;
    ViewBand(low, high);
    const float bottom = low + nodeReachDown;
    if (std::fabs(bottom - bottomY_) < 0.5f && std::fabs(high - viewHigh_) < 0.5f) return false;
    bottomY_ = bottom;
    viewHigh_ = high;
    return true;
}

// As far as the last locked level reaching the header.
double LevelMap::TopScroll() const {
    const double last = static_cast<double>(static_cast<int64_t>(current_) + lockedAhead);
    return std::max(0.0, static_cast<double>(bottomY_) + last * spacing -
                             static_cast<double>(viewHigh_ - nodeReachUp));
}

// The level sits in the lower half, with up to two before it below and the way on
// above; a short view (a phone on its side) keeps one below.
void LevelMap::ScrollTo(int32_t levelIndex) {
    const float room = viewHigh_ - nodeReachUp - bottomY_;
    const int fit = 1 + static_cast<int>(std::max(0.0f, std::floor(room / std::max(spacing, 1.0f))));
    const int below = std::min(2, (fit - 1) / 2);
    SetScroll((static_cast<double>(levelIndex) - below) * spacing);
}

void LevelMap::SetScroll(double value) {
    scroll_ = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, TopScroll());
    Bind();
}

void LevelMap::OnDrag(PointerEventData& e) {
    float scale = 1.0f;
    if (Canvas* c = GetComponentInParent<Canvas>()) scale = c->scaleFactor();
    // Dragging up moves the path up: later levels come into view.
    SetScroll(scroll_ - static_cast<double>(e.delta.y / std::max(scale, 1e-3f)));
}

// The counter sits where the HUD put it (below the bar in portrait), on a canvas above
// the map: the header grows to hold it, so no node or path dot shows under it. It grows
// past a notch too, with the title and the close button below and beside it.
void LevelMap::FitHeader() {
    RectTransform* h = header.get();
    if (!h) return;
    RectTransform* self = RectOf(this);
    const float scale = ScaleOf(*this);
    const Rect r = self ? self->rect() : Rect(0, 0, 1080, 1920);
    const Screen::Insets in = CanvasInsets(scale, r.width, r.height);
    float height = kHeaderHeight + in.top;
    ScreenLayout* layout = ScreenLayout::current();
    RectTransform* counter = layout ? layout->coinCounter.get() : nullptr;
    if (counter && counter->gameObject()->activeInHierarchy()) {
        const float below = (static_cast<float>(Screen::height()) - counter->screenRect().y) / scale;
        if (std::isfinite(below)) height = std::clamp(below + ScreenLayout::kGap, height, kHeaderHeight * 3 + in.top);
    }
    if (std::fabs(h->sizeDelta().y - height) > 0.5f) h->SetSizeDelta({0, height});
    if (RectTransform* t = title ? RectOf(title->gameObject()) : nullptr) {
        const Vector2 at(0, -kTitleDrop - in.top);
        if (t->anchoredPosition() != at) t->SetAnchoredPosition(at);
    }
    if (RectTransform* c = closeButton ? RectOf(closeButton->gameObject()) : nullptr) {
        const Vector2 at(-kCloseInset - in.right, -kTitleDrop - in.top);
        if (c->anchoredPosition() != at) c->SetAnchoredPosition(at);
    }
}

void LevelMap::Update() {
    FitHeader();  // the screen may turn while the map is up
    if (FitPath()) SetScroll(scroll_);
    if (float wheel = Input::mouseScrollDelta(); wheel != 0) SetScroll(scroll_ + static_cast<double>(wheel * spacing * 0.5f));
}

void LevelMap::Bind() {
    if (nodes.empty()) return;
    // The slot window starts one level below the lowest in view.
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(scroll_ / spacing)) - 2);
    const int64_t last = static_cast<int64_t>(current_) + lockedAhead;
    for (size_t k = 0; k < nodes.size(); ++k) {
        Node& n = nodes[k];
        const int64_t level = first + static_cast<int64_t>(k);
        const bool shown = level <= last && level < INT_MAX;
        if (n.rect) n.rect->gameObject()->SetActive(shown);
        for (size_t d = 0; d < 2 && k * 2 + d < dots.size(); ++d) {
            RectTransform* dot = dots[k * 2 + d].get();
            if (!dot) continue;
            dot->gameObject()->SetActive(shown && level < last);
            if (shown && level < last) {
                const Vector2 a = PathPoint(static_cast<int32_t>(level)), b = PathPoint(static_cast<int32_t>(level + 1));
                const float t = (static_cast<float>(d) + 1.0f) / 3.0f;
                dot->SetAnchoredPosition(a + (b - a) * t);
            }
        }
        if (!shown) continue;
        n.level = static_cast<int32_t>(level);
        const bool done = n.level < current_;
        const bool isCurrent = n.level == current_;
        if (n.rect) {
            n.rect->gameObject()->name = "MapNode " + std::to_string(static_cast<int64_t>(n.level) + 1);
            n.rect->SetAnchoredPosition(PathPoint(n.level));
        }
        if (n.disc) n.disc->color = done ? doneColor : isCurrent ? currentColor : lockedColor;
        if (n.number) {
            n.number->SetText(std::to_string(static_cast<int64_t>(n.level) + 1));
            n.number->gameObject()->SetActive(done || isCurrent);
        }
        if (n.lock) n.lock->gameObject()->SetActive(!done && !isCurrent);
        if (n.stars) {
            n.stars->gameObject()->SetActive(done);
            if (done) n.stars->Show(LevelProgress::Stars(n.level));
        }
        if (n.button) n.button->SetInteractable(done || isCurrent);
    }
}

void LevelMap::OnNodeClicked(int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= nodes.size()) return;
    const int32_t level = nodes[static_cast<size_t>(slot)].level;
    GameManager* gm = GameManager::Instance.get();
    if (!gm || level < 0 || level > current_) return;
    if (level == current_) {
        // The current level: after a win it is on its way; from a level it is this one
        // unless this load is a replay.
        if (afterWin_) return;
        if (gm->replaying) {
            gm->PlayCurrentLevel();
            return;
        }
        Close();
        return;
    }
    Log::Info("level map: replaying level index " + std::to_string(level));
    if (afterWin_) {
        if (title) title->SetText("REPLAY: LEVEL " + std::to_string(static_cast<int64_t>(level) + 1));
    }
    gm->ReplayLevel(level);
}
