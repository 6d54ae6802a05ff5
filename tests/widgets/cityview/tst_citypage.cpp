// The city page of the widgets resources, driven by the real renderer against a tile root on
// 127.0.0.1 that this test generates: one flat square of ground with a tower north of it. WebGL needs
// a GL context, which the web engine has only under the xcb platform: the test starts an X server of
// its own when it can (PLINKET_CITYPAGE_NO_X=1 keeps it offscreen, where the page must say that it has
// no WebGL). Last, the store takes its key from a real room server, as the program does.

#include "widgets/cityview/CityRenderer.h"
#include "widgets/cityview/CityViewStore.h"
#include "core/presence/WindowKeyFetcher.h"
#include "widgets/support/ShaderLibrary.h"
#include "widgets/support/shaders/WindowShaders.h"
#include "platform/desktopsignals/ScreenSleepSource.h"

#include "server/RoomTestSupport.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "fakes/platform/CityRenderFailures.h"
#include "fakes/widgets/FakeViewClock.h"
#include "support/XvfbServer.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QUrlQuery>
#include <QVector3D>
#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

using namespace plinket;
using namespace plinket::test;

// The web engine's own prebuilt code frees some objects through a base of another size, and keeps
// objects until exit; the sanitizer looks at our code, not at the engine's.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

namespace {

// Why the page has no WebGL in this run (empty: it should have it).
QString g_noWebGL;

const QString bundlePage = QStringLiteral(":/Widgets_Widgets.bundle/CityView");
const QString goodKey = QStringLiteral("loopback-map-key");
const QString refusedKey = QStringLiteral("refused-map-key");
constexpr double placeLat = 48.85;
constexpr double placeLon = 2.35;
// The ground's height above the ellipsoid: a page that did not find the ground would put its
// camera 40 m above the ellipsoid, under it.
constexpr double groundHeight = 200;

// ---- A tileset of our own.

struct Mesh {
    QList<QVector3D> positions;
    QList<quint32> indices;
    QJsonArray colour; // linear RGBA
    // When set, the mesh travels as this Draco stream (with `dracoPoints` points) instead.
    QByteArray draco;
    int dracoPoints = 0;
};

// glTF's y is up and its -z north (tiles turn it z-up): a flat square 2 km across at y = 0, and a
// tower 40 m wide and 60 m high whose south face stands 190 m north of the centre. The tower comes
// Draco-compressed, as the imagery service's meshes do (tower.drc: these corners and faces as
// `draco_encoder -qp 0` wrote them, 14 points).
QList<Mesh> townMeshes()
{
    Mesh ground{{{-1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, 1000}, {-1000, 0, 1000}},
                {0, 1, 2, 0, 2, 3},
                QJsonArray{0.2, 0.6, 0.2, 1}};
    Mesh tower;
    for (int corner = 0; corner < 8; ++corner)
        tower.positions.emplaceBack(corner & 1 ? 20.f : -20.f, corner & 2 ? 60.f : 0.f, corner & 4 ? -210.f : -190.f);
    tower.indices = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                     2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5};
    tower.colour = QJsonArray{0.8, 0.1, 0.1, 1};
    QFile draco(QStringLiteral(PLINKET_TEST_DATA_DIR "/citypage/tower.drc"));
    if (draco.open(QIODevice::ReadOnly))
        tower.draco = draco.readAll();
    tower.dracoPoints = 14;
    return {ground, tower};
}

void appendLittle(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A binary glTF of unlit, double-sided meshes with the attribution line in its asset.
QByteArray glb(const QList<Mesh> &meshes, const QString &copyright)
{
    QByteArray bin;
    QJsonArray views, accessors, materials, primitives;
    for (const Mesh &mesh : meshes) {
        QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (const QVector3D &p : mesh.positions) {
            low = QVector3D(std::min(low.x(), p.x()), std::min(low.y(), p.y()), std::min(low.z(), p.z()));
            high = QVector3D(std::max(high.x(), p.x()), std::max(high.y(), p.y()), std::max(high.z(), p.z()));
        }
        QJsonObject positions{{"componentType", 5126}, {"type", "VEC3"},
                              {"min", QJsonArray{low.x(), low.y(), low.z()}},
                              {"max", QJsonArray{high.x(), high.y(), high.z()}}};
        QJsonObject indices{{"componentType", 5125}, {"count", mesh.indices.size()}, {"type", "SCALAR"}};
        QJsonObject primitive;
        if (mesh.draco.isEmpty()) {
            const qsizetype positionsAt = bin.size();
            for (const QVector3D &p : mesh.positions) {
                for (float f : {p.x(), p.y(), p.z()}) {
                    quint32 bits;
                    std::memcpy(&bits, &f, 4);
                    appendLittle(bin, bits);
                }
            }
            const qsizetype indicesAt = bin.size();
            for (quint32 index : mesh.indices)
                appendLittle(bin, index);
            views.append(QJsonObject{{"buffer", 0}, {"byteOffset", positionsAt},
                                     {"byteLength", indicesAt - positionsAt}, {"target", 34962}});
            views.append(QJsonObject{{"buffer", 0}, {"byteOffset", indicesAt},
                                     {"byteLength", bin.size() - indicesAt}, {"target", 34963}});
            positions.insert("bufferView", views.size() - 2);
            positions.insert("count", mesh.positions.size());
            indices.insert("bufferView", views.size() - 1);
        } else {
            views.append(QJsonObject{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", mesh.draco.size()}});
            bin.append(mesh.draco);
            while (bin.size() % 4)
                bin.append('\0');
            positions.insert("count", mesh.dracoPoints);
            primitive.insert("extensions",
                             QJsonObject{{"KHR_draco_mesh_compression",
                                          QJsonObject{{"bufferView", views.size() - 1},
                                                      {"attributes", QJsonObject{{"POSITION", 0}}}}}});
        }
        accessors.append(positions);
        accessors.append(indices);
        materials.append(QJsonObject{{"doubleSided", true},
                                     {"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", mesh.colour}}},
                                     {"extensions", QJsonObject{{"KHR_materials_unlit", QJsonObject{}}}}});
        primitive.insert("attributes", QJsonObject{{"POSITION", accessors.size() - 2}});
        primitive.insert("indices", accessors.size() - 1);
        primitive.insert("material", materials.size() - 1);
        primitives.append(primitive);
    }
    const QJsonObject gltf{{"asset", QJsonObject{{"version", "2.0"}, {"copyright", copyright}}},
                           {"extensionsUsed", QJsonArray{"KHR_materials_unlit", "KHR_draco_mesh_compression"}},
                           {"extensionsRequired", QJsonArray{"KHR_draco_mesh_compression"}},
                           {"scene", 0},
                           {"scenes", QJsonArray{QJsonObject{{"nodes", QJsonArray{0}}}}},
                           {"nodes", QJsonArray{QJsonObject{{"mesh", 0}}}},
                           {"meshes", QJsonArray{QJsonObject{{"primitives", primitives}}}},
                           {"materials", materials},
                           {"buffers", QJsonArray{QJsonObject{{"byteLength", bin.size()}}}},
                           {"bufferViews", views},
                           {"accessors", accessors}};
    QByteArray json = QJsonDocument(gltf).toJson(QJsonDocument::Compact);
    while (json.size() % 4)
        json.append(' ');
    QByteArray out("glTF");
    appendLittle(out, 2);
    appendLittle(out, quint32(12 + 8 + json.size() + 8 + bin.size()));
    appendLittle(out, quint32(json.size()));
    out.append("JSON");
    out.append(json);
    appendLittle(out, quint32(bin.size()));
    out.append("BIN", 4);
    out.append(bin);
    return out;
}

// The east-north-up frame at a place on the WGS84 ellipsoid, as a tile transform (column major).
QJsonArray eastNorthUp(double latDegrees, double lonDegrees, double height)
{
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double lat = latDegrees * M_PI / 180, lon = lonDegrees * M_PI / 180;
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double x = (n + height) * std::cos(lat) * std::cos(lon);
    const double y = (n + height) * std::cos(lat) * std::sin(lon);
    const double z = (n * (1 - e2) + height) * std::sin(lat);
    return QJsonArray{-std::sin(lon), std::cos(lon), 0, 0,
                      -std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat), 0,
                      std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat), 0,
                      x, y, z, 1};
}

// A tile root on 127.0.0.1 that speaks like the imagery service: the key in "key", a session named in
// the root's content addresses, 403 for any other key, and answers readable from any origin.
class LoopbackTiles {
public:
    LoopbackTiles()
        : m_server([this](const HttpRequest &request) { return answer(request); })
    {
        const QJsonObject root{
            {"transform", eastNorthUp(placeLat, placeLon, groundHeight)},
            {"boundingVolume", QJsonObject{{"box", QJsonArray{0, 0, 30, 1000, 0, 0, 0, 1000, 0, 0, 0, 40}}}},
            {"geometricError", 0},
            {"refine", "REPLACE"},
            {"content", QJsonObject{{"uri", "town.glb?session=s1"}}}};
        m_tileset = QJsonDocument(QJsonObject{{"asset", QJsonObject{{"version", "1.0"}}},
                                              {"geometricError", 100},
                                              {"root", root}})
                        .toJson(QJsonDocument::Compact);
        m_town = glb(townMeshes(), QStringLiteral("Google;Data A"));
    }

    QString rootUrl() const { return m_server.url(QStringLiteral("/tiles/root.json")).toString(); }
    // The town's tile is answered 404 from now on.
    void loseTheTown() { m_townLost = true; }
    // The request targets (path and query) received so far.
    QStringList targets() const
    {
        QStringList out;
        for (const HttpRequest &request : m_server.requests())
            out.append(QString::fromUtf8(request.target));
        return out;
    }

private:
    HttpResponse answer(const HttpRequest &request) const
    {
        HttpResponse response;
        response.headers = {{"Access-Control-Allow-Origin", "*"}};
        if (request.method == "OPTIONS") {
            response.status = 204;
            response.headers.emplaceBack("Access-Control-Allow-Methods", "GET");
            response.headers.emplaceBack("Access-Control-Allow-Headers", "*");
            response.headers.emplaceBack("Access-Control-Allow-Private-Network", "true");
            return response;
        }
        const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromUtf8(request.target));
        const QUrlQuery query(url);
        if (query.queryItemValue(QStringLiteral("key")) != goodKey) {
            response.status = 403;
            response.headers.emplaceBack("Content-Type", "application/json");
            response.body = R"({"error":{"code":403,"message":"The provided API key is invalid.","status":"PERMISSION_DENIED"}})";
        } else if (url.path() == u"/tiles/root.json") {
            response.headers.emplaceBack("Content-Type", "application/json");
            response.body = m_tileset;
        } else if (url.path() == u"/tiles/town.glb" && query.queryItemValue(QStringLiteral("session")) == u"s1"
                   && !m_townLost) {
            response.headers.emplaceBack("Content-Type", "model/gltf-binary");
            response.body = m_town;
        } else {
            response.status = 404;
        }
        return response;
    }

    ScriptedHttpServer m_server;
    bool m_townLost = false;
    QByteArray m_tileset;
    QByteArray m_town;
};

// ---- Driving the page.

// The real page loads a megabyte of script and photographs with a software GL under the sanitizer.
CityRenderer::Timing realPageTiming()
{
    CityRenderer::Timing timing;
    timing.pollInterval = std::chrono::milliseconds(100);
    timing.pollLimit = 300;
    timing.teardownAfter = std::chrono::milliseconds(2000);
    timing.captureTimeout = std::chrono::milliseconds(100'000);
    return timing;
}

// What the "window" category logs (and everything else, for messages on failure).
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void recordLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_log.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

struct LogRecorder {
    LogRecorder()
    {
        g_log.clear();
        g_previousHandler = qInstallMessageHandler(recordLog);
    }
    ~LogRecorder() { qInstallMessageHandler(g_previousHandler); }
};

CityRenderRequest paneRequest(int width, int height, double heading = 0)
{
    return {placeLat, placeLon, heading, 40, -6, 56, width, height, 2, 8};
}

} // namespace

class TestCityPage : public QObject {
    Q_OBJECT

private slots:
    void theBundleHoldsThePageAndItsLicences_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("holds");
        QTest::newRow("entry") << "index.html" << R"(<script type="module" src="city.js">)";
        QTest::newRow("bundled script") << "city.js" << "GOOGLE_CLOUD_AUTH_PLUGIN";
        QTest::newRow("three's licence") << "LICENSE-three.txt" << "The MIT License";
        QTest::newRow("tiles renderer's licence") << "LICENSE-3d-tiles-renderer.txt" << "Apache License";
        QTest::newRow("what the script holds") << "NOTICE.txt" << "Draco";
    }
    void theBundleHoldsThePageAndItsLicences()
    {
        QFETCH(QString, file);
        QFETCH(QString, holds);
        QFile page(bundlePage + u'/' + file);
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(file));
        QVERIFY(page.readAll().contains(holds.toUtf8()));
    }

    void withoutWebGLTheCaptureSaysSo()
    {
        if (g_noWebGL.isEmpty())
            QSKIP("this run has an X server; the run without one checks the page's answer");
        LoopbackTiles tiles;
        CityRenderer renderer(bundlePage, realPageTiming());
        renderer.setTilesUrl(tiles.rootUrl());
        // The page came up (the bundle runs in this engine) and says what it lacks.
        QCOMPARE(failureOf(taskError(renderer.photograph(paneRequest(64, 48), goodKey), 120'000)),
                 QStringLiteral("script: no WebGL here"));
        QVERIFY(renderer.hasPage());
        QVERIFY(tiles.targets().isEmpty());
    }

    void photographsTheLoopbackTown()
    {
        if (!g_noWebGL.isEmpty())
            QSKIP(qPrintable(g_noWebGL));
        QVERIFY(QFileInfo(QStringLiteral(PLINKET_TEST_DATA_DIR "/citypage/tower.drc")).size() > 0);
        LoopbackTiles tiles;
        CityRenderer renderer(bundlePage, realPageTiming());
        renderer.setTilesUrl(tiles.rootUrl());
        CityRenderPhotograph photograph;
        try {
            photograph = runTask(renderer.photograph(paneRequest(64, 48), goodKey), 120'000);
        } catch (...) {
            const QString failure = failureOf(std::current_exception());
            if (failure == u"script: no WebGL here")
                QSKIP("the web engine has no WebGL under Xvfb here");
            QFAIL(qPrintable(failure));
        }

        QCOMPARE(photograph.color.size(), QSize(64, 48));
        QCOMPARE(photograph.depth.size(), QSize(64, 48));
        QCOMPARE(photograph.credits, QStringList{"Data A"});
        QVERIFY(photograph.complete);

        // Looking north 40 m above the ground: sky at the top, the tower's face in the middle (so
        // the Draco decoder ran from the bundle), the ground at the bottom, 40 m / sin 34° ≈ 72 m
        // away along the lowest ray.
        const auto depthAt = [&](int x, int y) { return int(WindowShaders::decodeDepth(photograph.depth.pixel(x, y))); };
        QCOMPARE(depthAt(32, 0), int(WindowShaders::skyDepth));
        QCOMPARE(qAlpha(photograph.color.pixel(32, 0)), 0);
        const int towerDepth = depthAt(32, 24);
        QVERIFY2(towerDepth >= 185 && towerDepth <= 200, qPrintable(QString::number(towerDepth)));
        const QColor tower = photograph.color.pixelColor(32, 24);
        QVERIFY2(tower.red() > 150 && tower.green() < 100, qPrintable(tower.name()));
        const int groundDepth = depthAt(32, 47);
        QVERIFY2(groundDepth >= 66 && groundDepth <= 78, qPrintable(QString::number(groundDepth)));
        const QColor ground = photograph.color.pixelColor(32, 47);
        QVERIFY2(ground.green() > 100 && ground.red() < 150, qPrintable(ground.name()));

        // Nothing but the tile root was asked for: scripts and decoders come from the bundle.
        for (const QString &target : tiles.targets())
            QVERIFY2(target.startsWith(u"/tiles/"), qPrintable(target));
    }

    void aTileThatFailsLeavesThePictureIncomplete()
    {
        if (!g_noWebGL.isEmpty())
            QSKIP(qPrintable(g_noWebGL));
        LoopbackTiles tiles;
        tiles.loseTheTown();
        CityRenderer renderer(bundlePage, realPageTiming());
        renderer.setTilesUrl(tiles.rootUrl());
        const CityRenderPhotograph photograph = runTask(renderer.photograph(paneRequest(32, 24), goodKey), 120'000);
        QVERIFY(!photograph.complete);
        QCOMPARE(photograph.credits, QStringList{});
        QCOMPARE(int(WindowShaders::decodeDepth(photograph.depth.pixel(16, 23))), int(WindowShaders::skyDepth));
    }

    void aRefusedKeyReachesTheStoreAsADroppedKey()
    {
        if (!g_noWebGL.isEmpty())
            QSKIP(qPrintable(g_noWebGL));
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);
        const CityCamera::Quality quality = CityCamera::quality();
        CityCamera::quality().supersample = 1;
        auto restore = qScopeGuard([&] { CityCamera::quality() = quality; });

        LoopbackTiles tiles;
        FakeViewClock clock;
        NullScreenSleepSource sleep;
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.sleep = &sleep;
        deps.pageRoot = [] { return bundlePage; };
        deps.renderers = [&tiles](const QString &root) {
            auto renderer = std::make_unique<CityRenderer>(root, realPageTiming());
            renderer->setTilesUrl(tiles.rootUrl());
            return renderer;
        };
        CityViewStore store(deps);
        QStringList answers{refusedKey, goodKey};
        int asks = 0;
        store.setKeyProvider([&]() -> QCoro::Task<std::optional<QString>> {
            co_return answers.value(asks++);
        });
        const CityViewKey key(placeLat, placeLon, 0, false);

        {
            LogRecorder log;
            runTask(store.load(key), 120'000);
            QVERIFY(!store.photo(key, clock.now()));
            const QStringList failed = g_log.filter(QStringLiteral("window: capture failed after"));
            QCOMPARE(failed.size(), 1);
            if (failed.first().contains(u"no WebGL here"))
                QSKIP("the web engine has no WebGL under Xvfb here");
            QVERIFY2(failed.first().contains(u"403"), qPrintable(failed.first()));
            for (const QString &line : std::as_const(g_log))
                QVERIFY2(!line.contains(refusedKey), qPrintable(line));
        }

        // Past the failure pause the store asks for a key again at once, and photographs with it.
        clock.advance(CityViewStore::failurePause);
        runTask(store.load(key), 120'000);
        QCOMPARE(asks, 2);
        const CityPhotoRef photo = store.photo(key, clock.now());
        QVERIFY(photo);
        QCOMPARE(photo->color().size(), QSize(CityCamera::pane.width, CityCamera::pane.height));
        QCOMPARE(photo->credits(), QStringList{"Data A"});
        QVERIFY(photo->complete());
    }

    // The key comes from the couple's room, as the program asks for it; the stub page photographs.
    void theKeyComesFromTheRoom_data()
    {
        QTest::addColumn<QString>("windowKey");
        QTest::addColumn<QString>("keyLine");
        QTest::addColumn<bool>("photographed");
        QTest::newRow("room without a map key") << "" << "window: no key yet; asking again in two minutes" << false;
        QTest::newRow("room with PLINKET_ROOM_WINDOW_KEY") << "room-map-key" << "window: the key arrived" << true;
    }
    void theKeyComesFromTheRoom()
    {
        QFETCH(QString, windowKey);
        QFETCH(QString, keyLine);
        QFETCH(bool, photographed);
        ShaderLibrary::setShaderOverride(std::nullopt);
        ShaderLibrary::setBundleHoldsLibraryForTesting(false);

        QProcessEnvironment environment;
        if (!windowKey.isEmpty())
            environment.insert(QStringLiteral("PLINKET_ROOM_WINDOW_KEY"), windowKey);
        const RoomConfig::Parsed parsed = RoomConfig::parse({QStringLiteral("plinket-room")}, environment);
        QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
        QCOMPARE(parsed.config.windowKey, windowKey);
        RoomFixture room([&](RoomConfig &config) { config.windowKey = parsed.config.windowKey; });
        const Member member = room.createCouple(QStringLiteral("device-a"), QStringLiteral("ana"));

        QNetworkAccessManager network;
        FakeViewClock clock;
        NullScreenSleepSource sleep;
        int pagesMade = 0;
        CityViewStore::Dependencies deps;
        deps.clock = &clock;
        deps.sleep = &sleep;
        deps.pageRoot = [] { return QStringLiteral(PLINKET_TEST_DATA_DIR "/citypage/answers"); };
        deps.renderers = [&pagesMade](const QString &root) {
            ++pagesMade;
            CityRenderer::Timing timing;
            timing.pollInterval = std::chrono::milliseconds(50);
            timing.teardownAfter = std::chrono::milliseconds(500);
            return std::make_unique<CityRenderer>(root, timing);
        };
        CityViewStore store(deps);
        int asks = 0;
        store.setKeyProvider([&]() -> QCoro::Task<std::optional<QString>> {
            ++asks;
            WindowKeyFetcher fetcher({room.url(), member.coupleId}, QStringLiteral("Bearer ") + member.token, &network);
            const WindowKeyFetcher::Answer answer = co_await fetcher.fetch();
            if (const auto *key = std::get_if<WindowKeyFetcher::Key>(&answer))
                co_return key->text;
            co_return std::nullopt;
        });
        const CityViewKey key(placeLat, placeLon, 250, false);

        LogRecorder log;
        runTask(store.load(key), 60'000);
        QCOMPARE(asks, 1);
        QCOMPARE(g_log.filter(keyLine).size(), 1);
        QCOMPARE(bool(store.photo(key, clock.now())), photographed);
        QCOMPARE(pagesMade, photographed ? 1 : 0);
        for (const QString &line : std::as_const(g_log))
            QVERIFY2(windowKey.isEmpty() || !line.contains(windowKey), qPrintable(line));

        // Without a key the room is asked again only two minutes later.
        if (!photographed) {
            clock.advance(CityViewStore::keyAskPause - 1);
            runTask(store.load(key), 60'000);
            QCOMPARE(asks, 1);
            clock.advance(1);
            runTask(store.load(key), 60'000);
            QCOMPARE(asks, 2);
            QCOMPARE(g_log.filter(keyLine).size(), 2);
            QCOMPARE(pagesMade, 0);
        }
    }
};

int main(int argc, char **argv)
{
    CityRenderer::prepareWebEngine();
    XvfbServer x;
    if (qEnvironmentVariableIntValue("PLINKET_CITYPAGE_NO_X") == 1) {
        g_noWebGL = QStringLiteral("this run keeps the offscreen platform, which has no WebGL");
    } else if (const QString failure = x.start(QStringLiteral("1280x1024x24")); failure.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        g_noWebGL = QStringLiteral("no X server for WebGL: ") + failure;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestCityPage test;
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_citypage.moc"
