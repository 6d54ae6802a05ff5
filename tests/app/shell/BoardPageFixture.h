#pragma once

// The board page over a real app model (ShellModel) whose room is a scripted server answering 500
// unless told otherwise, on a fake view clock, with an updater on a fake driver.

#include "app/model/AppModel.h"
#include "app/services/update/AppUpdater.h"
#include "app/shell/BoardPage.h"
#include "app/shell/BoardPageColumn.h"
#include "fakes/FakeSleeper.h"
#include "fakes/ScriptedHttpServer.h"
#include "fakes/app/FakeUpdateDriver.h"
#include "fakes/app/ShellModel.h"
#include "fakes/widgets/FakeViewClock.h"

#include <QCoreApplication>
#include <QTest>

#include <map>
#include <memory>

namespace plinket::test {

struct PageFixture {
    ScriptedHttpServer room;
    ShellModel s;
    FakeViewClock clock;
    FakeUpdateDriver *driver = nullptr;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<BoardPage> page;
    // "METHOD /path" → status; anything else gets 500.
    std::map<QByteArray, int> answers;
    int closes = 0;

    PageFixture()
    {
        room.setHandler([this](const HttpRequest &request) {
            const auto found = answers.find(request.method + ' ' + request.target);
            const int status = found == answers.end() ? 500 : found->second;
            return HttpResponse{status, status == 200 ? "{\"ok\":true}" : "{}", {{"content-type", "application/json"}}, false};
        });
        s.h.settings->setValue("serverURL", room.url().toString());
        auto owned = std::make_unique<FakeUpdateDriver>();
        driver = owned.get();
        updater = std::make_unique<AppUpdater>(std::move(owned), std::make_shared<FakeSleeper>());
    }
    ~PageFixture()
    {
        page.reset();
        // Lets the requests still in flight end before the model goes.
        QTest::qWait(50);
    }

    AppModel &m() { return *s.m; }
    BoardPageColumn &column() { return *page->column(); }

    // This computer as a, connected; who is online, the names and who is paired as the room says.
    void connected(std::vector<PartnerID> online = {PartnerID::a, PartnerID::b},
                   SlotNames names = SlotNames(QStringLiteral("Ada"), QStringLiteral("Bo")),
                   std::vector<PartnerID> paired = {PartnerID::a, PartnerID::b})
    {
        s.pair();
        s.welcome({}, std::move(online), std::move(names), std::move(paired));
    }
    void withLink()
    {
        m().setBoardLink(BoardLink{ShellModel::couple, QStringLiteral("ada~abcdefabcdefabcd"),
                                   QStringLiteral("https://plinket.example/for/ada?i=ada~abcdefabcdefabcd")});
    }

    void open(QSize size = {1240, 820}, bool withUpdater = false)
    {
        page = std::make_unique<BoardPage>(m(), withUpdater ? updater.get() : nullptr, clock);
        QObject::connect(page.get(), &BoardPage::closeRequested, page.get(), [this] { ++closes; });
        page->resize(size);
        page->show();
        QCoreApplication::processEvents();
    }

    // The requests the room has seen with this method and path.
    int requestsTo(const QByteArray &method, const QByteArray &path) const
    {
        int count = 0;
        for (const HttpRequest &r : room.requests())
            count += r.method == method && r.target == path;
        return count;
    }
};

} // namespace plinket::test
