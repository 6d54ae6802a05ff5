// The program: one running start per person, the app model with its session restore, and the
// links it was started with or that later starts hand over. No windows yet.

#include "model/AppModel.h"
#include "services/AppPaths.h"
#include "services/contacts/AccountsServiceCards.h"
#include "services/launch/QuitOnSignals.h"
#include "shell/LinkRouting.h"
#include "shell/SingleInstance.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QStandardPaths>

using namespace plinket;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("vellumworks"));
    QApplication::setApplicationName(QStringLiteral("plinket"));
    QApplication::setDesktopFileName(QStringLiteral("plinket"));

    const QStringList links = QApplication::arguments().mid(1);
    SingleInstance instance(AppPaths::standardRoot(),
                            QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    if (!instance.becomePrimary())
        return instance.forward(links) ? 0 : 1;

    qCInfo(lcAppModel) << "plinket runs without windows for now; the program shell adds them";
    QSettings settings;
    QNetworkAccessManager network;
    AppModelEnvironment environment = AppModelEnvironment::standard(&settings, &network);
    AppModel model(environment);
    // The own card is read from the system bus after launch; the faces follow when it is there.
    if (auto *cards = dynamic_cast<AccountsServiceCards *>(environment.contacts.get()))
        QObject::connect(cards, &AccountsServiceCards::ready, &model, &AppModel::refreshFaces);
    QObject::connect(&instance, &SingleInstance::linksReceived, &model,
                     [&model](const QStringList &handed) { LinkRouting::open(model, handed); });
    // Logout and kill end the event loop like a quit, so the shut-down below runs.
    QuitOnSignals quitOnSignals;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &model, &AppModel::shutdown);
    model.start();
    LinkRouting::open(model, links);
    qCInfo(lcAppModel) << "ready for links";
    return app.exec();
}
