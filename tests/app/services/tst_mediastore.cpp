// The media store against the room's media endpoints and a scripted server (downloads, uploads,
// the cache and where the token may go), and picture preparation on pictures the test makes
// (orientation, size, transparency, capture dates).

#include "app/services/MediaStore.h"

#include "fakes/ScriptedHttpServer.h"
#include "fakes/TaskRunning.h"
#include "fakes/app/PictureFixtures.h"
#include "server/RoomTestSupport.h"
#include "core/sync/SyncClient.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>
#include <vector>

using namespace plinket;
using namespace plinket::test;

namespace {
// Runs MediaStore first against a real room from RoomFixture, then against scripted servers that
// return chosen replies and record the requests, and last calls its static picture functions
// directly. A download looks in the cache folder, then asks the server and keeps what it got; an
// upload leaves the folder empty. Tests therefore check both the result and the files or requests
// left behind. Each one takes its cache from freshPaths(), and cleanup() deletes those folders, so
// nothing carries over. The time zone is set once before the first test because capture dates
// depend on it.
const QUuid kId = QUuid::fromString(QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2CD}"));
// The complete header value, handed to the store as it is and compared unchanged with what the
// server received.
const QString kAuthorization = QStringLiteral("Bearer pk1.c0ffee.a.secret");

// A file that cannot be opened gives an empty array, so a comparison with real picture bytes fails
// instead of crashing.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, as the cache folder may not exist yet. A failing QVERIFY returns only
// from this helper: the test is marked as failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file below the folder, by name.
QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a leftover temporary file would show up. Subfolders are not
    // searched, and a folder that does not exist gives an empty list, so an empty result covers
    // both cases.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// JPEG is lossy, so colours are compared channel by channel within a tolerance. With 24, pure red
// still accepts (231, 24, 24). Alpha is ignored.
bool isClose(QRgb pixel, QColor colour, int tolerance = 24)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QByteArray pngBytes()
{
    return encoded(twoHalves({64, 48}, Qt::red, Qt::blue), "png");
}

QByteArray jpegBytes()
{
    return encoded(twoHalves({64, 48}, Qt::red, Qt::blue), "jpeg");
}
} // namespace

class TstMediaStore : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_network;
    // A QTemporaryDir deletes its folder when destroyed, so each is kept here until cleanup().
    // Through the pointers the objects stay in place while the vector grows.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;

    // A cache folder of its own for this test.
    AppPaths freshPaths()
    {
        // Every call makes a new folder, so one test can hold separate caches, such as an
        // uploader's and a partner's.
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        return AppPaths(m_dirs.back()->path() + QStringLiteral("/Plinket"));
    }

    // The store uses the class's shared network manager; the default couple identifier is the one
    // that the request tests expect in the path.
    MediaStore store(const QUrl &server, const AppPaths &paths, const QString &coupleId = QStringLiteral("c0ffee"))
    {
        return MediaStore(CoupleEndpoints{server, coupleId}, kAuthorization, &m_network, paths);
    }

private slots:
    void initTestCase()
    {
        // Capture dates are read as local time: pin the zone.
        qputenv("TZ", "Asia/Tokyo");
        // Makes the C library read TZ again, since a zone it has already loaded need not follow
        // the changed variable.
        tzset();
    }
    // Qt Test calls this after every data row, not just after every function, so rows cannot see
    // each other's cached files.
    void cleanup() { m_dirs.clear(); }

    // MARK: Through the room

    void uploadThenDownloadThroughTheRoom_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("png");
        QTest::newRow("png") << pngBytes() << true;
        QTest::newRow("jpeg") << jpegBytes() << false;
    }
    void uploadThenDownloadThroughTheRoom()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, png);
        RoomFixture room;
        const Member ada = room.createCouple(QStringLiteral("device-a"), QStringLiteral("Ada"));
        // Builds a new store on each call, so only the folder can connect two calls: a picture
        // that comes back after the room has stopped must have come from disk.
        const auto storeOf = [&](const AppPaths &paths) {
            return MediaStore(CoupleEndpoints{room.url(), ada.coupleId}, QStringLiteral("Bearer ") + ada.token, &m_network, paths);
        };

        const AppPaths uploaderCache = freshPaths();
        runTask(storeOf(uploaderCache).upload(bytes, kId));
        // Uploading does not fill the uploader's own cache.
        QVERIFY(filesIn(uploaderCache.mediaDirectory()).isEmpty());

        const AppPaths partnerCache = freshPaths();
        const auto image = runTask(storeOf(partnerCache).image(kId));
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(64, 48));
        QCOMPARE(filesIn(partnerCache.mediaDirectory()), QStringList{QFileInfo(partnerCache.media(kId, png)).fileName()});
        // The cache keeps the received bytes themselves, not a newly encoded picture.
        QCOMPARE(fileBytes(partnerCache.media(kId, png)), bytes);

        // From now on the cache answers; the room is not asked again.
        room.stop();
        const auto cached = runTask(storeOf(partnerCache).image(kId));
        QVERIFY(cached);
        QCOMPARE(cached->size(), QSize(64, 48));
    }

    void unknownIdDownloadsNothing()
    {
        RoomFixture room;
        const Member ada = room.createCouple(QStringLiteral("device-a"));
        const AppPaths paths = freshPaths();
        const MediaStore media(CoupleEndpoints{room.url(), ada.coupleId}, QStringLiteral("Bearer ") + ada.token, &m_network, paths);
        QCOMPARE(runTask(media.image(QUuid::createUuid())), std::nullopt);
        QVERIFY(filesIn(paths.mediaDirectory()).isEmpty());
    }

    void roomRefusesWhatIsNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Without a length, QByteArray stops at the first zero byte, so seven bytes are sent. They
        // still begin with neither a PNG nor a JPEG signature, which is what the 415 is about.
        QTest::newRow("neither PNG nor JPEG") << QByteArray("GIF89a\x01\x00\x01\x00") << "badServerResponse 415";
        // Starts with a JPEG signature, so only the size can be the reason for refusal: 3 +
        // 2,097,152 bytes is three over the limit.
        QTest::newRow("over 2 MiB") << QByteArray("\xFF\xD8\xFF", 3) + QByteArray(2 * 1024 * 1024, 'x') << "badServerResponse 413";
    }
    void roomRefusesWhatIsNoPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        RoomFixture room;
        const Member ada = room.createCouple(QStringLiteral("device-a"));
        const MediaStore media(CoupleEndpoints{room.url(), ada.coupleId}, QStringLiteral("Bearer ") + ada.token, &m_network, freshPaths());
        QCOMPARE(describeError(taskError(media.upload(bytes, kId))), error);
    }

    // MARK: Downloads

    void downloadsThatGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::newRow("200 whose body is no image") << 200 << QByteArray("this is not a picture") << false;
        QTest::newRow("200 with an empty body") << 200 << QByteArray() << false;
        // The body would load as a picture, so this row shows that the status alone rules it out.
        QTest::newRow("404 with a picture body") << 404 << pngBytes() << false;
        QTest::newRow("500") << 500 << QByteArray() << false;
        QTest::newRow("dropped connection") << 200 << QByteArray() << true;
    }
    void downloadsThatGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        ScriptedHttpServer server([&](const HttpRequest &) { return HttpResponse{status, body, {}, drop}; });
        const AppPaths paths = freshPaths();
        QCOMPARE(runTask(store(server.url(), paths).image(kId)), std::nullopt);
        QVERIFY(!server.requests().isEmpty()); // Qt sends a GET again once when the connection drops
        // Nothing may be stored after a failed download, since cachedFile() would find such a file
        // even if it did not load.
        QVERIFY(filesIn(paths.mediaDirectory()).isEmpty());
    }

    void downloadedFileNameFollowsTheBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("fileName");
        const QString name = kId.toString(QUuid::WithoutBraces).toLower();
        QTest::newRow("PNG said to be JPEG") << pngBytes() << QByteArray("image/jpeg") << name + ".png";
        QTest::newRow("JPEG said to be PNG") << jpegBytes() << QByteArray("image/png") << name + ".jpg";
        // Only PNG gets its own ending. A BMP, like anything else that loads, is stored under the
        // jpg name, whatever the header claims.
        QTest::newRow("other picture type") << encoded(twoHalves({8, 8}, Qt::red, Qt::blue), "bmp") << QByteArray("image/png") << name + ".jpg";
    }
    void downloadedFileNameFollowsTheBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, fileName);
        ScriptedHttpServer server([&](const HttpRequest &) { return HttpResponse{200, bytes, {{"Content-Type", contentType}}, false}; });
        const AppPaths paths = freshPaths();
        // The server address carries a path of its own here, which must stay in front of /couples
        // in the request target checked below.
        QVERIFY(runTask(store(server.url(QStringLiteral("/room")), paths).image(kId)));
        QCOMPARE(filesIn(paths.mediaDirectory()), QStringList{fileName});
        QCOMPARE(fileBytes(paths.mediaDirectory() + u'/' + fileName), bytes);

        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.target, "/room/couples/c0ffee/media/" + kId.toString(QUuid::WithoutBraces).toLower().toUtf8());
        QCOMPARE(request.headers.value("authorization"), kAuthorization.toUtf8());
    }

    // MARK: Uploads

    void uploadRequest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("PNG") << pngBytes() << QByteArray("image/png");
        QTest::newRow("JPEG") << jpegBytes() << QByteArray("image/jpeg");
        // A beginning of the PNG signature is not enough: whatever is not recognised as PNG is
        // sent as JPEG, and so is the empty body in the next row. The upload itself does not turn
        // either away.
        QTest::newRow("three bytes of the signature") << QByteArray("\x89PN", 3) << QByteArray("image/jpeg");
        QTest::newRow("empty") << QByteArray() << QByteArray("image/jpeg");
    }
    void uploadRequest()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, contentType);
        ScriptedHttpServer server;
        // The reply's body has no influence on the upload; the 201 alone makes it succeed.
        server.respond(201, "ignored");
        const AppPaths paths = freshPaths();
        runTask(store(server.url(), paths).upload(bytes, kId));

        QCOMPARE(server.requests().size(), 1);
        const HttpRequest &request = server.requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.target, "/couples/c0ffee/media/" + kId.toString(QUuid::WithoutBraces).toLower().toUtf8());
        QCOMPARE(request.headers.value("authorization"), kAuthorization.toUtf8());
        QCOMPARE(request.headers.value("content-type"), contentType);
        QCOMPARE(request.body, bytes);
        QVERIFY(filesIn(paths.mediaDirectory()).isEmpty());
    }

    void uploadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("error");
        QTest::newRow("413") << 413 << false << "badServerResponse 413";
        QTest::newRow("500") << 500 << false << "badServerResponse 500";
        // With no Location header there is nothing to follow, so the 301 itself is reported as the
        // bad status.
        QTest::newRow("301 without a place") << 301 << false << "badServerResponse 301";
        QTest::newRow("204") << 204 << false << "none";
        // The number is Qt's own error code: 2 is QNetworkReply::RemoteHostClosedError. The
        // scripted 200 never counts, because the connection is dropped.
        QTest::newRow("reset connection thrown as it came") << 200 << true << "network 2";
    }
    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, error);
        ScriptedHttpServer server([&](const HttpRequest &) { return HttpResponse{status, {}, {}, drop}; });
        QCOMPARE(describeError(taskError(store(server.url(), freshPaths()).upload(jpegBytes(), kId))), error);
    }

    void uploadToAClosedPortThrowsTheNetworkError()
    {
        // The upload passes on Qt's error code, whereas a failed download gives only an empty
        // result.
        const auto error = thrownAs<NetworkError>(taskError(store(ScriptedHttpServer::closedURL(), freshPaths()).upload(jpegBytes(), kId)));
        QVERIFY(error);
        QCOMPARE(error->code(), int(QNetworkReply::ConnectionRefusedError));
    }

    // MARK: Where the token may go

    void tokenNeverTravelsInTheClearToAnotherComputer()
    {
        // Every plain-http request goes through this proxy, so a request that left would be seen.
        ScriptedHttpServer proxy;
        // Answers with a real picture, so a request that slipped out would also make the download
        // succeed instead of just being recorded.
        proxy.respond(200, pngBytes());
        QNetworkAccessManager network;
        network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
        const AppPaths paths = freshPaths();
        const MediaStore remote(CoupleEndpoints{QUrl(QStringLiteral("http://room.example")), QStringLiteral("c0ffee")}, kAuthorization,
                                &network, paths);

        QCOMPARE(runTask(remote.image(kId)), std::nullopt);
        // The same refusal shows in two ways: the download gives no image, while the upload throws
        // an error of its own type.
        QVERIFY(thrownAs<InsecureServerError>(taskError(remote.upload(pngBytes(), kId))));
        QVERIFY(proxy.requests().isEmpty());
        QVERIFY(filesIn(paths.mediaDirectory()).isEmpty());

        // The proxy does carry what may go in the clear: a request to this computer.
        const MediaStore local(CoupleEndpoints{QUrl(QStringLiteral("http://localhost:1")), QStringLiteral("c0ffee")}, kAuthorization,
                               &network, paths);
        // The picture can only come from the proxy, as the cache was just found empty. The single
        // recorded request proves that the proxy was in use, so the empty list before it means
        // that nothing was sent.
        QVERIFY(runTask(local.image(kId)));
        QCOMPARE(proxy.requests().size(), 1);
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        ScriptedHttpServer elsewhere;
        elsewhere.respond(200, pngBytes());
        const QByteArray target = elsewhere.url(QStringLiteral("/steal")).toEncoded();
        // A 307 asks for the same method and body again, so a followed upload would send the
        // picture on as well. The other server listens on another port, which already makes it a
        // different origin.
        ScriptedHttpServer room([&](const HttpRequest &) { return HttpResponse{307, {}, {{"Location", target}}, false}; });
        QCOMPARE(runTask(store(room.url(), freshPaths()).image(kId)), std::nullopt);
        // The refused redirect surfaces as a network error here, not as a bad status as in the 301
        // row without a Location.
        QVERIFY(thrownAs<NetworkError>(taskError(store(room.url(), freshPaths()).upload(pngBytes(), kId))));
        QVERIFY(elsewhere.requests().isEmpty());
    }

    // MARK: The cache

    void cacheLookup_data()
    {
        QTest::addColumn<QByteArray>("jpg"); // null: no such file
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<QString>("file"); // "jpg", "png" or "none"
        QTest::addColumn<QSize>("image"); // invalid: no image
        const QByteArray small = encoded(twoHalves({10, 6}, Qt::red, Qt::blue), "jpeg");
        const QByteArray other = encoded(twoHalves({4, 2}, Qt::red, Qt::blue), "png");
        QTest::newRow("nothing cached") << QByteArray() << QByteArray() << "none" << QSize();
        QTest::newRow("only png") << QByteArray() << other << "png" << QSize(4, 2);
        QTest::newRow("only jpg") << small << QByteArray() << "jpg" << QSize(10, 6);
        QTest::newRow("both: jpg first") << small << other << "jpg" << QSize(10, 6);
        QTest::newRow("another picture type under the jpg name") << encoded(twoHalves({6, 6}, Qt::red, Qt::blue), "bmp") << QByteArray()
                                                                 << "jpg" << QSize(6, 6);
        // The lookup goes by which file exists, not by which one loads: cachedFile() names the
        // jpg, cachedImage() gives nothing, and the valid png is not tried.
        QTest::newRow("a jpg that does not load hides the png") << QByteArray("broken") << other << "jpg" << QSize();
    }
    void cacheLookup()
    {
        QFETCH(QByteArray, jpg);
        QFETCH(QByteArray, png);
        QFETCH(QString, file);
        QFETCH(QSize, image);
        const AppPaths paths = freshPaths();
        // Tests for null rather than empty, since null is the mark for a file that should not
        // exist.
        if (!jpg.isNull())
            writeFile(paths.media(kId, false), jpg);
        if (!png.isNull())
            writeFile(paths.media(kId, true), png);

        const auto found = MediaStore::cachedFile(paths, kId);
        QCOMPARE(found, file == u"none" ? std::nullopt : std::optional(paths.media(kId, file == u"png")));
        const auto cached = MediaStore::cachedImage(paths, kId);
        QCOMPARE(cached ? cached->size() : QSize(), image);

        // The download asks the cache first and only then the network.
        ScriptedHttpServer server;
        server.respond(404, {});
        const auto downloaded = runTask(store(server.url(), paths).image(kId));
        QCOMPARE(downloaded ? downloaded->size() : QSize(), image);
        // A cached image that loads must save the request. In the broken row the file exists but
        // gives no image, so the server is asked once and its 404 leaves the result empty.
        QCOMPARE(server.requests().size(), image.isValid() ? 0 : 1);
    }

    // MARK: Preparing pictures

    void orientationSixComesOutUpright()
    {
        // Stored 40 × 20 with red on the left; orientation 6 turns it a quarter clockwise, so
        // the upright picture is 20 × 40 with red on top.
        const QByteArray photo = withExif(encoded(twoHalves({40, 20}, Qt::red, Qt::blue), "jpeg", 95), {6, std::nullopt, true});
        const auto jpeg = MediaStore::downscaledJPEG(photo, 0.82);
        QVERIFY(jpeg);
        const QImage upright = QImage::fromData(*jpeg, "jpeg");
        QCOMPARE(upright.size(), QSize(20, 40));
        // Both points lie 15 pixels from the colour edge at y = 20, out of reach of the blur that
        // JPEG leaves there.
        QVERIFY(isClose(upright.pixel(10, 5), Qt::red));
        QVERIFY(isClose(upright.pixel(10, 35), Qt::blue));
    }

    void longerSideIsAtMost1600_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation"); // 0: no EXIF
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("prepared");
        QTest::newRow("landscape photo") << QSize(3200, 2400) << 0 << QByteArray("jpeg") << QSize(1600, 1200);
        // The limit applies to the picture as seen: 3200 × 2400 is halved to 1600 × 1200, and the
        // quarter turn swaps the sides.
        QTest::newRow("portrait by its orientation") << QSize(3200, 2400) << 6 << QByteArray("jpeg") << QSize(1200, 1600);
        // 1333 × 1600 / 2000 is 1066.4, which becomes 1066; the tall png below gets 1000 × 1600 /
        // 3000 = 533.3, so 533.
        QTest::newRow("rounded short side") << QSize(2000, 1333) << 0 << QByteArray("jpeg") << QSize(1600, 1066);
        QTest::newRow("tall png") << QSize(1000, 3000) << 0 << QByteArray("png") << QSize(533, 1600);
        QTest::newRow("exactly 1600 unchanged") << QSize(1600, 900) << 0 << QByteArray("png") << QSize(1600, 900);
        QTest::newRow("small picture never enlarged") << QSize(300, 200) << 0 << QByteArray("jpeg") << QSize(300, 200);
        // Orientation 8 is a quarter turn too, so the sides swap even though nothing is scaled.
        QTest::newRow("small picture turned") << QSize(300, 200) << 8 << QByteArray("jpeg") << QSize(200, 300);
    }
    void longerSideIsAtMost1600()
    {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(QByteArray, format);
        QFETCH(QSize, prepared);
        QByteArray bytes = encoded(twoHalves(stored, Qt::darkGreen, Qt::yellow), format.constData());
        if (orientation)
            bytes = withExif(bytes, {orientation, std::nullopt, true});
        const auto jpeg = MediaStore::downscaledJPEG(bytes, 0.82);
        QVERIFY(jpeg);
        // The result is a JPEG whatever went in, including the rows that start from a PNG.
        QVERIFY(jpeg->startsWith("\xFF\xD8"));
        QCOMPARE(QImage::fromData(*jpeg).size(), prepared);
    }

    void transparencyComesOutOnWhite()
    {
        QImage picture(40, 40, QImage::Format_ARGB32);
        // If the alpha channel were simply dropped, the upper half would come out black, so a
        // white pixel there shows real blending.
        picture.fill(Qt::transparent); // transparent black underneath
        for (int y = 20; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                picture.setPixel(x, y, qRgba(255, 0, 0, 255));
        const auto jpeg = MediaStore::downscaledJPEG(encoded(picture, "png"), 0.82);
        QVERIFY(jpeg);
        const QImage flat = QImage::fromData(*jpeg);
        QVERIFY(isClose(flat.pixel(20, 5), Qt::white, 8));
        QVERIFY(isClose(flat.pixel(20, 35), Qt::red));
    }

    void onWhite()
    {
        const QImage opaque = twoHalves({4, 4}, Qt::red, Qt::blue);
        const auto same = MediaStore::onWhite(opaque);
        QVERIFY(same);
        // An equal cache key means that the result shares the pixel data of the input: an opaque
        // picture is passed through without being redrawn.
        QCOMPARE(same->cacheKey(), opaque.cacheKey());

        QImage halfSeen(4, 4, QImage::Format_ARGB32);
        halfSeen.fill(qRgba(0, 0, 0, 0));
        halfSeen.setPixel(0, 0, qRgba(0, 0, 255, 255));
        // Black at alpha 128 covers about half of the white: 255 − 128 leaves 127 in each channel.
        // The check allows 2 for rounding.
        halfSeen.setPixel(1, 0, qRgba(0, 0, 0, 128));
        const auto flat = MediaStore::onWhite(halfSeen);
        QVERIFY(flat);
        QVERIFY(!flat->hasAlphaChannel());
        QCOMPARE(flat->size(), QSize(4, 4));
        QCOMPARE(flat->pixel(3, 3), qRgb(255, 255, 255));
        QCOMPARE(flat->pixel(0, 0), qRgb(0, 0, 255));
        QVERIFY(isClose(flat->pixel(1, 0), QColor(127, 127, 127), 2));

        QCOMPARE(MediaStore::onWhite(QImage()), std::nullopt);
    }

    void whatIsNoPictureIsNotPrepared_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("hello, this is no picture");
        // Twenty bytes keep the JPEG signature but no picture data, so recognising the type is not
        // enough to pass.
        QTest::newRow("cut-off JPEG") << jpegBytes().left(20);
    }
    void whatIsNoPictureIsNotPrepared()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(MediaStore::downscaledJPEG(bytes, 0.82), std::nullopt);
        QCOMPARE(runTask(MediaStore::preparedJPEG(bytes)), std::nullopt);
    }

    void preparedJPEGIsTheSameOffTheThread()
    {
        // Orientation 6 makes the task turn the picture as well, so equal bytes cover the EXIF
        // handling and not just the encoding.
        const QByteArray photo = withExif(encoded(twoHalves({200, 100}, Qt::red, Qt::blue), "jpeg"), {6, std::nullopt, true});
        QCOMPARE(runTask(MediaStore::preparedJPEG(photo, 0.82)), MediaStore::downscaledJPEG(photo, 0.82));
    }

    void captureDate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("seconds"); // NaN: no date
        const QByteArray photo = encoded(twoHalves({16, 16}, Qt::red, Qt::blue), "jpeg");
        // Gives the expected seconds since 1970 from a UTC time, so each row states the shifted
        // hour itself: 14:15:16 in Tokyo is 05:15:16 UTC.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
            return double(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
        };
        // Stands for "no date" in the seconds column, where every ordinary number, 0 included,
        // could be a real time.
        const double none = qQNaN();
        // Tokyo is nine hours ahead of UTC, with no daylight saving.
        QTest::newRow("local time as written") << withExif(photo, {std::nullopt, "2024:03:05 14:15:16", true}) << utc(2024, 3, 5, 5, 15, 16);
        QTest::newRow("beside an orientation") << withExif(photo, {6, "1999:12:31 23:59:59", true}) << utc(1999, 12, 31, 14, 59, 59);
        QTest::newRow("no EXIF") << photo << none;
        QTest::newRow("orientation only") << withExif(photo, {3, std::nullopt, true}) << none;
        // The date must have the exact EXIF form with colons and seconds; near misses like this
        // row and the next give no date instead of a guess.
        QTest::newRow("dashes") << withExif(photo, {std::nullopt, "2024-03-05 14:15:16", true}) << none;
        QTest::newRow("no seconds") << withExif(photo, {std::nullopt, "2024:03:05 14:15", true}) << none;
        QTest::newRow("empty text") << withExif(photo, {std::nullopt, "", true}) << none;
        // The text is a valid date, but the entry is not marked as text, and that alone must rule
        // it out.
        QTest::newRow("value that is not text") << withExif(photo, {std::nullopt, "2024:03:05 14:15:16", false}) << none;
        QTest::newRow("no picture at all") << QByteArray("Exif") << none;
    }
    void captureDate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, seconds);
        const auto found = MediaStore::captureDate(bytes);
        // Presence is compared first, because NaN equals nothing, itself included, and could not
        // be checked as a value.
        QCOMPARE(found.has_value(), !qIsNaN(seconds));
        if (found)
            QCOMPARE(found->seconds, seconds);
    }
};

QTEST_GUILESS_MAIN(TstMediaStore)
#include "tst_mediastore.moc"
