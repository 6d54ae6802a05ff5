// The gallery's pictures of the painted window: the frame in each finish by day and by night, the
// curtain, the curtain's words, the sky-only composite and the glass in each weather.

#include "Gallery.h"

#include "widgets/background/LinenCurtain.h"
#include "widgets/background/PaneComposite.h"
#include "widgets/background/PaneGlass.h"
#include "widgets/background/WindowCurtainWords.h"
#include "widgets/background/WindowFrame.h"
#include "widgets/background/WindowLayout.h"
#include "core/sync/BoardPresence.h"
#include "widgets/support/ViewClock.h"

#include <QGraphicsScene>
#include <QPainter>

namespace plinket::gallery {
namespace {

// 2024-07-15 13:07 UTC.
constexpr Date kMoment(1'721'048'820);

// Time stands still here: now gives the same moment on every call, and wakeAt drops its callback,
// so nothing scheduled through this clock ever fires. The caller still gets a real ClockWakeup to
// hold, not a null pointer.
class StillClock final : public ViewClock {
public:
    Date now() const override { return kMoment; }
    std::unique_ptr<ClockWakeup> wakeAt(Date, std::function<void()>) override { return std::make_unique<ClockWakeup>(); }
};

BoardEnvironment stillEnvironment()
{
    // The environment carries only a pointer to the clock, so the clock is static and stays valid
    // after this function returns.
    static StillClock clock;
    BoardEnvironment e;
    e.clock = &clock;
    e.ambientEnabled = false; // a gallery picture is a still
    return e;
}

const QSizeF kBackdrop(1200, 750);

// Both rooms get the same light, so a picture is wholly day or wholly night; the last argument
// goes from 0 to 1 with it.
WindowLight light(bool day)
{
    const RoomLight daylight{{1.0f, 0.97f, 0.92f}, 1.0f};
    const RoomLight night{{0.42f, 0.45f, 0.62f}, 0.0f};
    return day ? WindowLight(daylight, daylight, 0.0) : WindowLight(night, night, 1.0);
}

WindowLayout layout(const DS::Window::Style &style)
{
    return WindowLayout(kBackdrop, BoardPresence::empty(), style);
}

// The day flag picks the light on the frame and the plain colour behind it together, so the two
// cannot disagree. The frame is rendered at kScale and then drawn into a rectangle in logical
// units, which brings it back to the window's size.
QImage framePicture(const DS::Window::Style &style, bool day)
{
    const WindowLayout l = layout(style);
    const std::vector<float> u = WindowFrame::rounded(l.frameUniforms(light(day)));
    QImage image = canvas(kBackdrop, day ? QColor(0xA9, 0xBF, 0xD9) : QColor(0x1E, 0x22, 0x44));
    const QImage frame = WindowFrame::render(kBackdrop, u, style.finish, kScale);
    QPainter p(&image);
    p.drawImage(QRectF(QPointF(0, 0), kBackdrop), frame);
    return image;
}

const bool frames = add("windowframe", [](Sink &sink) {
    for (const DS::Window::Style &style : DS::Window::Style::all()) {
        // The style's id is part of the name because the sink refuses a name it has already
        // written and counts it as a failure.
        sink.write(style.id + QStringLiteral("-day"), framePicture(style, true));
        sink.write(style.id + QStringLiteral("-night"), framePicture(style, false));
    }
});

// A moment of the breath, swung far: the linen as a frame draws it (the still's columns moved by
// whole pixels) beside what "windowCurtain" draws with the motion on, to compare by eye.
void swaying(Sink &sink)
{
    const DS::Window::Style &style = DS::Window::Style::cream();
    const WindowLayout l = layout(style);
    // Half the window is 600 wide, and the 48 units on top carry the cloth past the middle. The
    // curtain picture below uses the same reach.
    const QRectF reach(0, 0, kBackdrop.width() / 2 + 48 * l.unit, kBackdrop.height());
    const std::vector<float> u = l.curtainUniforms(0, light(true), reach.left());
    // This is 1.875 seconds after kMoment.
    const Date at(1'721'048'821.875); // near the swing's widest
    ShaderCall call;
    call.size = reach.size();
    call.scale = kScale;
    // The shader takes these by position: the window's size, the air, then the linen's colours.
    // The second render below replaces index 1, so the air must stay second.
    call.arguments = {ShaderFloat2{float(kBackdrop.width()), float(kBackdrop.height())}, LinenCurtain::air(u, at, false),
                      std::vector<QColor>(DS::Window::linen.begin(), DS::Window::linen.end())};
    const QImage still = ShaderLibrary::board().render(QStringLiteral("windowCurtain"), call).value_or(QImage());
    // Only the air changes between the two renders, so a difference between them comes from the
    // motion alone.
    call.arguments[1] = LinenCurtain::air(u, at, true);
    const QImage shader = ShaderLibrary::board().render(QStringLiteral("windowCurtain"), call).value_or(QImage());
    // A render that failed has become a null image by now. Both pictures are then left out, since
    // one without the other gives nothing to compare.
    if (still.isNull() || shader.isNull())
        return;
    QImage drawn = canvas(reach.size());
    {
        QPainter p(&drawn);
        // The still is moved on the processor here: drape works out the shifts from the same
        // moving air that the shader was given, and paintDraped applies them. The block ends the
        // painter before the picture is written.
        LinenCurtain::paintDraped(p, still, LinenCurtain::drape(LinenCurtain::air(u, at, true), reach, still.size(), kScale));
    }
    QImage swung = canvas(reach.size());
    {
        QPainter p(&swung);
        p.drawImage(QRectF(QPointF(0, 0), reach.size()), shader);
    }
    sink.write(QStringLiteral("swaying-drawn"), drawn);
    sink.write(QStringLiteral("swaying-shader"), swung);
}

// Layers go on from back to front: sky, curtain, frame. The sky has the same colours in both
// pictures, so day and night differ only through the light given to the curtain and the frame.
const bool curtain = add("linencurtain", [](Sink &sink) {
    for (bool day : {true, false}) {
        const DS::Window::Style &style = DS::Window::Style::cream();
        const WindowLayout l = layout(style);
        const qreal W = kBackdrop.width();
        const QRectF reach(0, 0, W / 2 + 48 * l.unit, kBackdrop.height());
        LinenCurtain view(stillEnvironment());
        view.setInputs(kBackdrop, l.curtainUniforms(0, light(day), reach.left()), reach);
        QImage image = canvas(kBackdrop);
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, kBackdrop.height());
        sky.setColorAt(0, QColor(0xA9, 0xBF, 0xD9));
        sky.setColorAt(1, QColor(0xE3, 0xE2, 0xDC));
        p.fillRect(QRectF(QPointF(0, 0), kBackdrop), sky);
        view.paintCurtain(p, kScale);
        p.drawImage(QRectF(QPointF(0, 0), kBackdrop),
                    WindowFrame::render(kBackdrop, WindowFrame::rounded(l.frameUniforms(light(day))), style.finish, kScale));
        sink.write(day ? QStringLiteral("day") : QStringLiteral("night"), image);
    }
    // These go through the same sink, so their files also start with "linencurtain-".
    swaying(sink);
});

const bool words = add("curtainwords", [](Sink &sink) {
    using Case = WindowCaption::State::Case;
    // The last field defaults to false, so only the row without a settings app has to name it.
    struct Row {
        const char *name;
        Case kind;
        bool mine;
        bool editable;
        bool settingsUnavailable = false;
    };
    const Row rows[] = {
        {"closed-mine-editor", Case::closed, true, true}, {"closed-mine-desktop", Case::closed, true, false},
        {"closed-other", Case::closed, false, true},      {"asking", Case::asking, true, true},
        {"denied-editor", Case::denied, true, true},      {"denied-editor-no-settings-app", Case::denied, true, true, true},
        {"waiting", Case::waiting, false, true},          {"not-connected", Case::notConnected, false, true},
    };
    const QSizeF pane(560, 620);
    for (const Row &row : rows) {
        QGraphicsScene scene;
        auto *view = new WindowCurtainWords;
        // The scene owns the item from here on and deletes it at the end of each turn of the loop.
        scene.addItem(view);
        WindowCurtainWordsInputs in;
        in.state = WindowCaption::State::of(row.kind);
        in.name = QStringLiteral("Sam");
        in.possessive = QStringLiteral("Sam's");
        in.isMine = row.mine;
        in.isEditable = row.editable;
        in.settingsUnavailable = row.settingsUnavailable;
        in.unit = 0.75;
        view->setInputs(in, pane);
        QImage image = canvas(pane, QColor(0xF0, 0xEA, 0xDF));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Source and target are the same rectangle, so the words are drawn at their own size.
        // Without the source, Qt would take the scene's own rectangle and scale that to fit.
        scene.render(&p, QRectF(QPointF(0, 0), pane), QRectF(QPointF(0, 0), pane));
        sink.write(QLatin1String(row.name), image);
    }
});

// Label and zone are always Lisbon's, whatever coordinates are passed; the callers here all pass
// the same point.
Here place(double lat, double lon, std::optional<Weather> weather)
{
    Here h;
    h.lat = lat;
    h.lon = lon;
    h.label = QStringLiteral("Lisbon");
    h.tz = QStringLiteral("Europe/Lisbon");
    h.since = kMoment - 86400.0;
    h.sampledAt = kMoment - 60.0;
    h.weather = weather;
    return h;
}

Weather weather(double tempC, int code)
{
    Weather w;
    w.tempC = tempC;
    w.code = code;
    w.isDay = true;
    w.sampledAt = kMoment - 300.0;
    return w;
}

const QSizeF kPane(480, 500);

// The null first argument stands where a photo would go, so only the sky is drawn. The time is a
// parameter of its own, which lets one place be drawn at different hours.
QImage skyComposite(const Here &here, Date at)
{
    const CityViewKey key(here.lat, here.lon, 250, false);
    const std::vector<float> u = PaneComposite::uniforms(here, key, at, kPane, false);
    return CompositeCanvas::render(nullptr, u, WindowLens::of(DS::Window::Style::oak()), kPane, kScale);
}

const bool composite = add("panecomposite", [](Sink &sink) {
    const Here lisbon = place(38.72, -9.14, weather(22, 1));
    sink.write("sky-day", skyComposite(lisbon, kMoment));
    // 23:30 local on the same day: the moon and the stars.
    sink.write("sky-night", skyComposite(lisbon, kMoment + 10.5 * 3600));
    // Same place and moment as the day picture; only the weather differs, with code 3 and 14
    // degrees in place of code 1 and 22.
    sink.write("sky-cloud", skyComposite(place(38.72, -9.14, weather(14, 3)), kMoment));
});

const bool glass = add("paneglass", [](Sink &sink) {
    struct Row {
        const char *name;
        double tempC;
        int code;
    };
    const Row rows[] = {{"rain", 9, 63}, {"snow", -1, 73}, {"frost", -6, 1}, {"mist", 6, 45}};
    for (const Row &row : rows) {
        // One place feeds both the composite behind the glass and the glass itself, so the two
        // agree on the weather.
        const Here here = place(38.72, -9.14, weather(row.tempC, row.code));
        PaneGlass view(stillEnvironment());
        view.setInputs({skyComposite(here, kMoment), here, 250, true, 0.3}, kPane);
        QImage image = canvas(kPane);
        QPainter p(&image);
        view.paintGlass(p);
        sink.write(QLatin1String(row.name), image);
    }
});

} // namespace
} // namespace plinket::gallery
