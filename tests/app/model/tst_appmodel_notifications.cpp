// The notification about a partner's batch: its title, the few words about the first item, and
// the picture of the first photo or sticker when it is cached.

#include "fakes/app/ModelHarness.h"
#include "support/BoardSamples.h"

#include <QFile>

#include <map>
#include <QTest>

using namespace plinket;
using namespace plinket::test;

namespace {

const QString couple = QStringLiteral("c0ffee");
// The hosts use 11 to 14, new items start at 100 and pictures of the table below at 201, so an id
// stands for one thing within a test.
const QUuid noteHost = uuidNumber(11);
const QUuid photoHost = uuidNumber(12);
const QUuid stickerHost = uuidNumber(13);
const QUuid cardHost = uuidNumber(14);
// An id that no board here contains, for ink whose host cannot be found.
const QUuid absent = uuidNumber(99);

// One paragraph per argument, which lets a row test how paragraphs are joined. Without a second
// one the note has a single paragraph, even when the text is empty.
NotePayload note(const QString &first, std::optional<QString> second = {})
{
    std::vector<PMNode> paragraphs{PMNode::paragraph({PMNode::textNode(first)})};
    if (second)
        paragraphs.push_back(PMNode::paragraph({PMNode::textNode(*second)}));
    return NotePayload{PMNode::doc(std::move(paragraphs)), QStringLiteral("butter"), QString(), std::nullopt};
}

// The default picture id serves the rows where the caption alone matters; the picture tests pass
// their own.
PhotoPayload photo(const QString &caption, QUuid media = uuidNumber(901))
{
    return PhotoPayload{media, caption, std::nullopt, 1.0};
}

// Without a host the ink is drawn on the glass itself.
DoodlePayload ink(std::optional<QUuid> on)
{
    return sampleInk(on);
}

// A board of one host of each kind that ink can be drawn on.
Board hosts()
{
    Board board;
    board.updatedAt = Date(harnessEpoch - 100);
    // The countdown stands for the kinds that have no wording of their own when ink is drawn on
    // them.
    board.items = {sampleItem(note(QStringLiteral("host")), noteHost, 1), sampleItem(photo(QString()), photoHost, 2),
                   sampleItem(StickerPayload{uuidNumber(902), 1.0}, stickerHost, 3),
                   sampleItem(CountdownPayload{Date(harnessEpoch + 86400), QStringLiteral("trip")}, cardHost, 4)};
    return board;
}

// A paired model on the board of hosts; the partner is b, named as given.
struct Paired {
    ModelHarness h;
    // A pointer because the model exists only once the constructor has called build(); the harness
    // above it owns the model.
    AppModel *m = nullptr;

    explicit Paired(std::optional<QString> partnerName = QStringLiteral("Sam"))
    {
        m = &h.build();
        h.restoreWith(testToken(couple, PartnerID::a));
        ServerMessage::Welcome welcome;
        welcome.board = hosts();
        welcome.roster = {PartnerID::a, PartnerID::b};
        // Slot a is this computer and slot b the partner. A partnerName of nullopt leaves the
        // partner unnamed, which the titles test uses.
        welcome.names = SlotNames(QStringLiteral("Alex"), partnerName);
        h.deliver(welcome);
    }
    // Delivers a batch as if the room had sent it, with a new batch id for each call. Passing slot
    // a as the author makes it a batch of this computer's own.
    void ops(std::vector<Op> ops, PartnerID author = PartnerID::b)
    {
        h.deliver(ServerMessage::Ops{QUuid::createUuid(), author, std::move(ops)});
    }
    // Puts a picture file into the media cache.
    void cache(const QUuid &media)
    {
        // Opening a file for writing does not create missing directories, so they have to be there
        // first.
        AppPaths(h.root).ensureDirectories();
        QFile file(AppPaths(h.root).media(media, false));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The bytes are no real picture: the notification is checked for the path it carries, so
        // the file has only to exist.
        file.write("jpeg bytes");
    }
};

// Gives a new item the id 100 + n and the time harnessEpoch, so it is newer than the board it
// lands on. Within one batch n must differ, or two items would share an id.
BoardItem fresh(Payload payload, int n)
{
    return sampleItem(std::move(payload), uuidNumber(100 + n), 10 + n, Date(harnessEpoch));
}

} // namespace

class TestAppModelNotifications : public QObject {
    Q_OBJECT

private slots:
    void summaryOfTheFirstItem_data();
    void summaryOfTheFirstItem();
    void titles_data();
    void titles();
    void pictureOfTheFirstPhotoOrSticker_data();
    void pictureOfTheFirstPhotoOrSticker();
    void inkOnAHostThatCameInTheSameBatch();
    void ownBatchesPostNothing();
};

// The first items of the summary table, by row name.
std::map<QString, std::pair<Payload, QString>> summaryRows()
{
    // The rows fix three rules. Note text is trimmed and falls back to "a note", while captions
    // and labels are passed on as they are, even an empty label. Ink is described by the kind of
    // its host. A host that is not on the board counts as the window, but a host of another kind
    // as the board.
    return {
        {QStringLiteral("a note's text, trimmed"), {note(QStringLiteral("  see you at 8 \n")), QStringLiteral("see you at 8")}},
        {QStringLiteral("two paragraphs, a newline between"),
         {note(QStringLiteral("one"), QStringLiteral("two")), QStringLiteral("one\ntwo")}},
        {QStringLiteral("an empty note"), {note(QString()), QStringLiteral("a note")}},
        {QStringLiteral("a blank note"), {note(QStringLiteral(" \n\t ")), QStringLiteral("a note")}},
        {QStringLiteral("a photo's caption, unchanged"), {photo(QStringLiteral(" the lake ")), QStringLiteral(" the lake ")}},
        {QStringLiteral("a photo without caption"), {photo(QString()), QStringLiteral("a photo")}},
        {QStringLiteral("a countdown's label, unchanged"),
         {CountdownPayload{Date(harnessEpoch + 3600), QStringLiteral(" trip ")}, QStringLiteral(" trip ")}},
        {QStringLiteral("a countdown without label"), {CountdownPayload{Date(harnessEpoch + 3600), QString()}, QString()}},
        {QStringLiteral("record"), {NowPlayingSlotPayload{PartnerID::b}, QStringLiteral("moved a record")}},
        {QStringLiteral("windows"), {LocationPayload{PartnerID::b}, QStringLiteral("put up our windows")}},
        {QStringLiteral("clocks"), {TimezonesPayload{}, QStringLiteral("put up the clocks")}},
        {QStringLiteral("block card"),
         {PomodoroPayload{25, PomodoroPhase::resting, {}, {}, {}}, QStringLiteral("put up the block card")}},
        {QStringLiteral("sticker"), {StickerPayload{uuidNumber(5), 1.0}, QStringLiteral("stuck a sticker on the window")}},
        {QStringLiteral("day page"), {CalendarPayload{}, QStringLiteral("put up the day page")}},
        {QStringLiteral("ink on the glass"), {ink(std::nullopt), QStringLiteral("drew on the window")}},
        {QStringLiteral("ink on a note"), {ink(noteHost), QStringLiteral("drew on a note")}},
        {QStringLiteral("ink on a photo"), {ink(photoHost), QStringLiteral("drew on a photo")}},
        {QStringLiteral("ink on a sticker"), {ink(stickerHost), QStringLiteral("drew on a sticker")}},
        {QStringLiteral("ink on another kind"), {ink(cardHost), QStringLiteral("drew on the board")}},
        {QStringLiteral("ink on a host not on the board"), {ink(absent), QStringLiteral("drew on the window")}},
    };
}

void TestAppModelNotifications::summaryOfTheFirstItem_data()
{
    // Only the row's name goes through the test data, and the test looks up the payload again.
    // Payload therefore needs no registration with Qt's meta types.
    QTest::addColumn<QString>("row");
    for (const auto &[name, row] : summaryRows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestAppModelNotifications::summaryOfTheFirstItem()
{
    QFETCH(QString, row);
    // Copied on purpose: the map is a temporary that is gone after this statement, and a reference
    // into it would dangle.
    const auto [first, body] = summaryRows().at(row);
    Paired p;
    // Only the first item is described.
    const std::vector<BoardItem> items{fresh(first, 1), fresh(Payload(photo(QStringLiteral("second"))), 2)};
    QCOMPARE(p.m->summary(items), body);
    // An empty list has no first item to describe and gives an empty text.
    QCOMPARE(p.m->summary({}), QString());
}

void TestAppModelNotifications::titles_data()
{
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    // One item is worded without a number; from two on the title carries the count.
    QTest::newRow("one thing") << std::optional(QStringLiteral("Sam")) << 1 << QStringLiteral("Sam pinned something up");
    QTest::newRow("two things") << std::optional(QStringLiteral("Sam")) << 2 << QStringLiteral("Sam sent 2 things");
    QTest::newRow("twelve things") << std::optional(QStringLiteral("Sam")) << 12 << QStringLiteral("Sam sent 12 things");
    QTest::newRow("no name known") << std::optional<QString>() << 1 << QStringLiteral("your person pinned something up");
}

void TestAppModelNotifications::titles()
{
    // The items are notes reading n0, n1 and so on, so a body of n0 shows that the first one of
    // the batch was described.
    QFETCH(std::optional<QString>, name);
    QFETCH(int, count);
    QFETCH(QString, title);
    Paired p(name);
    std::vector<Op> ops;
    for (int i = 0; i < count; ++i)
        ops.push_back(Op::upsert(fresh(Payload(note(QStringLiteral("n%1").arg(i))), i)));
    p.ops(ops);
    // Twelve items in one batch still make one notification.
    QCOMPARE(p.h.notifications->posted.size(), size_t(1));
    const Notification &posted = p.h.notifications->posted.front();
    QCOMPARE(posted.title, title);
    QCOMPARE(posted.body, QStringLiteral("n0"));
}

void TestAppModelNotifications::pictureOfTheFirstPhotoOrSticker_data()
{
    QTest::addColumn<QList<int>>("kinds"); // 0 note, 1 photo, 2 sticker; media ids 201, 202, … by place
    QTest::addColumn<QList<int>>("cached"); // places whose picture is cached
    QTest::addColumn<int>("attached"); // place whose picture is attached, -1 none
    QTest::newRow("a cached photo") << QList<int>{1} << QList<int>{0} << 0;
    QTest::newRow("a cached sticker, after a note") << QList<int>{0, 2} << QList<int>{1} << 1;
    QTest::newRow("a photo not downloaded yet") << QList<int>{1} << QList<int>{} << -1;
    // The photo at place 0 is the first picture and is not cached. The sticker at place 1 is
    // cached but must not stand in for it, so nothing is attached.
    QTest::newRow("the first not cached: no later one is tried") << QList<int>{1, 2} << QList<int>{1} << -1;
    QTest::newRow("notes only") << QList<int>{0, 0} << QList<int>{} << -1;
}

void TestAppModelNotifications::pictureOfTheFirstPhotoOrSticker()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QList<int>, cached);
    QFETCH(int, attached);
    Paired p;
    std::vector<BoardItem> items;
    for (int i = 0; i < kinds.size(); ++i) {
        // The place decides the id: place 0 has picture 201 and place 1 picture 202. A note takes
        // a number too but does not use it.
        const QUuid media = uuidNumber(201 + i);
        if (kinds[i] == 0)
            items.push_back(fresh(Payload(note(QStringLiteral("words"))), i));
        else if (kinds[i] == 1)
            items.push_back(fresh(Payload(photo(QString(), media)), i));
        else
            items.push_back(fresh(Payload(StickerPayload{media, 1.0}), i));
        if (cached.contains(i))
            p.cache(media);
    }
    // Called directly instead of through a delivered batch, so the test depends on the items and
    // the cache alone.
    p.m->notify(items);
    QCOMPARE(p.h.notifications->posted.size(), size_t(1));
    // The path is built with the same arguments as in cache(), so both name the same file.
    const std::optional<QString> expected =
        attached < 0 ? std::nullopt : std::optional(AppPaths(p.h.root).media(uuidNumber(201 + attached), false));
    QCOMPARE(p.h.notifications->posted.front().imagePath, expected);
}

void TestAppModelNotifications::inkOnAHostThatCameInTheSameBatch()
{
    Paired p;
    const BoardItem host = fresh(Payload(note(QStringLiteral("new"))), 1);
    // The ink comes before its host in the batch. Were it described before the whole batch is on
    // the board, its host would be missing and the body would read "drew on the window".
    p.ops({Op::upsert(fresh(Payload(ink(host.id)), 2)), Op::upsert(host)});
    QCOMPARE(p.h.notifications->posted.size(), size_t(1));
    QCOMPARE(p.h.notifications->posted.front().body, QStringLiteral("drew on a note"));
    QCOMPARE(p.h.notifications->posted.front().title, QStringLiteral("Sam sent 2 things"));
}

void TestAppModelNotifications::ownBatchesPostNothing()
{
    Paired p;
    // Slot a is this computer, so the batch is an echo of its own change and the person needs no
    // news of it.
    p.ops({Op::upsert(fresh(Payload(note(QStringLiteral("mine"))), 1))}, PartnerID::a);
    QVERIFY(p.h.notifications->posted.empty());
}

QTEST_MAIN(TestAppModelNotifications)
#include "tst_appmodel_notifications.moc"
