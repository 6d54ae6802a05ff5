// The app's texts go through translation. With a translator that wraps every text it is asked for
// in ⟦…⟧, no letter of a label, button, action, tool tip, accessible name or description,
// placeholder or window title on the main screens is left outside the brackets (the names and
// board texts the fixture itself put there aside), and the painted captions change.

#include "app/compose/tray/TrayHandle.h"
#include "app/editor/PresencePill.h"
#include "app/model/AppModel.h"
#include "app/shell/BoardWindow.h"
#include "app/shell/FirstRunView.h"
#include "app/shell/MenuBarMenu.h"
#include "app/shell/OnboardingOverlay.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/HeldHttpServer.h"
#include "fakes/app/EditorWindow.h"
#include "fakes/app/FakeSettingsReader.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"
#include "widgets/support/BoardImageStore.h"
#include "widgets/support/AnimatedValue.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTranslator>

#include <functional>
#include <map>
#include <set>
#include <memory>

using namespace plinket;
using namespace plinket::test;

namespace {

constexpr QChar opening(0x27E6), closing(0x27E7);

// Answers every text with the text between brackets: a text on screen without them never asked.
class WrappingTranslator final : public QTranslator {
public:
    QString translate(const char *, const char *source, const char *, int) const override
    {
        if (!source || !*source)
            return {};
        return opening + QString::fromUtf8(source) + closing;
    }
    bool isEmpty() const override { return false; }
};

// The translator installed for as long as it lives.
struct Translated {
    WrappingTranslator translator;
    Translated() { QCoreApplication::installTranslator(&translator); }
    ~Translated() { QCoreApplication::removeTranslator(&translator); }
};

// What a person reads of a text that may be rich.
QString readable(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The part of `text` outside every bracket pair (nested ones too), less the fixture's own data;
// empty when no letter is left in it.
QString untranslated(const QString &text, const QStringList &data)
{
    QString outside;
    int depth = 0;
    for (const QChar c : text) {
        if (c == opening)
            ++depth;
        else if (c == closing)
            depth = std::max(0, depth - 1);
        else if (depth == 0)
            outside += c;
    }
    for (const QString &value : data)
        outside.remove(value);
    const bool letters = std::any_of(outside.cbegin(), outside.cend(), [](QChar c) { return c.isLetter(); });
    return letters ? outside.trimmed() : QString();
}

// The texts that did not come through the translator, each named by where it shows.
class Walk {
public:
    explicit Walk(QStringList data) : m_data(std::move(data)) {}

    QStringList faults() const { return m_faults; }

    void widgets(QWidget *root)
    {
        QList<QWidget *> all{root};
        all += root->findChildren<QWidget *>();
        for (QWidget *w : all) {
            if (w != root && !w->isVisibleTo(root))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w))
                text(w, "text", readable(label->text(), label->textFormat()));
            if (auto *button = qobject_cast<QAbstractButton *>(w))
                text(w, "text", button->text());
            if (auto *line = qobject_cast<QLineEdit *>(w))
                text(w, "placeholder", line->placeholderText());
            if (auto *edit = qobject_cast<QTextEdit *>(w))
                text(w, "placeholder", edit->placeholderText());
            if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
                text(w, "placeholder", edit->placeholderText());
            text(w, "tool tip", readable(w->toolTip()));
            text(w, "accessible name", w->accessibleName());
            text(w, "accessible description", w->accessibleDescription());
            if (w->isWindow())
                text(w, "window title", w->windowTitle());
            // Widgets that speak through their own accessible interface.
            if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w)) {
                text(w, "spoken name", a->text(QAccessible::Name));
                text(w, "spoken description", a->text(QAccessible::Description));
            }
            for (QAction *action : w->actions())
                this->action(w, action);
        }
    }

    void menu(QMenu *menu)
    {
        // Menus that fill themselves as they open.
        emit menu->aboutToShow();
        text(menu, "title", menu->title());
        for (QAction *a : menu->actions())
            action(menu, a);
    }

private:
    void action(QObject *owner, QAction *a)
    {
        if (!a->isVisible() || a->isSeparator())
            return;
        text(owner, "action", a->text(), a->objectName());
        text(owner, "action tool tip", readable(a->toolTip()), a->objectName());
        if (a->menu())
            menu(a->menu());
    }

    void text(const QObject *owner, const char *what, const QString &shown, const QString &detail = {})
    {
        if (shown.isEmpty() || untranslated(shown, m_data).isEmpty())
            return;
        const QString where = QStringLiteral("%1 \"%2\"%3").arg(QString::fromLatin1(owner->metaObject()->className()),
                                                                 owner->objectName(),
                                                                 detail.isEmpty() ? QString() : QStringLiteral(" ") + detail);
        // One fault per text and place: a label's spoken name repeats its text.
        if (!m_seen.insert(where + QLatin1Char('\n') + shown).second)
            return;
        m_faults << QStringLiteral("%1 %2: %3").arg(where, QString::fromLatin1(what), shown);
    }

    QStringList m_data;
    QStringList m_faults;
    std::set<QString> m_seen;
};

// Every motion under `root` where it ends, and the events it sent handled.
void settle(QWidget &root)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    for (AnimatedValue *value : root.findChildren<AnimatedValue *>())
        value->setValue(value->target());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

enum class Screen {
    hello,
    join,
    chooser,
    settling,
    locked,
    bringThemOver,
    welcome,
    makeItYours,
    editor,
    penCase,
    windowMenus,
    trayMenu,
};

// A screen as a person meets it: what keeps it alive, and what to walk.
struct Shown {
    std::shared_ptr<void> keep;
    QList<QWidget *> widgets;
    QList<QMenu *> menus;
    bool reached = true; // whether the fixture brought the screen about
};

// The names and texts the fixtures put on screen: the people's and the board's, and the product's.
const QStringList fixtureData{QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("plinket"), QStringLiteral("Plinket"),
                              QStringLiteral("the lake"), QStringLiteral("trip")};

struct FirstRun {
    HeldHttpServer held;
    ShellModel s;
    FakeViewClock clock;
    std::unique_ptr<FirstRunView> view;

    // No room answers unless a case holds its answer.
    FirstRun() { s.h.settings->setValue("serverURL", ScriptedHttpServer::closedURL().toString()); }
    FirstRunView &make()
    {
        view = std::make_unique<FirstRunView>(*s.m, clock);
        view->resize(1240, 820);
        view->show();
        return *view;
    }
};

Shown firstRun(Screen screen)
{
    auto f = std::make_shared<FirstRun>();
    AppModel &m = *f->s.m;
    switch (screen) {
    case Screen::locked:
        f->s.h.tokenReadFailures = 5;
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("keychain read failed"));
        f->s.h.runAdvancing(m.restoreSession());
        break;
    case Screen::settling:
        // No token and never paired: the restore asks the room whether an invite waits, and the
        // room holds its answer.
        f->held.setHolding(true);
        f->s.h.settings->setValue("serverURL", f->held.url().toString());
        break;
    default:
        break;
    }
    FirstRunView &view = f->make();
    switch (screen) {
    case Screen::join:
        view.openJoin();
        break;
    case Screen::chooser: {
        PairingClient::People people;
        people.names[PartnerID::a] = QStringLiteral("Ada");
        people.names[PartnerID::b] = QStringLiteral("Bo");
        people.suggested = PartnerID::b;
        m.setPairing(PairingPhase::choosing(people, JoinDoor::code(QStringLiteral("123456"))));
        break;
    }
    case Screen::settling:
        m.restoreSession();
        // Whether it came is judged by the card below.
        (void)QTest::qWaitFor([&] { return m.isSettling(); });
        f->clock.advance(FirstRunView::settlingDelay);
        break;
    default:
        break;
    }
    settle(view);
    using C = FirstRunView::Card;
    const std::map<Screen, C> cards{{Screen::hello, C::hello},       {Screen::join, C::join},
                                    {Screen::chooser, C::chooser},   {Screen::settling, C::settling},
                                    {Screen::locked, C::locked}};
    const bool reached = view.card() == cards.at(screen) && (screen != Screen::settling || view.showsSettling());
    return {f, {&view}, {}, reached};
}

struct Onboarding {
    ShellModel s;
    FakeViewClock clock;
    QWidget window;
    std::unique_ptr<OnboardingOverlay> overlay;

    explicit Onboarding(OnboardingStep step)
    {
        // Bringing them over asks the room for a link: no room answers here.
        s.h.settings->setValue("serverURL", ScriptedHttpServer::closedURL().toString());
        s.pair();
        s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), std::nullopt), {PartnerID::a});
        s.m->setOnboarding(step);
        window.resize(1240, 820);
        overlay = std::make_unique<OnboardingOverlay>(*s.m, clock, nullptr, &window);
        overlay->setGeometry(window.rect());
        window.show();
    }
};

Shown onboarding(OnboardingStep step)
{
    auto f = std::make_shared<Onboarding>(step);
    settle(f->window);
    return {f, {f->overlay.get()}, {}, f->overlay->step() == std::optional(step)};
}

Shown editor(bool markerInHand)
{
    auto w = std::make_shared<EditorWindow>();
    if (markerInHand)
        w->view.editor().pickUpMarker();
    w->settle();
    settle(w->view);
    return {w, {&w->view}, {}, w->view.editor().isToolInHand() == markerInHand};
}

struct Window {
    ShellModel s;
    BoardWindow window{*s.m, {}, [] {}};
};

Shown windowMenus()
{
    auto f = std::make_shared<Window>();
    QList<QMenu *> menus;
    for (QAction *action : f->window.menuBar()->actions()) {
        if (action->menu())
            menus << action->menu();
    }
    return {f, {}, menus, !menus.isEmpty()};
}

struct Tray {
    ShellModel s;
    FakeSettingsReader settings;
    std::unique_ptr<MenuBarMenu> menu;

    Tray()
    {
        s.pair();
        s.welcome({}, {PartnerID::a}, SlotNames(QStringLiteral("Ada"), std::nullopt), {PartnerID::a});
        menu = std::make_unique<MenuBarMenu>(*s.m, settings, MenuBarMenu::Hooks{});
    }
};

Shown trayMenu()
{
    auto f = std::make_shared<Tray>();
    return {f, {}, {f->menu->menu()}};
}

Shown build(Screen screen)
{
    switch (screen) {
    case Screen::hello:
    case Screen::join:
    case Screen::chooser:
    case Screen::settling:
    case Screen::locked:
        return firstRun(screen);
    case Screen::bringThemOver:
        return onboarding(OnboardingStep::bringThemOver);
    case Screen::welcome:
        return onboarding(OnboardingStep::welcome);
    case Screen::makeItYours:
        return onboarding(OnboardingStep::makeItYours);
    case Screen::editor:
        return editor(false);
    case Screen::penCase:
        return editor(true);
    case Screen::windowMenus:
        return windowMenus();
    case Screen::trayMenu:
        return trayMenu();
    }
    return {};
}

// A painted view drawn whole into an image.
QImage rendered(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

enum class Painted { trayCaption, presencePill };

// The painted view made and drawn anew, so that it reads its texts under the translator of now.
QImage paint(Painted which)
{
    switch (which) {
    case Painted::trayCaption: {
        FakeViewClock clock;
        TrayHandle handle(WidgetIcon::note, IconState::placeable(TrayPayload::of(TrayPayload::Kind::note)), clock);
        return rendered(handle, handle.sizeHint() + QSize(40, 0));
    }
    case Painted::presencePill: {
        ShellModel s;
        s.h.settings->setValue("serverURL", ScriptedHttpServer::closedURL().toString());
        s.pair();
        s.welcome({}, {PartnerID::a}, SlotNames(std::nullopt, std::nullopt), {PartnerID::a});
        FakeViewClock clock;
        BoardImageStore faces;
        PresencePill pill(*s.m, &faces, clock);
        s.h.settle();
        QCoreApplication::processEvents();
        return rendered(pill, QSize(360, 44));
    }
    }
    return {};
}

bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
        }
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(Painted)

class TestTextsTranslate : public QObject {
    Q_OBJECT
private slots:
    void walkerFindsWhatTheTranslatorMissed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("translated");
        const QString o(opening), c(closing);
        QTest::newRow("wrapped") << o + "start our board" + c << true;
        QTest::newRow("plain") << "start our board" << false;
        QTest::newRow("an argument inside") << o + "say hi to Ada" + c << true;
        QTest::newRow("a wrapped name in a plain sentence") << o + "your person" + c + " is here" << false;
        QTest::newRow("nested") << o + "say hi to " + o + "your person" + c + c << true;
        QTest::newRow("a name alone") << "Ada" << true;
        QTest::newRow("a name in a plain sentence") << "Ada is here" << false;
        QTest::newRow("digits and marks") << "12:30 \u2014 3/4" << true;
        QTest::newRow("rich, wrapped") << "<b>" + o + "hi" + c + "</b>" << true;
        QTest::newRow("rich, plain") << "<b>hi</b>" << false;
    }
    // The judge of a text, on texts whose answer is known.
    void walkerFindsWhatTheTranslatorMissed()
    {
        QFETCH(QString, text);
        QFETCH(bool, translated);
        QCOMPARE(untranslated(readable(text), fixtureData).isEmpty(), translated);
    }

    void everyTextOnTheScreen_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::newRow("first run: hello") << Screen::hello;
        QTest::newRow("first run: the join panel") << Screen::join;
        QTest::newRow("first run: choosing who you are") << Screen::chooser;
        QTest::newRow("first run: finding the board") << Screen::settling;
        QTest::newRow("first run: a locked keyring") << Screen::locked;
        QTest::newRow("onboarding: bring them over") << Screen::bringThemOver;
        QTest::newRow("onboarding: welcome") << Screen::welcome;
        QTest::newRow("onboarding: make it yours") << Screen::makeItYours;
        QTest::newRow("the editor, its footer and tray") << Screen::editor;
        QTest::newRow("the editor, the marker in hand") << Screen::penCase;
        QTest::newRow("the board window's menus") << Screen::windowMenus;
        QTest::newRow("the tray's menu") << Screen::trayMenu;
    }
    void everyTextOnTheScreen()
    {
        QFETCH(Screen, screen);
        Translated translated;
        const Shown shown = build(screen);
        QVERIFY(shown.reached);
        QVERIFY(!shown.widgets.isEmpty() || !shown.menus.isEmpty());
        Walk walk(fixtureData);
        for (QWidget *widget : shown.widgets)
            walk.widgets(widget);
        for (QMenu *menu : shown.menus)
            walk.menu(menu);
        // Every fault in the log, as a failure's message is cut short.
        for (const QString &fault : walk.faults())
            qWarning().noquote() << "not through the translator:" << fault;
        QVERIFY2(walk.faults().isEmpty(),
                 qPrintable(QStringLiteral("%1 texts did not come through the translator, the first: %2")
                                .arg(walk.faults().size())
                                .arg(walk.faults().value(0))));
    }

    void paintedTexts_data()
    {
        QTest::addColumn<Painted>("painted");
        QTest::newRow("a tray icon's caption") << Painted::trayCaption;
        QTest::newRow("the presence pill") << Painted::presencePill;
    }
    void paintedTexts()
    {
        QFETCH(Painted, painted);
        const QImage plain = paint(painted);
        QImage wrapped;
        {
            Translated translated;
            wrapped = paint(painted);
        }
        QVERIFY(hasInk(plain));
        QVERIFY(hasInk(wrapped));
        QVERIFY(plain != wrapped);
        // Nothing else differs between the two: the same again without the translator draws alike.
        QCOMPARE(paint(painted), plain);
    }
};

QTEST_MAIN(TestTextsTranslate)
#include "tst_texts_translate.moc"
