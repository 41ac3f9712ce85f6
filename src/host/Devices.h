#pragma once
// Device models: small components and services that stand for what the platform shows, plays and
// senses. Each records what it was asked to do so that tests (and the state dump) can read it.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/Component.h"
#include "host/Fields.h"
#include "host/Math.h"

namespace host {

/// Animation controller parameters of a node's animated model.
class Animator : public Component {
public:
    void setBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
    bool getBool(std::string_view name) const;
    void setFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
    float getFloat(std::string_view name) const;
    /// Fires a trigger; every trigger fired is kept in order.
    void setTrigger(std::string_view name) { triggers_.emplace_back(name); }
    const std::vector<std::string>& triggers() const { return triggers_; }

private:
    std::map<std::string, bool, std::less<>> bools_;
    std::map<std::string, float, std::less<>> floats_;
    std::vector<std::string> triggers_;
};

/// A skinned mesh's blend-shape weights, by index (0 to 100 each).
class SkinnedMesh : public Component {
public:
    /// Scene: initial weights; the list grows when a higher index is written.
    std::vector<float> blendShapeWeights;

    float getBlendShapeWeight(int index) const;
    void setBlendShapeWeight(int index, float weight);

    static void declare(TypeBuilder<SkinnedMesh>& t) { t.field("blendShapeWeights", &SkinnedMesh::blendShapeWeights); }
};

/// A renderer with its own material instance: changing its main colour changes no other node's.
class Renderer : public Component {
public:
    /// Scene: main colour of the first material.
    Color color{1, 1, 1, 1};

    static void declare(TypeBuilder<Renderer>& t) { t.field("color", &Renderer::color); }
};

/// A particle effect; `play()` counts.
class ParticleEffect : public Component {
public:
    void play() { ++playCount_; }
    int playCount() const { return playCount_; }

private:
    int playCount_ = 0;
};

// HUD elements. Their nodes sit under the HUD root; a node's position is in screen pixels
// (x from the left, y from the bottom) and its scale is the element's scale.

/// A rectangular HUD container (panel).
class UIRect : public Component {
public:
    /// Scene: size in pixels.
    vec2 size{0, 0};
    static void declare(TypeBuilder<UIRect>& t);
};

/// A text label.
class UIText : public Component {
public:
    /// Scene: the text shown.
    std::string text;
    static void declare(TypeBuilder<UIText>& t) { t.field("text", &UIText::text); }
};

/// An image with a fill amount, kept within 0 to 1 (radial and bar fills).
class UIImage : public Component {
public:
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    static void declare(TypeBuilder<UIImage>& t) { t.field("fillAmount", &UIImage::fillAmount_); }

private:
    float fillAmount_ = 1;
};

/// A slider showing a value between its minimum and maximum.
class UISlider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    float value() const { return value_; }
    void setValue(float v);
    static void declare(TypeBuilder<UISlider>& t);

private:
    float value_ = 0;
};

/// A button: click listeners run on click while it is interactable.
class UIButton : public Component {
public:
    /// Scene: whether clicks are taken.
    bool interactable = true;
    using Listener = std::function<void()>;
    /// Adds a listener; the returned id removes it.
    int addListener(Listener listener);
    void removeListener(int id);
    /// A click: every listener, in the order added, when interactable and active.
    void click();
    static void declare(TypeBuilder<UIButton>& t) { t.field("interactable", &UIButton::interactable); }

private:
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 0;
};

/// The main camera: looks along its node's +Z with a vertical field of view.
class Camera : public Component {
public:
    /// Scene: vertical field of view, degrees.
    float fieldOfView = 40;
    /// The camera that HUD projections use: the first active one in scan order.
    static Camera* main(Scene& scene);
    /// Screen pixels (x from the left, y from the bottom) and depth along the view axis.
    vec3 worldToScreen(vec3 world) const;
    static void declare(TypeBuilder<Camera>& t);
};

/// Framing of the virtual camera: how it trails its target.
class FramingBody : public Component {
public:
    /// Seconds-like lag per axis; 0 follows at once.
    float xDamping = 0, yDamping = 0, zDamping = 0;
    /// How far ahead (seconds of target motion) the framing aims.
    float lookaheadTime = 0;
    /// Smoothing of that look-ahead.
    float lookaheadSmoothing = 0;
    /// No soft zone limit: the target may drift anywhere in frame while damping catches up.
    bool unlimitedSoftZone = false;
    static void declare(TypeBuilder<FramingBody>& t);
};

/// The virtual camera: moves the main camera toward its follow target plus an offset, through the
/// framing body on the same node. The host steps it after the frame's tweens.
class VirtualCamera : public Component {
public:
    /// Scene: node to follow.
    Ref<SceneNode> follow;
    /// Scene: the camera it drives.
    Ref<Camera> camera;
    /// Scene: camera position relative to the target.
    vec3 offset{0, 10, -8};

    void onBegin() override;
    /// Moves the camera one frame toward its framing goal.
    void step(float dt);
    static void declare(TypeBuilder<VirtualCamera>& t);

private:
    vec3 lastTarget_{0, 0, 0};
    vec3 lookahead_{0, 0, 0};
    bool primed_ = false;
};

/// The on-screen joystick: two axes in -1 to 1, set by the platform (or a script) before a frame.
class Joystick : public Component {
public:
    float horizontal() const { return horizontal_; }
    float vertical() const { return vertical_; }
    void setAxes(float h, float v);

private:
    float horizontal_ = 0, vertical_ = 0;
};

/// One finger on the touch screen.
struct Finger {
    int id = 0;
    vec2 screenPosition{0, 0};
};

/// Touch fingers: the platform presses and lifts them; the host dispatches once a frame, before
/// the frame step: a finger-held event for every finger down, a finger-lifted event for each lift.
class Input {
public:
    using Handler = std::function<void(const Finger&)>;
    void press(int id, vec2 position);
    void lift(int id);
    void onFingerSet(const Component& owner, Handler handler) { set_.push_back({&owner, std::move(handler)}); }
    void onFingerUp(const Component& owner, Handler handler) { up_.push_back({&owner, std::move(handler)}); }
    /// Removes every handler of `owner`.
    void unsubscribe(const Component& owner);
    void dispatch();

private:
    struct Subscription {
        Ref<const Component> owner;
        Handler handler;
    };
    static void send(std::vector<Subscription>& subs, const Finger& f);
    std::vector<Finger> down_;
    std::vector<Finger> lifted_;
    std::vector<Subscription> set_, up_;
};

/// Plays one-shot sounds. The recording backend keeps every sound started; a window adds output.
class SoundManager {
public:
    struct Played {
        std::string clip;
        float volume;
        double time;
    };
    virtual ~SoundManager() = default;
    void play(const AudioClip& clip, float volume, double time) {
        played_.push_back({clip.name, volume, time});
        output(clip, volume);
    }
    const std::vector<Played>& played() const { return played_; }
    int count(std::string_view clip) const;

protected:
    virtual void output(const AudioClip&, float) {}

private:
    std::vector<Played> played_;
};

enum class HapticType { HeavyImpact, Success };

/// Device haptics; every pulse is recorded, and a window adds a rumble device when it has one.
class Haptics {
public:
    virtual ~Haptics() = default;
    void pulse(HapticType type) {
        pulses_.push_back(type);
        output(type);
    }
    const std::vector<HapticType>& pulses() const { return pulses_; }

protected:
    virtual void output(HapticType) {}

private:
    std::vector<HapticType> pulses_;
};

}  // namespace host
